#include "store/ui/tfpurgreg.h"

#include "common/dialogos.h"
#include "store/purga.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace kez {

TFPurgReg::TFPurgReg(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      dm_(dm)
{
    setObjectName(QStringLiteral("FPurgReg"));
    setWindowTitle(QStringLiteral("Purga Automática de Contestaciones"));
    auto* capa = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Progreso de la purga:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setMinimumWidth(320);
    capa->addWidget(Label1);
    capa->addWidget(ProgressBar1);
}

bool TFPurgReg::Purgar(QString* error)
{
    ProgressBar1->setValue(0);
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    Dialogos::actual().procesarPintado();
    const bool bien = kez::Purgar(dm_, *this, error);
    hide();
    return bien;
}

void TFPurgReg::avanzar(int porcentaje)
{
    ProgressBar1->setValue(porcentaje);
    repaint();
    Dialogos::actual().procesarPintado();
}

}  // namespace kez
