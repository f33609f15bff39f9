#pragma once
#include <QDialog>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kez {

class GrillaConsulta;
class NavegadorDatos;
class Tdm;

// The windows the search opens, set by whoever creates them all; a window
// not set yet leaves its requests unsearchable.
struct VentanasConsulta {
    std::function<void()> Fped;   // the official request window, modally
    std::function<void()> FPedP;  // the personal request window, modally
};

// "Consulta de Pedidos": finds official requests, personal requests or
// aliases by number, names or document, and opens the request found.
class TFConsulta : public QDialog {
    Q_OBJECT
public:
    explicit TFConsulta(Tdm& dm, QWidget* parent = nullptr);
    ~TFConsulta() override;

    void setVentanas(VentanasConsulta ventanas);

    void btBusClick();
    void btViewClick();

    // The table of the last search: "Ped.dbf", "Pedp.dbf" or "Sup.dbf".
    QString Tabla;

    QGroupBox* rgTabla;
    QRadioButton *rbOficiales, *rbPersonales, *rbSupuestos;
    QTabWidget* pbusq;
    QLineEdit *c_tram, *ape1, *ape2, *nom1, *nom2, *nom3, *n_doc;
    QPushButton *btBus, *btView, *btSalir;
    GrillaConsulta* dbgV_tram;
    NavegadorDatos* DBNavigator1;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool buscar(QString* error);
    void habilitar();

    Tdm& dm_;
    VentanasConsulta ventanas_;
    QButtonGroup* grupo_;
};

}  // namespace kez
