#include "tiff_prueba.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace kez::prueba {

namespace {

QByteArray leerTodo(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// libtiff's complaints about the odd pages written on purpose stay out of
// the test log; the global handlers stay as they are.
int callar(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* abrir(const QString& ruta, const char* modo)
{
    TIFFOpenOptions* opciones = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opciones, callar, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opciones, callar, nullptr);
    TIFF* t = TIFFOpenExt(QFile::encodeName(ruta).constData(), modo, opciones);
    TIFFOpenOptionsFree(opciones);
    return t;
}

QString rutaTemporal()
{
    QTemporaryFile f;
    f.setAutoRemove(false);
    f.open();
    return f.fileName();
}

}  // namespace

QByteArray pagina(const Pagina& p)
{
    const QString ruta = rutaTemporal();
    TIFF* t = abrir(ruta, p.bigTiff ? "w8" : "w");
    if (!t)
        return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(p.ancho));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(p.alto));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.muestras);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.fotometrica);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compresion);
    if (p.compresion == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, p.calidad);
        if (p.tablasEnTrozo)
            TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
    }
    if (p.resX >= 0)
        TIFFSetField(t, TIFFTAG_XRESOLUTION, p.resX);
    if (p.resY >= 0)
        TIFFSetField(t, TIFFTAG_YRESOLUTION, p.resY);
    if (p.unidad)
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.unidad);
    // Mid grey in every depth; white in 1-bit min-is-white.
    const std::uint8_t relleno = p.bits == 1 ? 0x00 : 0x88;
    bool ok = true;
    if (p.mosaicos) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
        std::vector<std::uint8_t> mosaico(std::size_t(TIFFTileSize(t)), relleno);
        for (int y = 0; ok && y < p.alto; y += 256)
            for (int x = 0; ok && x < p.ancho; x += 256)
                ok = TIFFWriteTile(t, mosaico.data(), x, y, 0, 0) > 0;
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        std::vector<std::uint8_t> fila(std::size_t(TIFFScanlineSize(t)), relleno);
        for (int y = 0; ok && y < p.alto; ++y)
            ok = TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    const QByteArray b = ok ? leerTodo(ruta) : QByteArray();
    QFile::remove(ruta);
    return b;
}

QByteArray PiezasJpeg::flujo() const { return tablas.chopped(2) + trozo.mid(2); }

QByteArray PiezasJpeg::dqt() const
{
    const qsizetype i = tablas.indexOf(QByteArrayLiteral("\xFF\xDB"));
    return i < 0 ? QByteArray() : tablas.mid(i + 5, 64);
}

PiezasJpeg piezasJpeg(int ancho, int alto, int calidad)
{
    const QString ruta = rutaTemporal();
    PiezasJpeg r;
    if (TIFF* t = abrir(ruta, "w")) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(ancho));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(alto));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, calidad);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(alto));
        std::vector<std::uint8_t> fila(std::size_t(ancho), 0x88);
        for (int y = 0; y < alto; ++y)
            TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0);
        TIFFClose(t);
    }
    if (TIFF* t = abrir(ruta, "r")) {
        std::uint32_t n = 0;
        const void* datos = nullptr;
        if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &n, &datos))
            r.tablas = QByteArray(static_cast<const char*>(datos), n);
        r.trozo.resize(qsizetype(TIFFGetStrileByteCount(t, 0)));
        r.trozo.resize(qsizetype(std::max<tmsize_t>(
            0, TIFFReadRawStrip(t, 0, r.trozo.data(), r.trozo.size()))));
        TIFFClose(t);
    }
    QFile::remove(ruta);
    return r;
}

int TiffAMano::bloque(const QByteArray& datos)
{
    bloques_.append(datos);
    return int(bloques_.size()) - 1;
}

TiffAMano& TiffAMano::poner(Entrada e)
{
    quitar(e.tag);
    entradas_.append(std::move(e));
    return *this;
}

TiffAMano& TiffAMano::corto(std::uint16_t tag, std::uint32_t valor)
{
    return poner({tag, TIFF_SHORT, {valor}, {}, {}});
}

TiffAMano& TiffAMano::largo(std::uint16_t tag, std::uint32_t valor)
{
    return poner({tag, TIFF_LONG, {valor}, {}, {}});
}

TiffAMano& TiffAMano::racional(std::uint16_t tag, std::uint32_t numerador,
                               std::uint32_t denominador)
{
    return poner({tag, TIFF_RATIONAL, {numerador, denominador}, {}, {}});
}

TiffAMano& TiffAMano::indefinido(std::uint16_t tag, const QByteArray& bytes)
{
    return poner({tag, TIFF_UNDEFINED, {}, bytes, {}});
}

TiffAMano& TiffAMano::aBloques(std::uint16_t tag, const QList<int>& bloques, std::uint32_t mas)
{
    return poner({tag, TIFF_LONG, {}, {}, bloques, mas});
}

TiffAMano& TiffAMano::quitar(std::uint16_t tag)
{
    entradas_.removeIf([tag](const Entrada& e) { return e.tag == tag; });
    return *this;
}

