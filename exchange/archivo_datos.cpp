/*
 * Converts text between QString and Windows-1252 bytes, builds outgoing data files, and parses
 * incoming ones. EscritorDatos encodes each line as it is added and keeps only the first error;
 * after that it ignores everything else. guardarArchivoTrabajo writes the finished bytes through
 * QSaveFile. LectorDatos decodes a whole file once into a flat list of section, key and value
 * entries, and every lookup then searches that list.
 */
#include "exchange/archivo_datos.h"

#include "common/formatos.h"

#include <QFile>
#include <QSaveFile>

namespace kez {

namespace {

// 0x80..0x9F of the code page; the five unassigned bytes stand for the C1
// controls of the same value, as Windows converts them.
constexpr char16_t kAltos[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Anything else is found by a
// linear search of the table, and its index gives the byte, so 0x80 + i. Anything not found has no
// byte.
std::optional<char> byteDe(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kAltos[i] == c)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

}  // namespace

QString deWindows1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    // Decoding never fails: each byte yields exactly one character, so the reserved size is exact.
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        s += (u >= 0x80 && u < 0xA0) ? QChar(kAltos[u - 0x80]) : QChar(u);
    }
    return s;
}

std::optional<QByteArray> aWindows1252(const QString& texto, QString* invalido)
{
    QByteArray salida;
    salida.reserve(texto.size());
    // toUcs4 joins surrogate pairs, so a character beyond the BMP is reported whole rather than as
    // one half of a pair.
    for (const char32_t c : texto.toUcs4()) {
        const auto b = byteDe(c);
        if (!b) {
            if (invalido)
                *invalido = QString::fromUcs4(&c, 1);
            return std::nullopt;
        }
        salida += *b;
    }
    return salida;
}

void EscritorDatos::seccion(const QString& nombre)
{
    agregar(u'[' + nombre + u']', nombre);
}

void EscritorDatos::linea(const QString& clave, const QString& valor, const QString& igual)
{
    for (const QChar c : valor) {
        // Tab is the only control character allowed. CR or LF would split the line. The offending
        // line is dropped, and only the first error message is kept.
        if (c.unicode() < 0x20 && c != u'\t') {
            if (error_.isEmpty())
                error_ = QStringLiteral("El dato \"%1\" contiene un salto de línea u otro carácter de control.\r"
                                        "Corríjalo y vuelva a intentar el envío.")
                             .arg(clave);
            return;
        }
    }
    agregar(clave + igual + valor, clave);
}

bool EscritorDatos::agregar(const QString& texto, const QString& clave)
{
    // Once an error is set, no further bytes are appended, so bytes() holds only the lines before
    // the failure.
    if (!error_.isEmpty())
        return false;
    QString invalido;
    const auto b = aWindows1252(texto, &invalido);
    if (!b) {
        error_ = QStringLiteral("El dato \"%1\" contiene el carácter \"%2\" (U+%3), que no puede enviarse "
                                "a KEZ Central.\rCorríjalo y vuelva a intentar el envío.")
                     .arg(clave, invalido,
                          QStringLiteral("%1").arg(invalido.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper());
        return false;
    }
    bytes_ += *b;
    bytes_ += "\r\n";
    return true;
}

bool guardarArchivoTrabajo(const QString& ruta, const QByteArray& datos, QString* error)
{
    QSaveFile f(ruta);
    // A failed open, a short write or a failed commit all leave any existing file at `ruta`
    // untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("No se pudo escribir %1: %2").arg(ruta, f.errorString());
        return false;
    }
    return true;
}

LectorDatos::LectorDatos(const QByteArray& bytes)
{
    const QString texto = deWindows1252(bytes);
    QString seccion;
    bool enSeccion = false;
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (i < n) {
        qsizetype fin = i;
        // A line ends at either CR or LF. The LF of a CR LF pair therefore gives an empty line,
        // which is skipped below.
        while (fin < n && texto[fin] != u'\n' && texto[fin] != u'\r')
            ++fin;
        const QString linea = texto.mid(i, fin - i).trimmed();
        i = fin + 1;
        if (linea.isEmpty() || linea.startsWith(u';'))
            continue;
        if (linea.startsWith(u'[')) {
            const qsizetype cierre = linea.indexOf(u']');
            // A header with no closing bracket takes the rest of the line as its name.
            seccion = (cierre < 0 ? linea.mid(1) : linea.mid(1, cierre - 1)).trimmed();
            enSeccion = true;
            continue;
        }
        const qsizetype igual = linea.indexOf(u'=');
        // Lines before the first header are ignored, and so are lines without '=' and lines that
        // begin with it.
        if (!enSeccion || igual <= 0)
            continue;
        QString valor = linea.mid(igual + 1).trimmed();
        // Quotes are stripped only when both ends match: `k = 'x'` gives x, while `k = "x'` keeps
        // both quotes.
        if (valor.size() >= 2 && (valor.front() == u'"' || valor.front() == u'\'') && valor.back() == valor.front())
            valor = valor.mid(1, valor.size() - 2);
        entradas_.append({seccion, linea.left(igual).trimmed(), valor});
    }
}

std::optional<LectorDatos> LectorDatos::abrir(const QString& ruta)
{
    QFile f(ruta);
    // An unreadable file gives nothing, but an empty one gives a reader with no entries.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return LectorDatos(f.readAll());
}

const LectorDatos::Entrada* LectorDatos::buscar(const QString& seccion, const QString& clave) const
{
    // Duplicates are resolved here, because the scan returns the first match in file order.
    for (const Entrada& e : entradas_)
        if (e.seccion.compare(seccion, Qt::CaseInsensitive) == 0 && e.clave.compare(clave, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool LectorDatos::tiene(const QString& seccion, const QString& clave) const
{
    return buscar(seccion, clave) != nullptr;
}

QString LectorDatos::texto(const QString& seccion, const QString& clave, const QString& def) const
{
    const Entrada* e = buscar(seccion, clave);
    return e ? e->valor : def;
}

int LectorDatos::entero(const QString& seccion, const QString& clave, int def) const
{
    const Entrada* e = buscar(seccion, clave);
    // A missing key and a value aEntero rejects both end in `def`.
    return e ? aEntero(e->valor, def) : def;
}

}  // namespace kez
