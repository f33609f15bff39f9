#pragma once
#include "biometrics/calidad_huella.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>

#include <array>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace kez {

class TClasFundEdit;
class TFCalidad;
class TFConfigLiveScan;
class Tdm;

// A stopwatch on the program's clock (tests fix it).
class Cronometro {
public:
    void Start();
    void Stop();
    // Milliseconds from start to stop (to now while running); 0 when the
    // stop is not later than the start.
    qint64 Elapsed() const;

private:
    QDateTime inicio_, fin_;
};

// "Captura de huellas con LiveScan": ten flat prints from the live scanner,
// graded, marked amputated, saved as dedos.zip of ten WSQ entries, and a
// request's stored archive reopened for review.
class TFLiveScanPlano : public QDialog {
    Q_OBJECT
public:
    explicit TFLiveScanPlano(Tdm& dm, QWidget* parent = nullptr);
    ~TFLiveScanPlano() override;

    // Reopens the request's stored archive, if any, and shows the window
    // modally; true when it closed after a successful save. The two
    // classifications go in and come back.
    bool Execute(qlonglong pedido, qlonglong regional, bool readOnly, bool official, QString& clasIzq,
                 QString& clasDer);

    // The scanner's two events: the first refuses an image while the window
    // is busy; the second takes the 500-dpi BMP into the current finger.
    bool BeforeScan();
    void AfterScan(const QByteArray& bmp);

    // State the callers and the tests read.
    Dedos FingerStatus;  // quality and result of each finger (index n - 1)
    int CurrentFinger = 1;
    bool Modified = false;
    bool ReadOnly = false;
    bool Official = true;
    qlonglong Pedido = 0, Regional = 0;
    QString ZipPath;
    QString ResultZip;
    Cronometro CaptureTimer, ClickTimer;

    // Turns the scanner's capture on and off (shown or active / hidden or
    // inactive); nothing when no scanner layer is attached.
    std::function<void(bool)> HabilitarCaptura;
    // Shows one finger large, modally (the finger viewer by default).
    std::function<void(const QString& archivo, const QString& titulo)> VerDedo;
    // The settings window of the menu; the entry is disabled without one.
    TFConfigLiveScan* FConfigLiveScan = nullptr;

    // Commands.
    void SeleccionarDedo(int n);
    void dedoClick(int n);
    void dedoMouseUp(int n);
    void dedoDblClick();
    void btClearClick();
    bool btGrabarClick();
    void btCalidadClick();
    void btPrintClick();
    void Imprimirficha1Click();
    void miConfigClick();
    void AmputarClick(int n);
    void btSalirClick();
    // The key handling of the window and its finger boxes.
    void FormKeyUp(int tecla, Qt::KeyboardModifiers modificadores);

    int promedio() const { return promedioCalidad(FingerStatus); }
    // The save asks whether to take the prints again.
    bool bajaCalidad() const;
    bool ocupado() const { return ocupado_ > 0; }

    std::array<QLabel*, 10> dedo;
    std::array<QFrame*, 10> rect;
    std::array<QAction*, 10> amp_d;
    TClasFundEdit *edClasDer, *edClasIzq;
    QToolButton *sbGomaDer, *sbGomaIzq;
    QPushButton *btClear, *btGrabar, *btCalidad, *btPrint, *btSalir;
    QAction *Imprimirficha1, *miConfig, *miSalir;
    QLabel *lbCodTram, *lblHuella, *lblProm;
    QLabel *sbMensaje, *sbDedo;  // the status bar's two panels
    TFCalidad* FCalidad;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

public:
    void done(int r) override;
    // Leaving: asks to save unsaved captures first.
    void reject() override;

private:
    void reiniciarCalidad();
    void mostrarDedo(int n);
    void vaciarDedo(int n);
    void ajustar(int n);
    void mostrarCalidad(int n);
    void borrarBmps();
    void verDedoActual();
    // The refusal of a change to a request that may no longer change.
    bool rechazarSoloLectura();

    Tdm& dm_;
    std::array<QImage, 10> imagen_;
    std::array<bool, 10> amputado_{};
    int ocupado_ = 0;
    bool primerSoltar_ = true;
};

}  // namespace kez
