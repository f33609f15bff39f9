#pragma once
#include "store/ui/navegador_datos.h"

#include <QDialog>

class QGroupBox;
class QPushButton;

namespace kez {

class EdicionDatos;
class Tdm;

// "Supuestos": the aliases of the current official request (`sup`, the
// detail of `ped`). The official request window shows it modally.
class TFsup : public QDialog {
    Q_OBJECT
public:
    explicit TFsup(Tdm& dm, QWidget* parent = nullptr);
    ~TFsup() override;

    // Runs before every navigator button; false cancels the action.
    bool DBNavigator1BeforeAction(NavegadorDatos::Boton boton);

    QGroupBox* GroupBox1;
    EdicionDatos *x_ape1, *x_ape2, *x_nom1, *x_nom2, *x_nom3;
    NavegadorDatos* DBNavigator1;
    QPushButton* btSalir;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    // A sent request that was not rejected keeps its aliases as they are.
    bool pedidoBloqueado() const;
    void aplicarBloqueo();

    Tdm& dm_;
};

}  // namespace kez
