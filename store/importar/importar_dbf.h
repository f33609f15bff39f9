#pragma once
#include <QSqlDatabase>
#include <QString>

#include <optional>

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
//
// The user passwords of the old installation (C_CLAVE of usu) are kept as
// the exact bytes of the file; they can be checked only with the three
// values of the old scrambler (`escrambler`), stored as the settings
// usu_clave, usu_m and usu_a. Without them the report says what to do.
struct ValoresEscrambler {
    quint16 clave = 0, m = 0, a = 0;
};
bool importarDbf(const QString& carpetaOrigen, QSqlDatabase db, QString* informe, QString* error,
    const QString& carpetaInstalacion = {}, const std::optional<ValoresEscrambler>& escrambler = std::nullopt);

// The same into the store file of `carpetaPrograma` (kez.sqlite), created
// when missing with the store's page and journal settings, and removed
// again when the import fails.
// A new store is built in a temporary file and renamed into place whole.
bool importarDbfEnAlmacen(const QString& carpetaOrigen, const QString& carpetaPrograma, QString* informe,
    QString* error, const std::optional<ValoresEscrambler>& escrambler = std::nullopt);

// Stores the scrambler's values in the existing store of `carpetaPrograma`.
bool guardarEscramblerEnAlmacen(const QString& carpetaPrograma, const ValoresEscrambler& valores, QString* error);

}  // namespace kez
