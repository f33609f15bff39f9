#include "windows/informes/info_wnd.h"

#include "common/dialogos.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace kez {

TInfoWnd::TInfoWnd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      memo_(new QPlainTextEdit(this))
{
    memo_->setReadOnly(true);
    memo_->setFocusPolicy(Qt::NoFocus);
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(6, 6, 6, 6);
    marco->addWidget(memo_);
    resize(420, 120);
}

void TInfoWnd::pintar()
{
    // The steps that follow hold the event loop; the note must show now.
    Dialogos::actual().procesarPintado();
}

void TInfoWnd::ShowInfo(const QString& texto)
{
    memo_->clear();
    memo_->appendPlainText(texto);
    const QScreen* pantalla = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    if (pantalla)
        move(pantalla->availableGeometry().center() - rect().center());
    show();
    raise();
    pintar();
}

void TInfoWnd::AddStep(const QString& texto)
{
    memo_->appendPlainText(QStringLiteral("   ") + texto + QStringLiteral("..."));
    pintar();
}

void TInfoWnd::StepDone()
{
    QTextCursor cursor(memo_->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("Ok."));
    pintar();
}

void TInfoWnd::HideInfo()
{
    hide();
}

QString TInfoWnd::texto() const
{
    return memo_->toPlainText();
}

}  // namespace kez
