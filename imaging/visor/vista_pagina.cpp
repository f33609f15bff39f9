#include "imaging/visor/vista_pagina.h"

#include "imaging/visor/lector_tiff.h"

#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>

namespace kez {

// Paints the page at the view's scale. Below full size it paints a copy
// reduced once with averaging, so thin strokes of 1-bit pages stay visible.
class VistaPagina::Lienzo : public QWidget {
public:
    explicit Lienzo(VistaPagina* vista) : QWidget(vista), vista_(vista) {}

    void olvidarReducida() { reducida_ = {}; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const QImage& pagina = vista_->pagina_;
        if (pagina.isNull())
            return;
        QPainter p(this);
        if (width() < pagina.width()) {
            if (reducida_.size() != size())
                reducida_ = pagina.convertToFormat(pagina.depth() == 1 ? QImage::Format_Grayscale8 : pagina.format())
                                .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            p.drawImage(e->rect(), reducida_, e->rect());
        } else {
            // Only the part exposed: a big 1-bit page is not widened to
            // 32 bits on every paint.
            const double sx = double(width()) / pagina.width(), sy = double(height()) / pagina.height();
            const QRect origen = QRectF(e->rect().x() / sx, e->rect().y() / sy, e->rect().width() / sx,
                                        e->rect().height() / sy)
                                     .toAlignedRect()
                                     .intersected(pagina.rect());
            const QRectF destino(origen.x() * sx, origen.y() * sy, origen.width() * sx, origen.height() * sy);
            p.drawImage(destino, pagina.copy(origen));
        }
    }

private:
    VistaPagina* vista_;
    QImage reducida_;
};

VistaPagina::VistaPagina(QWidget* parent) : QScrollArea(parent), lienzo_(new Lienzo(this))
{
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    setWidget(lienzo_);
    lienzo_->hide();
}

void VistaPagina::setPagina(const QImage& pagina)
{
    pagina_ = pagina;
    lienzo_->olvidarReducida();
    lienzo_->setVisible(!pagina_.isNull());
    recalcular();
    lienzo_->update();
}

void VistaPagina::ajustar(Ajuste modo)
{
    ajuste_ = modo;
    recalcular();
}

void VistaPagina::setZoom(double porCiento)
{
    zoomLibre_ = porCiento;
    ajuste_ = Ajuste::Libre;
    recalcular();
}

QSize VistaPagina::tamanoMostrado() const
{
    if (pagina_.isNull())
        return {};
    const QSizeF logico = tamanoLogico(pagina_);
    // Rounded down: a fitted page never spills by a pixel into scroll bars.
    return QSize(qMax(1, int(std::floor(logico.width() * escala_ + 1e-6))),
                 qMax(1, int(std::floor(logico.height() * escala_ + 1e-6))));
}

double VistaPagina::escalaPara(Ajuste modo, const QSizeF& pagina, const QSize& visible, int barra,
                               double zoomLibre)
{
    if (pagina.isEmpty() || visible.isEmpty())
        return zoomLibre / 100;
    const double ancho = visible.width(), alto = visible.height();
    switch (modo) {
    case Ajuste::Ventana: return qMin(ancho / pagina.width(), alto / pagina.height());
    case Ajuste::Ancho: {
        const double s = ancho / pagina.width();
        // Too tall: the vertical scroll bar takes its share of the width.
        return pagina.height() * s > alto ? qMax(1.0, ancho - barra) / pagina.width() : s;
    }
    case Ajuste::Alto: {
        const double s = alto / pagina.height();
        return pagina.width() * s > ancho ? qMax(1.0, alto - barra) / pagina.height() : s;
    }
    case Ajuste::Libre: break;
    }
    return zoomLibre / 100;
}

void VistaPagina::recalcular()
{
    const double antes = escala_;
    if (!pagina_.isNull()) {
        escala_ = escalaPara(ajuste_, tamanoLogico(pagina_), maximumViewportSize(),
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), zoomLibre_);
        const QSize tamano = tamanoMostrado();
        if (lienzo_->size() != tamano) {
            lienzo_->resize(tamano);
            lienzo_->olvidarReducida();
        }
    } else if (ajuste_ == Ajuste::Libre) {
        escala_ = zoomLibre_ / 100;
    }
    if (escala_ != antes)
        Q_EMIT zoomCambiado();
}

void VistaPagina::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    recalcular();
}

int corregirCajaPagina(QLineEdit* caja, int paginas)
{
    bool numero = false;
    int n = caja->text().trimmed().toInt(&numero);
    if (!numero)
        n = 1;
    n = qBound(1, n, paginas);
    const QString texto = QString::number(n);
    if (caja->text() != texto) {
        const QSignalBlocker bloqueo(caja);
        caja->setText(texto);
        // The next key typed replaces the corrected number.
        caja->selectAll();
    }
    return n;
}

}  // namespace kez
