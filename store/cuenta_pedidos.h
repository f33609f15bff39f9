#pragma once
#include <QSqlDatabase>
#include <QString>

namespace kez {

// The lists of official requests show their number of rows at once: the
// store keeps it, by sending and answer flags, in a small table its own
// triggers update on every change of `ped` and `org`. Its rows are the
// requests the lists show (those whose body exists), so the lists' count
// and their rows never disagree.
namespace CuentaPedidos {

// Every list request, and those with the given flags
// (:m_enviado, :m_contesta).
QString sqlTodos();
QString sqlPorMarcas();

// Creates the table and its triggers where they are missing (a new store,
// one an earlier release wrote, a table rebuilt by an upgrade) and counts
// the rows again then, or whenever `recontar`.
bool asegurar(const QSqlDatabase& db, bool recontar, QString* error);

// Takes the count away (before an import rewrites the tables); the next
// start makes it again.
bool quitar(const QSqlDatabase& db, QString* error);

}  // namespace CuentaPedidos

}  // namespace kez
