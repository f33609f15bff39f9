#include "windows/personal/tfpedp.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/reloj.h"
#include "common/ui/ventanas.h"
#include "services/codigo_seguridad.h"
#include "services/talon.h"
#include "store/registro_en_curso.h"
#include "store/tdm.h"
#include "store/ui/acciones_dataset.h"
#include "store/ui/casilla_datos.h"
#include "store/ui/combo_busqueda.h"
#include "store/ui/edicion_datos.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

const QString kRecibiendo =
    QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.");
const QString kTituloBio = QStringLiteral("Confirmación biometrica");

// New security codes sent to KEZ Central whose fate is not known yet (no
// answer came): "region/request=code" entries, so that a retry sends the
// same code and a code the central unit may hold is never lost.
const QString kCodigosPendientes = QStringLiteral("c_segur_pend");

QString entradaPendiente(qlonglong pedido, int region) { return QStringLiteral("%1/%2=").arg(region).arg(pedido); }

QString codigoPendiente(Tdm& dm, qlonglong pedido, int region)
{
    const QString clave = entradaPendiente(pedido, region);
    for (const QString& e : dm.LeerConfig(kCodigosPendientes).split(u';', Qt::SkipEmptyParts))
        if (e.startsWith(clave))
            return e.mid(clave.size());
    return {};
}

bool fijarCodigoPendiente(Tdm& dm, qlonglong pedido, int region, const QString& codigo)
{
    const QString clave = entradaPendiente(pedido, region);
    QStringList entradas;
    for (const QString& e : dm.LeerConfig(kCodigosPendientes).split(u';', Qt::SkipEmptyParts))
        if (!e.startsWith(clave))
            entradas << e;
    if (!codigo.isEmpty())
        entradas << clave + codigo;
    return dm.GuardarConfig(kCodigosPendientes, entradas.join(u';'));
}

bool enTramite(const QString& estado)
{
    return estado == QLatin1String("T") || estado == QLatin1String("C") || estado == QLatin1String("D");
}

}  // namespace

