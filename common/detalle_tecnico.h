#pragma once
#include <QString>

namespace kez {

// A line of a message that starts with this carries a library's own text
// (libcurl, GMime, a server's words): logs keep it, the box on screen moves
// it to a detail the operator can open.
inline QString prefijoDetalleTecnico() { return QStringLiteral("Detalle técnico: "); }

// "\r" + "Detalle técnico: " + the text; empty for an empty text.
inline QString lineaDetalleTecnico(const QString& texto)
{
    const QString t = texto.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral("\r") + prefijoDetalleTecnico() + t;
}

}  // namespace kez
