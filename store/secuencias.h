#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kez {

// The numbered tables: each sequence of `sec` (its `C_SEC`) gives the keys
// of one table. A number handed out is always above every number stored in
// its table, whatever the sequence says.

// The highest number stored in the sequence's table (0 when empty or when
// the name numbers no table).
qlonglong mayorNumeroGuardado(QSqlDatabase db, const QString& secuencia);
// The largest number the table's key field holds.
qlonglong limiteDeNumero(const QString& secuencia);
// The key field of the sequence's table; empty for another name.
QString campoNumerado(const QString& secuencia);

// Puts every sequence at or above the highest number of its table, and
// makes the missing ones; one line for the operator per mend (none when
// nothing lagged). False, with the reason, when the store refused.
bool corregirSecuencias(QSqlDatabase db, QStringList* corregidas, QString* error);

}  // namespace kez
