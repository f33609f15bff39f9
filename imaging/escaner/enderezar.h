#pragma once
// Skew measurement and rotation of scanned pages (Leptonica).
#include <QImage>

#include <optional>

namespace kez {

// The skew of a page in degrees, positive when the page lies turned
// clockwise, searched over +-45 degrees to 0.1 degree. Nothing when the page
// shows no lines to measure (blank, solid).
std::optional<double> medirInclinacion(const QImage& pagina);

// The page turned clockwise by `grados`, uncovered areas white. With
// `agrandar` the page grows to hold all of it (quarter turns swap the
// sides); without it the size stays and the corners are cut. 1-bit pages
// stay 1-bit, grey stays grey, the rest becomes 32-bit RGB. The resolution
// goes with the page (swapped on quarter turns).
QImage rotarPagina(const QImage& pagina, double grados, bool agrandar);

}  // namespace kez
