/*
 * Reads the pages of a TIFF file into QImages through libtiff, with the file reached only through
 * a QFile. abrir opens the file and counts its directories. datosPagina moves to one directory and
 * gathers its tags. leerPagina picks a decoder: plain strip rows for 1- and 8-bit grey, or
 * libtiff's RGBA reader for everything else. It then applies orientation and resolution. libtiff's
 * messages are gathered in one MensajesTiff per reader, through per-file handlers and, while each
 * call runs, through the process-wide ones set up by Captura. A rise in the error count during a
 * call fails that call.
 */
#include "imaging/visor/lector_tiff.h"

#include "common/carpeta.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kez {

namespace {

// What libtiff said while one of our calls ran.
struct MensajesTiff {
    // The last message, formatted and trimmed.
    QString ultimoError;
    // Only ever grows. Callers compare its value before and after a libtiff call, rather than
    // resetting it.
    int errores = 0;
};

QString formatear(const char* fmt, va_list ap)
{
    char texto[512];
    // vsnprintf cuts longer messages at 511 characters.
    std::vsnprintf(texto, sizeof texto, fmt, ap);
    return QString::fromUtf8(texto).trimmed();
}

// The file's own handlers: they stop libtiff from calling the global ones.
int errorDeArchivo(TIFF*, void* datos, const char*, const char* fmt, va_list ap)
{
    // datos is the reader's own MensajesTiff, given to libtiff as handler data when the file is
    // opened.
    auto* m = static_cast<MensajesTiff*>(datos);
    m->ultimoError = formatear(fmt, ap);
    ++m->errores;
    return 1;
}

// Warnings are dropped.
int avisoDeArchivo(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A few paths of libtiff still report through the process-wide handlers
// (without a handle); while our calls run those land here too, never on
// stderr. The previous handlers come back afterwards.
thread_local MensajesTiff* mensajesEnCurso = nullptr;

void errorGlobal(const char*, const char* fmt, va_list ap)
{
    // Outside a Captura on this thread, the message is discarded.
    if (mensajesEnCurso) {
        mensajesEnCurso->ultimoError = formatear(fmt, ap);
        ++mensajesEnCurso->errores;
    }
}

void avisoGlobal(const char*, const char*, va_list) {}

class Captura {
public:
    // The previous pointer is kept because Capturas can nest. For example, a failing abrir calls
    // cerrar inside its own Captura. The inner one then restores the outer handlers and the same
    // MensajesTiff.
    explicit Captura(MensajesTiff& m) : previos_(mensajesEnCurso)
    {
        mensajesEnCurso = &m;
        error_ = TIFFSetErrorHandler(&errorGlobal);
        // Clearing the Ext handler leaves errorGlobal as the only process-wide receiver.
        errorExt_ = TIFFSetErrorHandlerExt(nullptr);
        aviso_ = TIFFSetWarningHandler(&avisoGlobal);
        avisoExt_ = TIFFSetWarningHandlerExt(nullptr);
    }
    ~Captura()
    {
        TIFFSetErrorHandler(error_);
        TIFFSetErrorHandlerExt(errorExt_);
        TIFFSetWarningHandler(aviso_);
        TIFFSetWarningHandlerExt(avisoExt_);
        mensajesEnCurso = previos_;
    }
    Captura(const Captura&) = delete;
    Captura& operator=(const Captura&) = delete;

private:
    MensajesTiff* previos_;
    TIFFErrorHandler error_, aviso_;
    TIFFErrorHandlerExt errorExt_, avisoExt_;
};

// libtiff reads through the QFile: Unicode paths, no second descriptor.
tmsize_t leerProc(thandle_t h, void* destino, tmsize_t n)
{
    // A QFile read error comes back as -1, which libtiff treats as a failed read.
    return static_cast<QFile*>(h)->read(static_cast<char*>(destino), n);
}

// The handle is opened only for reading. A write reports zero bytes.
tmsize_t escribirProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t buscarProc(thandle_t h, toff_t desplazamiento, int desde)
{
    auto* f = static_cast<QFile*>(h);
    qint64 base = 0;
    switch (desde) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->pos(); break;
    case SEEK_END: base = f->size(); break;
    default: return toff_t(-1);
    }
    // A backward move arrives as a wrapped unsigned value.
    const qint64 destino = base + static_cast<qint64>(desplazamiento);
    if (destino < 0 || !f->seek(destino))
        return toff_t(-1);
    return toff_t(destino);
}

// The QFile belongs to Estado and is closed by LectorTiff::cerrar after TIFFClose.
int cerrarProc(thandle_t) { return 0; }
toff_t tamanoProc(thandle_t h) { return toff_t(static_cast<QFile*>(h)->size()); }
// Mapping is refused, so libtiff falls back to reads.
int mapearProc(thandle_t, void**, toff_t*) { return 0; }
void desmapearProc(thandle_t, void*, toff_t) {}

// Absurd values stop at a million dots per inch, as in the image rules, so
// that dots per metre always fit an int.
double enPulgadas(float valor, uint16_t unidad)
{
    // NaN, infinite, zero and negative values all mean unknown (0).
    if (!std::isfinite(valor) || !(valor > 0))
        return 0;
    constexpr double kTope = 1e6;
    switch (unidad) {
    case RESUNIT_INCH: return std::min(double(valor), kTope);
    // Example: 300 dots per centimetre gives 762 dpi.
    case RESUNIT_CENTIMETER: return std::min(double(valor) * 2.54, kTope);
    // RESUNIT_NONE and unknown units.
    default: return 0;  // a ratio only, no physical size
    }
}

int puntosPorMetro(double dpi) { return qRound(dpi / 0.0254); }

// The orientation to ask libtiff's RGBA reader for so that it leaves the
// rows as stored: it groups each transposed value with its plain twin.
int orientacionAlmacenada(int orientacion)
{
    // Example: 6 (RIGHTTOP) gives 2 (TOPRIGHT). Values 1 to 4 pass through unchanged.
    return orientacion > 4 ? orientacion - 4 : orientacion;
}

// Turns stored rows into the page as it is meant to be seen.
QImage orientar(QImage img, int orientacion)
{
    switch (orientacion) {
    case ORIENTATION_TOPRIGHT: img.mirror(true, false); break;
    case ORIENTATION_BOTRIGHT: img.mirror(true, true); break;
    case ORIENTATION_BOTLEFT: img.mirror(false, true); break;
    // A 90-degree turn followed by a horizontal mirror swaps rows and columns, so a stored 100 x
    // 40 page comes out 40 x 100.
    case ORIENTATION_LEFTTOP:
        img = img.transformed(QTransform().rotate(90));
        img.mirror(true, false);
        break;
    case ORIENTATION_RIGHTTOP: img = img.transformed(QTransform().rotate(90)); break;
    case ORIENTATION_RIGHTBOT:
        img = img.transformed(QTransform().rotate(90));
        img.mirror(false, true);
        break;
    case ORIENTATION_LEFTBOT: img = img.transformed(QTransform().rotate(270)); break;
    default: break;
    }
    return img;
}

}  // namespace

