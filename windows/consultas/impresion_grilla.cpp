/*
 * Lays a query model out as an A4 portrait table and hands the painting to the shared print
 * helpers for printer, PDF or preview output. `documento` wraps `preparar` (the page setup) and
 * `pintar` into a DocumentoImpreso, and `Imprimir`, `ImprimirPdf` and `Preview` each build one and
 * pass it on. `pintar` walks pages from 1 up to `hasta_` and fills each with as many rows as fit.
 * It draws only the pages from `desde_` on, while earlier pages still consume their rows.
 */
#include "windows/consultas/impresion_grilla.h"

#include "common/dialogos.h"
#include "common/reloj.h"
#include "store/ui/modelo_consulta.h"
#include "windows/informes/hoja_a4.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

#include <algorithm>

namespace kez {

namespace {
// Margins in points: 30 left and right, 40 top and bottom.
const QMarginsF kMargenes(30, 40, 30, 40);
// Font sizes in points for the table body and for the centred header line.
constexpr double kPuntosCuerpo = 8.0;
constexpr double kPuntosEncabezado = 11.0;
}  // namespace

ImpresionGrilla::ImpresionGrilla(ModeloConsulta& modelo, const QString& encabezado)
    : modelo_(modelo), encabezado_(encabezado)
{
}

void ImpresionGrilla::preparar(QPrinter& impresora)
{
    // The margins are given in points, matching kMargenes, so the paint rectangle used in pintar
    // is the page inside them.
    impresora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMargenes,
                                        QPageLayout::Point));
}

DocumentoImpreso ImpresionGrilla::documento(int* paginas)
{
    DocumentoImpreso d;
    d.nombre = encabezado_;
    // The painting callback captures this object and `paginas`, so both must outlive the returned
    // document.
    d.preparar = &ImpresionGrilla::preparar;
    d.pintar = [this, paginas](QPainter& p, QPrinter& impresora, QString&) { return pintar(p, impresora, paginas); };
    return d;
}

bool ImpresionGrilla::Imprimir(QPrinter& impresora, QString* error, int* paginas)
{
    // Zeroed first, so a failed print leaves no stale count.
    if (paginas)
        *paginas = 0;
    return impresion::pintar(documento(paginas), impresora, error);
}

