/*
 * Fits the pages of an open TIFF onto printer sheets. documentoPaginas builds a deferred painter
 * that reads pages from the reader only when the print road runs it, so the reader must still be
 * open then. imprimirPaginas checks the range first, so that a bad range starts no print job, and
 * then passes the document on to impresion::pintar.
 */
#include "imaging/visor/impresion_imagen.h"

#include "imaging/visor/lector_tiff.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

namespace kez {

// Example: a 1000 x 2000 page in a 500 x 500 area scales to 250 x 500 and is centred at (250,
// 250), giving x from 125 to 375. An empty page or area gives a null rectangle.
QRectF rectanguloAjustado(const QSizeF& pagina, const QRectF& area)
{
    if (pagina.isEmpty() || area.isEmpty())
        return {};
    const QSizeF tamano = pagina.scaled(area.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(), tamano);
    r.moveCenter(area.center());
    return r;
}

namespace {

// The range is 1-based and inclusive, and it must lie inside the open file. The same check runs
// again inside the painter, because the reader may have been closed by then.
bool hayPaginas(const LectorTiff& lector, int desde, int hasta, QString& error)
{
    if (lector.abierto() && desde >= 1 && hasta <= lector.paginas() && desde <= hasta)
        return true;
    error = QStringLiteral("No hay páginas para imprimir");
    return false;
}

}  // namespace

DocumentoImpreso documentoPaginas(LectorTiff& lector, int desde, int hasta)
{
    DocumentoImpreso d;
    d.nombre = QFileInfo(lector.archivo()).fileName();
    // The reader is captured by reference, and the page numbers by value.
    d.pintar = [&lector, desde, hasta](QPainter& pintor, QPrinter& impresora, QString& error) {
        if (!hayPaginas(lector, desde, hasta, error))
            return false;
        // The painter starts at the printable area's corner, in device pixels.
        const QRectF area(QPointF(), impresora.pageRect(QPrinter::DevicePixel).size());
        for (int n = desde; n <= hasta; ++n) {
            const QImage pagina = lector.leerPagina(n);
            if (pagina.isNull()) {
                error = lector.error();
                return false;
            }
            // A sheet is requested before every page except the first, so the painter's initial
            // sheet holds page `desde`.
            if (n > desde && !impresora.newPage()) {
                error = QStringLiteral("La impresora no aceptó la página %1").arg(n);
                return false;
            }
            // tamanoLogico corrects for unequal horizontal and vertical resolution, so a fax page
            // is not drawn squashed.
            pintor.drawImage(rectanguloAjustado(tamanoLogico(pagina), area), pagina);
        }
        return true;
    };
    return d;
}

bool imprimirPaginas(LectorTiff& lector, QPrinter& impresora, int desde, int hasta, QString& error)
{
    // Nothing to print starts no job.
    if (!hayPaginas(lector, desde, hasta, error))
        return false;
    DocumentoImpreso d = documentoPaginas(lector, desde, hasta);
    // A name the caller gave the job stays.
    if (!impresora.docName().isEmpty())
        d.nombre.clear();
    return impresion::pintar(d, impresora, &error);
}

}  // namespace kez