TFPedP::TFPedP(Tdm& dm, VentanasPedidoPersonal ventanas, QWidget* parent)
    : QDialog(parent, kVentanaConDueno), dm_(dm), v_(std::move(ventanas))
{
    setObjectName(QStringLiteral("FPedP"));
    setWindowTitle(QStringLiteral("KEZ - Pedido Personal de Antecedentes"));
    FuenteDatos* ds = dm.DsPedp;

    auto edicion = [&](const char* nombre, const char* campo, bool mayusculas = false) {
        auto* e = new EdicionDatos(ds, C(campo), this);
        e->setObjectName(C(nombre));
        e->setMayusculas(mayusculas);
        return e;
    };
    QFont negrita = font();
    negrita.setBold(true);
    auto texto = [&](const char* nombre, const char* campo) {
        auto* e = edicion(nombre, campo);
        e->setSoloLectura(true);
        e->setFont(negrita);
        e->setFrame(false);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    auto combo = [&](const char* nombre, const char* campo, Dataset* lista, const char* clave, const char* mostrar) {
        auto* c = new ComboBusqueda(ds, C(campo), this);
        c->setObjectName(C(nombre));
        c->setLista(lista, C(clave), C(mostrar));
        return c;
    };
    auto limpiar = [&](const char* nombre, const char* campo) {
        auto* b = new QToolButton(this);
        b->setObjectName(C(nombre));
        b->setText(QStringLiteral("×"));
        // Out of the Tab chain: the field itself clears with Supr.
        b->setToolTip(QStringLiteral("Limpiar (Supr)"));
        b->setFocusPolicy(Qt::ClickFocus);
        const QString c = C(campo);
        connect(b, &QToolButton::clicked, this, [this, c] { limpiarCampo(c); });
        return b;
    };
    auto boton = [&](const char* nombre, const QString& t, void (TFPedP::*metodo)()) {
        auto* b = new QPushButton(t, this);
        b->setObjectName(C(nombre));
        // Enter in a field (the stub above all) must not press a button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, metodo);
        return b;
    };
    auto fila = [](std::initializer_list<QWidget*> ws) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (QWidget* x : ws)
            l->addWidget(x);
        return w;
    };
    auto etiqueta = [](const QString& t, const QString& ayuda = {}) {
        auto* l = new QLabel(t);
        if (!ayuda.isEmpty())
            l->setToolTip(ayuda);
        return l;
    };
    auto etiquetado = [](QGridLayout* g, int& r, QWidget* e, QWidget* w) {
        g->addWidget(e, r, 0);
        g->addWidget(w, r++, 1);
    };

    // The request.
    auto* grupoPedido = new QGroupBox(QStringLiteral("Datos del Pedido"), this);
    auto* g1 = new QGridLayout(grupoPedido);
    c_ped = texto("c_ped", "C_PED");
    n_expe = texto("n_expe", "N_EXPE");
    DBText1 = texto("DBText1", "X_PRIOR");
    f_ped = texto("f_ped", "F_PED");
    x_est = texto("x_est", "x_est");
    // Wide enough for the longest name of its list: a narrow box showed
    // "lormal" for "Normal".
    const auto anchoDeLista = [](QLineEdit* e, Dataset* lista, const char* campo) {
        if (!lista || !lista->activo())
            return;
        const int i = lista->definicion().indiceCampo(C(campo));
        int ancho = 0;
        for (const auto& fila : lista->leerPagina(0, lista->contarRegistros(), nullptr))
            ancho = std::max(ancho, e->fontMetrics().horizontalAdvance(fila.value(i).toString()));
        e->setMinimumWidth(ancho + 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 6);
    };
    anchoDeLista(DBText1, dm.prior, "X_PRIOR");
    anchoDeLista(x_est, dm.Est, "X_EST");
    dbTalon = edicion("dbTalon", "C_PAGO", true);
    f_pago = edicion("f_pago", "F_PAGO");
    SpeedButton8 = limpiar("SpeedButton8", "F_PAGO");
    dblcbTram = combo("dblcbTram", "C_TRAM", dm.tram, "C_TRAM", "X_TRAM");
    lbPagoDomic = new QLabel(QStringLiteral("Talón de pago domiciliario:"), this);
    lbPagoDomic->setObjectName(QStringLiteral("lbPagoDomic"));
    dbPagoDomic = edicion("dbPagoDomic", "C_PAGO_DOMIC", true);
    x_obs = edicion("x_obs", "X_OBS", true);
    int r = 0;
    etiquetado(g1, r, etiqueta(QStringLiteral("Pedido:")),
               fila({c_ped, etiqueta(QStringLiteral("Nro.Exp.:"), QStringLiteral("Número de Expediente")), n_expe,
                     etiqueta(QStringLiteral("Prior.:"), QStringLiteral("Prioridad")), DBText1}));
    etiquetado(g1, r, etiqueta(QStringLiteral("Fecha:")),
               fila({f_ped, etiqueta(QStringLiteral("Estado:"), QStringLiteral("Estado del pedido")), x_est}));
    etiquetado(g1, r, etiqueta(QStringLiteral("Talón de pago:")), dbTalon);
    etiquetado(g1, r, etiqueta(QStringLiteral("Fecha de pago:")), fila({f_pago, SpeedButton8}));
    etiquetado(g1, r, etiqueta(QStringLiteral("Tipo de Trámite:")), dblcbTram);
    etiquetado(g1, r, lbPagoDomic, dbPagoDomic);
    etiquetado(g1, r, etiqueta(QStringLiteral("Observaciones:")), x_obs);

    // The applicant's address.
    auto* grupoDomicilio = new QGroupBox(QStringLiteral("Domicilio del Solicitante"), this);
    auto* g2 = new QGridLayout(grupoDomicilio);
    DBEdit1 = edicion("DBEdit1", "X_DOM_S", true);
    DBEdit2 = edicion("DBEdit2", "X_LOC_S", true);
    DBLookupComboBox2 = combo("DBLookupComboBox2", "C_PROV_S", dm.prov, "C_PROV", "X_PROV");
    SpeedButton3 = limpiar("SpeedButton3", "C_PROV_S");
    DBEdit6 = edicion("DBEdit6", "C_CODPOS_S");
    r = 0;
    etiquetado(g2, r, etiqueta(QStringLiteral("Calle y Número:")), DBEdit1);
    etiquetado(g2, r, etiqueta(QStringLiteral("Localidad:")), DBEdit2);
    etiquetado(g2, r, etiqueta(QStringLiteral("Provincia:")), fila({DBLookupComboBox2, SpeedButton3}));
    etiquetado(g2, r, etiqueta(QStringLiteral("Código Postal:")), DBEdit6);

    // The applicant.
    auto* grupoPersona = new QGroupBox(QStringLiteral("Datos Personales del Solicitante"), this);
    auto* g3 = new QGridLayout(grupoPersona);
    x_ape1 = edicion("x_ape1", "X_APE1", true);
    x_ape2 = edicion("x_ape2", "X_APE2", true);
    X_OAPE = edicion("X_OAPE", "X_OAPE", true);
    x_nom1 = edicion("x_nom1", "X_NOM1", true);
    x_nom2 = edicion("x_nom2", "X_NOM2", true);
    x_nom3 = edicion("x_nom3", "X_NOM3", true);
    c_sexo = combo("c_sexo", "C_SEXO", dm.sexo, "C_SEXO", "X_SEXO");
    SpeedButton5 = limpiar("SpeedButton5", "C_SEXO");
    c_nac = combo("c_nac", "C_NAC", dm.nac, "C_NAC", "X_NAC");
    SpeedButton4 = limpiar("SpeedButton4", "C_NAC");
    f_nac = edicion("f_nac", "F_NAC");
    DBLookupComboBox5 = combo("DBLookupComboBox5", "C_TDOC", dm.tdoc, "C_TDOC", "X_TDOC");
    SpeedButton6 = limpiar("SpeedButton6", "C_TDOC");
    DBEdit5 = edicion("DBEdit5", "C_PREFIJO");
    DBEdit4 = edicion("DBEdit4", "N_DOC");
    DBEdit4->setLargoMaximo(8);
    DBEdit7 = edicion("DBEdit7", "C_SUFIJO");
    DBLookupComboBox6 = combo("DBLookupComboBox6", "C_EXPP", dm.expp, "C_EXPP", "X_EXPP");
    SpeedButton7 = limpiar("SpeedButton7", "C_EXPP");
    x_nompadr1 = edicion("x_nompadr1", "X_NOMPADR1", true);
    x_nompadr2 = edicion("x_nompadr2", "X_NOMPADR2", true);
    x_nompadr3 = edicion("x_nompadr3", "X_NOMPADR3", true);
    x_apemadr1 = edicion("x_apemadr1", "X_APEMADR1", true);
    x_apemadr2 = edicion("x_apemadr2", "X_APEMADR2", true);
    x_nommadr1 = edicion("x_nommadr1", "X_NOMMADR1", true);
    x_nommadr2 = edicion("x_nommadr2", "X_NOMMADR2", true);
    x_nommadr3 = edicion("x_nommadr3", "X_NOMMADR3", true);
    m_exc_art51 = new CasillaDatos(ds, C("M_EXCART51"), QStringLiteral("Excepción art. 51"), this);
    m_exc_art51->setObjectName(QStringLiteral("m_exc_art51"));
    btEstKorvat = boton("btEstKorvat", QStringLiteral("Estado &Korvat"), &TFPedP::btEstKorvatClick);
    btImpComp = boton("btImpComp", QStringLiteral("Com&probante"), &TFPedP::btImpCompClick);
    btRegen = boton("btRegen", QStringLiteral("&Regenerar"), &TFPedP::btRegenClick);
    r = 0;
    etiquetado(g3, r, etiqueta(QStringLiteral("Apellidos:")), fila({x_ape1, x_ape2}));
    etiquetado(g3, r, etiqueta(QStringLiteral("Otros Apellidos:")), X_OAPE);
    etiquetado(g3, r, etiqueta(QStringLiteral("Nombres:")), fila({x_nom1, x_nom2, x_nom3}));
    etiquetado(g3, r, etiqueta(QStringLiteral("Sexo:")),
               fila({c_sexo, SpeedButton5, etiqueta(QStringLiteral("Nacionalidad:")), c_nac, SpeedButton4}));
    etiquetado(g3, r, etiqueta(QStringLiteral("Fecha de Nacimiento:")), f_nac);
    auto* grupoDocumento = new QGroupBox(QStringLiteral("Documento"), this);
    auto* g4 = new QGridLayout(grupoDocumento);
    int rd = 0;
    etiquetado(g4, rd, etiqueta(QStringLiteral("Doc. Tipo:")), fila({DBLookupComboBox5, SpeedButton6}));
    etiquetado(g4, rd, etiqueta(QStringLiteral("Prefijo:")),
               fila({DBEdit5, etiqueta(QStringLiteral("Número:")), DBEdit4, etiqueta(QStringLiteral("Sufijo:")),
                     DBEdit7}));
    etiquetado(g4, rd, etiqueta(QStringLiteral("Expedido por:")), fila({DBLookupComboBox6, SpeedButton7}));
    g3->addWidget(grupoDocumento, r++, 0, 1, 2);
    etiquetado(g3, r, etiqueta(QStringLiteral("Nombres Padre:")), fila({x_nompadr1, x_nompadr2, x_nompadr3}));
    etiquetado(g3, r, etiqueta(QStringLiteral("Apellidos Madre:")), fila({x_apemadr1, x_apemadr2}));
    etiquetado(g3, r, etiqueta(QStringLiteral("Nombres Madre:")), fila({x_nommadr1, x_nommadr2, x_nommadr3}));
    g3->addWidget(fila({m_exc_art51, btEstKorvat, btImpComp, btRegen}), r++, 1);

    // Bottom row.
    nvPed = new NavegadorDatos(ds, this);
    nvPed->setObjectName(QStringLiteral("nvPed"));
    // The record rules ask before deleting.
    nvPed->setConfirmarBorrado(false);
    nvPed->antesAccion = [this](NavegadorDatos::Boton b) { return nvPedBeforeAction(b); };
    btDig = boton("btDig", QStringLiteral("&Impresiones Dactilares"), &TFPedP::btDigClick);
    btDoc = boton("btDoc", QStringLiteral("&Documento"), &TFPedP::btDocClick);
    btEnv = boton("btEnv", QStringLiteral("&Enviar"), &TFPedP::btEnvClick);
    btContes = boton("btContes", QStringLiteral("&Contestación"), &TFPedP::btContesClick);
    btBus = boton("btBus", QStringLiteral("&Buscar"), &TFPedP::btBusClick);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    btSalir->setObjectName(QStringLiteral("btSalir"));
    btSalir->setAutoDefault(false);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(nvPed);
    for (QWidget* w : std::initializer_list<QWidget*>{btDig, btDoc, btEnv, btContes, btBus, btSalir})
        abajo->addWidget(w);

    PMenuHuella = new QMenu(this);
    PMenuHuella->setObjectName(QStringLiteral("PMenuHuella"));
    DigitalizarFicha1 = PMenuHuella->addAction(QStringLiteral("&Digitalizar Ficha"));
    connect(DigitalizarFicha1, &QAction::triggered, this, &TFPedP::DigitalizarFicha1Click);
    LiveScan1 = PMenuHuella->addAction(QStringLiteral("&LiveScan"));
    connect(LiveScan1, &QAction::triggered, this, &TFPedP::LiveScan1Click);

    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(grupoPedido);
    izquierda->addWidget(grupoDomicilio);
    lbImagenes = new QLabel(this);
    lbImagenes->setObjectName(QStringLiteral("lbImagenes"));
    izquierda->addWidget(lbImagenes);
    izquierda->addStretch(1);
    auto* centro = new QHBoxLayout;
    centro->addLayout(izquierda, 1);
    centro->addWidget(grupoPersona, 1);
    // On a scaled screen the window scrolls rather than leave it.
    auto* capa = new QVBoxLayout(contenidoDesplazable(this));
    capa->addLayout(centro, 1);
    capa->addLayout(abajo);

    for (QWidget* w : {static_cast<QWidget*>(dbTalon), static_cast<QWidget*>(dbPagoDomic)})
        w->installEventFilter(this);
    connect(dm.pedp, &Dataset::registroCambiado, this, [this] { decodificado_.clear(); });
    // A post moves the scanned files into place.
    const auto mostrarImagenes = [this] { lbImagenes->setText(dm_.ImagenesAdjuntas(true)); };
    connect(dm.pedp, &Dataset::registroCambiado, this, mostrarImagenes);
    connect(dm.pedp, &Dataset::estadoCambiado, this, mostrarImagenes);
    mostrarImagenes();
    dm_.VentanaPedidoPVisible = [this] { return isVisible(); };
    habilitarComandos();
}