// libtiff reads through `archivo` and reports into `mensajes` by address, so both must stay in
// place for as long as `tif` is open.
struct LectorTiff::Estado {
    QFile archivo;
    QString nombre;  // as the caller gave it, for the messages
    TIFF* tif = nullptr;
    // 0 whenever no file is open.
    int paginas = 0;
    QString error;
    MensajesTiff mensajes;

    // Returns false so that callers can return its result directly.
    bool fallar(const QString& texto)
    {
        error = texto;
        return false;
    }
    // libtiff's last word, after our own text.
    QString detalle() const
    {
        return mensajes.ultimoError.isEmpty() ? QString() : QStringLiteral(": ") + mensajes.ultimoError;
    }
    QImage leerPorFilas(int pagina, const DatosPaginaTiff& datos);
    QImage leerRgba(int pagina, const DatosPaginaTiff& datos);
    QString demasiadoGrande(int pagina, quint64 ancho, quint64 alto) const
    {
        return QStringLiteral("La página %1 de %2 es demasiado grande (%3 x %4 píxeles)")
            .arg(pagina)
            .arg(nombre)
            .arg(ancho)
            .arg(alto);
    }
    // A given reason replaces libtiff's message, e.g. "No se puede leer la página 3 de x.tif:
    // filas de tamaño inesperado".
    QString noSeLee(int pagina, const QString& porque = {}) const
    {
        return QStringLiteral("No se puede leer la página %1 de %2%3")
            .arg(pagina)
            .arg(nombre, porque.isEmpty() ? detalle() : QStringLiteral(": ") + porque);
    }
};

