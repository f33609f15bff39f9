#pragma once
#include "imaging/escaner/ajustes_escaner.h"

#include <QStringList>

namespace kez {

class DispositivoSane;

struct ResultadoAjustes {
    QStringList ignorados;  // settings the device does not have, in Spanish
    int dpi = 0;            // the resolution the device took (the asked one when it has none)
};

// Sets a profile on an open device by the options' standard names:
// resolution, mode (Lineart / Gray / Color, or Gray at depth 1 for black and
// white), the area in millimetres (converted when the device counts pixels),
// brightness and contrast rescaled from -1000..1000 onto the option's range,
// and `source` for the feeder.
ResultadoAjustes aplicarAjustes(DispositivoSane& d, const AjustesEscaner& a, bool alimentador);

// -1000..1000 onto [minimo, maximo].
double reescalar(int valor, double minimo, double maximo);

}  // namespace kez
