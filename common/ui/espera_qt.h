#pragma once
#include "common/espera.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QLabel;
class QPushButton;

namespace kez {

// Waits on screen: after half a second, or at once when a click or a command
// key was refused, a small window says what is awaited and offers
// "Cancelar" (Escape or Enter while it has the focus). A refusal beeps.
class VistaEsperaQt : public QObject, public VistaEspera {
    Q_OBJECT
public:
    VistaEsperaQt();
    ~VistaEsperaQt() override;

    void empezar() override;
    void terminar() override;
    void mostrar(Espera& espera) override;
    void rechazado() override;
    bool propia(const QObject* objeto) const override;
    bool libre(const QObject* objeto) const override;

    // The wait window while shown, else nullptr (for tests).
    QDialog* ventana() const { return ventana_; }
    QPushButton* botonCancelar() const { return cancelar_; }

private:
    QPointer<QDialog> ventana_;
    QPointer<QWidget> modalAlEmpezar_;
    QLabel* etiqueta_ = nullptr;
    QPushButton* cancelar_ = nullptr;
};

}  // namespace kez