TFPedP::~TFPedP() { dm_.VentanaPedidoPVisible = {}; }

void TFPedP::reject()
{
    const bool cerrar = grabarAntesDeCerrar(
        *dm_.pedp, QStringLiteral("El pedido tiene cambios sin grabar.\r¿Desea grabarlos?"),
        [this] { return nvPedBeforeAction(NavegadorDatos::Boton::Aceptar); });
    if (cerrar)
        QDialog::reject();
}

void TFPedP::setVentanas(VentanasPedidoPersonal ventanas)
{
    v_ = std::move(ventanas);
    habilitarComandos();
}

void TFPedP::habilitarComandos()
{
    // Commands of parts of the program not built yet stay disabled.
    DigitalizarFicha1->setEnabled(static_cast<bool>(v_.DigitalizarFicha));
    LiveScan1->setEnabled(static_cast<bool>(v_.LiveScan));
    btDig->setEnabled(static_cast<bool>(v_.DigitalizarFicha) || (dm_.ModoBiometrico && v_.LiveScan));
    btDoc->setEnabled(static_cast<bool>(v_.Documentacion));
    btEnv->setEnabled(v_.EnviarPedidoP && v_.EnviarCorreccionP);
    btImpComp->setEnabled(static_cast<bool>(v_.rpCompr));
    btRegen->setEnabled(static_cast<bool>(v_.ActualizarCodSegur));
    btEstKorvat->setEnabled(static_cast<bool>(v_.ConsultaKorvat));
    btBus->setEnabled(static_cast<bool>(v_.Fbped));
}

