#pragma once
#include "store/dataset.h"
#include "store/fuente_datos.h"

#include <QObject>
#include <QPointer>

namespace kez {

// The link of one control to one field of a data source: it tells the
// control when to show the field again and puts the dataset into edit when
// the operator changes the control. The value itself lives in the dataset.
class EnlaceCampo : public QObject {
    Q_OBJECT
public:
    EnlaceCampo(FuenteDatos* fuente, const QString& campo, QObject* parent = nullptr);

    FuenteDatos* fuente() const { return fuente_; }
    Dataset* dataset() const { return fuente_ ? fuente_->dataset() : nullptr; }
    QString campo() const { return campo_; }
    const DefCampo* definicion() const;
    bool activo() const;
    // Whether a change of the operator is taken now: the dataset is editing,
    // or browsing with a data source that edits by typing.
    bool modificable() const;
    // The field's text as the dataset gives it; empty when inactive.
    QString texto() const;
    QVariant valor() const;
    // Before writing a change of the operator: starts editing when the data
    // source allows it. False: the change is refused and the control must
    // show the field again.
    bool comenzarCambio();
    bool escribir(const QVariant& valor);

Q_SIGNALS:
    // The control must show the field again.
    void mostrar();
    // Editing started or ended, or the dataset opened or closed.
    void estadoCambiado();
    // The dataset opened or closed: widths may have changed.
    void estructuraCambiada();

private:
    void alCambiarCampo(int indice);
    void alCambiarRegistro();

    QPointer<FuenteDatos> fuente_;
    QString campo_;
    int indice_ = -1;
    // Set while this link writes, so its own echoes do not overwrite what
    // the operator is typing.
    bool escribiendo_ = false;
    // Whether the dataset was open when last seen.
    bool abiertoVisto_ = false;
};

}  // namespace kez
