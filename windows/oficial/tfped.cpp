#include "windows/oficial/tfped.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/ui/ventanas.h"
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
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

const QString kRecibiendo =
    QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.");

}  // namespace

TFped::TFped(Tdm& dm, VentanasPedidoOficial ventanas, QWidget* parent)
    : QDialog(parent, kVentanaConDueno), dm_(dm), v_(std::move(ventanas))
{
    setObjectName(QStringLiteral("Fped"));
    setWindowTitle(QStringLiteral("KEZ - Pedido Oficial de Antecedentes"));
    FuenteDatos* ds = dm.dsPed;

    auto edicion = [&](const char* nombre, const char* campo, bool mayusculas = false) {
        auto* e = new EdicionDatos(ds, C(campo), this);
        e->setObjectName(C(nombre));
        e->setMayusculas(mayusculas);
        return e;
    };
    auto combo = [&](const char* nombre, const char* campo, Dataset* lista, const char* clave, const char* mostrar) {
        auto* c = new ComboBusqueda(ds, C(campo), this);
        c->setObjectName(C(nombre));
        c->setLista(lista, C(clave), C(mostrar));
        return c;
    };
    auto casilla = [&](const char* nombre, const char* campo, const QString& texto) {
        auto* c = new CasillaDatos(ds, C(campo), texto, this);
        c->setObjectName(C(nombre));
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
    auto boton = [&](const char* nombre, const QString& texto, void (TFped::*metodo)()) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(C(nombre));
        // Enter in a field must not press a button of the window.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, metodo);
        return b;
    };
    auto par = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(a, 1);
        l->addWidget(b);
        return w;
    };
    auto fila = [](std::initializer_list<QWidget*> ws) {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        for (QWidget* x : ws)
            l->addWidget(x);
        return w;
    };

    // Top.
    c_ped = new QLabel(this);
    c_ped->setObjectName(QStringLiteral("c_ped"));
    QFont negrita = c_ped->font();
    negrita.setBold(true);
    c_ped->setFont(negrita);
    m_enviado = casilla("m_enviado", "M_ENVIADO", QStringLiteral("Enviado"));
    m_contestado = casilla("m_contestado", "M_CONTESTA", QStringLiteral("Contestado"));
    m_enviado->setEnabled(false);
    m_contestado->setEnabled(false);
    f_ped = edicion("f_ped", "F_PED");
    f_ped->setSoloLectura(true);
    estado = combo("estado", "C_EST", dm.Est, "C_EST", "X_EST");
    estado->setEnabled(false);
    auto* arriba = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Código de Pedido:")), c_ped,
                                                      m_enviado, m_contestado, new QLabel(QStringLiteral("Fecha:")),
                                                      f_ped, new QLabel(QStringLiteral("Estado:")), estado})
        arriba->addWidget(w);
    arriba->addStretch(1);

    // The requesting body.
    auto* grupoOrg = new QGroupBox(QStringLiteral("Organismo Requirente"), this);
    auto* g1 = new QGridLayout(grupoOrg);
    c_org = combo("c_org", "C_ORG", dm.org, "C_ORG", "X_ORG");
    x_sec = edicion("x_sec", "X_SEC", true);
    x_dom = edicion("x_dom", "X_DOM");
    x_loc = edicion("x_loc", "X_LOC", true);
    c_prov = combo("c_prov", "C_PROV", dm.prov, "C_PROV", "X_PROV");
    SpeedButton6 = limpiar("SpeedButton6", "C_PROV");
    c_codpos = edicion("c_codpos", "C_CODPOS");
    c_tdel = edicion("c_tdel", "C_TDEL");
    c_tdel->installEventFilter(this);
    x_tdel = combo("x_tdel", "C_TDEL", dm.tdel, "C_TDEL", "X_TDEL");
    x_tdel->setEnabled(false);
    btDelito = new QToolButton(this);
    btDelito->setObjectName(QStringLiteral("btDelito"));
    btDelito->setText(QStringLiteral(". . ."));
    btDelito->setToolTip(QStringLiteral("Selección del delito"));
    connect(btDelito, &QToolButton::clicked, this, &TFped::sbDelitoClick);
    x_delito = edicion("x_delito", "X_DELITO", true);
    n_causa = edicion("n_causa", "N_CAUSA");
    c_prior = combo("c_prior", "C_PRIOR", dm.prior, "C_PRIOR", "X_PRIOR");
    SpeedButton1 = limpiar("SpeedButton1", "C_PRIOR");
    Label29 = new QLabel(QStringLiteral("Carácter:"), this);
    Label29->setObjectName(QStringLiteral("Label29"));
    DBLookupComboBox2 = combo("DBLookupComboBox2", "C_CARPED", dm.carped, "C_CARPED", "X_CARPED");
    int r = 0;
    auto etiquetado = [](QGridLayout* g, int& r, const QString& etiqueta, QWidget* w) {
        g->addWidget(new QLabel(etiqueta), r, 0);
        g->addWidget(w, r++, 1);
    };
    etiquetado(g1, r, QStringLiteral("Fuero, Competencia y Nro:"), c_org);
    etiquetado(g1, r, QStringLiteral("Secretaria:"), x_sec);
    etiquetado(g1, r, QStringLiteral("Calle y Nro:"), x_dom);
    etiquetado(g1, r, QStringLiteral("Localidad:"), x_loc);
    etiquetado(g1, r, QStringLiteral("Provincia:"), par(c_prov, SpeedButton6));
    etiquetado(g1, r, QStringLiteral("Código Postal:"), c_codpos);
    etiquetado(g1, r, QStringLiteral("Delito:"), fila({c_tdel, x_tdel, btDelito}));
    etiquetado(g1, r, QStringLiteral("Observ.:"), x_delito);
    etiquetado(g1, r, QStringLiteral("Causa Nro:"), n_causa);
    etiquetado(g1, r, QStringLiteral("Prioridad:"), par(c_prior, SpeedButton1));
    g1->addWidget(Label29, r, 0);
    g1->addWidget(DBLookupComboBox2, r++, 1);

    // The person.
    auto* grupoCausante = new QGroupBox(QStringLiteral("Datos del Causante"), this);
    auto* g2 = new QGridLayout(grupoCausante);
    x_ape1 = edicion("x_ape1", "X_APE1", true);
    x_ape2 = edicion("x_ape2", "X_APE2", true);
    x_nom1 = edicion("x_nom1", "X_NOM1", true);
    x_nom2 = edicion("x_nom2", "X_NOM2", true);
    x_nom3 = edicion("x_nom3", "X_NOM3", true);
    c_sexo = combo("c_sexo", "C_SEXO", dm.sexo, "C_SEXO", "X_SEXO");
    SpeedButton4 = limpiar("SpeedButton4", "C_SEXO");
    c_nac = combo("c_nac", "C_NAC", dm.nac, "C_NAC", "X_NAC");
    SpeedButton3 = limpiar("SpeedButton3", "C_NAC");
    f_nac = edicion("f_nac", "F_NAC");
    n_edad = edicion("n_edad", "N_EDAD");
    c_tdoc = combo("c_tdoc", "C_TDOC", dm.tdoc, "C_TDOC", "X_TDOC");
    SpeedButton5 = limpiar("SpeedButton5", "C_TDOC");
    c_prefijo = edicion("c_prefijo", "C_PREFIJO");
    n_doc = edicion("n_doc", "N_DOC");
    n_doc->setLargoMaximo(8);
    c_sufijo = edicion("c_sufijo", "C_SUFIJO");
    c_provci = combo("c_provci", "C_PROVCI", dm.prov, "C_PROV", "X_PROV");
    SpeedButton2 = limpiar("SpeedButton2", "C_PROVCI");
    x_nompadr1 = edicion("x_nompadr1", "X_NOMPADR1", true);
    x_nompadr2 = edicion("x_nompadr2", "X_NOMPADR2", true);
    x_nompadr3 = edicion("x_nompadr3", "X_NOMPADR3", true);
    x_apemadr1 = edicion("x_apemadr1", "X_APEMADR1", true);
    x_apemadr2 = edicion("x_apemadr2", "X_APEMADR2", true);
    x_nommadr1 = edicion("x_nommadr1", "X_NOMMADR1", true);
    x_nommadr2 = edicion("x_nommadr2", "X_NOMMADR2", true);
    x_nommadr3 = edicion("x_nommadr3", "X_NOMMADR3", true);
    m_exc_art51 = casilla("m_exc_art51", "M_EXCART51", QStringLiteral("Excep.Art.51"));
    m_exc_art51->setToolTip(QStringLiteral("Excepción Art. 51"));
    m_especial = casilla("m_especial", "M_ESPECIAL", QStringLiteral("Especial"));
    m_toma_tvr = casilla("m_toma_tvr", "M_TOMA_TVR", QStringLiteral("Fich.tomada en Tolv."));
    m_toma_tvr->setToolTip(QStringLiteral("Ficha tomada en Tolvar"));
    m_menor = casilla("m_menor", "M_MENOR", QStringLiteral("Menor de 16"));
    n_expe = edicion("n_expe", "N_EXPE");
    n_expe->setSoloLectura(true);
    btEstKorvat = boton("btEstKorvat", QStringLiteral("Estado &Korvat"), &TFped::btEstKorvatClick);
    r = 0;
    auto* nac = new QLabel(QStringLiteral("Nac.:"));
    nac->setToolTip(QStringLiteral("Nacionalidad:"));
    etiquetado(g2, r, QStringLiteral("Apellidos:"), fila({x_ape1, x_ape2}));
    etiquetado(g2, r, QStringLiteral("Nombres:"), fila({x_nom1, x_nom2, x_nom3}));
    etiquetado(g2, r, QStringLiteral("Sexo:"), fila({c_sexo, SpeedButton4, nac, c_nac, SpeedButton3}));
    etiquetado(g2, r, QStringLiteral("Fecha de Nacimiento:"),
               fila({f_nac, new QLabel(QStringLiteral("Edad presunta:")), n_edad}));
    etiquetado(g2, r, QStringLiteral("Tipo Doc.:"), par(c_tdoc, SpeedButton5));
    etiquetado(g2, r, QStringLiteral("Prefijo:"),
               fila({c_prefijo, new QLabel(QStringLiteral("Número:")), n_doc, new QLabel(QStringLiteral("Sufijo:")),
                     c_sufijo}));
    etiquetado(g2, r, QStringLiteral("Exped. por:"), par(c_provci, SpeedButton2));
    etiquetado(g2, r, QStringLiteral("Nombres Padre:"), fila({x_nompadr1, x_nompadr2, x_nompadr3}));
    etiquetado(g2, r, QStringLiteral("Apellidos Madre:"), fila({x_apemadr1, x_apemadr2}));
    etiquetado(g2, r, QStringLiteral("Nombres Madre:"), fila({x_nommadr1, x_nommadr2, x_nommadr3}));
    g2->addWidget(fila({m_exc_art51, m_especial, m_toma_tvr, m_menor}), r++, 1);
    etiquetado(g2, r, QStringLiteral("Expediente:"), fila({n_expe, btEstKorvat}));

    // Bottom row.
    nvPed = new NavegadorDatos(ds, this);
    nvPed->setObjectName(QStringLiteral("nvPed"));
    // The record rules ask before deleting.
    nvPed->setConfirmarBorrado(false);
    nvPed->antesAccion = [this](NavegadorDatos::Boton b) { return nvPedBeforeAction(b); };
    btDig = boton("btDig", QStringLiteral("&Imp.Dactilares"), &TFped::btDigClick);
    btDig->setToolTip(QStringLiteral("Impresiones Dactilares"));
    btDocumento = boton("btDocumento", QStringLiteral("Documentación"), &TFped::btDocumentoClick);
    btEnv = boton("btEnv", QStringLiteral("&Enviar"), &TFped::btEnvClick);
    btContes = boton("btContes", QStringLiteral("&Contestación"), &TFped::btContesClick);
    Supuestos = boton("Supuestos", QStringLiteral("Supuestos"), &TFped::SupuestosClick);
    btBuscar = boton("btBuscar", QStringLiteral("&Buscar"), &TFped::btBuscarClick);
    btOficio = boton("btOficio", QStringLiteral("&Oficio"), &TFped::btOficioClick);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    btSalir->setObjectName(QStringLiteral("btSalir"));
    btSalir->setAutoDefault(false);
    // Leaving neither stores nor cancels an edit in progress.
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(nvPed);
    for (QWidget* w : std::initializer_list<QWidget*>{btDig, btDocumento, btEnv, btContes, Supuestos, btBuscar,
                                                      btOficio, btSalir})
        abajo->addWidget(w);

    PMenuHuella = new QMenu(this);
    PMenuHuella->setObjectName(QStringLiteral("PMenuHuella"));
    connect(PMenuHuella->addAction(QStringLiteral("&Digitalizar Ficha")), &QAction::triggered, this,
            &TFped::DigitalizarFicha1Click);
    connect(PMenuHuella->addAction(QStringLiteral("&LiveScan")), &QAction::triggered, this, &TFped::LiveScan1Click);

    lbImagenes = new QLabel(this);
    lbImagenes->setObjectName(QStringLiteral("lbImagenes"));
    arriba->addWidget(lbImagenes);

    // On a scaled screen the window scrolls rather than leave it.
    auto* capa = new QVBoxLayout(contenidoDesplazable(this));
    capa->addLayout(arriba);
    auto* centro = new QHBoxLayout;
    centro->addWidget(grupoOrg, 1);
    centro->addWidget(grupoCausante, 1);
    capa->addLayout(centro, 1);
    capa->addLayout(abajo);

    connect(ds, &FuenteDatos::estadoCambiado, this, &TFped::dsPedStateChange);
    connect(dm.ped, &Dataset::registroCambiado, this, &TFped::mostrarNumero);
    connect(dm.ped, &Dataset::campoCambiado, this, &TFped::mostrarNumero);
    dsPedStateChange();
    mostrarNumero();
    habilitarComandos();
}

