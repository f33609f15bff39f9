#pragma once
#include "imaging/visor/lector_tiff.h"

#include <QDateTime>
#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPrinter;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kez {

class VistaPagina;

// The page control beside the page box: a pair of arrows with a range and
// a position, like an up-down control without a text of its own.
class FlechasPagina : public QWidget {
    Q_OBJECT
public:
    explicit FlechasPagina(QWidget* parent = nullptr);
    void setRango(int minimo, int maximo);
    // Moves without announcing it.
    void setPosicion(int posicion);
    int minimo() const { return minimo_; }
    int maximo() const { return maximo_; }
    int posicion() const { return posicion_; }

    QToolButton *btAnterior, *btSiguiente;

Q_SIGNALS:
    // An arrow moved the position.
    void cambiada(int posicion);

private:
    void mover(int paso);
    int minimo_ = 0, maximo_ = 0, posicion_ = 0;
};

// The read-only viewer "Visualización de Imagenes" of a multi-page TIFF:
// page, zoom and fit controls and printing. The caller sets ImageFile and
// shows it modally (Ver does both).
class TFVerImg : public QDialog {
    Q_OBJECT
public:
    explicit TFVerImg(QWidget* parent = nullptr);
    ~TFVerImg() override;

    // The file to show (a bare name resolves against the program folder).
    QString ImageFile;

    // Sets ImageFile and shows the window modally.
    int Ver(const QString& archivo);

    // Prints pages 1 to the page count on a printer already chosen; a
    // failure is told to the operator. False when nothing was printed.
    bool imprimir(QPrinter& impresora);

    bool hayArchivo() const;
    int paginaMostrada() const { return pagina_; }
    int cantidadPaginas() const { return paginas_; }

    // Handlers.
    void Mostrar();
    void Resize();
    void edPagChange();
    void edZoomChange();
    void Ajustaralaventana1Click();
    void Ajustaralancho1Click();
    void Ajustaralalto1Click();
    void Tamaolibre1Click();
    void Imprimir1Click();
    void SalirClick();
    void ApplyFitMode();

    // Controls, by their names.
    QMenuBar* MainMenu1;
    QMenu* Ver1;
    QAction *Imprimir1, *Salir1, *Ajustaralaventana1, *Ajustaralancho1, *Ajustaralalto1, *Tamaolibre1;
    QLabel *lbPag, *lbZoom;
    QLineEdit* edPag;
    FlechasPagina* udPag;
    QSpinBox* edZoom;
    QPushButton* btSalir;
    QFrame* Bevel1;
    VistaPagina* ImgEdit;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool mostrarArchivo(const QString& ruta);
    bool mostrarPagina(int n);
    void quitarArchivo();
    void zoomAlCuadro();
    void udPagChange(int posicion);

    LectorTiff lector_;
    // What is shown: the file, and when and how big it was when read.
    QString mostrado_;
    QDateTime fechaMostrado_;
    qint64 tamanoMostrado_ = -1;
    int pagina_ = 0;
    int paginas_ = 0;
};

}  // namespace kez
