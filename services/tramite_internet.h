#pragma once
#include <QString>

#include <functional>

namespace kez {

class Tdm;

// A procedure started on the web, retrieved by its payment slip and the
// citizen's document number typed at the counter. When the central unit has
// it, a new personal request is left in insert state filled with its data,
// and `decodificaTalon` has run on the slip code: true. Otherwise the
// operator was told why and no record was added.
bool RecuperarTramite(Tdm& dm, const QString& boleta, const QString& documento,
                      const std::function<void(const QString& talon)>& decodificaTalon);

// The address of the monthly sheet of office `regional` under the central
// web server's address `url`.
QString DireccionInformeMensual(const QString& url, const QString& regional, int mes, int anio);

// The monthly sheet for the typed month and year: opens the page in the
// desktop's browser. False when the month or year was refused (the window
// stays); true when the window closes.
bool AbrirInformeMensual(Tdm& dm, const QString& mes, const QString& anio);

}  // namespace kez
