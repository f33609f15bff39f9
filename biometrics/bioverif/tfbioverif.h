#pragma once
// The operator proves who they are with one finger: at start, and before a
// personal request is sent or after its fingers are captured.

#include "biometrics/lector/crono.h"
#include "services/servicios_kez.h"

#include <QDialog>

#include <functional>
#include <memory>

class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kez {

class Tdm;
class TFingerScan;

// The result a personal request stores: the operator's name as `c_login`
// and the number as `verif_id`, when `ok`.
struct ConfirmacionBiometrica {
    bool ok = false;  // closed with OK and a number above 0
    QString usuario;
    qint32 verifId = 0;
};

// "Identificación Biometrica" / "Confirmación biometrica".
class TFBioVerif : public QDialog {
    Q_OBJECT
public:
    TFBioVerif(Tdm& dm, TFingerScan& lector, QWidget* parent = nullptr);
    ~TFBioVerif() override;

    // The verification service; by default the one of the configured
    // central web server.
    std::function<std::unique_ptr<BioKEZSoap>()> cliente;

    QLineEdit* edAppID;
    QLabel* img;
    QStatusBar* sbStat;
    QPushButton* btCancelar;
    // The number the service gave for the last finger; 0 or below: not
    // recognised.
    qint32 VerifID = 0;

    // The main window's identification at start: shown modally, then the
    // text of its label, whatever the result.
    QString Identificar();
    // A personal request's confirmation: picture cleared, shown modally.
    ConfirmacionBiometrica Confirmar(QWidget* dueno = nullptr);

    // The capture handlers (attached while the window is active).
    std::unique_ptr<QIODevice> BeforeScan();
    void AfterScan(std::unique_ptr<QIODevice> flujo);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormActivate();
    void FormDeactivate();
    void mostrarEstadoLector();

    Tdm& dm_;
    TFingerScan& lector_;
    bool verificando_ = false;
    bool conectado_ = false;
};

}  // namespace kez
