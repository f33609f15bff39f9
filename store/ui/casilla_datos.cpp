#include "store/ui/casilla_datos.h"

#include "store/ui/enlace_campo.h"

namespace kez {

CasillaDatos::CasillaDatos(FuenteDatos* fuente, const QString& campo, const QString& texto,
                           QWidget* parent)
    : QCheckBox(texto, parent), enlace_(new EnlaceCampo(fuente, campo, this))
{
    connect(enlace_, &EnlaceCampo::mostrar, this, &CasillaDatos::mostrar);
    mostrar();
}

FuenteDatos* CasillaDatos::fuente() const { return enlace_->fuente(); }
QString CasillaDatos::campo() const { return enlace_->campo(); }

void CasillaDatos::mostrar() { setChecked(enlace_->valor().toBool()); }

void CasillaDatos::nextCheckState()
{
    // The record decides the new state, not the box.
    if (enlace_->comenzarCambio())
        enlace_->escribir(!enlace_->valor().toBool());
    mostrar();
}

}  // namespace kez
