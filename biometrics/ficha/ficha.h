#pragma once
// The ten-print card: the ten flat prints laid onto the picture of a blank
// card, for printing.

#include "biometrics/wsq/wsq.h"

#include <QString>

namespace kez {

// The blank card, installed with the program.
inline constexpr auto kArchivoFichaModelo = "fmodelo.bemepe";

// Where each finger (1 to 10) is centred on the card: column, and row
// counted from the card's bottom row.
struct LugarDedo {
    int x, y;
};
LugarDedo lugarDedo(int dedo);

// The blank card of the installation: in the program folder or in its
// "instalacion" folder; empty when neither holds it.
QString archivoFichaModelo(const QString& carpetaPrograma);

// Darkens the card under one finger centred at `lugar`: each card pixel
// becomes finger x card / 255, rounded to the nearest level. Finger pixels
// beyond the card's edges are left out. Both pictures have their rows top
// first, as wsq::Image keeps them; `lugar.y` counts from the bottom.
void mezclarDedo(wsq::Image& ficha, const wsq::Image& dedo, LugarDedo lugar);

// Reads the blank card `modelo` and the finger pictures `prefijo` + n +
// ".bmp" (n = 1 to 10), lays each finger at its place and writes the card to
// `salida` as an 8-bit grey BMP. A finger file that is missing or cannot be
// read whole is left out. False with the reason when the card cannot be read
// or the output cannot be written.
bool ComposeCard(const QString& salida, const QString& prefijo, const QString& modelo,
                 QString* error = nullptr);

}  // namespace kez

