#pragma once
// The one road every printed document takes: to the printer, to the
// preview and to "Guardar como PDF", whether or not a printer exists.
#include <QPrinter>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

namespace kez {

// A document as its pages are painted: the same painting goes to paper, to
// a PDF file and to the preview.
struct DocumentoImpreso {
    // The print job's title and the PDF's suggested name.
    QString nombre;
    // Paper, orientation and margins.
    std::function<void(QPrinter&)> preparar;
    // Paints every page (newPage() between them) on a painter already begun
    // on the printer; false with the reason, in Spanish.
    std::function<bool(QPainter&, QPrinter&, QString& error)> pintar;
    // The tray of a print straight to paper, when the document has one.
    std::optional<QPrinter::PaperSource> bandeja;
};

namespace impresion {

// The printer documents go to: the system's default printer (as CUPS
// chooses it: LPDEST, PRINTER, then the user's and the server's default).
// Empty when none is chosen.
QString impresoraConfigurada();
// Empty when the configured printer exists; otherwise the operator's text
// that names it and the setting where it is chosen.
QString faltaImpresora();

// Paints the document on any printer (paper, PDF or preview). False with
// the reason when the printer refused or the painting failed.
bool pintar(const DocumentoImpreso& documento, QPrinter& impresora, QString* error = nullptr);
// Writes the document to a PDF file: whole or not at all (a full disk or a
// folder that cannot be written leaves any earlier file as it was).
bool escribirPdf(const DocumentoImpreso& documento, const QString& archivo, QString* error = nullptr);
// "Guardar como PDF": asks for the file through the dialog seam, writes it
// and tells what happened. True when the file was written.
bool guardarComoPdf(const DocumentoImpreso& documento);
// Straight to the configured printer. When it does not exist the operator
// is told which printer and which setting, and may still see the preview
// or save the document as PDF. True when printed.
bool imprimir(const DocumentoImpreso& documento, QWidget* padre = nullptr);
// The preview window with "Imprimir", "Guardar como PDF" and "Cerrar";
// returns when it closes.
void vistaPrevia(const DocumentoImpreso& documento, QWidget* padre = nullptr);

}  // namespace impresion

}  // namespace kez