void TFPedP::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing leaves the record as it is: the web retrieval shows the window
    // on a request it is inserting.
    FormShow();
    habilitarComandos();
    ajustarAPantalla(this);
    ordenarTabulacion(this);
    if (QWidget* w = primerCampo(this))
        w->setFocus(Qt::OtherFocusReason);
}

void TFPedP::FormShow()
{
    const bool sucursal = dm_.LeerConfig(C("m_es_suc")) == QLatin1String("S");
    btEstKorvat->setVisible(sucursal);
    m_exc_art51->setVisible(sucursal);
    const bool domiciliaria = dm_.LeerConfig(C("m_domic")) == QLatin1String("S");
    lbPagoDomic->setVisible(domiciliaria);
    dbPagoDomic->setVisible(domiciliaria);
}

bool TFPedP::nvPedBeforeAction(NavegadorDatos::Boton boton)
{
    using B = NavegadorDatos::Boton;
    Dataset* p = dm_.pedp;
    Dialogos& dlg = Dialogos::actual();
    if ((boton == B::Insertar || boton == B::Aceptar) && !dm_.CorreoLibre) {
        dlg.mensaje(kRecibiendo);
        return false;
    }
    if (boton == B::Insertar)
        dblcbTram->setEnabled(true);
    if (boton == B::Editar) {
        const QString estado = p->texto(C("C_EST"));
        if (enTramite(estado)) {
            dm_.PostAutorizado = false;
            if (dlg.pregunta(QStringLiteral("¿Desea modificar los datos?"), Dialogos::Tipo::Advertencia,
                             Dialogos::BotonSi | Dialogos::BotonNo, QStringLiteral("Advertencia"))
                    == Dialogos::Respuesta::Si
                && p->editar())
                p->setValor(C("C_EST"), C("D"));
            return false;
        }
        if (estado != QLatin1String("I") && estado != QLatin1String("R")) {
            dlg.mensaje(QStringLiteral("El pedido debe estar en Trámite, Contestado ó Rechazado"));
            return false;
        }
    }
    dm_.PostAutorizado = boton == B::Aceptar;
    return true;
}

