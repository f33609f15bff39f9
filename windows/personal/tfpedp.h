#pragma once
#include "store/ui/navegador_datos.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace kez {

class CasillaDatos;
class ComboBusqueda;
class EdicionDatos;
class Tdm;

// The operator recognised by the biometric confirmation.
struct OperadorVerificado {
    qint64 VerifID = 0;  // above 0
    QString usuario;     // the user box of the confirmation window
};

// What the personal request window opens of other parts of the program. An
// empty one belongs to a part not there yet: its command is disabled.
struct VentanasPedidoPersonal {
    std::function<void()> Fbped;                          // request search on pedp, modal
    std::function<void(const QString& archivo)> FVerImg;  // image viewer, modal
    std::function<void()> DigitalizarFicha;               // card scanning of the current request
    std::function<void()> Documentacion;                  // document scanning of the current request
    // The capture window on the current request: true when its prints became
    // the record's working copy edit.zip (the record left in edit, with the
    // classifications changed).
    std::function<bool()> LiveScan;
    // The operator's biometric confirmation (caption given); nothing when
    // cancelled or not recognised.
    std::function<std::optional<OperadorVerificado>(const QString& titulo)> FBioVerif;
    std::function<void()> EnviarPedidoP;
    std::function<void()> EnviarCorreccionP;
    std::function<void()> rpCompr;  // the receipt, straight to the printer
    std::function<void(qlonglong pedido, qlonglong expediente, int regional, const QString& prefijo)>
        ConsultaKorvat;
    // The rejection reason held by the central unit (C_PED, C_REG); nothing
    // when the call failed (its message was shown).
    std::function<std::optional<QString>(qlonglong, int)> ObtenerMotivoRechazoPrivado;
    // The central unit's answer to a new security code; nothing when it
    // could not be reached.
    std::function<std::optional<int>(qlonglong pedido, int regional, const QString& actual, const QString& nuevo)>
        ActualizarCodSegur;
};

// "KEZ - Pedido Personal de Antecedentes": a thin layer over `pedp`.
class TFPedP : public QDialog {
    Q_OBJECT
public:
    TFPedP(Tdm& dm, VentanasPedidoPersonal ventanas = {}, QWidget* parent = nullptr);
    ~TFPedP() override;
    void setVentanas(VentanasPedidoPersonal ventanas);

    bool nvPedBeforeAction(NavegadorDatos::Boton boton);
    void FormShow();
    void btDigClick();
    void DigitalizarFicha1Click();
    void LiveScan1Click();
    void btDocClick();
    void btEnvClick();
    void btContesClick();
    void btImpCompClick();
    void btEstKorvatClick();
    void btBusClick();
    void btRegenClick();
    // The stub boxes: Enter (or leaving them) decodes the text of dbTalon.
    void dbTalonKeyUp(int tecla);
    void dbTalonExit();
    // The clear buttons: one field to null.
    void limpiarCampo(const QString& campo);

    // Temporary image copies made by the window: "<n>.tif".
    int ContadorTemp = 0;

    EdicionDatos *c_ped, *n_expe, *DBText1, *f_ped, *x_est, *dbTalon, *f_pago, *dbPagoDomic, *x_obs, *DBEdit1,
        *DBEdit2, *DBEdit6, *x_ape1, *x_ape2, *X_OAPE, *x_nom1, *x_nom2, *x_nom3, *f_nac, *DBEdit5, *DBEdit4,
        *DBEdit7, *x_nompadr1, *x_nompadr2, *x_nompadr3, *x_apemadr1, *x_apemadr2, *x_nommadr1, *x_nommadr2,
        *x_nommadr3;
    ComboBusqueda *dblcbTram, *DBLookupComboBox2, *c_sexo, *c_nac, *DBLookupComboBox5, *DBLookupComboBox6;
    CasillaDatos* m_exc_art51;
    QLabel* lbPagoDomic;
    // Which of the request's images are on disk.
    QLabel* lbImagenes;
    QToolButton *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6, *SpeedButton7, *SpeedButton8;
    QPushButton *btEstKorvat, *btImpComp, *btRegen, *btDig, *btDoc, *btEnv, *btContes, *btBus, *btSalir;
    NavegadorDatos* nvPed;
    QMenu* PMenuHuella;
    QAction *DigitalizarFicha1, *LiveScan1;

    // Closing (close box, Esc, "&Salir") on a request being edited or
    // inserted asks whether to store it first.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // Stores an edit in progress first; false when the record is still
    // being edited (the rules refused the store without the navigator).
    bool grabarPendiente();
    void habilitarComandos();
    void mostrarEnVisor(const QString& archivo);
    void decodificar();
    QString copiaTemporal() const;
    void borrarCopiaAnterior();

    Tdm& dm_;
    VentanasPedidoPersonal v_;
    // The stub last decoded: leaving the box after Enter does not ask again.
    QString decodificado_;
};

}  // namespace kez
