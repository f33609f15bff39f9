#pragma once
class QPrinter;
class QWidget;

namespace kez {

class Tdm;
class TFreporte;
class TrpContesPriv;

// Connects the answer handling of the data module to the activity report,
// the image print window and the postal answer letter. `impresora`: where
// both print (not owned); null means the default printer.
void conectarVentanasRespuestas(Tdm& dm, TFreporte& reporte, TrpContesPriv& contestacionP, QWidget* padre,
                                QPrinter* impresora = nullptr);

}  // namespace kez
