/*
 * Turns a downloaded status listing into parsed lines. TextoDeListado decodes the bytes as UTF-8
 * or Windows-1252, and PartirLineas splits the text on any line break. ClasificarListado decides
 * whether there are orders at all. LeerLineaEstado and LeerLineaResultado parse single lines
 * through the shared leerComun, which checks length, control characters and the leading order
 * number. ExpedienteValido applies the same digit-only check to a case number.
 */
#include "exchange/estado_central.h"

#include <limits>

// The listing readers: no store, no window, so they can be fuzzed alone.
namespace kez {

namespace {

// Windows-1252 differs from Latin-1 only between 0x80 and 0x9F.
constexpr char16_t kCp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// A whole number written with digits only, within 1..maximo; 0 otherwise.
qint64 enteroPositivo(QStringView texto, qint64 maximo)
{
    // An empty text, a sign, a space or any other non-digit gives 0. So does "0" itself, which
    // callers read as refused.
    if (texto.isEmpty())
        return 0;
    qint64 v = 0;
    for (QChar c : texto) {
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c.unicode() - u'0');
        // The check runs after each digit, so v never exceeds maximo times ten plus nine and
        // cannot overflow qint64. With maximo 2147483647, "99999999999" is refused at its tenth
        // digit, and "0007" gives 7.
        if (v > maximo)
            return 0;
    }
    return v;
}

// The common part of both line readers: the trimmed line, its number and
// state code. Positions below are 1-based as the listing rules count them.
std::optional<LineaEstado> leerComun(const QString& bruta, QString* motivo, QString* limpia)
{
    if (motivo)
        motivo->clear();
    // A blank or whitespace-only line returns nothing while motivo stays empty, so a caller can
    // tell a line to skip from a refused one.
    const QString linea = bruta.trimmed();
    if (linea.isEmpty())
        return std::nullopt;
    auto refuse = [&](const char* porque) -> std::optional<LineaEstado> {
        if (motivo)
            *motivo = QString::fromUtf8(porque);
        return std::nullopt;
    };
    if (linea.size() > kMaxLineaListado)
        return refuse("la línea es demasiado larga");
    for (QChar c : linea)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return refuse("contiene caracteres no válidos");
    const qsizetype pc = linea.indexOf(u';');
    // Both -1 (no ";") and 0 (";" first) are refused.
    if (pc <= 0)
        return refuse("no tiene número de pedido");
    LineaEstado l;
    l.numero = linea.left(pc);
    l.pedido = static_cast<qint32>(enteroPositivo(l.numero, std::numeric_limits<qint32>::max()));
    if (l.pedido <= 0)
        return refuse("el número de pedido no es un entero positivo válido");
    const qsizetype barra = linea.indexOf(u'|');
    // The code lies between the first ";" and the first "|", and is taken only when that "|"
    // follows the ";" and is at least the fourth character. Example: "12;AB|345" gives code "AB"
    // and case "345". A "|" at the very end leaves the case empty.
    if (barra >= 3 && barra > pc) {
        l.codigo = linea.mid(pc + 1, barra - pc - 1);
        if (barra < linea.size() - 1)
            l.expediente = linea.mid(barra + 1);
    }
    *limpia = linea;
    return l;
}

}  // namespace

// CR, LF and CR LF each end a line, so "a\r\nb\n\nc" gives "a", "b", "", "c". Empty lines in the
// middle are kept, but a break at the very end adds no empty last line.
QStringList PartirLineas(const QString& cuerpo)
{
    QStringList r;
    const qsizetype n = cuerpo.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = cuerpo.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        r << cuerpo.mid(inicio, i - inicio);
        if (c == u'\r' && i + 1 < n && cuerpo.at(i + 1) == u'\n')
            ++i;
        inicio = i + 1;
    }
    if (inicio < n)
        r << cuerpo.mid(inicio);
    return r;
}

QString TextoDeListado(const QByteArray& cuerpo, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(cuerpo);
    // Each byte becomes exactly one UTF-16 unit, so the string is sized to the byte count and
    // filled in place. The table is indexed by byte minus 0x80.
    QString r(cuerpo.size(), Qt::Uninitialized);
    QChar* d = r.data();
    for (qsizetype i = 0; i < cuerpo.size(); ++i) {
        const auto b = static_cast<unsigned char>(cuerpo[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252Alto[b - 0x80]) : QChar(b);
    }
    return r;
}

std::optional<LineaEstado> LeerLineaEstado(const QString& linea, QString* motivo)
{
    QString limpia;
    return leerComun(linea, motivo, &limpia);
}

std::optional<LineaEstado> LeerLineaResultado(const QString& linea, QString* motivo)
{
    QString limpia;
    auto l = leerComun(linea, motivo, &limpia);
    if (!l)
        return l;
    // The case number ends at the first ","; case and result are taken only
    // when "," is at the sixth character or later.
    l->expediente.clear();
    const qsizetype coma = limpia.indexOf(u',');
    const qsizetype barra = limpia.indexOf(u'|');
    if (coma >= 5) {
        if (barra >= 3 && barra < coma)
            l->expediente = limpia.mid(barra + 1, coma - barra - 1);
        if (coma < limpia.size() - 1)
            l->resultado = limpia.mid(coma + 1);
    }
    return l;
}

ClaseListado ClasificarListado(const QStringList& lineas)
{
    // Order matters: a NO_HAY_PEDIDOS marker wins even over an "Error 404" line. A listing of only
    // blank lines is also SinPedidos, so NoDisponible needs some non-blank line.
    bool hayLineas = false;
    for (const QString& l : lineas)
        if (l.contains(QLatin1String("NO_HAY_PEDIDOS")))
            return ClaseListado::SinPedidos;
    for (const QString& l : lineas) {
        if (!l.trimmed().isEmpty())
            hayLineas = true;
    }
    if (!hayLineas)
        return ClaseListado::SinPedidos;
    for (const QString& l : lineas)
        if (l.contains(QLatin1String("Error 404")))
            return ClaseListado::NoDisponible;
    return ClaseListado::ConLineas;
}

qint64 ExpedienteValido(const QString& texto)
{
    // Surrounding spaces are trimmed and up to ten digits are allowed. 9999999999 is accepted,
    // while 10000000000, inner spaces or signs give 0.
    return enteroPositivo(texto.trimmed(), 9'999'999'999LL);
}

}  // namespace kez
