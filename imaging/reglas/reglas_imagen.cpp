#include "imaging/reglas/reglas_imagen.h"

#include "common/archivos.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/reglas/calidad_jpeg.h"
#include "imaging/reglas/tiff_dispositivo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kez {

namespace {

// More strips or tiles than this is no scanned page but a damaged or forged
// file; it also bounds the walk over them.
constexpr std::uint32_t kMaxTrozos = 1u << 20;

bool esTiffClasico(QIODevice& d)
{
    if (!d.seek(0))
        return false;
    const QByteArray cab = d.read(4);
    return cab == QByteArrayLiteral("II\x2A\x00") || cab == QByteArrayLiteral("MM\x00\x2A");
}

// Resolutions are whole dots per inch: rounding absorbs the float error of
// a centimetre value (118.11 dots per centimetre is 300 DPI). No unit, or
// an unknown one, says nothing about the paper: unknown.
int puntosPorPulgada(float valor, std::uint16_t unidad)
{
    if (!std::isfinite(valor) || valor <= 0.0f)
        return 0;
    double dpi = 0.0;
    if (unidad == RESUNIT_INCH)
        dpi = valor;
    else if (unidad == RESUNIT_CENTIMETER)
        dpi = double(valor) * 2.54;
    else
        return 0;
    return int(std::lround(std::min(dpi, 1e6)));
}

int tipoPagina(TIFF* t)
{
    std::uint16_t bits = 1, muestras = 1, formato = SAMPLEFORMAT_UINT, fotometrica = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &muestras);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &formato);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &fotometrica))
        return 0;
    if (muestras != 1 || formato != SAMPLEFORMAT_UINT
        || (fotometrica != PHOTOMETRIC_MINISBLACK && fotometrica != PHOTOMETRIC_MINISWHITE))
        return 0;
    if (bits == 1)
        return kPaginaBlancoNegro;
    if (bits == 8)
        return kPaginaGris8;
    return 0;
}

// Reads at most n bytes at pos of the window [inicio, inicio + largo) of
// the device.
jpeg::Lector lectorVentana(QIODevice& d, std::uint64_t inicio, std::uint64_t largo)
{
    return [&d, inicio, largo](qint64 pos, qint64 n) -> QByteArray {
        const std::uint64_t tam = std::uint64_t(d.size());
        if (pos < 0 || n <= 0 || std::uint64_t(pos) >= largo || inicio >= tam)
            return {};
        const std::uint64_t desde = inicio + std::uint64_t(pos);
        if (desde < inicio || desde >= tam)
            return {};
        const std::uint64_t cuanto =
            std::min({std::uint64_t(n), largo - std::uint64_t(pos), tam - desde});
        if (!d.seek(qint64(desde)))
            return {};
        return d.read(qint64(cuanto));
    };
}

jpeg::Lector lectorMemoria(const void* datos, std::uint32_t largo)
{
    const QByteArray b = QByteArray::fromRawData(static_cast<const char*>(datos), largo);
    return [b](qint64 pos, qint64 n) -> QByteArray {
        if (pos < 0 || n <= 0 || pos >= b.size())
            return {};
        return b.mid(pos, std::min<qint64>(n, b.size() - pos));
    };
}

