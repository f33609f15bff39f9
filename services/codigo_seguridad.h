#pragma once
#include <QString>
#include <QUuid>

namespace kez {

// GUIDs from the system's generator and their usual texts.
class TGuidEx {
public:
    static QUuid NuevoGuid();
    // "{8-4-4-4-12}" in upper case.
    static QString TextoGuid(const QUuid& g);
    // The same between single quotes.
    static QString TextoGuidCitado(const QUuid& g);
};

// A new security code of n characters (1 to 31): upper-case hexadecimal
// digits of a new GUID from a random start. Codes protect citizens'
// certificates, so both come from the system's secure generator.
QString NuevoCodigoSeguridad(int n);

}  // namespace kez
