#include "imaging/visor/impresion_imagen.h"

#include "imaging/visor/lector_tiff.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

namespace kez {

QRectF rectanguloAjustado(const QSizeF& pagina, const QRectF& area)
{
    if (pagina.isEmpty() || area.isEmpty())
        return {};
    const QSizeF tamano = pagina.scaled(area.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(), tamano);
    r.moveCenter(area.center());
    return r;
}

bool imprimirPaginas(LectorTiff& lector, QPrinter& impresora, int desde, int hasta, QString& error)
{
    if (!lector.abierto() || desde < 1 || hasta > lector.paginas() || desde > hasta) {
        error = QStringLiteral("No hay páginas para imprimir");
        return false;
    }
    if (impresora.docName().isEmpty())
        impresora.setDocName(QFileInfo(lector.archivo()).fileName());
    QPainter pintor;
    if (!pintor.begin(&impresora)) {
        error = QStringLiteral("No se puede imprimir en %1")
                    .arg(impresora.outputFileName().isEmpty() ? impresora.printerName()
                                                              : impresora.outputFileName());
        return false;
    }
    // The painter starts at the printable area's corner, in device pixels.
    const QRectF area(QPointF(), impresora.pageRect(QPrinter::DevicePixel).size());
    for (int n = desde; n <= hasta; ++n) {
        const QImage pagina = lector.leerPagina(n);
        if (pagina.isNull()) {
            error = lector.error();
            pintor.end();
            return false;
        }
        if (n > desde && !impresora.newPage()) {
            error = QStringLiteral("La impresora no aceptó la página %1").arg(n);
            pintor.end();
            return false;
        }
        pintor.drawImage(rectanguloAjustado(tamanoLogico(pagina), area), pagina);
    }
    if (!pintor.end()) {
        error = QStringLiteral("La impresión no terminó bien");
        return false;
    }
    return true;
}

}  // namespace kez