bool TFPedP::grabarPendiente()
{
    if (!dm_.pedp->enEdicion())
        return true;
    // Without the navigator's authorisation the rules refuse and say why.
    dm_.pedp->post();
    return !dm_.pedp->enEdicion();
}

QString TFPedP::copiaTemporal() const { return enCarpeta(QStringLiteral("%1.tif").arg(ContadorTemp)); }

void TFPedP::borrarCopiaAnterior() { borrarArchivo(QStringLiteral("%1.tif").arg(ContadorTemp - 1)); }

void TFPedP::btDigClick()
{
    if (dm_.ModoBiometrico) {
        PMenuHuella->popup(mapToGlobal(btDig->geometry().topLeft()));
        return;
    }
    DigitalizarFicha1Click();
}

void TFPedP::DigitalizarFicha1Click()
{
    if (!grabarPendiente() || !v_.DigitalizarFicha)
        return;
    dm_.timerRecepcion.stop();
    v_.DigitalizarFicha();
    dm_.timerRecepcion.start();
}

void TFPedP::LiveScan1Click()
{
    if (!grabarPendiente() || !v_.LiveScan)
        return;
    Dataset* p = dm_.pedp;
    const bool temporizador = dm_.timerRecepcion.isActive();
    dm_.timerRecepcion.stop();
    bool grabadas = false;
    if (v_.LiveScan() && p->enEdicion()) {
        p->setValor(C("F_CAPTURA"), Reloj::actual().ahora().toString(QStringLiteral("dd'/'MM'/'yyyy HH':'mm':'ss")));
        RegistroEnCurso pedido(*p, C("C_PED"));
        std::optional<OperadorVerificado> op;
        if (v_.FBioVerif)
            op = v_.FBioVerif(kTituloBio);
        // The confirmation belongs to the request captured, only while its
        // capture is still the open edit.
        QString cambio;
        if (!pedido.sigueIgual(&cambio)) {
            Dialogos::actual().mensaje(cambio, Dialogos::Tipo::Error);
            if (temporizador)
                dm_.timerRecepcion.start();
            return;
        }
        if (op && op->VerifID > 0) {
            p->setValor(C("C_LOGIN"), op->usuario);
            p->setValor(C("VERIF_ID"), op->VerifID);
        } else {
            p->setNulo(C("VERIF_ID"));
        }
        dm_.PostAutorizado = true;
        p->post();
        dm_.PostAutorizado = false;
        const QString dedos = dm_.ArchivoDedosP();
        grabadas = !p->enEdicion() && !dedos.isEmpty() && QFile::exists(enCarpeta(dedos));
    }
    if (grabadas)
        Dialogos::actual().mensaje(
            QStringLiteral("Las impresiones dactilares de la solicitud %1\rhan sido grabadas exitosamente!")
                .arg(p->texto(C("C_PED"))),
            Dialogos::Tipo::Informacion);
    if (temporizador)
        dm_.timerRecepcion.start();
}

