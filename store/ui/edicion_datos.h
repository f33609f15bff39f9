#pragma once
#include "store/ui/validador_campo.h"

#include <QLineEdit>

namespace kez {

class EnlaceCampo;
class FuenteDatos;

// A line edit bound to one field of a data source. It shows the field of
// the current record and writes every change straight into the record, so
// the record holds what is on screen whenever it is posted. While the
// dataset browses, typing puts it into edit when the data source allows it;
// otherwise the control is read-only. Text fields take at most the field's
// width; dates are shown and typed as dd/MM/yyyy.
class EdicionDatos : public QLineEdit {
    Q_OBJECT
public:
    EdicionDatos(FuenteDatos* fuente, const QString& campo, QWidget* parent = nullptr);
    ~EdicionDatos() override;

    FuenteDatos* fuente() const;
    QString campo() const;

    // Turns what is typed to upper case.
    void setMayusculas(bool mayusculas);
    bool mayusculas() const;

    // At most `largo` characters, also when the field is wider (0: the
    // field's width).
    void setLargoMaximo(int largo);

    // A control that only shows its field, whatever the dataset's state.
    void setSoloLectura(bool soloLectura);
    bool soloLecturaFija() const { return soloLecturaFija_; }

    // Shows the field of the current record again.
    void mostrar();
    // False, after saying so and keeping the cursor here, while the text is
    // a date that does not parse.
    bool validar();

private:
    void alEditar(const QString& texto);
    void alTerminar();
    void configurar();
    void actualizarSoloLectura();

    EnlaceCampo* enlace_;
    ValidadorCampo* validador_;
    bool soloLecturaFija_ = false;
    int largoMaximo_ = 0;
};

}  // namespace kez
