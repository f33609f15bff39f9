/*
 * Declares the document-scanning dialog: handlers for its menu actions and buttons, the widgets
 * they act on, and private state for what the viewer shows. The dialog holds a reference to a
 * TTwainForm, so that form must outlive it. It reads pages through its own LectorTiff and keeps
 * the last page read in paginaLeida_. The four const accessors expose the private viewer state
 * (empty view, page shown, page count, pending turn) without letting callers change it.
 */
#pragma once
#include "imaging/visor/lector_tiff.h"

#include <QDialog>

class QAction;
class QCheckBox;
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

class FlechasPagina;
class TTwainForm;
class VistaPagina;

// "Digitalización de la documentación": a multi-page TIFF built page by
// page from the scanner (scan anew, add, insert, delete, rotate), viewed,
// printed, and left at DocumentFile when the window closes.
class TFImgDig : public QDialog {
    Q_OBJECT
public:
    // Binds twain_ to the given form by reference for the dialog's whole life; parent follows the
    // usual QObject ownership.
    TFImgDig(TTwainForm& twain, QWidget* parent = nullptr);
    ~TFImgDig() override;

    // Path of the document being edited, test.tif unless something sets another.
    QString DocumentFile = QStringLiteral("test.tif");
    QString DisplayFile;
    int DisplayCounter = 0;
    int TempCounter = 0;
    QString PageOperation;
    // Starts true, so a dialog that was just built reports no unsaved edits.
    bool Saved = true;
    QString Folder;

    // False, with the reason said, leaves the document shown as it was.
    bool ShowDocument(const QString& archivo);
    void UpdateCaption();
    void ApplyFitMode();
    void SaveEdits();
    void Mostrar();
    void miRedigitalizarClick();
    void miAgregarClick();
    void InsertarClick();
    void BorrarClick();
    void CargarImagen1Click();
    void edPagChange();
    void edZoomChange();
    void RotaraIzquierda1Click();
    void RotaraDerecha1Click();
    void Imprimir1Click();
    bool imprimir(QPrinter& impresora);
    void miScannerConfigClick();
    void cbScannerUIClick();
    void btSaveClick();
    void btSalirClick();
    void SalirClick();
    void Resize();

    bool mostrandoVacio() const { return vacio_; }
    int paginaMostrada() const { return pagina_; }
    int cantidadPaginas() const { return paginas_; }
    int giroPendiente() const { return giro_; }

    QMenuBar* MainMenu1;
    QAction *Redigitalizar1, *Agregar1, *Insertar1, *Borrar1, *CargarImagen1, *RotaraIzquierda1,
        *RotaraDerecha1, *Imprimir1, *ConfiguracionScanner1, *InterfaceScanner1, *AjustarVentana1, *AjustarAncho1,
        *AjustarAlto1, *TamanoLibre1, *Salir1;
    QPushButton *btScan, *btPagAdd, *btPagInsert, *btPagDel, *btSave, *btSalir;
    QToolButton *sbScanConfig, *sbVerAncho, *sbVerAlto;
    QCheckBox* cbScannerUI;
    QLineEdit* edPag;
    FlechasPagina* udPag;
    QSpinBox* edZoom;
    QFrame* Bevel1;
    VistaPagina* ImgEdit;
    QWidget* barra;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void operacionPagina(const QString& operacion);
    void mostrarVacio();
    bool mostrarPagina(int n);
    void mostrarImagen();
    void ajustar(QAction* item);
    void error(const QString& texto);

    TTwainForm& twain_;
    LectorTiff lector_;
    QImage paginaLeida_;
    // True until a page is shown; mostrandoVacio() reports it to callers.
    bool vacio_ = true;
    bool cambiado_ = false;
    // Page shown and page count both start at zero while nothing is loaded.
    int pagina_ = 0;
    int paginas_ = 0;
    int giro_ = 0;  // pending quarter turns (clockwise) of the page shown
};

}  // namespace kez
