#pragma once
// The files of a scanned page: OUT.BMP and OUT.TIF at the depth of the
// image type, and reading back any page or image file the windows load.
#include <QImage>
#include <QString>

namespace kez {

// The bit depth of the files for an image type (AjustesEscaner::TipoImagen):
// GRAY and COLOR8 give 8, COLOR24 follows the display (4 up to 4 bits, 8 up
// to 15, else 24), the rest 1.
int profundidadArchivos(int tipoImagen, int profundidadPantalla);

// The page at that depth: 1 gives 1-bit (threshold), 8 gives 8-bit grey
// for grey pages and COLOR8 (a palette for colour pages when `paleta`),
// 24 gives RGB. Depth 4 is written as 8 (no writer of 4-bit files here).
QImage aProfundidad(const QImage& pagina, int bits, bool paleta);

// Uncompressed BMP / TIFF of the page as it is (1, 8 or 24 bits), with its
// resolution. Written whole or not at all; `error` gets why not.
bool escribirBmp(const QImage& pagina, const QString& archivo, QString* error = nullptr);
bool escribirTiffSinCompresion(const QImage& pagina, const QString& archivo, QString* error = nullptr);

// The first page of a TIFF, or any image file Qt reads (BMP...), with its
// resolution. Null when unreadable.
QImage leerImagen(const QString& archivo);

// Dots per inch of a page (rounded), 0 when unknown.
int dpiDe(const QImage& pagina, bool vertical = false);
void fijarDpi(QImage& pagina, double dpiX, double dpiY);

}  // namespace kez
