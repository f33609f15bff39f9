#pragma once
#include <QCheckBox>

namespace kez {

class EnlaceCampo;
class FuenteDatos;

// A check box bound to a logical field. A click toggles the field of the
// current record; while the dataset browses it puts it into edit when the
// data source allows it, and otherwise leaves the box as it is.
class CasillaDatos : public QCheckBox {
    Q_OBJECT
public:
    CasillaDatos(FuenteDatos* fuente, const QString& campo, const QString& texto = {},
                 QWidget* parent = nullptr);

    FuenteDatos* fuente() const;
    QString campo() const;
    void mostrar();

protected:
    void nextCheckState() override;

private:
    EnlaceCampo* enlace_;
};

}  // namespace kez