void TFPedP::btDocClick()
{
    if (!grabarPendiente() || !v_.Documentacion)
        return;
    dm_.timerRecepcion.stop();
    v_.Documentacion();
    dm_.timerRecepcion.start();
}

void TFPedP::btEnvClick()
{
    Dataset* p = dm_.pedp;
    // The checks and the confirmation wait for KEZ Central: what follows
    // acts on this request alone, and not at all when it changed meanwhile.
    RegistroEnCurso pedido(*p, C("C_PED"));
    QString cambio;
    if (!dm_.ValidarEnvioP())
        return;
    if (!pedido.sigueIgual(&cambio)) {
        Dialogos::actual().mensaje(cambio, Dialogos::Tipo::Error);
        return;
    }
    if (dm_.ModoBiometrico && p->valor(C("VERIF_ID")).toLongLong() < 1) {
        std::optional<OperadorVerificado> op;
        if (v_.FBioVerif)
            op = v_.FBioVerif(kTituloBio);
        if (!op || op->VerifID <= 0) {
            Dialogos::actual().mensaje(
                QStringLiteral("Lo sentimos, no se puede enviar el pedido sin la confirmación biometrica"));
            return;
        }
        if (!pedido.sigueIgual(&cambio)) {
            Dialogos::actual().mensaje(cambio, Dialogos::Tipo::Error);
            return;
        }
        if (!p->enEdicion() && !p->editar())
            return;
        p->setValor(C("C_LOGIN"), op->usuario);
        p->setValor(C("VERIF_ID"), op->VerifID);
        dm_.PostAutorizado = true;
        const bool grabado = p->post();
        dm_.PostAutorizado = false;
        if (!grabado)
            return;
    }
    if (p->texto(C("C_EST")) == QLatin1String("D")) {
        if (v_.EnviarCorreccionP)
            v_.EnviarCorreccionP();
    } else if (v_.EnviarPedidoP) {
        v_.EnviarPedidoP();
    }
}

void TFPedP::mostrarEnVisor(const QString& archivo)
{
    ++ContadorTemp;
    const QString copia = copiaTemporal();
    QFile::remove(copia);
    QFile::copy(enCarpeta(archivo), copia);
    if (v_.FVerImg)
        v_.FVerImg(copia);
    borrarCopiaAnterior();
}

