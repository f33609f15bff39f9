/*
 * Builds every window of the program once, as members of `Ventanas`, and wires them to one another
 * and to the data module. Each window receives a structure of callbacks (official request,
 * personal request, search, slip check, web procedures, menu) through its `setVentanas`. Those
 * callbacks are lambdas holding references to `Ventanas` and to `dm`, so they can only be called
 * while `Aplicacion` lives, and the `Ventanas` destructor empties the callbacks that `dm` keeps.
 * `desde` gives a window its opener as parent for the length of one call. `recorrerVentanas` walks
 * the same opener tree only to show and hide each window.
 */
#include "app/aplicacion.h"

#include "access/control_acceso.h"
#include "access/ui/tfadminusu.h"
#include "access/ui/ventanas_acceso.h"
#include "app/tfmenu.h"
#include "biometrics/captura/ui/captura_pedido.h"
#include "biometrics/captura/ui/tfconfiglivescan.h"
#include "biometrics/bioverif/tfbioverif.h"
#include "biometrics/lector/finger_scan.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "exchange/datos_salida.h"
#include "exchange/ui/tfestcent.h"
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "exchange/ui/ventanas_correo.h"
#include "exchange/ui/ventanas_respuestas.h"
#include "imaging/escaner/ui/escaneo_pedido.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/escaner/ui/tfimgdig.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/visor/tfverimg.h"
#include "services/boleta.h"
#include "services/servicios_kez.h"
#include "services/talon.h"
#include "store/tdm.h"
#include "store/ui/tfconfig.h"
#include "store/ui/tfpurgreg.h"
#include "windows/consultas/tfconsorg.h"
#include "windows/consultas/tfconsped.h"
#include "windows/consultas/tfconsulta.h"
#include "windows/consultas/tforg.h"
#include "windows/informes/rp_compr.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/internet/tfcomppedbol.h"
#include "windows/internet/tfinfmensual.h"
#include "windows/internet/tfselinternet.h"
#include "windows/informes/rp_oficio.h"
#include "windows/oficial/tfped.h"
#include "windows/pedido/tfbped.h"
#include "windows/personal/tfpedp.h"
#include "windows/pedido/tfbusqdel.h"
#include "windows/pedido/tfsup.h"
#include "windows/reporte/tfreporte.h"

#include "access/ui/ventanas_acceso.h"
#include "app/about_box.h"
#include "biometrics/captura/ui/tfcalidad.h"
#include "biometrics/captura/ui/tflivescanplano.h"
#include "imaging/escaner/ui/dialogos_sane.h"
#include "imaging/escaner/ui/ttwaincaps.h"
#include "imaging/visor/tfimgprn.h"
#include "imaging/visor/tfverdedo.h"
#include "windows/informes/info_wnd.h"

#include <QPushButton>
#include <QScreen>

