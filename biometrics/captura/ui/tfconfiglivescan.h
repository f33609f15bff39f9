#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kez {

class Tdm;

// "Configuración de LiveScan": the live-scanner settings of the store.
class TFConfigLiveScan : public QDialog {
    Q_OBJECT
public:
    explicit TFConfigLiveScan(Tdm& dm, QWidget* parent = nullptr);

    // Reads the settings into the controls.
    void Cargar();
    void btAceptarClick();
    void btCancelarClick();

    QComboBox* cbTipo;
    QCheckBox *cbFlipHor, *cbFlipVer, *cbAutoAvance, *cbCalidad;
    QPushButton *btAceptar, *btCancelar;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Tdm& dm_;
};

}  // namespace kez