void TFped::reject()
{
    const bool cerrar = grabarAntesDeCerrar(
        *dm_.ped, QStringLiteral("El pedido tiene cambios sin grabar.\r¿Desea grabarlos?"), [this] {
            return nvPedBeforeAction(NavegadorDatos::Boton::Aceptar);
        });
    if (cerrar)
        QDialog::reject();
}

void TFped::setVentanas(VentanasPedidoOficial ventanas)
{
    v_ = std::move(ventanas);
    habilitarComandos();
}

void TFped::habilitarComandos()
{
    // Commands of parts of the program not built yet stay disabled.
    btDig->setEnabled(static_cast<bool>(v_.DigitalizarFicha) || (dm_.ModoBiometrico && v_.LiveScan));
    btDocumento->setEnabled(static_cast<bool>(v_.Documentacion));
    btEnv->setEnabled(static_cast<bool>(v_.EnviarPedido));
    btEstKorvat->setEnabled(static_cast<bool>(v_.ConsultaKorvat));
    Supuestos->setEnabled(static_cast<bool>(v_.Fsup));
    btBuscar->setEnabled(static_cast<bool>(v_.Fbped));
    btOficio->setEnabled(static_cast<bool>(v_.rpOficio));
}

void TFped::mostrarNumero()
{
    c_ped->setText(dm_.ped->texto(QStringLiteral("C_PED")));
    lbImagenes->setText(dm_.ImagenesAdjuntas(false));
}

