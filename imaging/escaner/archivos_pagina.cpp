/*
 * Brings scanned pages to the bit depth of a profile's image type, writes them as uncompressed BMP
 * or TIFF, and reads pages back. Writes go through QSaveFile and terminarEscritura. 8-bit grey
 * BMPs are built by hand from the page's rows, other BMPs by Qt, and TIFFs through libtiff over
 * the save file's channel in strips near kBytesTira. The resolution travels as the image's dots
 * per metre and goes into both formats. Reading tries the TIFF reader before Qt's.
 */
#include "imaging/escaner/archivos_pagina.h"

#include "common/archivos.h"
#include "common/carpeta.h"
#include "imaging/reglas/tiff_dispositivo.h"
#include "imaging/visor/lector_tiff.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>
#include <vector>

namespace kez {

namespace {
// Strips of about this size: few writes, and a reader still reads a strip
// at a time.
constexpr qsizetype kBytesTira = 256 * 1024;
}  // namespace

// Example: COLOR24 on a 32-bit display gives 24, on a 15-bit one 8, on a 4-bit one 4; a type
// outside 1..3 gives 1.
int profundidadArchivos(int tipoImagen, int profundidadPantalla)
{
    switch (tipoImagen) {
    case 1:
    case 2:
        return 8;
    case 3:
        return profundidadPantalla <= 4 ? 4 : (profundidadPantalla < 16 ? 8 : 24);
    default:
        return 1;
    }
}

QImage aProfundidad(const QImage& pagina, int bits, bool paleta)
{
    if (pagina.isNull())
        return pagina;
    // Already at that depth: the same image, no copy.
    if ((bits == 1 && pagina.format() == QImage::Format_Mono)
        || (bits > 1 && bits <= 8 && pagina.format() == QImage::Format_Grayscale8)
        || (bits > 8 && pagina.format() == QImage::Format_RGB888))
        return pagina;
    QImage r;
    // Other formats go through 8-bit grey first and are then cut at a threshold, with no dither
    // pattern.
    if (bits == 1) {
        r = pagina.format() == QImage::Format_Mono
                ? pagina
                : pagina.convertToFormat(QImage::Format_Grayscale8)
                      .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    } else if (bits <= 8) {
        // With `paleta` a colour page becomes an 8-bit palette image. An all-grey page, or any
        // page without `paleta`, becomes plain 8-bit grey. Depth 4 lands here too.
        if (paleta && !pagina.allGray())
            r = pagina.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        else
            r = pagina.convertToFormat(QImage::Format_Grayscale8);
    } else {
        r = pagina.convertToFormat(QImage::Format_RGB888);
    }
    // The resolution is set again explicitly, so dpiDe and the writers see the page's dpi.
    r.setDotsPerMeterX(pagina.dotsPerMeterX());
    r.setDotsPerMeterY(pagina.dotsPerMeterY());
    return r;
}

namespace {

void ponerU16(char* p, std::uint16_t v)
{
    p[0] = char(v & 0xff);
    p[1] = char(v >> 8);
}

void ponerU32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}

// 8-bit grey as a palette BMP whose index is the grey value, rows straight
// from the page (Qt's writer would want a palette copy of the whole page).
bool escribirBmpGris(const QImage& img, QIODevice& f)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 1001 gives 1004. The headers are 14
    // + 40 bytes plus 256 palette entries of 4 bytes, 1078 in all.
    const std::uint32_t fila = (std::uint32_t(img.width()) + 3) & ~3u;
    const std::uint32_t cabeceras = 14 + 40 + 256 * 4;
    const std::uint64_t total = cabeceras + std::uint64_t(fila) * std::uint64_t(img.height());
    // The BMP size field holds 32 bits, so a larger file is refused before anything is written.
    if (total > 0xffffffffu)
        return false;
    QByteArray c(int(cabeceras), '\0');
    char* p = c.data();
    p[0] = 'B';
    p[1] = 'M';
    ponerU32(p + 2, std::uint32_t(total));
    ponerU32(p + 10, cabeceras);
    ponerU32(p + 14, 40);
    ponerU32(p + 18, std::uint32_t(img.width()));
    ponerU32(p + 22, std::uint32_t(img.height()));  // rows bottom up
    ponerU16(p + 26, 1);
    ponerU16(p + 28, 8);
    ponerU32(p + 34, fila * std::uint32_t(img.height()));
    ponerU32(p + 38, std::uint32_t(qMax(0, img.dotsPerMeterX())));
    ponerU32(p + 42, std::uint32_t(qMax(0, img.dotsPerMeterY())));
    ponerU32(p + 46, 256);
    // Entry i is grey level i, so each pixel byte is its own grey value.
    for (int i = 0; i < 256; ++i) {
        char* e = p + 54 + 4 * i;
        e[0] = e[1] = e[2] = char(i);
    }
    if (f.write(c) != c.size())
        return false;
    const char relleno[4] = {};
    const qint64 resto = qint64(fila) - img.width();
    // The last scan line goes first, to match the bottom-up height above; each row is followed by
    // `resto` zero bytes up to its padded length.
    for (int y = img.height() - 1; y >= 0; --y) {
        if (f.write(reinterpret_cast<const char*>(img.constScanLine(y)), img.width()) != img.width()
            || (resto > 0 && f.write(relleno, resto) != resto))
            return false;
    }
    return true;
}

}  // namespace

