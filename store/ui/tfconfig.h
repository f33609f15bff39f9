#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kez {

class GrillaDatos;
class NavegadorDatos;
class Tdm;

// The configuration window: edits most keys of the configuration store and
// the central unit's web addresses. Opened modally.
class TFConfig : public QDialog {
    Q_OBJECT
public:
    explicit TFConfig(Tdm& dm, QWidget* parent = nullptr);
    ~TFConfig() override;

    // Fills every control from its key (runs on every showing).
    void FormShow();
    // Checks, stores, closes.
    void btOKClick();
    // Closes without storing.
    void btCancelClick();
    // Entering the proxy user field empties the proxy password: it is
    // enciphered with the user name, so it must be typed again.
    void proxy_userEnter();

    // Asks the state query window to reload its proxy settings.
    std::function<void()> recargarProxy;

    // Group " Regional ".
    QLineEdit *x_reg, *c_reg, *c_regp;
    QCheckBox *m_KezDomic, *m_ChkBoxDatBol, *m_KezNomi;
    // Group " Correo electrónico y contestaciones ".
    QLineEdit *x_toregp, *frec_recep, *dur_guarda, *max_contes, *url_cert;
    // Group "Fecha de pago".
    QCheckBox* m_fecpago;
    QLineEdit* max_dias_fecpago;
    // Group "Proxy".
    QLineEdit *http_proxy, *http_port, *proxy_user, *proxy_pass;
    // Group "Sitio Web".
    GrillaDatos* grillaUrl;
    NavegadorDatos* navegadorUrl;
    QPushButton *btOK, *btCancel;

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    Tdm& dm_;
};

}  // namespace kez