// The IJG quality of the first component's table: from the JPEGTables tag
// (new style) or the old style's interchange stream and table offsets,
// then from the first strip or tile, whose own tables win as in a decoder.
int calidadJpeg(TIFF* t, QIODevice& d, std::uint16_t compresion, std::vector<std::pair<int, int>>* muestreo)
{
    jpeg::Tablas tablas;
    const std::uint64_t tam = std::uint64_t(d.size());
    if (compresion == COMPRESSION_OJPEG) {
        std::uint64_t inicio = 0, largo = 0;
        if (TIFFGetField(t, TIFFTAG_JPEGIFOFFSET, &inicio) && inicio > 0) {
            if (!TIFFGetField(t, TIFFTAG_JPEGIFBYTECOUNT, &largo) || largo == 0)
                largo = inicio < tam ? tam - inicio : 0;
            tablas.recorrer(lectorVentana(d, inicio, largo));
        }
        // One file offset (64-bit here) per component, 64 bytes each.
        std::uint32_t n = 0;
        void* desplazamientos = nullptr;
        if (TIFFGetField(t, TIFFTAG_JPEGQTABLES, &n, &desplazamientos) && desplazamientos) {
            const auto* d64 = static_cast<const std::uint64_t*>(desplazamientos);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 3); ++i)
                tablas.fijar(int(i), lectorVentana(d, d64[i], 64)(0, 64));
        }
    } else {
        std::uint32_t largo = 0;
        const void* datos = nullptr;
        if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &largo, &datos) && datos && largo > 0)
            tablas.recorrer(lectorMemoria(datos, largo));
    }
    int error = 0;
    const std::uint64_t inicio = TIFFGetStrileOffsetWithErr(t, 0, &error);
    const std::uint64_t largo = error ? 0 : TIFFGetStrileByteCountWithErr(t, 0, &error);
    if (!error && inicio > 0 && largo > 0)
        tablas.recorrer(lectorVentana(d, inicio, largo));

    if (muestreo)
        *muestreo = tablas.muestreo();
    const jpeg::Tabla* luminancia = tablas.luminancia();
    return luminancia ? estimarCalidadJpeg(*luminancia) : 0;
}

// New-style JPEG data that libtiff's decoder refuses: a component count
// other than the samples of a pixel, or sampling factors other than those
// the photometric interpretation implies (1x1, or the YCbCr subsampling
// for the first component of YCbCr).
bool muestreoDecodificable(TIFF* t, const std::vector<std::pair<int, int>>& muestreo)
{
    if (muestreo.empty())
        return true;
    std::uint16_t muestras = 1, planar = PLANARCONFIG_CONTIG, fotometria = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &muestras);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &fotometria);
    const std::size_t esperados = planar == PLANARCONFIG_CONTIG ? muestras : 1;
    if (muestreo.size() != esperados)
        return false;
    std::pair<int, int> primero{1, 1};
    if (planar == PLANARCONFIG_CONTIG && fotometria == PHOTOMETRIC_YCBCR) {
        std::uint16_t h = 2, v = 2;
        TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        primero = {h, v};
    }
    if (muestreo[0] != primero)
        return false;
    for (std::size_t i = 1; i < muestreo.size(); ++i)
        if (muestreo[i] != std::pair{1, 1})
            return false;
    return true;
}

// Every strip or tile lies inside the file: a cut file is not the TIFF it
// claims to be, even though its tags read well.
bool datosCompletos(TIFF* t, std::uint64_t tam, std::uint16_t compresion)
{
    if (compresion == COMPRESSION_OJPEG) {
        // Old-style JPEG often keeps its data in the interchange stream and
        // leaves the strip tags meaningless; then that stream, and any
        // tables it points to, must lie inside the file.
        std::uint64_t inicio = 0, largo = 0;
        if (TIFFGetField(t, TIFFTAG_JPEGIFOFFSET, &inicio) && inicio > 0) {
            if (inicio >= tam)
                return false;
            if (TIFFGetField(t, TIFFTAG_JPEGIFBYTECOUNT, &largo) && largo > tam - inicio)
                return false;
            std::uint32_t n = 0;
            void* desplazamientos = nullptr;
            if (TIFFGetField(t, TIFFTAG_JPEGQTABLES, &n, &desplazamientos) && desplazamientos) {
                const auto* d64 = static_cast<const std::uint64_t*>(desplazamientos);
                for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 3); ++i)
                    if (d64[i] == 0 || d64[i] > tam || tam - d64[i] < 64)
                        return false;
            }
            return true;
        }
        std::uint32_t n = 0;
        void* desplazamientos = nullptr;
        if (TIFFGetField(t, TIFFTAG_JPEGQTABLES, &n, &desplazamientos) && desplazamientos) {
            const auto* d64 = static_cast<const std::uint64_t*>(desplazamientos);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 3); ++i)
                if (d64[i] == 0 || d64[i] > tam || tam - d64[i] < 64)
                    return false;
        }
    }
    const std::uint32_t n = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (n == 0 || n > kMaxTrozos)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        int error = 0;
        const std::uint64_t inicio = TIFFGetStrileOffsetWithErr(t, i, &error);
        if (error)
            return false;
        const std::uint64_t largo = TIFFGetStrileByteCountWithErr(t, i, &error);
        if (error || inicio == 0 || largo == 0 || inicio > tam || largo > tam - inicio)
            return false;
    }
    return true;
}

