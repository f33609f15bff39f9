#pragma once
#include "imaging/escaner/ajustes_escaner.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <deque>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;

namespace kez {

class Adquisicion;
class DispositivoSane;

// "Configurar Scanner": the scanner settings of the program and every
// acquisition, through SANE. Each page acquired is left in out.bmp and
// out.tif in the program folder (the last page of a batch remains).
class TTwainForm : public QDialog {
    Q_OBJECT
public:
    explicit TTwainForm(QWidget* parent = nullptr);
    ~TTwainForm() override;

    enum class Resultado { Ninguno, Completa, SinDocumentos, Cancelada, Fallida, SinEscaner };

    void LoadScanSettings(const QString& ini);
    void SaveScanSettings(const QString& ini);
    AjustesEscaner ajustes() const;
    void setAjustes(const AjustesEscaner& a);

    void SelectSource();
    // The acquisition: returns when it has ended.
    void btMultiClick();
    void OnPageAcquired(QImage pagina);
    void SetControlsEnabled(bool enabled);
    void ExitBtnClick();
    void btTwinCapsClick();
    // The "Cancelar" of the progress window.
    void cancelar();

    bool ShowScannerUI = false;
    bool PageBusy = false;
    // The SANE device in use; empty: the first one found. Kept in
    // Escaner.INI beside the profiles.
    QString Dispositivo;
    // Every page, processed as written to the files, also goes here: the
    // document window keeps all the pages of a feeder batch.
    std::function<void(const QImage&)> PaginaProcesada;
    // The device's options before an acquisition in a "UI" mode; false
    // cancels it. Our own dialog unless replaced.
    std::function<bool(DispositivoSane&)> DialogoOpciones;

    // What the last acquisition could not write to the files, page by
    // page, for the window that asked for it to say.
    QStringList PaginasNoGuardadas;

    Resultado UltimoResultado = Resultado::Ninguno;
    int PaginasUltimaAdquisicion = 0;
    double UltimaInclinacion = 0;

    QSpinBox *DPI, *edIzq, *edDer, *edSup, *edInf, *NBright, *NCont, *edRotGrad, *nPages;
    QComboBox *cbImageType, *UIC;
    QCheckBox* CheckBox1;
    QPushButton *SelectSourceBtn, *btMulti, *ExitBtn, *btTwinCaps;
    QLabel* Label11;
    QStatusBar* StatusBar1;
    QLabel *Panel0, *Panel1;
    // The progress window of an acquisition.
    QDialog* VentanaProgreso;
    QLabel* lbProgreso;
    QProgressBar* pbProgreso;
    QPushButton* btCancelar;

Q_SIGNALS:
    // A page reached the files (tests and callers may act on it).
    void paginaEscrita(int numero);

private:
    bool abrirDispositivo(DispositivoSane& d);
    void guardarDispositivo();
    Adquisicion* adquisicion_ = nullptr;
    std::deque<QImage> pendientes_;
    bool procesando_ = false;
    int paginasEscritas_ = 0;
};

}  // namespace kez