namespace kez {

// Members are destroyed in reverse declaration order. So every window built with `&menu` as parent
// goes before `menu`, and the card and document windows go before `TwainForm`.
struct Aplicacion::Ventanas {
    // The compiler builds members in declaration order, whatever order the list is written in.
    // Each member passed to another (`acceso`, `FingerScan`, `menu`, `TwainForm`) must therefore
    // be declared above its user. The three mail windows stay null here and are made only in the
    // `Aplicacion` constructor.
    explicit Ventanas(Tdm& dm)
        : dm(dm), acceso(dm), FingerScan(carpetaPrograma()), menu(dm, {}), rpOficio(dm), FBusqDel(dm, &menu), FConfig(dm, &menu),
          FSelInternet(dm, {}, &menu), FAdminUsu(dm, acceso, &menu), Fped(dm, {}, &menu), FOrg(dm, &menu), FVerImg(&menu), FConsOrg(dm, &menu),
          FPurgReg(dm, &menu), Fsup(dm, &menu), rpContesPriv(dm), Freporte(&menu), Fbped(dm, &menu),
          TwainForm(&menu), FDigFich(TwainForm, &menu), FImgDig(TwainForm, &menu), FEstCent(dm, &menu), FConsulta(dm, &menu),
          FConsPed(dm, &menu), FBioVerif(dm, FingerScan, &menu), FConfigLiveScan(dm, &menu), rpCompr(dm),
          FPedP(dm, {}, &menu), FInfMensual(dm, &menu), FCompPedBol(dm, &menu)
    {
    }
    // The data module outlives the windows its answer handling reaches.
    ~Ventanas()
    {
        // These callbacks were set by the `Aplicacion` constructor and capture this object's
        // windows or access control. Emptying them means a later call from `dm` cannot reach a
        // destroyed window.
        dm.ventanasRespuestas = {};
        dm.ChequeoBoleta = {};
        dm.UsuarioActual = {};
        // `correo` may be null; its `pantalla` is only filled when it exists.
        if (dm.correo)
            dm.correo->pantalla = {};
    }
    Tdm& dm;
    ControlAcceso acceso;
    // The live reader starts capturing before any window exists and stops
    // after the last one is gone.
    TFingerScan FingerScan;
    TFMenu menu;
    // In the order the program creates them.
    TrpOficio rpOficio;
    TFBusqDel FBusqDel;
    TFConfig FConfig;
    TFSelInternet FSelInternet;
    TFAdminUsu FAdminUsu;
    TFped Fped;
    TFOrg FOrg;
    TFVerImg FVerImg;
    TFConsOrg FConsOrg;
    TFPurgReg FPurgReg;
    TFsup Fsup;
    TrpContesPriv rpContesPriv;
    TFreporte Freporte;
    TFbped Fbped;
    // The settings window is made before the card and document windows that
    // use it, and so outlives them.
    TTwainForm TwainForm;
    TFDigFich FDigFich;
    TFImgDig FImgDig;
    TFEstCent FEstCent;
    // The mail windows, when the program has its mail module.
    std::unique_ptr<TFConfigMail> FConfigMail;
    std::unique_ptr<TFMailCheck> FMailCheck;
    std::unique_ptr<TFInboxMail> FInboxMail;
    TFConsulta FConsulta;
    TFConsPed FConsPed;
    TFBioVerif FBioVerif;
    TFConfigLiveScan FConfigLiveScan;
    // What each capture window is attached to while it is open.
    EnlaceCaptura captura;
    TrpCompr rpCompr;
    TFPedP FPedP;
    TFInfMensual FInfMensual;
    TFCompPedBol FCompPedBol;
};

namespace {

// A window opened from another is owned by it while it shows, so it stays
// in front of it (and the opener in front of the main window afterwards).
template <class F>
auto desde(QDialog& ventana, QWidget* dueno, F&& abrir)
{
    // The previous parent is kept so the local struct's destructor can put it back once `abrir`
    // returns or throws. The returned value, for example a dialog's `exec()` code, is computed
    // before the restore runs.
    QWidget* antes = ventana.parentWidget();
    // The two-argument `setParent` keeps the current window flags. The one-argument form resets
    // them, and the dialog would stop being a separate window.
    ventana.setParent(dueno, ventana.windowFlags());
    struct Devolver {
        QDialog& v;
        QWidget* p;
        ~Devolver() { v.setParent(p, v.windowFlags()); }
    } devolver{ventana, antes};
    return abrir();
}

// For a window that may already be open behind others: shown without a modal loop and brought to
// the front.
template <class W>
void mostrar(W& ventana)
{
    ventana.show();
    ventana.raise();
    ventana.activateWindow();
}

// The personal request window's commands.
template <class V>
void conectarPedidoPersonal(V& v, Tdm& dm)
{
    // Taking the window set as a template parameter lets this free function use it without
    // spelling the private type `Aplicacion::Ventanas`.
    VentanasPedidoPersonal p;
    p.Fbped = [&v, &dm] {
        // `Fbped` serves both request kinds. Its table is set before each open: here `dm.pedp`,
        // from the official window `dm.ped`.
        v.Fbped.Tabla = dm.pedp;
        desde(v.Fbped, &v.FPedP, [&v] { return v.Fbped.exec(); });
    };
    p.FVerImg = [&v](const QString& archivo) {
        desde(v.FVerImg, &v.FPedP, [&v, &archivo] { return v.FVerImg.Ver(archivo); });
    };
    p.DigitalizarFicha = [&v, &dm] {
        // The states "T", "C" and "D" open the card read-only; any other value, the empty one
        // included, leaves it editable.
        const QString estado = dm.pedp->texto(QStringLiteral("C_EST"));
        const bool soloLectura =
            estado == QLatin1String("T") || estado == QLatin1String("C") || estado == QLatin1String("D");
        desde(v.FDigFich, &v.FPedP, [&] {
            digitalizarFichaPedido(dm, *dm.pedp, dm.ArchivoHuellaP(), soloLectura, v.FDigFich, v.FPedP.ContadorTemp);
            return 0;
        });
    };
    p.Documentacion = [&v, &dm] {
        desde(v.FImgDig, &v.FPedP, [&] {
            documentacionPedido(*dm.pedp, dm.ArchivoDocumentosP(), v.FImgDig, v.FPedP.ContadorTemp);
            return 0;
        });
    };
    p.LiveScan = [&v, &dm] { return capturarDedosPedido(dm, *dm.pedp, false, v.captura, &v.FPedP); };
    // The string argument is ignored. A failed or cancelled confirmation gives no operator, and a
    // confirmed one gives its verification id and user.
    p.FBioVerif = [&v](const QString&) -> std::optional<OperadorVerificado> {
        const ConfirmacionBiometrica c = v.FBioVerif.Confirmar(&v.FPedP);
        if (!c.ok)
            return std::nullopt;
        return OperadorVerificado{c.verifId, c.usuario};
    };
    p.EnviarPedidoP = [&dm] { EnviarPedidoP(dm); };
    p.EnviarCorreccionP = [&dm] { EnviarCorreccionP(dm); };
    p.rpCompr = [&v] { v.rpCompr.Print(&v.FPedP); };
    p.ConsultaKorvat = [&v](qlonglong pedido, qlonglong expediente, int region, const QString& prefijo) {
        v.FEstCent.consultas().ConsultaKorvat(pedido, expediente, region, prefijo);
    };
    // A failed service call is shown to the user as an error message, and the caller gets no
    // reason.
    p.ObtenerMotivoRechazoPrivado = [&dm](qlonglong pedido, int region) -> std::optional<QString> {
        const auto r =
            GetKEZServiceSoap(dm)->ObtenerMotivoRechazoPrivado(static_cast<qint32>(pedido), static_cast<qint32>(region));
        if (!r.ok()) {
            Dialogos::actual().mensaje(r.error, Dialogos::Tipo::Error);
            return std::nullopt;
        }
        return r.valor;
    };
    p.ActualizarCodSegur = [&dm](qlonglong pedido, int region, const QString& actual,
                                 const QString& nuevo) -> std::optional<int> {
        const auto r = GetActualizaSegurSoap(dm)->ActualizarCodSegur(static_cast<qint32>(pedido),
                                                                     static_cast<qint32>(region), actual, nuevo);
        // Unlike the rejection reason above, a failure here shows nothing; the caller only sees an
        // empty result.
        if (!r.ok())
            return std::nullopt;
        return r.valor;
    };
    v.FPedP.setVentanas(std::move(p));
}
}  // namespace

Aplicacion::Aplicacion(Tdm& dm) : v_(std::make_unique<Ventanas>(dm))
{
    Ventanas& v = *v_;
    VentanasPedidoOficial oficial;
    oficial.Fsup = [&v] { desde(v.Fsup, &v.Fped, [&v] { return v.Fsup.exec(); }); };
    oficial.FBusqDel = [&v] { desde(v.FBusqDel, &v.Fped, [&v] { return v.FBusqDel.exec(); }); };
    oficial.Fbped = [&v, &dm] {
        v.Fbped.Tabla = dm.ped;
        desde(v.Fbped, &v.Fped, [&v] { return v.Fbped.exec(); });
    };
    oficial.FVerImg = [&v](const QString& archivo) {
        desde(v.FVerImg, &v.Fped, [&v, &archivo] { return v.FVerImg.Ver(archivo); });
    };
    oficial.rpOficio = [&v] { v.rpOficio.Preview(&v.Fped); };
    // `captura` is assigned right after the scanning wiring. It must be set before
    // `conectarCapturaOficial` is handed it below.
    conectarEscaneoOficial(oficial, dm, v.Fped, v.FDigFich, v.FImgDig);
    v.captura = enlaceLector(v.FingerScan, &v.FConfigLiveScan);
    // The reader's own words go to the activity log; every status shows
    // what the service makes of them.
    QObject::connect(&v.FingerScan, &TFingerScan::error, &v.FingerScan, [&dm](const QString& m) {
        // Carriage returns and tabs in the reader's text become spaces, so one message stays one
        // log line. For example, "Timeout\r" is logged as "<date> - Lector de huellas: Timeout ".
        dm.EscribirLog(QStringLiteral("%1 - Lector de huellas: %2")
                           .arg(TdmMail::fechaHora(), QString(m).replace(u'\r', u' ').replace(u'\t', u' ')));
    });
    conectarCapturaOficial(oficial, dm, &v.Fped, v.captura);
    oficial.EnviarPedido = [&dm] { EnviarPedido(dm); };
    oficial.ObtenerMotivoRechazoOficial = [&dm](qlonglong pedido, int region) -> std::optional<QString> {
        const auto r =
            GetKEZServiceSoap(dm)->ObtenerMotivoRechazoOficial(static_cast<qint32>(pedido), static_cast<qint32>(region));
        if (!r.ok()) {
            Dialogos::actual().mensaje(r.error, Dialogos::Tipo::Error);
            return std::nullopt;
        }
        return r.valor;
    };
    oficial.ConsultaKorvat = [&v](qlonglong pedido, qlonglong expediente, int region, const QString& prefijo) {
        v.FEstCent.consultas().ConsultaKorvat(pedido, expediente, region, prefijo);
    };
    // Handed over only after every official callback, capture ones included, has been filled.
    v.Fped.setVentanas(oficial);
    v.FConsOrg.FOrg = &v.FOrg;
    conectarVentanasRespuestas(dm, v.Freporte, v.rpContesPriv, &v.menu);
    conectarPedidoPersonal(v, dm);
    VentanasConsulta consulta;
    // From the search window, a request window runs modally in front of it. From the menu or the
    // request list, the same window is only shown without a modal loop.
    consulta.Fped = [&v] { desde(v.Fped, &v.FConsulta, [&v] { return v.Fped.exec(); }); };
    consulta.FPedP = [&v] { desde(v.FPedP, &v.FConsulta, [&v] { return v.FPedP.exec(); }); };
    v.FConsulta.setVentanas(consulta);
    v.FConsPed.Fped = [&v] { mostrar(v.Fped); };

    // The slip check before a personal request is sent.
    VentanasBoleta boleta;
    boleta.MostrarComparacion = [&v](const QString& pago, const QVariant& regional, const QVariant& pedido) {
        // Asked from the personal request window: in front of it.
        return desde(v.FCompPedBol, &v.FPedP,
                     [&] { return v.FCompPedBol.MostrarComparacion(pago, regional, pedido); });
    };
    // `boleta` is copied into the lambda, so the local ending with the constructor does not
    // matter. Its comparison callback still reaches the windows through `v`.
    dm.ChequeoBoleta = [&dm, boleta] { return ChequeoBoletaPedido(dm, boleta); };
    // A retrieved web procedure ends in the personal request window.
    VentanasInternet internet;
    internet.DecodificaTalon = [&dm](const QString& talon) { DecodificaTalon(dm, talon); };
    internet.FPedP = [&v] { mostrar(v.FPedP); };
    v.FSelInternet.setVentanas(internet);

    VentanasMenu menu;
    // The current user is read at each call, so the menu and `dm` always see the latest login, not
    // the one at construction.
    menu.SolicitarAcceso = [&v](const QString& sistema) { return SolicitarAcceso(v.acceso, sistema, &v.menu); };
    menu.usuarioActual = [&v] { return v.acceso.UsuarioActual; };
    dm.UsuarioActual = [&v] { return v.acceso.UsuarioActual; };
    menu.CambiarContrasena = [&v] { CambiarContrasena(v.acceso, &v.menu); };
    menu.FConfig = [&v] { v.FConfig.exec(); };
    menu.FConfigLiveScan = [&v] { v.FConfigLiveScan.exec(); };
    // The label is returned whatever the outcome. The operator counts as recognized only when the
    // dialog was accepted and `VerifID` is positive.
    menu.FBioVerif = [&v] {
        IdentificacionOperador id;
        id.etiqueta = v.FBioVerif.Identificar();
        id.reconocido = v.FBioVerif.result() == QDialog::Accepted && v.FBioVerif.VerifID > 0;
        return id;
    };
    menu.FAdminUsu = [&v] { mostrar(v.FAdminUsu); };
    menu.Fped = [&v] { mostrar(v.Fped); };
    menu.FPedP = [&v] { mostrar(v.FPedP); };
    menu.FOrg = [&v] { mostrar(v.FOrg); };
    menu.FConsOrg = [&v] { mostrar(v.FConsOrg); };
    menu.FConsulta = [&v] { mostrar(v.FConsulta); };
    menu.FConsPed = [&v] { mostrar(v.FConsPed); };
    menu.Freporte = [&v] { mostrar(v.Freporte); };
    menu.FSelInternet = [&v] { v.FSelInternet.exec(); };
    menu.FInfMensual = [&v] { v.FInfMensual.exec(); };
    menu.FEstCent = [&v] {
        // The mail handler may have left it open without being modal.
        v.FEstCent.hide();
        v.FEstCent.exec();
    };
    menu.EstadoKorvatVisible = [&v](bool visible) { v.Fped.btEstKorvat->setVisible(visible); };
    // A failed purge is reported, and in either case reception stops afterwards.
    menu.Purgar = [&v, &dm] {
        QString error;
        if (!v.FPurgReg.Purgar(&error))
            Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
        // Nothing is received while the program ends; the store closes once
        // the window has gone (`main`).
        dm.timerRecepcion.stop();
    };
    // Without a mail module, the menu's mail callbacks stay empty and the three mail pointers stay
    // null.
    if (auto* mail = dm.findChild<TdmMail*>()) {
        v.FConfigMail = std::make_unique<TFConfigMail>(dm, *mail, &v.menu);
        v.FMailCheck = std::make_unique<TFMailCheck>(*mail, &v.menu);
        v.FInboxMail = std::make_unique<TFInboxMail>(dm, *mail, &v.menu);
        // These callbacks go through pointers assigned just above. They stay valid because the
        // mail windows live as long as `Ventanas`.
        v.FInboxMail->verImagen = [&v](const QString& archivo) { v.FVerImg.Ver(archivo); };
        v.FInboxMail->configurar = [&v] { v.FConfigMail->Abrir(); };
        v.FInboxMail->probar = [&v] { v.FMailCheck->Chequear(); };
        menu.FConfigMail = [&v] { v.FConfigMail->Abrir(); };
        menu.FMailCheck = [&v] { v.FMailCheck->Chequear(); };
        menu.FInboxMail = [&v] { v.FInboxMail->Abrir(); };
    }
    if (dm.correo)
        dm.correo->pantalla.MostrarEstado = [&v](const QString& texto) { v.menu.MostrarEstado(texto); };
    // The menu gets its callbacks last, after the mail ones have been filled or skipped.
    v.menu.setVentanas(menu);
}

// Defaulted here, where `Ventanas` is a complete type, because `std::unique_ptr` needs the
// complete type to destroy it.
Aplicacion::~Aplicacion() = default;

TFMenu& Aplicacion::menu() { return v_->menu; }

TFingerScan& Aplicacion::lector() { return v_->FingerScan; }

// Runs the operator confirmation dialog in front of `dueno` and returns its result as it stands.
ConfirmacionBiometrica Aplicacion::confirmarOperador(QWidget* dueno) { return v_->FBioVerif.Confirmar(dueno); }

// The nesting of the `abrir` calls below mirrors which window opens which. Each window is shown
// under its opener, handed to `ver`, its own child windows are walked, and then it is hidden.
void Aplicacion::recorrerVentanas(const std::function<void(const QString&, QWidget&)>& ver)
{
    Ventanas& v = *v_;
    // Shows `w` owned by `dueno` as the program opens it, runs `dentro` (the
    // windows opened from it) and closes it again.
    const auto abrir = [&ver](const QString& nombre, QWidget& w, QWidget* dueno,
                              const std::function<void()>& dentro = {}) {
        // The parent is changed only when the opener differs, and restored only if it really
        // changed. The main window, given no owner, keeps its own parent.
        QWidget* antes = w.parentWidget();
        if (dueno && antes != dueno)
            w.setParent(dueno, w.windowFlags());
        w.show();
        ver(nombre, w);
        if (dentro)
            dentro();
        w.hide();
        if (w.parentWidget() != antes)
            w.setParent(antes, w.windowFlags());
    };
    TFMenu& m = v.menu;
    // As the program opens it, whatever its window manager does with the
    // maximized state.
    m.setWindowState(Qt::WindowNoState);
    if (const QScreen* pantalla = m.screen())
        m.setGeometry(pantalla->availableGeometry());
    abrir(QStringLiteral("ventana-principal"), m, nullptr, [&] {
        abrir(QStringLiteral("pedido-oficial"), v.Fped, &m, [&] {
            abrir(QStringLiteral("supuestos"), v.Fsup, &v.Fped);
            abrir(QStringLiteral("busqueda-delito"), v.FBusqDel, &v.Fped);
            abrir(QStringLiteral("busqueda-pedido"), v.Fbped, &v.Fped);
            abrir(QStringLiteral("visor-imagen"), v.FVerImg, &v.Fped);
            abrir(QStringLiteral("ficha"), v.FDigFich, &v.Fped, [&] {
                abrir(QStringLiteral("escaner"), v.TwainForm, &v.FDigFich, [&] {
                    // Dialogs the program creates on demand are built on the stack just for their
                    // picture, here with a single sample device. They are destroyed when the
                    // enclosing lambda ends.
                    TTwainCaps caps(QString(), &v.TwainForm);
                    abrir(QStringLiteral("capacidades-escaner"), caps, &v.TwainForm);
                    TFElegirEscaner elegir({{QStringLiteral("test:0"), QStringLiteral("Noname"),
                                             QStringLiteral("frontend-tester"), QStringLiteral("virtual device")}},
                                           QStringLiteral("test:0"), &v.TwainForm);
                    abrir(QStringLiteral("elegir-escaner"), elegir, &v.TwainForm);
                });
            });
            abrir(QStringLiteral("documentos"), v.FImgDig, &v.Fped);
            // The capture window is created here with `dm` and the official request window as
            // parent. Its quality window is reached through its `FCalidad` member.
            TFLiveScanPlano captura(v.dm, &v.Fped);
            abrir(QStringLiteral("captura-huellas"), captura, &v.Fped, [&] {
                abrir(QStringLiteral("calidad-huellas"), *captura.FCalidad, &captura);
                TFVerDedo dedo(&captura);
                dedo.cargarArchivo(QStringLiteral("instalacion/Amputado.BMP"));
                abrir(QStringLiteral("visor-dedo"), dedo, &captura);
                TInfoWnd info(&captura);
                abrir(QStringLiteral("ficha-en-curso"), info, &captura);
            });
        });
        abrir(QStringLiteral("pedido-personal"), v.FPedP, &m, [&] {
            abrir(QStringLiteral("comparacion-boleta"), v.FCompPedBol, &v.FPedP);
        });
        abrir(QStringLiteral("organismos"), v.FOrg, &m);
        abrir(QStringLiteral("consulta-organismos"), v.FConsOrg, &m);
        abrir(QStringLiteral("consulta-pedidos"), v.FConsPed, &m);
        abrir(QStringLiteral("busqueda"), v.FConsulta, &m);
        abrir(QStringLiteral("reporte-actividad"), v.Freporte, &m);
        abrir(QStringLiteral("estado-central"), v.FEstCent, &m);
        abrir(QStringLiteral("internet"), v.FSelInternet, &m);
        abrir(QStringLiteral("informe-mensual"), v.FInfMensual, &m);
        abrir(QStringLiteral("configuracion"), v.FConfig, &m);
        abrir(QStringLiteral("configuracion-livescan"), v.FConfigLiveScan, &m);
        abrir(QStringLiteral("verificacion-operador"), v.FBioVerif, &m);
        abrir(QStringLiteral("administrar-usuarios"), v.FAdminUsu, &m);
        TPedirClave clave(v.acceso, QStringLiteral("KEZ Regional"), &m);
        abrir(QStringLiteral("ingreso"), clave, &m);
        TCambClave cambio(v.acceso, &m);
        abrir(QStringLiteral("cambio-clave"), cambio, &m);
        // Tested on `FConfigMail` alone, since the three mail windows are created together or not
        // at all.
        if (v.FConfigMail) {
            abrir(QStringLiteral("configuracion-correo"), *v.FConfigMail, &m);
            abrir(QStringLiteral("prueba-correo"), *v.FMailCheck, &m);
            abrir(QStringLiteral("bandeja-correo"), *v.FInboxMail, &m, [&] {
                abrir(QStringLiteral("mensaje-nuevo"), *v.FInboxMail->FNewMail, v.FInboxMail.get());
            });
        }
        abrir(QStringLiteral("depuracion"), v.FPurgReg, &m);
        TFImgPrn impresion(&m);
        abrir(QStringLiteral("impresion-imagen"), impresion, &m);
        TAboutBox acerca(m.Version, &m);
        abrir(QStringLiteral("acerca-de"), acerca, &m);
    });
}

}  // namespace kez