QByteArray TiffAMano::bytes() const
{
    QList<Entrada> entradas = entradas_;
    std::sort(entradas.begin(), entradas.end(),
              [](const Entrada& a, const Entrada& b) { return a.tag < b.tag; });

    auto par = [](qsizetype n) { return n + (n & 1); };
    auto cuenta = [](const Entrada& e) -> std::uint32_t {
        if (e.tipo == TIFF_UNDEFINED)
            return std::uint32_t(e.crudo.size());
        if (!e.bloques.isEmpty())
            return std::uint32_t(e.bloques.size());
        return std::uint32_t(e.tipo == TIFF_RATIONAL ? e.valores.size() / 2 : e.valores.size());
    };
    auto tamano = [&](const Entrada& e) -> qsizetype {
        const int unidad = e.tipo == TIFF_SHORT ? 2 : e.tipo == TIFF_UNDEFINED ? 1 : 4;
        return qsizetype(e.tipo == TIFF_RATIONAL ? 8 * cuenta(e) : unidad * cuenta(e));
    };

    const qsizetype directorio = 2 + 12 * entradas.size() + 4;
    qsizetype fuera = 0;
    for (const Entrada& e : entradas)
        if (tamano(e) > 4)
            fuera += par(tamano(e));
    QList<std::uint32_t> posBloque;
    qsizetype pos = 8 + directorio + fuera;
    for (const QByteArray& b : bloques_) {
        posBloque.append(std::uint32_t(pos));
        pos += par(b.size());
    }

    auto valor = [&](const Entrada& e) {
        QByteArray v;
        auto poner16 = [&v](std::uint32_t x) {
            const auto le = qToLittleEndian(std::uint16_t(x));
            v.append(reinterpret_cast<const char*>(&le), 2);
        };
        auto poner32 = [&v](std::uint32_t x) {
            const auto le = qToLittleEndian(x);
            v.append(reinterpret_cast<const char*>(&le), 4);
        };
        if (e.tipo == TIFF_UNDEFINED)
            v = e.crudo;
        else if (!e.bloques.isEmpty())
            for (int b : e.bloques)
                poner32(posBloque.value(b) + e.mas);
        else
            for (std::uint32_t x : e.valores)
                e.tipo == TIFF_SHORT ? poner16(x) : poner32(x);
        return v;
    };

    QByteArray r("II\x2A\x00\x08\x00\x00\x00", 8);
    QByteArray despues;
    auto poner16 = [&r](std::uint32_t x) {
        const auto le = qToLittleEndian(std::uint16_t(x));
        r.append(reinterpret_cast<const char*>(&le), 2);
    };
    auto poner32 = [&r](std::uint32_t x) {
        const auto le = qToLittleEndian(x);
        r.append(reinterpret_cast<const char*>(&le), 4);
    };
    poner16(std::uint32_t(entradas.size()));
    for (const Entrada& e : entradas) {
        poner16(e.tag);
        poner16(e.tipo);
        poner32(cuenta(e));
        QByteArray v = valor(e);
        if (v.size() <= 4) {
            r.append(v.leftJustified(4, '\0'));
        } else {
            poner32(std::uint32_t(8 + directorio + despues.size()));
            despues.append(v);
            if (despues.size() & 1)
                despues.append('\0');
        }
    }
    poner32(0);
    r.append(despues);
    for (const QByteArray& b : bloques_) {
        r.append(b);
        if (b.size() & 1)
            r.append('\0');
    }
    return r;
}

TiffAMano paginaGrisAMano(std::uint32_t ancho, std::uint32_t alto, int compresion,
                          const QByteArray& datos)
{
    TiffAMano t;
    const int b = t.bloque(datos);
    t.largo(TIFFTAG_IMAGEWIDTH, ancho)
        .largo(TIFFTAG_IMAGELENGTH, alto)
        .corto(TIFFTAG_BITSPERSAMPLE, 8)
        .corto(TIFFTAG_COMPRESSION, std::uint32_t(compresion))
        .corto(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        .aBloques(TIFFTAG_STRIPOFFSETS, {b})
        .corto(TIFFTAG_SAMPLESPERPIXEL, 1)
        .largo(TIFFTAG_ROWSPERSTRIP, alto)
        .largo(TIFFTAG_STRIPBYTECOUNTS, std::uint32_t(datos.size()))
        .racional(TIFFTAG_XRESOLUTION, 300, 1)
        .racional(TIFFTAG_YRESOLUTION, 300, 1)
        .corto(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    return t;
}

QByteArray bmp(int ancho, int alto)
{
    const int fila = (ancho + 3) & ~3;
    const std::uint32_t datos = 14 + 40 + 256 * 4;
    QByteArray b;
    auto u16 = [&b](std::uint32_t x) {
        const auto le = qToLittleEndian(std::uint16_t(x));
        b.append(reinterpret_cast<const char*>(&le), 2);
    };
    auto u32 = [&b](std::uint32_t x) {
        const auto le = qToLittleEndian(x);
        b.append(reinterpret_cast<const char*>(&le), 4);
    };
    b.append("BM");
    u32(datos + std::uint32_t(fila * alto));
    u32(0);
    u32(datos);
    u32(40);
    u32(std::uint32_t(ancho));
    u32(std::uint32_t(alto));
    u16(1);
    u16(8);
    u32(0);
    u32(std::uint32_t(fila * alto));
    u32(11811);  // 300 DPI in dots per metre
    u32(11811);
    u32(256);
    u32(0);
    for (int i = 0; i < 256; ++i)
        u32(std::uint32_t(i * 0x010101));
    b.append(QByteArray(fila * alto, '\x88'));
    return b;
}

}  // namespace kez::prueba
