#pragma once

class QWidget;

namespace kez {

// The tab order of a window follows its layout: top to bottom, left to
// right, each group box or row as one block. Call once the window has its
// geometry (on first showing).
void ordenarTabulacion(QWidget* ventana);
// The first control the operator can type into: not disabled, hidden or
// made read-only for good (property "kezSoloLectura").
QWidget* primerCampo(QWidget* ventana);
// Keeps a window inside the available area of its screen: no larger than
// it, and moved in when it would stick out.
void ajustarAPantalla(QWidget* ventana);

}  // namespace kez
