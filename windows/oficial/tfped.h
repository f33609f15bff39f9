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

// What the official request window opens of other parts of the program. An
// empty one belongs to a part not there yet: its button is disabled.
struct VentanasPedidoOficial {
    std::function<void()> Fsup;                     // aliases, modal
    std::function<void()> FBusqDel;                 // offence selection, modal
    std::function<void()> Fbped;                    // request search on ped, modal
    std::function<void(const QString& archivo)> FVerImg;  // image viewer, modal
    std::function<void()> rpOficio;                 // preview of the official letter
    std::function<void()> DigitalizarFicha;         // card scanning
    std::function<void()> LiveScan;                 // ten flat prints
    std::function<void()> Documentacion;            // document scanning
    std::function<void()> EnviarPedido;             // send to the central unit
    // State in the case system: C_PED, N_EXPE, C_REG and the case-number
    // prefix ("U" for official requests, "W" for personal ones).
    std::function<void(qlonglong pedido, qlonglong expediente, int regional, const QString& prefijo)>
        ConsultaKorvat;
    // The rejection reason held by the central unit (C_PED, C_REG); nothing
    // when the call failed (its message was shown).
    std::function<std::optional<QString>(qlonglong, int)> ObtenerMotivoRechazoOficial;
};

// "KEZ - Pedido Oficial de Antecedentes": a thin layer over `ped`.
class TFped : public QDialog {
    Q_OBJECT
public:
    TFped(Tdm& dm, VentanasPedidoOficial ventanas = {}, QWidget* parent = nullptr);
    void setVentanas(VentanasPedidoOficial ventanas);

    bool nvPedBeforeAction(NavegadorDatos::Boton boton);
    void FormShow();
    void btDigClick();
    void DigitalizarFicha1Click();
    void LiveScan1Click();
    void btDocumentoClick();
    void btEnvClick();
    void btContesClick();
    void btEstKorvatClick();
    void SupuestosClick();
    void btBuscarClick();
    void sbDelitoClick();
    void c_tdelExit();
    void btOficioClick();
    // The clear buttons: one field to null.
    void limpiarCampo(const QString& campo);

    // Temporary image copies made by the window: "<n>.tif".
    int ContadorTemp = 0;

    QLabel *c_ped, *Label29;
    // Which of the request's images are on disk.
    QLabel* lbImagenes;
    EdicionDatos *f_ped, *x_sec, *x_dom, *x_loc, *c_codpos, *c_tdel, *x_delito, *n_causa, *x_ape1, *x_ape2,
        *x_nom1, *x_nom2, *x_nom3, *f_nac, *n_edad, *c_prefijo, *n_doc, *c_sufijo, *x_nompadr1, *x_nompadr2,
        *x_nompadr3, *x_apemadr1, *x_apemadr2, *x_nommadr1, *x_nommadr2, *x_nommadr3, *n_expe;
    ComboBusqueda *estado, *c_org, *c_prov, *x_tdel, *c_prior, *DBLookupComboBox2, *c_sexo, *c_nac, *c_tdoc,
        *c_provci;
    CasillaDatos *m_enviado, *m_contestado, *m_exc_art51, *m_especial, *m_toma_tvr, *m_menor;
    QToolButton *btDelito, *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5,
        *SpeedButton6;
    QPushButton *btEstKorvat, *btDig, *btDocumento, *btEnv, *btContes, *Supuestos, *btBuscar, *btOficio,
        *btSalir;
    NavegadorDatos* nvPed;
    QMenu* PMenuHuella;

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
    void dsPedStateChange();
    void habilitarComandos();
    void mostrarNumero();
    QString copiaTemporal() const;
    void borrarCopiaAnterior();

    Tdm& dm_;
    VentanasPedidoOficial v_;
};

}  // namespace kez
