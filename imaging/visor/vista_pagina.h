#pragma once
#include <QImage>
#include <QScrollArea>

class QLineEdit;

namespace kez {

// The image area of the viewers: one page, fitted to the view or zoomed.
// The fit mode stays in force through resizes and page changes until a
// zoom is set.
class VistaPagina : public QScrollArea {
    Q_OBJECT
public:
    enum class Ajuste { Ventana, Ancho, Alto, Libre };

    explicit VistaPagina(QWidget* parent = nullptr);

    // A null image clears the view.
    void setPagina(const QImage& pagina);
    const QImage& pagina() const { return pagina_; }
    bool hayPagina() const { return !pagina_.isNull(); }

    void ajustar(Ajuste modo);
    // Free zoom, in per cent of the page's pixels.
    void setZoom(double porCiento);
    Ajuste ajuste() const { return ajuste_; }
    // The zoom in force, per cent (the fitted one in the fit modes).
    double zoom() const { return escala_ * 100; }
    // The page's size on screen.
    QSize tamanoMostrado() const;

    // The scale that fits a page of `pagina` (logical size) in a view of
    // `visible` pixels; `barra` is the width a scroll bar takes when the
    // other side overflows.
    static double escalaPara(Ajuste modo, const QSizeF& pagina, const QSize& visible, int barra,
                             double zoomLibre);

Q_SIGNALS:
    // The scale changed (a fit recomputed after a resize, a new page).
    void zoomCambiado();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class Lienzo;
    void recalcular();

    QImage pagina_;
    Ajuste ajuste_ = Ajuste::Ancho;
    double zoomLibre_ = 100;
    double escala_ = 1;
    Lienzo* lienzo_;
};

// Brings the page box's text to a page from 1 to `paginas` (1 when it is not a
// number), rewrites it when it differed and gives the page.
int corregirCajaPagina(QLineEdit* caja, int paginas);

}  // namespace kez
