#pragma once
#include <QWidget>

class QPushButton;

namespace kez {

class ControlAcceso;
class GrillaDatos;
class NavegadorDatos;
class Tdm;

// "Administrar Usuarios": users are added, changed and deleted through the
// grid and its navigator; "Limpiar Clave" removes a user's password.
class TFAdminUsu : public QWidget {
    Q_OBJECT
public:
    TFAdminUsu(Tdm& dm, ControlAcceso& control, QWidget* parent = nullptr);
    void btClaveClick();
    void btSalirClick();

    GrillaDatos* grilla;
    NavegadorDatos* navegador;
    QPushButton *btClave, *btSalir;

private:
    ControlAcceso& control_;
};

}  // namespace kez
