#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

class QImage;
class QPainter;
class QPrinter;

namespace kez {

class CodigoBarras39;

// Arial, Times New Roman and Courier New at a size in points; where they are
// not installed, their metric twins of fonts-liberation, else a look-alike.
QFont fuenteArial(double puntos, bool negrita = false);
QFont fuenteTimes(double puntos, bool negrita = false);
QFont fuenteCourier(double puntos, bool negrita = false);

// One A4 portrait page with 10 mm margins, drawn in millimetres from the
// top left corner inside the margins. Fonts keep their point sizes.
class HojaA4 {
public:
    static constexpr double kAncho = 190.0;  // mm inside the margins
    static constexpr double kAlto = 277.0;

    // Paper, orientation and margins of every report.
    static void preparar(QPrinter& impresora);

    explicit HojaA4(QPainter& pintor);
    QPainter& pintor() { return p_; }

    // Device units of a length, a point or a box in millimetres.
    double px(double mm) const { return mm * escala_; }
    QRectF caja(double x, double y, double ancho, double alto) const;
    QRectF caja(const QRectF& mm) const { return caja(mm.x(), mm.y(), mm.width(), mm.height()); }

    double anchoTexto(const QString& texto, const QFont& fuente) const;  // mm
    double altoLinea(const QFont& fuente) const;                         // mm

    // One line with its top at `y`; a line wider than `anchoMax` (when not 0)
    // is narrowed to fit. Returns the width printed, in mm.
    double texto(double x, double y, const QString& texto, const QFont& fuente, double anchoMax = 0);
    // One line placed in a box by `alineacion`, narrowed to the box's width.
    void textoEn(const QRectF& mm, const QString& texto, const QFont& fuente,
                 Qt::Alignment alineacion = Qt::AlignLeft | Qt::AlignVCenter);
    // Text wrapped at word boundaries inside a box; returns the height it
    // takes (mm).
    double parrafo(const QRectF& mm, const QString& texto, const QFont& fuente);
    // A label and its value on one line; returns where the value ends (mm).
    double par(double x, double y, const QString& etiqueta, const QString& valor,
               const QFont& fuenteEtiqueta, const QFont& fuenteValor, double anchoMax = 0);

    void marco(const QRectF& mm, double grosorMm = 0.25);
    void linea(double x1, double y1, double x2, double y2, double grosorMm = 0.25,
               Qt::PenStyle estilo = Qt::SolidLine);
    // The image scaled into the box, proportions kept, at its top left.
    void imagen(const QRectF& mm, const QImage& imagen);
    void codigo(const QRectF& mm, const CodigoBarras39& codigo);

private:
    QFont ajustada(const QString& texto, const QFont& fuente, double anchoMax) const;

    QPainter& p_;
    double escala_;  // device units per mm
};

}  // namespace kez
