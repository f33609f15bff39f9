/*
 * Makes GUIDs and their braced, quoted texts, and cuts random security codes from the hexadecimal
 * digits of a new GUID.
 */
#include "services/codigo_seguridad.h"

#include <QRandomGenerator>

namespace kez {

QUuid TGuidEx::NuevoGuid() { return QUuid::createUuid(); }

QString TGuidEx::TextoGuid(const QUuid& g) { return g.toString(QUuid::WithBraces).toUpper(); }

QString TGuidEx::TextoGuidCitado(const QUuid& g) { return u'\'' + TextoGuid(g) + u'\''; }

QString NuevoCodigoSeguridad(int n)
{
    QString digitos = TGuidEx::TextoGuidCitado(TGuidEx::NuevoGuid());
    for (QChar c : {u'\'', u'-', u'{', u'}'})
        digitos.remove(c);
    if (n <= 0)
        return {};
    // Exactly 32 digits remain once quotes, dashes and braces are removed, so a length of 32 or
    // more returns them all.
    if (n >= digitos.size())
        return digitos.left(n);
    // Start among positions 1 .. 32 - n, as the codes have always been cut.
    const int inicio = static_cast<int>(QRandomGenerator::system()->bounded(quint32(digitos.size() - n))) + 1;
    // For n = 6, inicio ranges from 1 to 26, so the code starts at index 0 to 25.
    return digitos.mid(inicio - 1, n);
}

}  // namespace kez
