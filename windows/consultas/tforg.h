#pragma once
#include "store/ui/navegador_datos.h"

#include <QDialog>

class QPushButton;

namespace kez {

class ComboBusqueda;
class EdicionDatos;
class Tdm;

// "KEZ - Administración de Organismos": the requesting bodies (`org`), one
// at a time. Shown non-modally, on the current body.
class TFOrg : public QDialog {
    Q_OBJECT
public:
    explicit TFOrg(Tdm& dm, QWidget* parent = nullptr);
    ~TFOrg() override;

    // Runs before every navigator button: only "Aceptar" authorises a store.
    bool nvOrgBeforeAction(NavegadorDatos::Boton boton);

    EdicionDatos *c_org, *x_org, *x_dom, *x_loc, *c_codpos;
    ComboBusqueda* c_prov;
    NavegadorDatos* nvOrg;
    QPushButton* btSalir;

private:
    Tdm& dm_;
};

}  // namespace kez