void TFped::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
    ajustarAPantalla(this);
    // Tab walks the window as it reads; the cursor starts in the first field
    // the operator can type into, not in the request's date.
    ordenarTabulacion(this);
    if (QWidget* w = primerCampo(this))
        w->setFocus(Qt::OtherFocusReason);
}

void TFped::FormShow()
{
    Label29->setVisible(dm_.EsNominativa);
    DBLookupComboBox2->setVisible(dm_.EsNominativa);
    m_exc_art51->setVisible(dm_.LeerConfig(QStringLiteral("m_es_suc")) == QLatin1String("S"));
}

void TFped::dsPedStateChange()
{
    btDelito->setEnabled(dm_.ped->estado() != Dataset::Estado::Navegando);
    // A post moves the scanned files into place.
    mostrarNumero();
}

bool TFped::nvPedBeforeAction(NavegadorDatos::Boton boton)
{
    using B = NavegadorDatos::Boton;
    Dataset* p = dm_.ped;
    if ((boton == B::Insertar || boton == B::Aceptar) && !dm_.CorreoLibre) {
        Dialogos::actual().mensaje(kRecibiendo);
        return false;
    }
    if (boton == B::Editar && p->valor(QStringLiteral("M_ENVIADO")).toBool()
        && p->texto(QStringLiteral("C_EST")) != QLatin1String("R")) {
        Dialogos::actual().mensaje(QStringLiteral("No se puede modificar un pedido que ya ha sido enviado"));
        return false;
    }
    dm_.PostAutorizado = boton == B::Aceptar;
    return true;
}

