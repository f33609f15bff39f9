#pragma once
// Small TIFFs written with libtiff for the tests, and the pictures they are
// meant to show.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>

namespace kez::prueba {

enum class Clase {
    MonoBlancoCero,  // 1 bit, 0 = white
    MonoNegroCero,   // 1 bit, 0 = black
    Gris,            // 8 bits, 0 = black
    GrisBlancoCero,  // 8 bits, 0 = white
    Rgb,
    Paleta,          // 8-bit indices into a colour map
};

struct PaginaPrueba {
    Clase clase = Clase::MonoBlancoCero;
    uint16_t compresion = 1;  // COMPRESSION_*
    int ancho = 67;
    int alto = 45;
    int orientacion = 1;
    float dpiX = 300, dpiY = 300;
    uint16_t unidad = 2;       // RESUNIT_INCH
    bool mosaico = false;      // 16 x 16 tiles instead of strips
    uint32_t opcionesG3 = 0;   // GROUP3OPT_*
    // A picture of flat 16 x 16 blocks (for lossy JPEG) instead of noise.
    bool bloques = false;
    // A black frame on white (for printing), else the pattern.
    bool marco = false;
};

// The page as stored (before orientation), in RGB32. `indice` makes each
// page of a file different.
QImage imagenEsperada(const PaginaPrueba& p, int indice);
// Writes the pages into one file; false (and a test failure) when libtiff
// refused.
bool escribirTiff(const QString& ruta, const QList<PaginaPrueba>& paginas);
// `n` pages of one kind.
bool escribirTiff(const QString& ruta, const PaginaPrueba& p, int n);

// Byte offsets of the image directories, first to last (little-endian
// classic TIFF as libtiff writes it here).
QList<quint32> directorios(const QByteArray& tiff);
// Sets the value of a tag of one directory (as LONG).
bool cambiarEtiqueta(QByteArray& tiff, quint32 directorio, quint16 etiqueta, quint32 valor);
// The first strip of the first page: its offset and length.
std::pair<quint32, quint32> primeraTira(const QByteArray& tiff);

}  // namespace kez::prueba