bool ImpresionGrilla::pintar(QPainter& p, QPrinter& impresora, int* paginas)
{
    if (paginas)
        *paginas = 0;
    // The printable area in device pixels, moved to start at (0,0) so that every coordinate below
    // is relative to its top-left corner.
    const QRectF area = impresora.pageLayout().paintRectPixels(impresora.resolution()).translated(
        -impresora.pageLayout().paintRectPixels(impresora.resolution()).topLeft());
    // For example, at 300 dpi one point is about 4.17 device units, so the 2-point padding comes
    // to about 8.3.
    const double ppp = impresora.resolution() / 72.0;  // device units per point

    const QFont cuerpo = fuenteArial(kPuntosCuerpo);
    const QFont negrita = fuenteArial(kPuntosCuerpo, true);
    const QFont titulo = fuenteArial(kPuntosEncabezado, true);

    // Column widths in proportion to the widths of the definitions (in
    // characters), or even when the query gives none.
    const int ncol = modelo_.columnCount();
    QList<double> pesos;
    QList<Qt::Alignment> alineaciones;
    const auto& defs = modelo_.consulta()->columnas();
    for (int c = 0; c < ncol; ++c) {
        const int ancho = c < defs.size() ? defs[c].ancho : 0;
        // Narrow or missing widths count as 4, so no column shrinks to nothing; columns beyond the
        // definitions get a weight of 4 and left alignment.
        pesos << std::max(ancho, 4);
        alineaciones << (c < defs.size() ? defs[c].alineacion : Qt::AlignLeft);
    }
    double suma = 0;
    for (double w : pesos)
        suma += w;
    QList<double> xs{area.left()};
    // xs ends with ncol+1 boundaries. For example, widths 10, 2 and 30 give weights 10, 4 and 30
    // (sum 44), and on an area 440 wide the boundaries are 0, 100, 140 and 440. The max with 1
    // keeps an empty grid from dividing by zero.
    for (double w : pesos)
        xs << xs.last() + area.width() * w / std::max(suma, 1.0);

    const double altoFila = QFontMetricsF(cuerpo, &impresora).height() + 2 * ppp;
    const double altoTitulo = QFontMetricsF(titulo, &impresora).height() + 4 * ppp;
    const double pad = 2 * ppp;
    // One date, taken once, for every page of this painting.
    const QString fecha = Reloj::actual().hoy().toString(QStringLiteral("dd/MM/yyyy"));

    const int filas = modelo_.rowCount();
    int fila = 0;
    int pagina = 1;
    int impresas = 0;
    bool primera = true;
    p.setPen(QPen(Qt::black, 0.5 * ppp));
    // Pages before desde_ run the same layout with dibujar false, so the split of rows across
    // pages and the page numbers match a full print.
    while (pagina <= hasta_) {
        const bool dibujar = pagina >= desde_;
        if (dibujar) {
            // newPage is called only between drawn pages, never before the first one.
            if (!primera)
                impresora.newPage();
            primera = false;
            ++impresas;
            p.setFont(cuerpo);
            const QRectF lineaSup(area.left(), area.top(), area.width(), altoTitulo);
            p.drawText(lineaSup, Qt::AlignLeft | Qt::AlignVCenter, fecha);
            p.drawText(lineaSup, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Página %1").arg(pagina));
            p.setFont(titulo);
            p.drawText(lineaSup, Qt::AlignHCenter | Qt::AlignVCenter, encabezado_);
        }
        double y = area.top() + altoTitulo + 4 * ppp;
        const double yTabla = y;
        // Draws one row of cells from a callable that gives each column's text; on undrawn pages
        // it does nothing, so the row bookkeeping below stays the same either way.
        auto celdas = [&](const auto& texto, const QFont& fuente, bool cabecera) {
            if (!dibujar)
                return;
            p.setFont(fuente);
            for (int c = 0; c < ncol; ++c) {
                const QRectF caja(xs[c] + pad, y, xs[c + 1] - xs[c] - 2 * pad, altoFila);
                // Headers are centred; body cells keep only the horizontal part of the column's
                // alignment, because vertical centring is always added.
                const Qt::Alignment h = cabecera ? Qt::AlignHCenter : (alineaciones[c] & Qt::AlignHorizontal_Mask);
                // Text too wide for its cell ends in an ellipsis instead of spilling into the next
                // cell.
                const QString t = p.fontMetrics().elidedText(texto(c), Qt::ElideRight, int(caja.width()));
                p.drawText(caja, h | Qt::AlignVCenter, t);
            }
        };
        celdas([&](int c) { return modelo_.headerData(c, Qt::Horizontal).toString(); }, negrita, true);
        y += altoFila;
        if (dibujar)
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // A row goes on this page only if its full height fits above the bottom edge; the
        // remaining rows wait for the next page, which repeats the column titles.
        while (fila < filas && y + altoFila <= area.bottom()) {
            celdas([&](int c) { return modelo_.data(modelo_.index(fila, c)).toString(); }, cuerpo, false);
            y += altoFila;
            if (dibujar)
                p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            ++fila;
        }
        if (dibujar) {
            p.drawRect(QRectF(area.left(), yTabla, area.width(), y - yTabla));
            for (int c = 1; c < ncol; ++c)
                p.drawLine(QPointF(xs[c], yTabla), QPointF(xs[c], y));
        }
        // A grid with no rows still prints one page with the header and the column titles.
        if (fila >= filas)
            break;
        ++pagina;
    }
    if (paginas)
        *paginas = impresas;
    return true;
}

bool ImpresionGrilla::ImprimirPdf(const QString& archivo, QString* error, int* paginas)
{
    if (paginas)
        *paginas = 0;
    return impresion::escribirPdf(documento(paginas), archivo, error);
}

// No page count is requested for the preview.
void ImpresionGrilla::Preview(QWidget* parent) { impresion::vistaPrevia(documento(), parent); }

}  // namespace kez