bool TFped::grabarPendiente()
{
    if (!dm_.ped->enEdicion())
        return true;
    // Without the navigator's authorisation the rules refuse and say why.
    dm_.ped->post();
    return !dm_.ped->enEdicion();
}

QString TFped::copiaTemporal() const { return enCarpeta(QStringLiteral("%1.tif").arg(ContadorTemp)); }

void TFped::borrarCopiaAnterior() { borrarArchivo(QStringLiteral("%1.tif").arg(ContadorTemp - 1)); }

void TFped::btDigClick()
{
    if (dm_.ModoBiometrico) {
        PMenuHuella->popup(mapToGlobal(btDig->geometry().topLeft()));
        return;
    }
    DigitalizarFicha1Click();
}

void TFped::DigitalizarFicha1Click()
{
    if (!grabarPendiente() || !v_.DigitalizarFicha)
        return;
    dm_.timerRecepcion.stop();
    if (dm_.ped->texto(QStringLiteral("C_CARPED")) == QLatin1String("N")) {
        Dialogos::actual().mensaje(QStringLiteral("Ud. a ingresado un pedido con carácter Nominativo (sin ficha),\r"
                                                  "Omita el ingreso de la huella dactiloscópica y envíe directamente "
                                                  "el pedido"));
        dm_.timerRecepcion.start();
        return;
    }
    v_.DigitalizarFicha();
    dm_.timerRecepcion.start();
}

