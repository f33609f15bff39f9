#pragma once
#include <QMainWindow>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;

namespace kez {

class Tdm;

// What the identification by fingerprint at start gives the main window.
struct IdentificacionOperador {
    QString etiqueta;         // the text of `lblBio`
    bool reconocido = false;  // the central unit recognised the finger
};

// The program's other windows as the main window opens them. An empty one
// belongs to a part of the program that is not there yet: its commands are
// disabled.
struct VentanasMenu {
    std::function<void()> Fped, FPedP, FOrg, FConsPed, FConsOrg, FConsulta, FInfMensual,
        Freporte, FConfig, FConfigLiveScan, FAdminUsu, FConfigMail, FMailCheck, FInboxMail,
        FEstCent, FSelInternet, CambiarContrasena;
    // The login of first showing: true when it succeeded.
    std::function<bool(const QString& sistema)> SolicitarAcceso;
    // The operator's identification by fingerprint.
    std::function<IdentificacionOperador()> FBioVerif;
    // Shows or hides the Korvat state button of the official request window.
    std::function<void(bool visible)> EstadoKorvatVisible;
    // The purge of old answers run at closing.
    std::function<void()> Purgar;
    // The logged-in user's name (empty with no login).
    std::function<QString()> usuarioActual;
};

// The main window "KEZ - Regional".
class TFMenu : public QMainWindow {
    Q_OBJECT
public:
    static constexpr auto kVersion = "Versión 2.18b";

    TFMenu(Tdm& dm, VentanasMenu ventanas, QWidget* parent = nullptr);
    ~TFMenu() override;

    // Wires the other windows (they may need the main window as parent).
    void setVentanas(VentanasMenu ventanas);

    // The status bar's text, repainted at once; nothing while hidden.
    void MostrarEstado(const QString& texto);
    // The support contact of the central unit.
    static QString contactoSoporte();

    // Commands.
    void btPedidoClick();
    void BtPedidop();
    void btOrgClick();
    void Salir1Click();
    void Pedidos1Click();
    void Organismos1Click();
    void Busqueda1Click();
    void InformeMensual1Click();
    void RecibirContestaciones1Click();
    void OrdenamientodeArchivos1Click();
    void ReportedeActividad1Click();
    void ConfiguracionClick();
    void miConfigLiveScanClick();
    void miCambClaveClick();
    void AdministrarUsuClick();
    void ConfiguracinCorreoElectrnico1Click();
    void Probarconfiguracindecuenta1Click();
    void BandejadeEntradadelCorreoElectrnico1Click();
    void Acercade1Click();
    void btEstCentClick();
    void btInternetClick();
    void cbDesRecibirClick();
    // Brings the window forward when another copy was started.
    void traerAlFrente();

    // Controls, by their names.
    QLabel *Label2, *lbTitulo, *lbReg, *Version, *lblBio;
    // The user logged in, at the right of the status bar.
    QLabel* lblUsuario;
    QPushButton *btPedido, *Button1, *Button2, *btOrg, *btRecibir, *btEstCent, *btInternet;
    QCheckBox* cbDesRecibir;
    QMenu *menuUsuario;
    QAction *Pedidos2, *Organismos2, *Salir1, *Pedidos1, *Organismos1, *Busqueda1,
        *InformeMensual1, *RecibirContestaciones1, *OrdenamientodeArchivos1, *ReportedeActividad1,
        *Configuracion, *miConfigLiveScan, *miCambClave, *AdministrarUsu,
        *ConfiguracinCorreoElectrnico1, *Probarconfiguracindecuenta1,
        *BandejadeEntradadelCorreoElectrnico1, *Acercade1;
    bool loginHecho = false;

Q_SIGNALS:
    // The login failed: the application must end.
    void accesoDenegado();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void actualizarMenuCorreo();
    // Runs `accion` with CorreoLibre cleared, or shows `mensaje` when it is.
    void guardado(const QString& mensaje, const std::function<void()>& accion);
    void abrir(const std::function<void()>& ventana);
    void habilitarComandos();

    Tdm& dm_;
    VentanasMenu v_;
    bool mostrado_ = false;
    bool cerrado_ = false;
};

}  // namespace kez