struct Regla {
    bool (*falla)(const PropiedadesImagen&);
    const char* mensaje;
};

QString ultimoFallo(std::span<const Regla> reglas, const PropiedadesImagen& p)
{
    const char* mensaje = nullptr;
    for (const Regla& r : reglas)
        if (r.falla(p))
            mensaje = r.mensaje;
    return mensaje ? QString::fromUtf8(mensaje) : QString();
}

bool comprobar(const QString& archivo, QString (*motivo)(const PropiedadesImagen&))
{
    const QString ruta = enCarpeta(archivo);
    if (!QFileInfo(ruta).isFile())
        return false;
    const QString m = motivo(leerPropiedades(ruta));
    if (m.isEmpty())
        return true;
    Dialogos::actual().mensaje(m, Dialogos::Tipo::Error, QStringLiteral("Error"));
    return false;
}

}  // namespace

PropiedadesImagen leerPropiedades(const QString& archivo)
{
    QFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return leerPropiedades(f);
}

PropiedadesImagen leerPropiedades(QIODevice& d)
{
    PropiedadesImagen p;
    // Only what starts as a classic TIFF reaches libtiff.
    if (!d.isOpen() || !d.isReadable() || d.isSequential() || !esTiffClasico(d))
        return p;
    tiff::Canal canal{&d};
    const tiff::Tiff tiff = tiff::abrir(canal, "r");
    if (!tiff)
        return p;
    TIFF* t = tiff.get();

    std::uint32_t ancho = 0, alto = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &ancho);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &alto);
    p.ancho = ancho;
    p.alto = alto;

    float rx = 0.0f, ry = 0.0f;
    std::uint16_t unidad = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unidad);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &rx))
        p.resolucionX = puntosPorPulgada(rx, unidad);
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &ry))
        p.resolucionY = puntosPorPulgada(ry, unidad);

    std::uint16_t compresion = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compresion);
    p.compresionTiff = compresion;
    if (compresion == COMPRESSION_CCITTFAX4)
        p.tipoCompresion = kCompresionGrupo4;
    else if (compresion == COMPRESSION_JPEG || compresion == COMPRESSION_OJPEG)
        p.tipoCompresion = kCompresionJpeg;

    p.tipoPagina = tipoPagina(t);

    std::vector<std::pair<int, int>> muestreo;
    if (p.tipoCompresion == kCompresionJpeg) {
        p.calidadJpeg = calidadJpeg(t, d, compresion, &muestreo);
        if (p.calidadJpeg >= kCalidadJpegMediaMinima && p.calidadJpeg <= kCalidadJpegMediaMaxima)
            p.infoCompresion = kInfoJpegMedia;
    }

    // JPEG data with no quantization table anywhere, or framed in a way the
    // decoder refuses, cannot be decoded.
    if (ancho > 0 && alto > 0 && datosCompletos(t, std::uint64_t(d.size()), compresion)
        && (p.tipoCompresion != kCompresionJpeg || p.calidadJpeg > 0)
        && (compresion != COMPRESSION_JPEG || muestreoDecodificable(t, muestreo)))
        p.tipoArchivo = kArchivoTiff;
    return p;
}

