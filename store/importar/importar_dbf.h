#pragma once
#include <QSqlDatabase>
#include <QString>

namespace kez {

// Imports the dBASE tables of an older installation found in `carpetaOrigen`
// (PED.DBF, org.DBF... names compared without case; memos from the .DBT
// beside each) into the open store `db`, all in one transaction: on any
// failure nothing is written and `error` names the file and the reason.
//
// Each table found is created with the file's own columns and widths, so
// that the program's start-up upgrade treats it as an old installation; a
// store table that already holds rows is refused, an empty one replaced.
// Tables not found are created as a new store would have them: the current
// layout, and the rows of their installation file in `carpetaInstalacion`
// when there is one. Store tables already present are left as they are.
// `informe` gets the rows imported per table.
bool importarDbf(const QString& carpetaOrigen, QSqlDatabase db, QString* informe, QString* error,
    const QString& carpetaInstalacion = {});

// The same into the store file of `carpetaPrograma` (kez.sqlite), created
// when missing with the store's page and journal settings, and removed
// again when the import fails.
bool importarDbfEnAlmacen(
    const QString& carpetaOrigen, const QString& carpetaPrograma, QString* informe, QString* error);

}  // namespace kez