LectorTiff::LectorTiff() : d_(std::make_unique<Estado>()) {}

// The handle is closed before Estado and its QFile are destroyed.
LectorTiff::~LectorTiff() { cerrar(); }

bool LectorTiff::abrir(const QString& archivo)
{
    // Reopening closes any previous file. The error and message state are reset so that an earlier
    // failure cannot appear in this file's texts.
    cerrar();
    d_->error.clear();
    d_->mensajes = {};
    d_->nombre = archivo;
    // The caller's name is kept for messages. The QFile gets the absolute path.
    d_->archivo.setFileName(QFileInfo(enCarpeta(archivo)).absoluteFilePath());
    if (!d_->archivo.open(QIODevice::ReadOnly))
        return d_->fallar(QStringLiteral("No se puede abrir el archivo %1: %2")
                              .arg(archivo, d_->archivo.errorString()));

    // The Captura spans both the open and the directory walk.
    Captura captura(d_->mensajes);
    TIFFOpenOptions* opciones = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opciones, &errorDeArchivo, &d_->mensajes);
    TIFFOpenOptionsSetWarningHandlerExtR(opciones, &avisoDeArchivo, &d_->mensajes);
    // Absurd strip sizes in a damaged header fail instead of allocating.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opciones, kMaxBytes);
    // "m": no memory mapping, every read goes through the QFile.
    d_->tif = TIFFClientOpenExt(QFile::encodeName(d_->archivo.fileName()).constData(), "rm",
                                &d_->archivo, &leerProc, &escribirProc, &buscarProc, &cerrarProc,
                                &tamanoProc, &mapearProc, &desmapearProc, opciones);
    TIFFOpenOptionsFree(opciones);
    // On a refused open, the QFile is closed here because no handle exists for cerrar to close.
    if (!d_->tif) {
        d_->archivo.close();
        return d_->fallar(QStringLiteral("El archivo %1 no es una imagen TIFF válida%2")
                              .arg(archivo, d_->detalle()));
    }
    const int antes = d_->mensajes.errores;
    // Counting walks the whole directory chain. Errors reported during the walk, such as bad
    // offsets or loops, count as damage even when a number comes back.
    const auto n = TIFFNumberOfDirectories(d_->tif);
    if (n == 0 || n > 65535 || d_->mensajes.errores != antes) {
        // The text is built before cerrar, whose TIFFClose could overwrite ultimoError.
        const QString texto =
            QStringLiteral("La imagen %1 está dañada%2").arg(archivo, d_->detalle());
        cerrar();
        return d_->fallar(texto);
    }
    // The cap above guarantees the count fits an int.
    d_->paginas = int(n);
    return true;
}

void LectorTiff::cerrar()
{
    if (d_->tif) {
        // TIFFClose may report errors, so it also runs under a Captura.
        Captura captura(d_->mensajes);
        TIFFClose(d_->tif);
        d_->tif = nullptr;
    }
    // Also runs when abrir failed before any handle existed.
    d_->archivo.close();
    d_->paginas = 0;
}

bool LectorTiff::abierto() const { return d_->tif != nullptr; }
QString LectorTiff::archivo() const { return d_->archivo.fileName(); }
int LectorTiff::paginas() const { return d_->paginas; }
// Only abrir clears this text. A successful later call leaves the last failure in place.
QString LectorTiff::error() const { return d_->error; }

