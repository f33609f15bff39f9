#pragma once
// Whether a scanned card or document image has the format the central unit
// accepts. Properties come from the file's tags and JPEG tables only: no
// pixel is decoded.
#include <QString>

#include <cstdint>
#include <span>

class QIODevice;

namespace kez {

// The property codes of the imaging control the central unit's rules are
// written in; any other value is 0.
inline constexpr int kArchivoTiff = 1;
inline constexpr int kCompresionGrupo4 = 5;   // CCITT Group 4 (2D fax)
inline constexpr int kCompresionJpeg = 6;     // JPEG, old or new style
inline constexpr int kInfoJpegMedia = 1024;   // medium compression, medium quality
inline constexpr int kPaginaBlancoNegro = 1;  // 1 bit
inline constexpr int kPaginaGris8 = 3;        // 8-bit grey, 256 levels

// The medium JPEG quality class: the IJG quality (1..100) estimated from
// the luminance table, bounds included. At 50 the table is the JPEG
// standard's own example unscaled; coarser than that, ridge detail goes
// first. Above 80 is what encoders offer as high or fine quality (GIMP's
// default is 90). libjpeg's and libtiff's default, 75, is inside, as are the
// medium settings of encoders with tables of their own shape.
inline constexpr int kCalidadJpegMediaMinima = 50;
inline constexpr int kCalidadJpegMediaMaxima = 80;
// The quality the program's own card save writes.
inline constexpr int kCalidadJpegTarjeta = 75;

struct PropiedadesImagen {
    int tipoArchivo = 0;      // kArchivoTiff, or 0: not a TIFF, or damaged
    qint64 ancho = 0;         // pixels
    qint64 alto = 0;
    int resolucionX = 0;      // dots per inch, rounded; 0 when unknown
    int resolucionY = 0;
    int tipoCompresion = 0;   // of the first page: kCompresionGrupo4, kCompresionJpeg or 0
    int infoCompresion = 0;   // kInfoJpegMedia or 0
    int tipoPagina = 0;       // kPaginaBlancoNegro, kPaginaGris8 or 0
    int calidadJpeg = 0;      // estimated IJG quality; 0 when not JPEG or no table
    int compresionTiff = 0;   // the Compression tag as written, for diagnostics
};

// The properties of an image file (a bare name is taken from the program
// folder). Anything that is not a readable classic TIFF, BigTIFF included,
// has tipoArchivo 0.
PropiedadesImagen leerPropiedades(const QString& archivo);
// The same from an open, random-access device.
PropiedadesImagen leerPropiedades(QIODevice& dispositivo);

// The IJG quality whose scaling of the standard luminance table comes
// closest to `tabla` (natural order, not zigzag); exact for tables IJG's
// libjpeg wrote. 0 for a table of zeros.
int estimarCalidadJpeg(std::span<const std::uint16_t, 64> tabla);

// The message of the last failing rule, empty when the image is accepted.
QString motivoRechazoTarjeta(const PropiedadesImagen& p);
QString motivoRechazoDocumento(const PropiedadesImagen& p);

// True when the card (document) image may be stored or sent. Otherwise
// false after one "Error" message through the dialog seam; false and
// silent when the file does not exist.
bool CheckCardImage(const QString& archivo);
bool CheckDocumentImage(const QString& archivo);

// Rows of 8-bit grey pixels, top first (e.g. a QImage's constBits(),
// width(), height(), bytesPerLine()).
struct ImagenGris8 {
    const std::uint8_t* pixeles = nullptr;
    int ancho = 0;
    int alto = 0;
    qsizetype bytesPorLinea = 0;
};

// Writes a one-page TIFF, 8-bit grey, JPEG at the given IJG quality (tables
// in the JPEGTables tag), `dpi` on both axes. The file appears complete or
// not at all; `error` gets why not (a full disk named as such).
bool escribirTiffJpeg(const ImagenGris8& imagen, const QString& archivo, int calidad, int dpi,
                      QString* error = nullptr);

}  // namespace kez