void TFPedP::btContesClick()
{
    Dataset* p = dm_.pedp;
    Dialogos& dlg = Dialogos::actual();
    const QString respuesta = dm_.ArchivoContestacionP();
    const bool hayImagen = !respuesta.isEmpty() && QFile::exists(enCarpeta(respuesta));
    if (p->texto(C("C_EST")) == QLatin1String("R")) {
        QString motivo = p->texto(C("X_RECHAZO")).trimmed();
        if (motivo.isEmpty()) {
            if (!v_.ObtenerMotivoRechazoPrivado) {
                dlg.mensaje(QStringLiteral("El motivo del rechazo no está guardado y no se puede consultar a KEZ "
                                           "Central."),
                            Dialogos::Tipo::Advertencia);
                return;
            }
            std::optional<QString> leido;
            {
                RelojDeArena reloj;
                leido = v_.ObtenerMotivoRechazoPrivado(p->valor(C("C_PED")).toLongLong(),
                                                       p->valor(C("C_REG")).toInt());
            }
            if (!leido)
                return;
            motivo = *leido;
        }
        dlg.mensaje(motivo, Dialogos::Tipo::Informacion, QStringLiteral("Motivo del Rechazo"));
        if (hayImagen)
            mostrarEnVisor(respuesta);
        return;
    }
    dm_.timerRecepcion.stop();
    if (dm_.VerificaContestacionP()) {
        const QString res = p->texto(C("C_RES"));
        if (res.isEmpty() || res == QLatin1String("N"))
            dlg.mensaje(QStringLiteral("Verifique si el certificado está disponible en la web"),
                        Dialogos::Tipo::Informacion);
        else if (hayImagen)
            mostrarEnVisor(respuesta);
        else if (p->texto(C("N_CERT")).isEmpty())
            dlg.mensaje(QStringLiteral("No existe el archivo con la imagen de la contestación\r"
                                       "ni tampoco el número de carta certificada"));
        else
            dlg.mensaje(QStringLiteral("Pedido contestado por correo postal, certificada número: ")
                            + p->texto(C("N_CERT")),
                        Dialogos::Tipo::Informacion);
    }
    dm_.timerRecepcion.start();
}

void TFPedP::btImpCompClick()
{
    const Dataset* p = dm_.pedp;
    if (p->vacio() || p->valor(C("C_PED")).toLongLong() <= 0) {
        Dialogos::actual().mensaje(QStringLiteral("Debe grabar los datos para obtener el número de pedido\r"
                                                  "antes de imprimir el comprobante"));
        return;
    }
    if (v_.rpCompr)
        v_.rpCompr();
}

void TFPedP::btEstKorvatClick()
{
    const Dataset* p = dm_.pedp;
    if (p->valor(C("N_EXPE")).toLongLong() < 1) {
        Dialogos::actual().mensaje(QStringLiteral("Sin número de expte. no se puede consultar el estado"));
        return;
    }
    if (v_.ConsultaKorvat)
        v_.ConsultaKorvat(p->valor(C("C_PED")).toLongLong(), p->valor(C("N_EXPE")).toLongLong(),
                          p->valor(C("C_REG")).toInt(), C("W"));
}

void TFPedP::btBusClick()
{
    if (v_.Fbped)
        v_.Fbped();
}

