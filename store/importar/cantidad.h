#pragma once
#include <QString>

namespace kez::importar {

// "1 fila", "3 filas": counts in the messages read as Spanish.
inline QString cantidad(qint64 n, const char* singular, const char* plural)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? singular : plural));
}

}  // namespace kez::importar
