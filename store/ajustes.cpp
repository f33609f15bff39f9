/*
 * Checks and resolves the settings read as whole numbers, from a fixed table of key, label,
 * minimum, default and whether empty is allowed. ajusteEntero finds the entry and aceptable judges
 * a stored text against it. motivoAjusteInvalido and valorAjuste build on these to give either the
 * refusal text or the number to use.
 */
#include "store/ajustes.h"

#include "common/formatos.h"

namespace kez {

namespace {

// Example: max_contes stored as '0' is below minimum 1, so valorAjuste gives 1. An empty
// frec_recep is not acceptable and is reported by motivoAjusteInvalido, yet valorAjuste still
// gives its default 1.
const AjusteEntero kAjustes[] = {
    {"frec_recep", "Frecuencia de recepción de mensajes (minutos)", 0, 1, false},
    {"max_contes", "Número máximo de contestaciones a procesar", 1, 1, true},
    {"dur_guarda", "Cantidad de días que se guardan las contestaciones", 0, 15, true},
    {"dias_fpago", "Tiempo de aceptación de pago en días", 1, 365, true},
};

bool aceptable(const AjusteEntero& a, const QString& valor)
{
    if (valor.trimmed().isEmpty())
        return a.vacioEsValido;
    bool ok = false;
    // ok tells whether aEntero could parse the text, so an unparsable value fails whatever
    // fallback is passed.
    const int n = aEntero(valor, 0, &ok);
    return ok && n >= a.minimo;
}

}  // namespace

const AjusteEntero* ajusteEntero(const QString& clave)
{
    for (const auto& a : kAjustes)
        if (clave == QLatin1String(a.clave))
            return &a;
    return nullptr;
}

QString motivoAjusteInvalido(const QString& clave, const QString& valor)
{
    const AjusteEntero* a = ajusteEntero(clave);
    if (!a || aceptable(*a, valor))
        return {};
    return QStringLiteral("«%1» no es un valor válido para «%2» (%3): debe ser un número entero de %4 en adelante")
        .arg(valor.left(40), QString::fromUtf8(a->nombre), QString::fromLatin1(a->clave))
        .arg(a->minimo);
}

int valorAjuste(const QString& clave, const QString& valor)
{
    const AjusteEntero* a = ajusteEntero(clave);
    // Keys outside the table are parsed with 0 as fallback and no minimum applied.
    if (!a)
        return aEntero(valor, 0);
    // An acceptable empty value still yields the default, since aEntero is called only for
    // non-empty text.
    return aceptable(*a, valor) && !valor.trimmed().isEmpty() ? aEntero(valor, a->porDefecto) : a->porDefecto;
}

}  // namespace kez