bool escribirBmp(const QImage& pagina, const QString& archivo, QString* error)
{
    if (pagina.isNull()) {
        if (error)
            *error = QStringLiteral("página vacía");
        return false;
    }
    QSaveFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::WriteOnly))
        return terminarEscritura(f, false, error);
    bool ok;
    if (pagina.format() == QImage::Format_Grayscale8) {
        ok = escribirBmpGris(pagina, f);
    } else {
        QImageWriter w(&f, "bmp");
        ok = w.write(pagina);
    }
    return terminarEscritura(f, ok, error);
}

bool escribirTiffSinCompresion(const QImage& pagina, const QString& archivo, QString* error)
{
    if (pagina.isNull()) {
        if (error)
            *error = QStringLiteral("página vacía");
        return false;
    }
    // Mono and MonoLSB both become MSB-first Format_Mono for libtiff's 1-bit rows. Palette and
    // grey pages pass unchanged; every other format becomes 24-bit RGB.
    const bool bn = pagina.format() == QImage::Format_Mono || pagina.format() == QImage::Format_MonoLSB;
    const bool indice = pagina.format() == QImage::Format_Indexed8;
    const bool gris = pagina.format() == QImage::Format_Grayscale8;
    QImage img = bn ? pagina.convertToFormat(QImage::Format_Mono)
                    : (indice || gris ? pagina : pagina.convertToFormat(QImage::Format_RGB888));
    QSaveFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::WriteOnly))
        return terminarEscritura(f, false, error);
    tiff::Canal canal{&f};
    bool ok = false;
    {
        const tiff::Tiff tiff = tiff::abrir(canal, "w");
        TIFF* t = tiff.get();
        const int muestras = (bn || indice || gris) ? 1 : 3;
        // Example: a 2481-pixel mono row takes (2481 + 7) / 8 = 311 bytes. A 2480-wide grey row
        // takes 2480, so a strip holds 262144 / 2480 = 105 rows, and never fewer than one.
        const qsizetype bytesFila = bn ? (img.width() + 7) / 8 : qsizetype(img.width()) * muestras;
        const int bits = bn ? 1 : 8;
        ok = t && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(img.width()))
             && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(img.height()))
             && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, muestras)
             && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
             && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
             && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(qMax<qsizetype>(1, kBytesTira / bytesFila)));
        // Dots per metre to dots per inch; a page without a resolution gets no resolution tags.
        const double dx = img.dotsPerMeterX() * 0.0254, dy = img.dotsPerMeterY() * 0.0254;
        if (ok && dx > 0 && dy > 0)
            ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dx)) && TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dy))
                 && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        bool invertir = false;
        if (ok && bn) {
            // Qt's 1-bit pixels index the colour table: 1 is black when its
            // entry is the darker one.
            const auto tabla = img.colorTable();
            // MINISWHITE makes bit 1 black. A table with fewer than two entries is taken to have 1
            // as black. When 1 is the lighter entry, each row is inverted before writing.
            const bool unoNegro = tabla.size() < 2 || qGray(tabla[1]) < qGray(tabla[0]);
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            invertir = !unoNegro;
        } else if (ok && indice) {
            const auto tabla = img.colorTable();
            std::vector<std::uint16_t> r(256), g(256), b(256);
            for (int i = 0; i < int(tabla.size()) && i < 256; ++i) {
                // Multiplying by 257 spreads 0..255 over libtiff's 16-bit colour map (255 becomes
                // 65535); entries past the table stay 0.
                r[i] = std::uint16_t(qRed(tabla[i]) * 257);
                g[i] = std::uint16_t(qGreen(tabla[i]) * 257);
                b[i] = std::uint16_t(qBlue(tabla[i]) * 257);
            }
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE)
                 && TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        } else if (ok) {
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gris ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        }
        std::vector<std::uint8_t> fila(static_cast<std::size_t>(bytesFila));
        for (int y = 0; ok && y < img.height(); ++y) {
            const uchar* o = img.constScanLine(y);
            void* datos = const_cast<uchar*>(o);  // copied by libtiff, never written (no compression)
            if (invertir) {
                for (qsizetype i = 0; i < bytesFila; ++i)
                    fila[std::size_t(i)] = std::uint8_t(~o[i]);
                datos = fila.data();
            }
            ok = TIFFWriteScanline(t, datos, std::uint32_t(y), 0) == 1;
        }
        // Flushes while the handle is open, so write errors reach `ok`; canal.fallo also passes on
        // a failure the channel recorded.
        ok = ok && TIFFFlush(t) == 1;
    }
    return terminarEscritura(f, ok, error, canal.fallo);
}

// The TIFF reader's first page is returned when it has one. Anything it cannot open, and an empty
// page, fall to Qt's reader, which also applies the file's orientation.
QImage leerImagen(const QString& archivo)
{
    const QString ruta = enCarpeta(archivo);
    {
        LectorTiff lector;
        if (lector.abrir(ruta) && lector.paginas() > 0) {
            QImage img = lector.leerPagina(1);
            if (!img.isNull())
                return img;
        }
    }
    QImageReader r(ruta);
    r.setAutoTransform(true);
    return r.read();
}

int dpiDe(const QImage& pagina, bool vertical)
{
    // Example: 11811 dots per metre * 0.0254 = 299.999, which rounds to 300; a page without a
    // resolution gives 0.
    const int dpm = vertical ? pagina.dotsPerMeterY() : pagina.dotsPerMeterX();
    return int(std::lround(dpm * 0.0254));
}

void fijarDpi(QImage& pagina, double dpiX, double dpiY)
{
    // The inverse: 300 dpi / 0.0254 = 11811.02, stored as 11811.
    pagina.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    pagina.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
}

}  // namespace kez
