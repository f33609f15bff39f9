#pragma once
#include <QString>

#include <functional>

namespace kez {

class Dataset;

// The operations the controls run on a table. A failure that none of the
// table's "before" events refused (those show their own message) shows the
// error's own text as an "Error" message.
bool postConAviso(Dataset& ds);
bool borrarConAviso(Dataset& ds);
bool editarConAviso(Dataset& ds);
bool insertarConAviso(Dataset& ds);
// Ends an edit before moving away: posts when something changed.
bool salirDeEdicionConAviso(Dataset& ds);
// Starts editing for a control typed into: an empty table gets a new record.
bool comenzarEdicionConAviso(Dataset& ds);
// Before a window or the program closes on a record being edited or
// inserted: asks whether to store it (Sí / No / Cancelar). True when closing
// may go on: stored, or thrown away on "No". `autorizar` runs just before the
// store and may refuse it (it has said why).
bool grabarAntesDeCerrar(Dataset& ds, const QString& pregunta, const std::function<bool()>& autorizar = {});

}  // namespace kez
