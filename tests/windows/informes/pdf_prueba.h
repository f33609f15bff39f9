#pragma once
#include <QString>
#include <QStringList>

namespace kez::prueba {

// The text of a PDF as pdftotext reads it, each printed line on one line.
QString textoPdf(const QString& pdf);
// Blanks runs made one blank, ends trimmed.
QString compactar(const QString& texto);
// The printed lines that contain `parte`, compacted.
QStringList lineasCon(const QString& texto, const QString& parte);
// One field of pdfinfo ("Title", "Pages", "Page size").
QString infoPdf(const QString& pdf, const QString& campo);
// The bar codes zbarimg reads on the first page rendered at 300 dpi.
QStringList codigosPdf(const QString& pdf);
// The first page rendered as a PNG next to the PDF; its path.
QString paginaPng(const QString& pdf, int dpi = 100);

}  // namespace kez::prueba
