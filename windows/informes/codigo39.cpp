#include "windows/informes/codigo39.h"

#include <QPainter>

#include <memory>

#include <zint.h>

namespace kez {

namespace {

bool esCaracterCode39(QChar c)
{
    static const QString extras = QStringLiteral(" -.$/+%");
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || extras.contains(c);
}

struct BorrarSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

void CodigoBarras39::setTexto(const QString& texto)
{
    texto_.clear();
    barras_.clear();
    modulos_ = 0;
    for (QChar c : texto.toUpper())
        if (esCaracterCode39(c))
            texto_ += c;
    if (texto_.isEmpty())
        return;

    std::unique_ptr<zint_symbol, BorrarSimbolo> s(ZBarcode_Create());
    if (!s)
        return;
    s->symbology = BARCODE_CODE39;
    s->show_hrt = 0;  // the reports print the text in their own labels
    const QByteArray datos = texto_.toLatin1();
    if (ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(datos.constData()),
                                          int(datos.size()), 0)
            >= ZINT_ERROR
        || !s->vector || s->vector->width <= 0)
        return;
    // Vector units are zint's own; the symbol's width in modules scales them.
    modulos_ = s->width;
    const double escala = double(s->width) / s->vector->width;
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
        barras_.append({r->x * escala, r->width * escala});
}

void CodigoBarras39::dibujar(QPainter& pintor, const QRectF& destino) const
{
    if (barras_.isEmpty() || modulos_ <= 0)
        return;
    const double modulo = destino.width() / modulos_;
    for (const Barra& b : barras_)
        pintor.fillRect(QRectF(destino.left() + b.desde * modulo, destino.top(), b.ancho * modulo,
                               destino.height()),
                        Qt::black);
}

}  // namespace kez
