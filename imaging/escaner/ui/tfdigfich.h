#pragma once
#include "common/ui/impresion.h"

#include <QDialog>
#include <QLineEdit>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace kez {

class TTwainForm;
class VistaPagina;

// The five-character fingerprint classification: thumb position one of
// A E I V X 0 _, the others one of 0 1 2 3 4 X _; typing overwrites.
class TClasFundEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TClasFundEdit(QWidget* parent = nullptr);
    QString Clasificacion() const { return text(); }
    void setClasificacion(const QString& valor);
    static QString normalizar(const QString& valor);
    static bool valido(QChar c, int posicion);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// "Digitalización de la ficha dactiloscópica": scan or load the card, look
// at it, enter the two classifications and save it in the card format.
class TFDigFich : public QDialog {
    Q_OBJECT
public:
    TFDigFich(TTwainForm& twain, QWidget* parent = nullptr);

    // Set by the caller before showing, read after it closes.
    bool ReadOnly = false;
    QString ClasDer = QStringLiteral("_____");
    QString ClasIzq = QStringLiteral("_____");
    bool Modified = false;
    QString ResultFile;
    // The sample card taken instead of a scan with Shift+Ctrl held
    // (installation settings; bare names are in the program folder).
    QString ArchivoPruebaTif = QStringLiteral("ficha.tif");
    QString ArchivoPruebaBmp = QStringLiteral("ficha.bmp");

    QString Folder;
    int SaveCounter = 0;
    bool ScanInProgress = false;

    void LoadImage(const QString& archivo, bool modified);
    // False, with the reason said, when the page cannot be shown.
    bool ShowScannedImage();
    void SetViewState(const QString& estado);
    void SetStatus(const QString& texto);
    void DeleteScanFiles();
    void ApplyFitMode();
    void Mostrar();
    // The scan command; with `muestra` the sample files stand in for it.
    void btDigFicha();
    void digitalizar(bool muestra);
    void btPagLoadClick();
    void CargarImagen1Click();
    void btSaveClick();
    void miScanConfigClick();
    void cbScannerUIClick();
    void edZoomChange();
    void edClasDerChange();
    void edClasIzqChange();
    void sbGomaDerClick();
    void sbGomaIzqClick();
    void sbPrintClick();
    bool imprimir(QPrinter& impresora);
    // The page on screen on the shared print road.
    DocumentoImpreso documento();
    void SalirClick();
    bool imagenVisible() const;

    QMenuBar* MainMenu1;
    QMenu* Imprimir1;
    QAction *CargarImagen1, *ConfiguracionScanner1, *InterfaceScanner1, *AjustarAncho1, *AjustarAlto1,
        *TamanoLibre1, *FojaActual1, *FojasInformar1, *Salir1;
    QPushButton *btReScan, *btPagLoad, *btSave;
    QToolButton *sbScanConfig, *sbVerAncho, *sbVerAlto, *sbPrint, *sbGomaDer, *sbGomaIzq;
    QCheckBox* cbScannerUI;
    QSpinBox* edZoom;
    TClasFundEdit *edClasDer, *edClasIzq;
    VistaPagina* ImgEdit;
    QStatusBar* StatusBar1;
    QLabel *Panel0, *Panel1;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool convertirFicha(const QString& origen, const QString& destino, QString& mensaje);
    void actualizarGrabar();
    void miAdjustClick(QAction* item);
    TTwainForm& twain_;
};

}  // namespace kez
