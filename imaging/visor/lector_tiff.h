#pragma once
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace kez {

// What a page declares, read without decoding it. Sizes are as stored,
// before the orientation is applied.
struct DatosPaginaTiff {
    int ancho = 0;
    int alto = 0;
    int bitsPorMuestra = 0;
    int muestrasPorPixel = 0;
    int fotometria = 0;   // PHOTOMETRIC_* of libtiff
    int compresion = 0;   // COMPRESSION_* of libtiff
    int orientacion = 1;  // ORIENTATION_* of libtiff, 1 to 8
    double dpiX = 0;      // dots per inch; 0 when the file gives none
    double dpiY = 0;
    bool enMosaico = false;
};

// Reads the pages of a multi-page TIFF with libtiff.
//
// 1-bit and 8-bit grey pages in strips are decoded one row at a time straight
// into the QImage (Format_Mono, Format_Grayscale8): memory is the page plus
// one compressed strip. Every other kind (RGB, palette, colour JPEG, tiles,
// other depths) goes through libtiff's RGBA reader into a 32-bit page.
// The resolution becomes the image's dots per metre; the orientation tag is
// applied (all eight values).
//
// Failures are values: a null image or false, with error() saying why in
// Spanish. libtiff's own messages never reach stderr.
class LectorTiff {
public:
    // Pages beyond these are refused before anything is allocated.
    static constexpr qint64 kMaxPixeles = 100'000'000;
    static constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;

    LectorTiff();
    ~LectorTiff();
    LectorTiff(const LectorTiff&) = delete;
    LectorTiff& operator=(const LectorTiff&) = delete;

    // Opens a file (a bare name resolves against the program folder) and
    // counts its pages; a broken chain of pages is an error.
    bool abrir(const QString& archivo);
    void cerrar();
    bool abierto() const;
    // The path opened (absolute).
    QString archivo() const;
    int paginas() const;

    // Page n, counted from 1.
    std::optional<DatosPaginaTiff> datosPagina(int n);
    QImage leerPagina(int n);

    QString error() const;

private:
    struct Estado;
    std::unique_ptr<Estado> d_;
};

// The size a page takes on paper or screen at one pixel per unit across:
// the height is stretched when the two resolutions differ (fax pages).
QSizeF tamanoLogico(const QImage& pagina);

}  // namespace kez
