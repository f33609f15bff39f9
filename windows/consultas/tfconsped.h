#pragma once
#include <QDialog>

#include <functional>

class QAbstractButton;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kez {

class Consulta;
class GrillaConsulta;
class ImpresionGrilla;
class NavegadorDatos;
class Tdm;

// "KEZ - Consulta de Pedidos": the official requests by their sending and
// answer flags, printable.
class TFConsPed : public QDialog {
    Q_OBJECT
public:
    explicit TFConsPed(Tdm& dm, QWidget* parent = nullptr);
    ~TFConsPed() override;

    // Puts the grid on the list the radio button names, and its title.
    void CambiarCriterio(QAbstractButton* boton);
    void btRefreshClick();
    void btVerClick();
    void btImprimirClick();

    // The printed page header: office name and title.
    QString encabezado() const;
    // The printed list written to a PDF file.
    bool ImprimirPdf(const QString& archivo, QString* error = nullptr, int* paginas = nullptr);

    // The query shown now (`CpedT` or `Cped`) and its grid.
    Consulta* consultaActual() const;
    GrillaConsulta* grillaActual() const;

    // The official request window, not modally; set by whoever creates both.
    std::function<void()> Fped;

    QString Titulo;
    QRadioButton *rbTod, *rbSin, *rbEnv, *rbCon;
    QPushButton *btRefresh, *btVer, *btImprimir, *btSalir;
    // One grid and navigator for each query, shown by turns.
    GrillaConsulta *grillaTodos, *grillaFiltro;
    NavegadorDatos *navTodos, *navFiltro;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    Tdm& dm_;
    QStackedWidget *pilaGrilla_, *pilaNavegador_;
};

}  // namespace kez