void TFped::LiveScan1Click()
{
    if (grabarPendiente() && v_.LiveScan)
        v_.LiveScan();
}

void TFped::btDocumentoClick()
{
    if (!grabarPendiente() || !v_.Documentacion)
        return;
    dm_.timerRecepcion.stop();
    v_.Documentacion();
    dm_.timerRecepcion.start();
}

void TFped::btEnvClick()
{
    if (v_.EnviarPedido)
        v_.EnviarPedido();
}

void TFped::btContesClick()
{
    Dataset* p = dm_.ped;
    if (p->texto(QStringLiteral("C_EST")) == QLatin1String("R")) {
        QString motivo = p->texto(QStringLiteral("X_RECHAZO"));
        if (motivo.isEmpty()) {
            if (!v_.ObtenerMotivoRechazoOficial) {
                Dialogos::actual().mensaje(
                    QStringLiteral("El motivo del rechazo no está guardado y no se puede consultar a KEZ Central."),
                    Dialogos::Tipo::Advertencia);
                return;
            }
            std::optional<QString> leido;
            {
                RelojDeArena reloj;
                leido = v_.ObtenerMotivoRechazoOficial(p->valor(QStringLiteral("C_PED")).toLongLong(),
                                                       p->valor(QStringLiteral("C_REG")).toInt());
            }
            if (!leido)
                return;
            motivo = *leido;
        }
        Dialogos::actual().mensaje(motivo, Dialogos::Tipo::Informacion, QStringLiteral("Motivo del Rechazo"));
        return;
    }
    if (!dm_.VerificaContestacion())
        return;
    ++ContadorTemp;
    const QString copia = copiaTemporal();
    const QString respuesta = dm_.ArchivoContestacion();
    if (!respuesta.isEmpty() && QFile::exists(enCarpeta(respuesta))) {
        QFile::remove(copia);
        QFile::copy(enCarpeta(respuesta), copia);
    } else {
        QFile f(copia);
        if (f.open(QIODevice::WriteOnly))
            f.write(p->valor(QStringLiteral("B_RESP")).toByteArray());
    }
    if (v_.FVerImg)
        v_.FVerImg(copia);
    borrarCopiaAnterior();
}

