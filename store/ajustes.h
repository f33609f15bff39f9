#pragma once
#include <QString>

namespace kez {

// The settings read as whole numbers. A value outside its range never stops
// the start: the default is used and the operator told. The configuration
// window refuses such a value before storing it.
struct AjusteEntero {
    const char* clave;
    const char* nombre;  // as the configuration window labels it
    int minimo;
    int porDefecto;
    bool vacioEsValido;  // empty means the default, without a word
};

// Nothing for a key that is not read as a whole number.
const AjusteEntero* ajusteEntero(const QString& clave);
// Empty when `valor` is acceptable for `clave`; otherwise the reason, naming
// the setting and the value.
QString motivoAjusteInvalido(const QString& clave, const QString& valor);
// The value to use: the stored one, or the default when it is not acceptable.
int valorAjuste(const QString& clave, const QString& valor);

}  // namespace kez
