#include "store/ui/enlace_campo.h"

#include "store/ui/acciones_dataset.h"

namespace kez {

EnlaceCampo::EnlaceCampo(FuenteDatos* fuente, const QString& campo, QObject* parent)
    : QObject(parent), fuente_(fuente), campo_(campo)
{
    Dataset* ds = dataset();
    if (!ds)
        return;
    indice_ = ds->definicion().indiceCampo(campo);
    connect(ds, &Dataset::registroCambiado, this, &EnlaceCampo::alCambiarRegistro);
    connect(ds, &Dataset::campoCambiado, this, &EnlaceCampo::alCambiarCampo);
    connect(ds, &Dataset::estadoCambiado, this, &EnlaceCampo::estadoCambiado);
    abiertoVisto_ = ds->activo();
    // Rows added, changed or removed come with the record re-read, which
    // shows it; a post with a window of forty controls open would otherwise
    // configure and show every control twice. Only opening or closing
    // changes the widths.
    connect(ds, &Dataset::datosCambiados, this, [this] {
        const bool abierto = dataset() && dataset()->activo();
        if (abierto == abiertoVisto_)
            return;
        abiertoVisto_ = abierto;
        Q_EMIT estructuraCambiada();
        Q_EMIT estadoCambiado();
        alCambiarRegistro();
    });
}

const DefCampo* EnlaceCampo::definicion() const
{
    Dataset* ds = dataset();
    return ds ? ds->definicion().campo(campo_) : nullptr;
}

bool EnlaceCampo::activo() const
{
    Dataset* ds = dataset();
    return ds && ds->activo() && indice_ >= 0;
}

bool EnlaceCampo::modificable() const
{
    if (!activo())
        return false;
    Dataset* ds = dataset();
    if (ds->soloLectura(campo_))
        return false;
    return ds->enEdicion() || fuente_->autoEdicion();
}

QString EnlaceCampo::texto() const { return activo() ? dataset()->texto(campo_) : QString(); }

QVariant EnlaceCampo::valor() const { return activo() ? dataset()->valor(campo_) : QVariant(); }

bool EnlaceCampo::comenzarCambio()
{
    if (!modificable())
        return false;
    Dataset* ds = dataset();
    if (ds->enEdicion())
        return true;
    escribiendo_ = true;
    const bool bien = comenzarEdicionConAviso(*ds);
    escribiendo_ = false;
    return bien && ds->enEdicion();
}

bool EnlaceCampo::escribir(const QVariant& valor)
{
    if (!activo() || !dataset()->enEdicion())
        return false;
    escribiendo_ = true;
    const bool bien = dataset()->setValor(campo_, valor);
    escribiendo_ = false;
    return bien;
}

void EnlaceCampo::alCambiarCampo(int indice)
{
    if (indice == indice_ && !escribiendo_)
        Q_EMIT mostrar();
}

void EnlaceCampo::alCambiarRegistro()
{
    if (!escribiendo_)
        Q_EMIT mostrar();
}

}  // namespace kez