std::optional<DatosPaginaTiff> LectorTiff::datosPagina(int n)
{
    if (!d_->tif) {
        d_->fallar(QStringLiteral("No hay una imagen abierta"));
        return std::nullopt;
    }
    if (n < 1 || n > d_->paginas) {
        d_->fallar(QStringLiteral("La imagen %1 no tiene página %2").arg(d_->nombre).arg(n));
        return std::nullopt;
    }
    Captura captura(d_->mensajes);
    // Cleared so that detalle names only what this page said. errores is not reset, because
    // callers compare counts.
    d_->mensajes.ultimoError.clear();
    TIFF* tif = d_->tif;
    // Pages are numbered from 1, directories from 0.
    if (!TIFFSetDirectory(tif, tdir_t(n - 1))) {
        d_->fallar(d_->noSeLee(n));
        return std::nullopt;
    }
    uint32_t ancho = 0, alto = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &ancho) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &alto)
        || ancho == 0 || alto == 0) {
        d_->fallar(d_->noSeLee(n, QStringLiteral("no tiene tamaño")));
        return std::nullopt;
    }
    // Beyond this the sizes could not even be held as int.
    if (ancho > 0x7fffffffu || alto > 0x7fffffffu) {
        d_->fallar(d_->demasiadoGrande(n, ancho, alto));
        return std::nullopt;
    }
    // These are fallbacks in case the defaulted reads find nothing. 0xffff marks a missing
    // PhotometricInterpretation, which becomes -1 and rules out the row reader.
    uint16_t bps = 1, spp = 1, compresion = COMPRESSION_NONE, orientacion = ORIENTATION_TOPLEFT,
             unidad = RESUNIT_INCH, fotometria = 0xffff;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compresion);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientacion);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unidad);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &fotometria);
    float rx = 0, ry = 0;
    // A missing resolution stays 0, which enPulgadas turns into unknown.
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry);

    DatosPaginaTiff datos;
    datos.ancho = int(ancho);
    datos.alto = int(alto);
    datos.bitsPorMuestra = bps;
    datos.muestrasPorPixel = spp;
    datos.fotometria = fotometria == 0xffff ? -1 : fotometria;
    datos.compresion = compresion;
    // Out-of-range values are read as top-left.
    datos.orientacion = (orientacion >= 1 && orientacion <= 8) ? orientacion : 1;
    datos.dpiX = enPulgadas(rx, unidad);
    datos.dpiY = enPulgadas(ry, unidad);
    datos.enMosaico = TIFFIsTiled(tif);
    return datos;
}

QImage LectorTiff::leerPagina(int n)
{
    const auto datos = datosPagina(n);
    if (!datos)
        return {};
    Captura captura(d_->mensajes);
    // Only untiled single-sample 1- or 8-bit grey goes row by row. Old-style JPEG, colour, other
    // depths and tiles go to the RGBA reader.
    const bool porFilas = !datos->enMosaico && datos->muestrasPorPixel == 1
        && (datos->bitsPorMuestra == 1 || datos->bitsPorMuestra == 8)
        && (datos->fotometria == PHOTOMETRIC_MINISWHITE || datos->fotometria == PHOTOMETRIC_MINISBLACK)
        && datos->compresion != COMPRESSION_OJPEG;
    // Mirrors QImage's row sizes: Mono rows padded to 32 bits, Grayscale8 rows to 4 bytes, RGBA
    // rows at 4 bytes a pixel. Example: width 1000 gives 128, 1000 or 4000 bytes.
    const qint64 porFila = porFilas ? (datos->bitsPorMuestra == 1 ? (qint64(datos->ancho) + 31) / 32 * 4
                                                                 : (qint64(datos->ancho) + 3) / 4 * 4)
                                    : qint64(datos->ancho) * 4;
    // Checked before any allocation, against the limits declared for the reader.
    if (qint64(datos->ancho) * datos->alto > kMaxPixeles || porFila * datos->alto > kMaxBytes) {
        d_->fallar(d_->demasiadoGrande(n, datos->ancho, datos->alto));
        return {};
    }
    const int antes = d_->mensajes.errores;
    QImage img = porFilas ? d_->leerPorFilas(n, *datos) : d_->leerRgba(n, *datos);
    // A null image means the decoder has already set the error.
    if (img.isNull())
        return {};
    // A decoder that complains but goes on has still lost part of the page.
    if (d_->mensajes.errores != antes) {
        d_->fallar(d_->noSeLee(n));
        return {};
    }
    img = orientar(std::move(img), datos->orientacion);
    // Orientations 5 to 8 swap the axes, so the resolutions swap too. Stored 200 x 100 dpi with
    // orientation 6 shows 100 dpi across.
    const bool traspuesta = datos->orientacion > 4;
    const double dpiX = traspuesta ? datos->dpiY : datos->dpiX;
    const double dpiY = traspuesta ? datos->dpiX : datos->dpiY;
    // With an unknown resolution, QImage's own default stays.
    if (dpiX > 0)
        img.setDotsPerMeterX(puntosPorMetro(dpiX));
    if (dpiY > 0)
        img.setDotsPerMeterY(puntosPorMetro(dpiY));
    return img;
}

