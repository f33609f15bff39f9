/*
 * Shows and manages the on-screen window for an Espera. mostrar builds a non-modal, always-on-top
 * dialog on its first call, parented to the active modal widget or else the active window, and
 * refreshes its text on every call. terminar hides the dialog and lets it be deleted later.
 * rechazado beeps and brings the dialog forward. empezar records the modal widget that was active
 * when the wait began, so libre can pick out a modal opened afterwards, whose descendants stay
 * usable; propia tells whether an object lies inside the wait window.
 */
#include "common/ui/espera_qt.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kez {

VistaEsperaQt::VistaEsperaQt() = default;

// ventana_ is a QPointer, so if Qt already destroyed the dialog this deletes nullptr, which does
// nothing.
VistaEsperaQt::~VistaEsperaQt() { delete ventana_; }

void VistaEsperaQt::empezar() { modalAlEmpezar_ = QApplication::activeModalWidget(); }

void VistaEsperaQt::terminar()
{
    if (ventana_) {
        ventana_->hide();
        // deleteLater defers destruction to the event loop, so the dialog is not destroyed while
        // one of its own events may still be running.
        ventana_->deleteLater();
    }
    // All three are cleared so the next mostrar builds a new window; etiqueta_ and cancelar_ are
    // raw pointers and would dangle after the deferred delete.
    ventana_ = nullptr;
    etiqueta_ = nullptr;
    cancelar_ = nullptr;
}

void VistaEsperaQt::mostrar(Espera& espera)
{
    if (!ventana_) {
        QWidget* padre = QApplication::activeModalWidget();
        if (!padre)
            padre = QApplication::activeWindow();
        ventana_ = new QDialog(padre, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                          | Qt::WindowStaysOnTopHint);
        ventana_->setWindowTitle(QStringLiteral("KEZ - Regional"));
        ventana_->setModal(false);
        // Typing goes on reaching its box until the operator turns here.
        ventana_->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* capa = new QVBoxLayout(ventana_);
        etiqueta_ = new QLabel(ventana_);
        etiqueta_->setWordWrap(true);
        etiqueta_->setMinimumWidth(360);
        capa->addWidget(etiqueta_);
        auto* barra = new QProgressBar(ventana_);
        // A 0–0 range makes the bar a busy indicator with no percentage.
        barra->setRange(0, 0);
        capa->addWidget(barra);
        auto* botones = new QHBoxLayout;
        botones->addStretch();
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), ventana_);
        cancelar_->setDefault(true);
        botones->addWidget(cancelar_);
        capa->addLayout(botones);
        // The wait is looked up at click time, not captured, because the window outlives a single
        // mostrar call and may serve a later wait.
        auto cortar = [] {
            if (Espera* e = Espera::actual())
                e->cancelar();
        };
        QObject::connect(cancelar_, &QPushButton::clicked, ventana_, cortar);
        // rejected covers Escape and closing the window, so they cancel just as the button does.
        QObject::connect(ventana_, &QDialog::rejected, ventana_, cortar);
    }
    etiqueta_->setText(QStringLiteral("Esperando %1...\n\nMientras tanto no se pueden usar las otras ventanas; "
                                      "lo que escriba queda para cuando termine.")
                           .arg(espera.que()));
    ventana_->adjustSize();
    ventana_->show();
    ventana_->raise();
}

void VistaEsperaQt::rechazado()
{
    QApplication::beep();
    Espera* e = Espera::actual();
    // A wait shown somewhere else gets only the beep.
    if (e && e->seMuestraAparte)
        return;
    if (e && !ventana_)
        mostrar(*e);
    if (ventana_) {
        ventana_->raise();
        ventana_->activateWindow();
        cancelar_->setFocus();
    }
}

bool VistaEsperaQt::libre(const QObject* objeto) const
{
    QWidget* modal = QApplication::activeModalWidget();
    // Only a modal opened after empezar counts, so the one present at the start and the wait
    // window itself never make an object free.
    if (!modal || modal == modalAlEmpezar_.data() || modal == ventana_.data())
        return false;
    for (const QObject* o = objeto; o; o = o->parent())
        if (o == modal)
            return true;
    return false;
}

bool VistaEsperaQt::propia(const QObject* objeto) const
{
    if (!ventana_)
        return false;
    for (const QObject* o = objeto; o; o = o->parent())
        if (o == ventana_.data())
            return true;
    return false;
}

}  // namespace kez
