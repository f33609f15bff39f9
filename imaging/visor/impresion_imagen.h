#pragma once
#include "common/ui/impresion.h"

#include <QRectF>
#include <QString>

class QPrinter;

namespace kez {

class LectorTiff;

// Where a page of logical size `pagina` goes inside `area`: as large as
// fits with its proportions kept, centred.
QRectF rectanguloAjustado(const QSizeF& pagina, const QRectF& area);

// Pages `desde` to `hasta` (from 1) of an open TIFF on the shared print
// road, one per sheet, each fitted to the printable area. The reader must
// outlive the document.
DocumentoImpreso documentoPaginas(LectorTiff& lector, int desde, int hasta);
// Prints them on `impresora`. False with `error` set when a page cannot be
// read or the printer cannot start.
bool imprimirPaginas(LectorTiff& lector, QPrinter& impresora, int desde, int hasta, QString& error);

}  // namespace kez