QImage LectorTiff::Estado::leerPorFilas(int pagina, const DatosPaginaTiff& datos)
{
    const bool unBit = datos.bitsPorMuestra == 1;
    QImage img(datos.ancho, datos.alto, unBit ? QImage::Format_Mono : QImage::Format_Grayscale8);
    if (img.isNull()) {
        fallar(QStringLiteral("No hay memoria para la página %1 de %2").arg(pagina).arg(nombre));
        return {};
    }
    // For 1-bit pages the colour table handles white-is-zero. For 8-bit pages the bytes are
    // inverted after reading.
    const bool ceroBlanco = datos.fotometria == PHOTOMETRIC_MINISWHITE;
    if (unBit) {
        const QRgb blanco = qRgb(255, 255, 255), negro = qRgb(0, 0, 0);
        img.setColorTable(ceroBlanco ? QList<QRgb>{blanco, negro} : QList<QRgb>{negro, blanco});
    }
    // A file row longer than the QImage row would overrun it. A shorter row only leaves the
    // padding unwritten.
    const tmsize_t linea = TIFFScanlineSize(tif);
    if (linea <= 0 || linea > img.bytesPerLine()) {
        fallar(noSeLee(pagina, QStringLiteral("filas de tamaño inesperado")));
        return {};
    }
    for (int y = 0; y < datos.alto; ++y) {
        // Rows are requested in order from 0, which strip-compressed pages require. Sample 0 is
        // the only one on this path.
        if (TIFFReadScanline(tif, img.scanLine(y), uint32_t(y), 0) < 0) {
            fallar(noSeLee(pagina));
            return {};
        }
    }
    // Example: a white-is-zero byte of 0 becomes 255 and shows as white.
    if (!unBit && ceroBlanco)
        img.invertPixels();
    return img;
}

QImage LectorTiff::Estado::leerRgba(int pagina, const DatosPaginaTiff& datos)
{
    // TIFFRGBAImageOK needs room for a 1024-character reason.
    char porque[1024] = "";
    if (!TIFFRGBAImageOK(tif, porque)) {
        fallar(noSeLee(pagina, QString::fromUtf8(porque)));
        return {};
    }
    // libtiff packs each pixel as A<<24 | B<<16 | G<<8 | R: in memory on a
    // little-endian machine that is R, G, B, A.
    constexpr bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // On a big-endian machine the packed word lies in memory as A, B, G, R. Read as ARGB32, red
    // and blue come out swapped, and rgbSwap below corrects this.
    QImage img(datos.ancho, datos.alto, littleEndian ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    if (img.isNull()) {
        fallar(QStringLiteral("No hay memoria para la página %1 de %2").arg(pagina).arg(nombre));
        return {};
    }
    // Rows of 4-byte pixels carry no padding, so the raster is contiguous.
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(datos.ancho), uint32_t(datos.alto),
                                   reinterpret_cast<uint32_t*>(img.bits()),
                                   orientacionAlmacenada(datos.orientacion), 1)) {
        fallar(noSeLee(pagina));
        return {};
    }
    if (!littleEndian)
        img.rgbSwap();
    uint16_t extras = 0;
    uint16_t* tipos = nullptr;
    // Any extra sample is treated as alpha. Without one, pixels are opaque and end as RGB32.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &tipos) && extras > 0) {
        // libtiff hands out alpha already multiplied into the colour.
        img.reinterpretAsFormat(littleEndian ? QImage::Format_RGBA8888_Premultiplied
                                             : QImage::Format_ARGB32_Premultiplied);
        img.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        img.convertTo(QImage::Format_RGB32);
    }
    return img;
}

QSizeF tamanoLogico(const QImage& pagina)
{
    const int mx = pagina.dotsPerMeterX(), my = pagina.dotsPerMeterY();
    // Height is scaled by the ratio of horizontal to vertical resolution. Example: 204 x 98 dpi
    // gives 8031 / 3858 ≈ 2.08, so a 1728 x 1100 page becomes 1728 x about 2290. If either
    // resolution is missing, the ratio is 1.
    const double factor = (mx > 0 && my > 0) ? double(mx) / my : 1.0;
    return QSizeF(pagina.width(), pagina.height() * factor);
}

}  // namespace kez