QString motivoRechazoTarjeta(const PropiedadesImagen& p)
{
    static constexpr Regla reglas[] = {
        {[](const PropiedadesImagen& p) { return p.alto < 600; },
         "La huella digitalizada debe tener por lo menos 5 cm. de alto"},
        {[](const PropiedadesImagen& p) { return p.alto > 1800; },
         "La huella digitalizada debe tener menos de 15 cm. de alto"},
        {[](const PropiedadesImagen& p) { return p.ancho < 1200; },
         "La huella digitalizada debe tener por lo menos 15 cm. de ancho"},
        {[](const PropiedadesImagen& p) { return p.ancho > 3000; },
         "La huella digitalizada debe tener menos de 25 cm. de ancho"},
        {[](const PropiedadesImagen& p) { return p.resolucionX != 300 || p.resolucionY != 300; },
         "La resolución de la huella debe ser de 300 puntos por pulgada (DPI)"},
        {[](const PropiedadesImagen& p) { return p.infoCompresion != kInfoJpegMedia; },
         "La huella debe utilizar la compresión JPEG calidad media"},
        {[](const PropiedadesImagen& p) { return p.tipoCompresion != kCompresionJpeg; },
         "La huella debe utilizar la compresión JPEG"},
        {[](const PropiedadesImagen& p) { return p.tipoPagina != kPaginaGris8; },
         "La huella debe digitalizarse en 256 tonos de gris"},
        {[](const PropiedadesImagen& p) { return p.tipoArchivo != kArchivoTiff; },
         "La huella debe guardarse en formato TIFF"},
    };
    return ultimoFallo(reglas, p);
}

QString motivoRechazoDocumento(const PropiedadesImagen& p)
{
    static constexpr Regla reglas[] = {
        {[](const PropiedadesImagen& p) {
             return p.resolucionX < 200 || p.resolucionX > 400 || p.resolucionY < 200
                    || p.resolucionY > 400;
         },
         "La resolución de la documentación debe ser de 300 puntos por pulgada (DPI)"},
        {[](const PropiedadesImagen& p) {
             return p.tipoCompresion != kCompresionGrupo4 && p.tipoCompresion != kCompresionJpeg;
         },
         "La documentación debe utilizar la compresión Group4(2D - FAX) o JPEG"},
        {[](const PropiedadesImagen& p) {
             return p.tipoPagina != kPaginaBlancoNegro && p.tipoPagina != kPaginaGris8;
         },
         "La documentación debe digitalizarse en blanco y negro o escala de grises"},
        {[](const PropiedadesImagen& p) { return p.tipoArchivo != kArchivoTiff; },
         "La documentación debe guardarse en formato TIFF"},
    };
    return ultimoFallo(reglas, p);
}

bool CheckCardImage(const QString& archivo) { return comprobar(archivo, motivoRechazoTarjeta); }

bool CheckDocumentImage(const QString& archivo)
{
    return comprobar(archivo, motivoRechazoDocumento);
}

bool escribirTiffJpeg(const ImagenGris8& imagen, const QString& archivo, int calidad, int dpi, QString* error)
{
    if (!imagen.pixeles || imagen.ancho <= 0 || imagen.alto <= 0
        || imagen.bytesPorLinea < imagen.ancho || calidad < 1 || calidad > 100 || dpi <= 0) {
        if (error)
            *error = QStringLiteral("imagen vacía");
        return false;
    }
    QSaveFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::WriteOnly))
        return terminarEscritura(f, false, error);
    tiff::Canal canal{&f};
    bool ok = false;
    {
        const tiff::Tiff tiff = tiff::abrir(canal, "w");
        TIFF* t = tiff.get();
        ok = t && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(imagen.ancho))
             && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(imagen.alto))
             && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8)
             && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1)
             && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
             && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
             && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG)
             && TIFFSetField(t, TIFFTAG_JPEGQUALITY, calidad)
             && TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi))
             && TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi))
             && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)
             && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // libtiff may work in the row it is handed: give it a copy.
        std::vector<std::uint8_t> fila(std::size_t(imagen.ancho));
        for (int y = 0; ok && y < imagen.alto; ++y) {
            const std::uint8_t* origen = imagen.pixeles + qsizetype(y) * imagen.bytesPorLinea;
            std::copy(origen, origen + imagen.ancho, fila.begin());
            ok = TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0) == 1;
        }
        ok = ok && TIFFFlush(t) == 1;
    }  // closed before the file is committed
    return terminarEscritura(f, ok, error, canal.fallo);
}

}  // namespace kez
