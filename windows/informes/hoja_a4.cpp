#include "windows/informes/hoja_a4.h"

#include "windows/informes/codigo39.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace kez {

namespace {

QFont fuente(const QStringList& familias, QFont::StyleHint pista, double puntos, bool negrita)
{
    QFont f;
    f.setFamilies(familias);
    f.setStyleHint(pista);
    // No ligatures: the PDF's text must read back letter by letter.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    return f;
}

}  // namespace

QFont fuenteArial(double puntos, bool negrita)
{
    return fuente({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, QFont::SansSerif, puntos, negrita);
}
QFont fuenteTimes(double puntos, bool negrita)
{
    return fuente({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}, QFont::Serif, puntos,
                  negrita);
}
QFont fuenteCourier(double puntos, bool negrita)
{
    return fuente({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, QFont::TypeWriter, puntos,
                  negrita);
}

void HojaA4::preparar(QPrinter& impresora)
{
    impresora.setFullPage(false);
    impresora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

HojaA4::HojaA4(QPainter& pintor) : p_(pintor), escala_(pintor.device()->logicalDpiX() / 25.4) {}

QRectF HojaA4::caja(double x, double y, double ancho, double alto) const
{
    return QRectF(px(x), px(y), px(ancho), px(alto));
}

double HojaA4::anchoTexto(const QString& texto, const QFont& fuente) const
{
    return QFontMetricsF(fuente, p_.device()).horizontalAdvance(texto) / escala_;
}

double HojaA4::altoLinea(const QFont& fuente) const
{
    return QFontMetricsF(fuente, p_.device()).height() / escala_;
}

QFont HojaA4::ajustada(const QString& texto, const QFont& fuente, double anchoMax) const
{
    const double ancho = anchoTexto(texto, fuente);
    if (anchoMax <= 0 || ancho <= anchoMax)
        return fuente;
    // Narrower letters keep the line whole where the printed form has one line.
    QFont f = fuente;
    f.setStretch(std::max(1, int(std::floor(100.0 * anchoMax / ancho))));
    return f;
}

double HojaA4::texto(double x, double y, const QString& texto, const QFont& fuente, double anchoMax)
{
    if (texto.isEmpty())
        return 0;
    const QFont f = ajustada(texto, fuente, anchoMax);
    const double ancho = anchoTexto(texto, f);
    p_.setFont(f);
    p_.drawText(caja(x, y, ancho + 1, altoLinea(f)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                texto);
    return ancho;
}

void HojaA4::textoEn(const QRectF& mm, const QString& texto, const QFont& fuente, Qt::Alignment alineacion)
{
    if (texto.isEmpty())
        return;
    p_.setFont(ajustada(texto, fuente, mm.width()));
    p_.drawText(caja(mm), int(alineacion) | Qt::TextDontClip, texto);
}

double HojaA4::parrafo(const QRectF& mm, const QString& texto, const QFont& fuente)
{
    if (texto.isEmpty())
        return 0;
    p_.setFont(fuente);
    QRectF usado;
    p_.drawText(caja(mm), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texto, &usado);
    return usado.height() / escala_;
}

double HojaA4::par(double x, double y, const QString& etiqueta, const QString& valor,
                   const QFont& fuenteEtiqueta, const QFont& fuenteValor, double anchoMax)
{
    const double hueco = 1.5;
    const double ancho = texto(x, y, etiqueta, fuenteEtiqueta);
    const double desde = x + ancho + hueco;
    return desde + texto(desde, y, valor, fuenteValor, anchoMax > 0 ? std::max(1.0, anchoMax - ancho - hueco) : 0);
}

void HojaA4::marco(const QRectF& mm, double grosorMm)
{
    p_.save();
    QPen lapiz(Qt::black, px(grosorMm));
    lapiz.setJoinStyle(Qt::MiterJoin);
    p_.setPen(lapiz);
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(caja(mm));
    p_.restore();
}

void HojaA4::linea(double x1, double y1, double x2, double y2, double grosorMm, Qt::PenStyle estilo)
{
    p_.save();
    p_.setPen(QPen(Qt::black, px(grosorMm), estilo));
    p_.drawLine(QPointF(px(x1), px(y1)), QPointF(px(x2), px(y2)));
    p_.restore();
}

void HojaA4::imagen(const QRectF& mm, const QImage& imagen)
{
    if (imagen.isNull())
        return;
    const QSizeF tam = QSizeF(imagen.size()).scaled(mm.size(), Qt::KeepAspectRatio);
    p_.drawImage(caja(mm.x(), mm.y(), tam.width(), tam.height()), imagen);
}

void HojaA4::codigo(const QRectF& mm, const CodigoBarras39& codigo)
{
    codigo.dibujar(p_, caja(mm));
}

}  // namespace kez
