// Any bytes as a state or results listing: the line splitter and both line
// readers give lines, rows or a reason, never a fault; every row they give
// satisfies the listing rules.
#include "exchange/estado_central.h"

#include <cstdint>
#include <cstdlib>

namespace {

void comprobar(bool condicion)
{
    if (!condicion)
        std::abort();
}

void comprobarFila(const std::optional<kez::LineaEstado>& l, const QString& linea, const QString& motivo)
{
    const QString limpia = linea.trimmed();
    if (!l) {
        // Only a blank line goes without a reason.
        comprobar(limpia.isEmpty() == motivo.isEmpty());
        return;
    }
    comprobar(motivo.isEmpty());
    comprobar(l->pedido > 0);
    comprobar(!l->numero.isEmpty() && l->numero.toLongLong() == l->pedido);
    comprobar(limpia.startsWith(l->numero + u';'));
    comprobar(limpia.size() <= kez::kMaxLineaListado);
    comprobar(!l->codigo.contains(u'|'));
    for (const QString* s : {&l->numero, &l->codigo, &l->expediente, &l->resultado})
        comprobar(limpia.contains(*s));
    comprobar(kez::ExpedienteValido(l->expediente) >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool utf8 = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString texto = kez::TextoDeListado(bytes, utf8);
    if (!utf8)
        comprobar(texto.size() == bytes.size());
    const QStringList lineas = kez::PartirLineas(texto);
    qsizetype caracteres = 0;
    for (const QString& l : lineas) {
        comprobar(!l.contains(u'\r') && !l.contains(u'\n'));
        caracteres += l.size();
    }
    comprobar(caracteres + texto.count(u'\r') + texto.count(u'\n') == texto.size());
    comprobar(lineas.size() <= texto.size());
    kez::ClasificarListado(lineas);
    for (const QString& l : lineas) {
        QString motivo;
        comprobarFila(kez::LeerLineaEstado(l, &motivo), l, motivo);
        comprobarFila(kez::LeerLineaResultado(l, &motivo), l, motivo);
    }
    return 0;
}