void TFped::btEstKorvatClick()
{
    if (dm_.ped->valor(QStringLiteral("N_EXPE")).toLongLong() < 1) {
        Dialogos::actual().mensaje(QStringLiteral("Sin número de expte. no se puede consultar el estado"));
        return;
    }
    if (v_.ConsultaKorvat) {
        const Dataset* p = dm_.ped;
        v_.ConsultaKorvat(p->valor(QStringLiteral("C_PED")).toLongLong(),
                          p->valor(QStringLiteral("N_EXPE")).toLongLong(), p->valor(QStringLiteral("C_REG")).toInt(),
                          QStringLiteral("U"));
    }
}

void TFped::SupuestosClick()
{
    if (v_.Fsup)
        v_.Fsup();
}

void TFped::btBuscarClick()
{
    if (v_.Fbped)
        v_.Fbped();
}

void TFped::sbDelitoClick()
{
    if (dm_.ped->estado() == Dataset::Estado::Navegando) {
        Dialogos::actual().mensaje(QStringLiteral("Antes de seleccionar el delito, debe cambiar al modo edición"));
        return;
    }
    if (v_.FBusqDel)
        v_.FBusqDel();
}

void TFped::c_tdelExit()
{
    Dataset* p = dm_.ped;
    if (p->esNulo(QStringLiteral("C_TDEL")) || !p->enEdicion() || dm_.ExisteDelito(p->valor(QStringLiteral("C_TDEL"))))
        return;
    p->setNulo(QStringLiteral("C_TDEL"));
    c_tdel->mostrar();
}

void TFped::btOficioClick()
{
    if (dm_.ped->esNulo(QStringLiteral("X_APE1"))) {
        Dialogos::actual().mensaje(QStringLiteral("Debe ingresar todos los datos antes de visualizar el oficio"));
        return;
    }
    if (v_.rpOficio)
        v_.rpOficio();
}

void TFped::limpiarCampo(const QString& campo)
{
    // The data layer refuses while the record browses: say so, as any
    // refused change of a field does.
    if (!dm_.ped->setNulo(campo))
        Dialogos::actual().mensaje(dm_.ped->ultimoError(), Dialogos::Tipo::Error);
}

bool TFped::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == c_tdel && evento->type() == QEvent::FocusOut)
        c_tdelExit();
    return QDialog::eventFilter(objeto, evento);
}

}  // namespace kez
