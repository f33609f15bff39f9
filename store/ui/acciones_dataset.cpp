#include "store/ui/acciones_dataset.h"

#include "common/dialogos.h"
#include "store/dataset.h"

#include <functional>

namespace kez {

namespace {

// The error text of a dataset stays from earlier failures, so a refusal by
// an event is told apart by watching the events themselves while the
// operation runs.
bool conAviso(Dataset& ds, const std::function<bool()>& operacion)
{
    if (!ds.activo())
        return false;
    bool rechazada = false;
    Dataset::EventoAntes Dataset::*const eventos[] = {&Dataset::antesInsertar, &Dataset::antesEditar,
                                                      &Dataset::antesPost, &Dataset::antesBorrar};
    Dataset::EventoAntes originales[4];
    for (int i = 0; i < 4; ++i) {
        originales[i] = ds.*eventos[i];
        if (!originales[i])
            continue;
        ds.*eventos[i] = [&rechazada, evento = originales[i]](Dataset& d) {
            const bool bien = evento(d);
            if (!bien)
                rechazada = true;
            return bien;
        };
    }
    const bool bien = operacion();
    for (int i = 0; i < 4; ++i)
        ds.*eventos[i] = originales[i];
    if (!bien && !rechazada && !ds.ultimoError().isEmpty())
        Dialogos::actual().mensaje(ds.ultimoError(), Dialogos::Tipo::Error);
    return bien;
}

}  // namespace

bool postConAviso(Dataset& ds)
{
    return conAviso(ds, [&] { return ds.post(); });
}

bool borrarConAviso(Dataset& ds)
{
    // Nothing to delete: the dataset fails without a new error text.
    if (ds.vacio())
        return false;
    return conAviso(ds, [&] { return ds.borrar(); });
}

bool editarConAviso(Dataset& ds)
{
    return conAviso(ds, [&] { return ds.editar(); });
}

bool insertarConAviso(Dataset& ds)
{
    return conAviso(ds, [&] { return ds.insertar(); });
}

bool salirDeEdicionConAviso(Dataset& ds)
{
    if (!ds.enEdicion())
        return ds.activo();
    return conAviso(ds, [&] { return ds.verificarModoNavegacion(); });
}

bool comenzarEdicionConAviso(Dataset& ds)
{
    if (ds.enEdicion())
        return true;
    return ds.vacio() ? insertarConAviso(ds) : editarConAviso(ds);
}

bool grabarAntesDeCerrar(Dataset& ds, const QString& pregunta, const std::function<bool()>& autorizar)
{
    if (!ds.enEdicion())
        return true;
    switch (Dialogos::actual().pregunta(pregunta, Dialogos::Tipo::Confirmacion,
                                        Dialogos::BotonSi | Dialogos::BotonNo | Dialogos::BotonCancelar)) {
    case Dialogos::Respuesta::Si:
        if (autorizar && !autorizar())
            return false;
        // A refused store keeps the record, and the window, open.
        return postConAviso(ds) && !ds.enEdicion();
    case Dialogos::Respuesta::No:
        ds.cancelar();
        return true;
    default:
        return false;
    }
}

}  // namespace kez