void TFPedP::btRegenClick()
{
    Dataset* p = dm_.pedp;
    Dialogos& dlg = Dialogos::actual();
    // Other changes of the record must not ride along with the new code.
    if (p->vacio() || !v_.ActualizarCodSegur || !grabarPendiente())
        return;
    if (dlg.preguntaDestructiva(QStringLiteral("¿Está seguro que desea regenerar el código de seguridad?"),
                     Dialogos::Tipo::Advertencia, Dialogos::BotonSi | Dialogos::BotonNo,
                     QStringLiteral("Advertencia"))
        != Dialogos::Respuesta::Si)
        return;
    RegistroEnCurso pedido(*p, C("C_PED"));
    const qlonglong numero = p->valor(C("C_PED")).toLongLong();
    const int region = p->valor(C("C_REG")).toInt();
    const QString actual = p->texto(C("C_SEGUR"));
    // A code sent before whose answer never came is sent again: KEZ Central
    // may already hold it.
    const QString pendiente = codigoPendiente(dm_, numero, region);
    const QString nuevo = pendiente.isEmpty() ? NuevoCodigoSeguridad(10) : pendiente;
    if (pendiente.isEmpty() && !fijarCodigoPendiente(dm_, numero, region, nuevo)) {
        dlg.mensaje(QStringLiteral("No se pudo guardar el nuevo código de seguridad antes de enviarlo a KEZ Central; "
                                   "no se envió."),
                    Dialogos::Tipo::Error);
        return;
    }
    std::optional<int> r;
    {
        RelojDeArena reloj;
        r = v_.ActualizarCodSegur(numero, region, actual, nuevo);
    }
    const QString anotado = QStringLiteral("\r\rEl código enviado al pedido %1 fue %2: puede que KEZ Central ya lo "
                                           "tenga. Al volver a regenerar se enviará el mismo código.")
                                .arg(numero)
                                .arg(nuevo);
    if (!r) {
        dlg.mensaje(QStringLiteral("Imposible conectarse con KEZ Central para actualizar el código de seguridad\r"
                                   "verifique por favor que se encuentre conectado a Internet y/o tener\r"
                                   "tener conectividad con el servidor Web de Tolvar")
                        + anotado,
                    Dialogos::Tipo::Error);
        return;
    }
    if (*r < 1) {
        // KEZ Central answered: the code it holds is not this one.
        fijarCodigoPendiente(dm_, numero, region, {});
        dlg.mensaje(QStringLiteral("Lo siento, no se ha podido cambiar el código de seguridad en KEZ Central"));
        return;
    }
    QString cambio;
    if (!pedido.sigueIgual(&cambio)) {
        dlg.mensaje(cambio + QStringLiteral("\r\rKEZ Central aceptó el nuevo código de seguridad %1 para el pedido "
                                            "%2; no se grabó en el pedido. Al volver a regenerar se enviará el "
                                            "mismo código.")
                                 .arg(nuevo)
                                 .arg(numero),
                    Dialogos::Tipo::Error);
        return;
    }
    bool grabado = p->editar();
    if (grabado) {
        p->setValor(C("C_SEGUR"), nuevo);
        dm_.PostAutorizado = true;
        grabado = p->post();
    }
    dm_.PostAutorizado = false;
    if (!grabado) {
        // KEZ Central already has it: the operator must not lose it.
        const QString error = p->ultimoError();
        if (p->enEdicion())
            p->cancelar();
        dlg.mensaje(QStringLiteral("KEZ Central aceptó el nuevo código de seguridad %1 pero no se pudo grabar en "
                                   "el pedido%2")
                        .arg(nuevo, error.isEmpty() ? QString() : QStringLiteral(": ") + error),
                    Dialogos::Tipo::Error);
        return;
    }
    fijarCodigoPendiente(dm_, numero, region, {});
    btImpCompClick();
}

void TFPedP::decodificar()
{
    // Only on a request being edited or inserted: leaving the box of a
    // stored request must not put it into edit past the navigator's rules.
    if (!dm_.pedp->enEdicion())
        return;
    const QString talon = dbTalon->text();
    if (talon.trimmed().size() == 11) {
        decodificado_.clear();
        if (!DecodificaTalon(dm_, talon)) {
            dbTalon->selectAll();
            dbTalon->setFocus();
            return;
        }
        decodificado_ = talon;
        dblcbTram->setEnabled(false);
        dblcbTram->mostrar();
        f_pago->mostrar();
    }
    if (dm_.pedp->texto(C("C_TRAM")) != QLatin1String("6") && dm_.pedp->esNulo(C("F_PAGO")))
        f_pago->setFocus();
}

void TFPedP::dbTalonKeyUp(int tecla)
{
    dblcbTram->setEnabled(true);
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
        decodificar();
    else if (dbTalon->text() != decodificado_)
        decodificado_.clear();
}

void TFPedP::dbTalonExit()
{
    if (!dbTalon->text().trimmed().isEmpty() && dbTalon->text() != decodificado_)
        decodificar();
}

void TFPedP::limpiarCampo(const QString& campo)
{
    if (!dm_.pedp->setNulo(campo))
        Dialogos::actual().mensaje(dm_.pedp->ultimoError(), Dialogos::Tipo::Error);
}

bool TFPedP::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == dbTalon || objeto == dbPagoDomic) {
        switch (evento->type()) {
        case QEvent::KeyRelease:
            dbTalonKeyUp(static_cast<QKeyEvent*>(evento)->key());
            break;
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
            if (objeto == dbTalon)
                dbTalon->selectAll();
            break;
        case QEvent::FocusOut:
            // Not when the window itself loses the focus (a message box).
            if (static_cast<QFocusEvent*>(evento)->reason() != Qt::ActiveWindowFocusReason
                && static_cast<QFocusEvent*>(evento)->reason() != Qt::PopupFocusReason)
                dbTalonExit();
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

}  // namespace kez
