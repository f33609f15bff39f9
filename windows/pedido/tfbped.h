#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kez {

class Dataset;
class Tdm;

// "Buscar Pedido": positions a request table on the first request that
// matches one criterion. Shown modally by both request windows; accepted
// when a request was found (the table then stays on it).
class TFbped : public QDialog {
    Q_OBJECT
public:
    enum Criterio { CodigoPedido = 0, NumeroCausa = 1, Apellido = 2 };

    explicit TFbped(Tdm& dm, QWidget* parent = nullptr);
    ~TFbped() override;

    // The table searched, `ped` or `pedp`: set by the caller before showing.
    Dataset* Tabla;

    // Enables only the chosen criterion's box.
    void CambiarCriterio();
    void btBuscarClick();

    QGroupBox* rgCriterio;
    QButtonGroup* criterios;
    QRadioButton *rbPedido, *rbCausa, *rbApellido;
    QSpinBox* edPed;
    QLineEdit *edCausa, *edApe;
    QPushButton *btBuscar, *btCerrar;

private:
    Tdm& dm_;
};

}  // namespace kez
