#pragma once
#include <qnamespace.h>

class QWidget;

namespace kez {

// The flags of a window that belongs to another (its parent): a dialog to
// the window manager, which keeps it in front of its owner (a plain window
// fell behind the maximized main window when that one was clicked), with the
// buttons of a window.
inline constexpr Qt::WindowFlags kVentanaConDueno = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                    | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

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
// The panel to lay a large window's contents on: inside a scroll area
// that fills the window. The window opens at its contents' size; on a
// small or scaled screen it shrinks to the screen and scrolls.
QWidget* contenidoDesplazable(QWidget* ventana);
// Places a window as it opens: centred on the window it belongs to (on its
// screen when it has none, or that one is hidden), wide enough for its
// title, and inside the screen.
void centrarEnDueno(QWidget* ventana);
// Makes every window that has an owner open that way. Once, before the
// first window shows.
void centrarVentanasAlAbrir();

}  // namespace kez
