#pragma once
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace kez {

// A Code 39 bar code: the text it holds and its bars, made by zint.
class CodigoBarras39 {
public:
    CodigoBarras39() = default;
    explicit CodigoBarras39(const QString& texto) { setTexto(texto); }

    // Keeps what Code 39 can carry: lower case becomes upper case, other
    // characters are dropped (as a bar code control does on assignment).
    void setTexto(const QString& texto);
    // The text the bar code holds, without start and stop characters.
    QString texto() const { return texto_; }
    bool vacio() const { return barras_.isEmpty(); }
    // Width in narrow modules, start and stop included, quiet zones not.
    int modulos() const { return modulos_; }

    // Fills `destino` (device units) with the bars, stretched to its width.
    void dibujar(QPainter& pintor, const QRectF& destino) const;

private:
    struct Barra {
        double desde, ancho;  // in modules
    };
    QString texto_;
    QList<Barra> barras_;
    int modulos_ = 0;
};

}  // namespace kez
