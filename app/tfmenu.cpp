/*
 * The program's main window: it builds the title labels, a row of command buttons, a menu bar and
 * a status bar, and sends each command to a window callback held in VentanasMenu or straight to
 * the Tdm store. habilitarComandos disables each command whose callback is empty, and it runs
 * again whenever setVentanas replaces the callbacks. FormShow runs only at the first show: it
 * reads the configuration, does the fingerprint identification and the login, and ends the
 * application when a required login fails. The mail commands share Tdm's CorreoLibre flag with
 * mail reception, and closing asks to save pending requests before removing work files.
 */
#include "app/tfmenu.h"

#include "app/about_box.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/formatos.h"
#include "store/tdm.h"
#include "store/ui/acciones_dataset.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kez {

namespace {

// Shown by both the personal request button and the Internet button, always followed by the
// support contact; the \r breaks the dialog text into lines.
const QString kSinPersonales =
    QStringLiteral("El sistema no está configurado para gestionar pedidos personales\rPongase en contacto con: ");
// Shown whenever CorreoLibre is clear: by the save at closing and by the mail configuration and
// account test commands.
const QString kRecibiendo =
    QStringLiteral("Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes.");

// Sets the object name so each button keeps a findable name like the other controls; the parent
// widget owns the button and deletes it.
QPushButton* boton(const QString& nombre, const QString& texto, QWidget* padre)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(nombre);
    return b;
}

}  // namespace

// Converted from UTF-8 on each call; callers append it to kSinPersonales.
QString TFMenu::contactoSoporte() { return QString::fromUtf8(kContactoSoporte); }

// Order matters here: habilitarComandos dereferences every button and action pointer, so it can
// only run once all of them are built, and FormCreate runs last.
TFMenu::TFMenu(Tdm& dm, VentanasMenu ventanas, QWidget* parent)
    : QMainWindow(parent), dm_(dm), v_(std::move(ventanas))
{
    setObjectName(QStringLiteral("FMenu"));
    setWindowTitle(QStringLiteral("KEZ - Regional"));

    auto* centro = new QWidget(this);
    centro->setObjectName(QStringLiteral("fondo"));
    centro->setAutoFillBackground(true);
    QPalette pal = centro->palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xEC, 0xF2));
    centro->setPalette(pal);
    setCentralWidget(centro);
    auto* capa = new QVBoxLayout(centro);

    Label2 = new QLabel(QStringLiteral("KEZ"), centro);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont grande(QStringLiteral("DejaVu Serif"), 72, QFont::Bold);
    Label2->setFont(grande);
    Label2->setStyleSheet(QStringLiteral("color: maroon"));
    lbTitulo = new QLabel(QStringLiteral("Registro de Antecedentes Penales - Módulo Regional"), centro);
    lbTitulo->setObjectName(QStringLiteral("lbTitulo"));
    QFont medio(QStringLiteral("DejaVu Serif"), 20, QFont::Bold);
    lbTitulo->setFont(medio);
    lbReg = new QLabel(QStringLiteral("Regional: "), centro);
    lbReg->setObjectName(QStringLiteral("lbReg"));
    QFont normal = lbReg->font();
    normal.setPointSize(14);
    lbReg->setFont(normal);
    Version = new QLabel(QString::fromUtf8(kVersion), centro);
    Version->setObjectName(QStringLiteral("Version"));
    lblBio = new QLabel(centro);
    lblBio->setObjectName(QStringLiteral("lblBio"));
    // One stretch above the labels and one below them keep the title block vertically centred; the
    // check box and the buttons stay at the bottom.
    capa->addStretch(1);
    capa->addWidget(Label2, 0, Qt::AlignHCenter);
    capa->addWidget(lbTitulo, 0, Qt::AlignHCenter);
    capa->addWidget(lbReg, 0, Qt::AlignHCenter);
    capa->addWidget(Version, 0, Qt::AlignHCenter);
    capa->addWidget(lblBio, 0, Qt::AlignHCenter);
    capa->addStretch(1);

    auto* panBot = new QWidget(centro);
    panBot->setObjectName(QStringLiteral("panBot"));
    auto* botones = new QHBoxLayout(panBot);
    btPedido = boton(QStringLiteral("btPedido"), QStringLiteral("&Pedidos Oficiales"), panBot);
    Button1 = boton(QStringLiteral("Button1"), QStringLiteral("Pedidos Perso&nales"), panBot);
    Button2 = boton(QStringLiteral("Button2"), QStringLiteral("&Búsqueda"), panBot);
    btOrg = boton(QStringLiteral("btOrg"), QStringLiteral("&Organismos"), panBot);
    btRecibir = boton(QStringLiteral("btRecibir"), QStringLiteral("P&rocesar Correo"), panBot);
    btEstCent = boton(QStringLiteral("btEstCent"), QStringLiteral("Est.&KEZ Cent."), panBot);
    btEstCent->setToolTip(QStringLiteral("Estado Pedidos en KEZ Central"));
    btInternet = boton(QStringLiteral("btInternet"), QStringLiteral("&Internet"), panBot);
    // The order of this list is the left-to-right order of the buttons.
    for (auto* b : {btPedido, Button1, Button2, btOrg, btRecibir, btEstCent, btInternet})
        botones->addWidget(b);
    cbDesRecibir = new QCheckBox(QStringLiteral(" Deshabilitar Recepción automática de Correo"), centro);
    cbDesRecibir->setObjectName(QStringLiteral("cbDesRecibir"));
    capa->addWidget(cbDesRecibir, 0, Qt::AlignLeft);
    capa->addWidget(panBot);

    connect(btPedido, &QPushButton::clicked, this, &TFMenu::btPedidoClick);
    connect(Button1, &QPushButton::clicked, this, &TFMenu::BtPedidop);
    connect(Button2, &QPushButton::clicked, this, &TFMenu::Busqueda1Click);
    connect(btOrg, &QPushButton::clicked, this, &TFMenu::btOrgClick);
    connect(btRecibir, &QPushButton::clicked, this, &TFMenu::RecibirContestaciones1Click);
    connect(btEstCent, &QPushButton::clicked, this, &TFMenu::btEstCentClick);
    connect(btInternet, &QPushButton::clicked, this, &TFMenu::btInternetClick);
    connect(cbDesRecibir, &QCheckBox::clicked, this, &TFMenu::cbDesRecibirClick);

    // Creates a menu entry, gives it the same object name as the field it is stored in, and
    // connects triggered to a no-argument member (Qt drops the checked argument).
    auto accion = [this](QMenu* m, const char* nombre, const QString& texto, void (TFMenu::*metodo)()) {
        QAction* a = m->addAction(texto);
        a->setObjectName(QString::fromLatin1(nombre));
        connect(a, &QAction::triggered, this, metodo);
        return a;
    };
    QMenu* archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    Pedidos2 = accion(archivo, "Pedidos2", QStringLiteral("&Pedidos"), &TFMenu::btPedidoClick);
    Organismos2 = accion(archivo, "Organismos2", QStringLiteral("&Organismos"), &TFMenu::btOrgClick);
    archivo->addSeparator();
    Salir1 = accion(archivo, "Salir1", QStringLiteral("&Salir"), &TFMenu::Salir1Click);
    QMenu* consulta = menuBar()->addMenu(QStringLiteral("&Consulta"));
    Pedidos1 = accion(consulta, "Pedidos1", QStringLiteral("&Pedidos"), &TFMenu::Pedidos1Click);
    Organismos1 = accion(consulta, "Organismos1", QStringLiteral("&Organismos"), &TFMenu::Organismos1Click);
    Busqueda1 = accion(consulta, "Busqueda1", QStringLiteral("&Búsqueda"), &TFMenu::Busqueda1Click);
    InformeMensual1 = accion(consulta, "InformeMensual1", QStringLiteral("&Informe Mensual"),
                             &TFMenu::InformeMensual1Click);
    QMenu* utilidades = menuBar()->addMenu(QStringLiteral("&Utilidades"));
    RecibirContestaciones1 = accion(utilidades, "RecibirContestaciones1", QStringLiteral("&Recibir Contestaciones"),
                                    &TFMenu::RecibirContestaciones1Click);
    OrdenamientodeArchivos1 = accion(utilidades, "OrdenamientodeArchivos1",
                                     QStringLiteral("&Ordenamiento de Archivos..."),
                                     &TFMenu::OrdenamientodeArchivos1Click);
    ReportedeActividad1 = accion(utilidades, "ReportedeActividad1", QStringLiteral("Reporte de Actividad"),
                                 &TFMenu::ReportedeActividad1Click);
    Configuracion = accion(utilidades, "Configuracion", QStringLiteral("&Configuración"),
                           &TFMenu::ConfiguracionClick);
    miConfigLiveScan = accion(utilidades, "miConfigLiveScan", QStringLiteral("Configurar &LiveScan"),
                              &TFMenu::miConfigLiveScanClick);
    // The user menu starts hidden and FormShow makes it visible only after a successful password
    // login.
    menuUsuario = menuBar()->addMenu(QStringLiteral("U&suario"));
    menuUsuario->setObjectName(QStringLiteral("menuUsuario"));
    miCambClave = accion(menuUsuario, "miCambClave", QStringLiteral("&Cambiar Clave..."),
                         &TFMenu::miCambClaveClick);
    AdministrarUsu = accion(menuUsuario, "AdministrarUsu", QStringLiteral("&Administrar"),
                            &TFMenu::AdministrarUsuClick);
    menuUsuario->menuAction()->setVisible(false);
    QMenu* correo = menuBar()->addMenu(QStringLiteral("Corr&eo"));
    ConfiguracinCorreoElectrnico1 = accion(correo, "ConfiguracinCorreoElectrnico1",
                                           QStringLiteral("C&onfiguración de Correo Electrónico"),
                                           &TFMenu::ConfiguracinCorreoElectrnico1Click);
    Probarconfiguracindecuenta1 = accion(correo, "Probarconfiguracindecuenta1",
                                         QStringLiteral("&Probar configuración del Correo Electrónico"),
                                         &TFMenu::Probarconfiguracindecuenta1Click);
    BandejadeEntradadelCorreoElectrnico1 = accion(correo, "BandejadeEntradadelCorreoElectrnico1",
                                                  QStringLiteral("&Bandeja de Entrada de Correo Electrónico"),
                                                  &TFMenu::BandejadeEntradadelCorreoElectrnico1Click);
    QMenu* ayuda = menuBar()->addMenu(QStringLiteral("A&yuda"));
    Acercade1 = accion(ayuda, "Acercade1", QStringLiteral("&Acerca de..."), &TFMenu::Acercade1Click);

    auto* barra = new QStatusBar(this);
    barra->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(barra);
    lblUsuario = new QLabel(barra);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    barra->addPermanentWidget(lblUsuario);

    // At this point v_ may still hold empty callbacks; setVentanas calls habilitarComandos again
    // once the windows exist.
    habilitarComandos();
    FormCreate();
}

TFMenu::~TFMenu() = default;

void TFMenu::setVentanas(VentanasMenu ventanas)
{
    // Replacing the callbacks without re-enabling would leave commands disabled or pointing at
    // windows that are gone.
    v_ = std::move(ventanas);
    habilitarComandos();
}

void TFMenu::habilitarComandos()
{
    // A command whose window is not part of the program yet stays disabled.
    const auto hay = [](const auto& f) { return static_cast<bool>(f); };
    btPedido->setEnabled(hay(v_.Fped));
    Pedidos2->setEnabled(hay(v_.Fped));
    Button1->setEnabled(hay(v_.FPedP));
    btOrg->setEnabled(hay(v_.FOrg));
    Organismos2->setEnabled(hay(v_.FOrg));
    Pedidos1->setEnabled(hay(v_.FConsPed));
    Organismos1->setEnabled(hay(v_.FConsOrg));
    Busqueda1->setEnabled(hay(v_.FConsulta));
    Button2->setEnabled(hay(v_.FConsulta));
    InformeMensual1->setEnabled(hay(v_.FInfMensual));
    // The reception commands depend on the store's RecibirCorreo callback, not on a window, as it
    // stands when this runs.
    const bool recepcion = static_cast<bool>(dm_.RecibirCorreo);
    RecibirContestaciones1->setEnabled(recepcion);
    btRecibir->setEnabled(recepcion);
    ReportedeActividad1->setEnabled(hay(v_.Freporte));
    Configuracion->setEnabled(hay(v_.FConfig));
    miConfigLiveScan->setEnabled(hay(v_.FConfigLiveScan));
    miCambClave->setEnabled(hay(v_.CambiarContrasena));
    AdministrarUsu->setEnabled(hay(v_.FAdminUsu));
    ConfiguracinCorreoElectrnico1->setEnabled(hay(v_.FConfigMail));
    Probarconfiguracindecuenta1->setEnabled(hay(v_.FMailCheck));
    BandejadeEntradadelCorreoElectrnico1->setEnabled(hay(v_.FInboxMail));
    btEstCent->setEnabled(hay(v_.FEstCent));
    btInternet->setEnabled(hay(v_.FSelInternet));
}

void TFMenu::FormCreate()
{
    // Only sets the state flag; main still sets the geometry itself because some window systems
    // ignore it.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Left-overs of a previous run.
    borrarArchivo(QStringLiteral("edit.tif"));
    borrarArchivo(QStringLiteral("edit.zip"));
}

void TFMenu::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // showEvent also fires again after the window is restored, so this flag keeps the login and
    // the configuration reads to one run.
    if (!mostrado_) {
        mostrado_ = true;
        FormShow();
    }
}

void TFMenu::actualizarMenuCorreo()
{
    // Any value other than "S", including an empty one, counts as the program's own mail, and only
    // then are the inbox and account test shown.
    const bool propia = dm_.LeerConfig(QStringLiteral("usaOutlook")) != QLatin1String("S");
    BandejadeEntradadelCorreoElectrnico1->setVisible(propia);
    Probarconfiguracindecuenta1->setVisible(propia);
}

void TFMenu::FormShow()
{
    // 1.
    actualizarMenuCorreo();
    // 2.
    QString version = Version->text();
    // "Versión" is 7 characters long, so "Versión 2.18b" becomes " 2.18b" and, after trimming,
    // "2.18b" is what the store keeps.
    version.replace(version.indexOf(QStringLiteral("Versión")), 7, QString());
    dm_.VersionPrograma = version.trimmed();
    // 3.
    InformeMensual1->setVisible(aEntero(dm_.LeerConfig(QStringLiteral("c_regp")), 0) > 0);
    // 4.
    lbReg->setText(QStringLiteral("Regional: ") + dm_.LeerConfig(QStringLiteral("x_reg")));
    // Biometric mode takes the place of the password login only when the
    // finger was recognised: an operator who closes the window unrecognised
    // still has to log in where users are enforced.
    bool reconocido = false;
    // Needs both the biometric mode and a verification window; without either, reconocido stays
    // false and the password path decides.
    if (dm_.ModoBiometrico && v_.FBioVerif) {
        // 5.
        const IdentificacionOperador id = v_.FBioVerif();
        lblBio->setText(id.etiqueta);
        reconocido = id.reconocido;
        // Hidden here even for an unrecognised finger; the login branch below shows it again if
        // the password login succeeds.
        menuUsuario->menuAction()->setVisible(false);
    }
    // loginHecho prevents a second prompt if FormShow is ever reached again.
    if (!reconocido && dm_.LoginObligatorio && !loginHecho) {
        // 6.
        if (!v_.SolicitarAcceso) {
            // Users must log in and there is no way to: the program cannot be used.
            Dialogos::actual().mensaje(
                QStringLiteral("El control de acceso de usuarios no está disponible; el programa se cerrará."),
                Dialogos::Tipo::Error);
            // The signal goes out before the application is told to end, and the return skips step
            // 7 so no further window is touched.
            Q_EMIT accesoDenegado();
            Dialogos::actual().terminarAplicacion();
            return;
        }
        if (v_.SolicitarAcceso(QStringLiteral("KEZ Regional"))) {
            loginHecho = true;
            menuUsuario->menuAction()->setVisible(true);
        } else {
            Q_EMIT accesoDenegado();
            Dialogos::actual().terminarAplicacion();
            return;
        }
        // With no usuarioActual callback the name is empty, so Administrar stays hidden and the
        // label reads just "Usuario: ".
        const QString usuario = v_.usuarioActual ? v_.usuarioActual() : QString();
        // Compared in lower case, so "Admin" or "ADMIN" also sees the user administration command.
        AdministrarUsu->setVisible(usuario.toLower() == QLatin1String("admin"));
        lblUsuario->setText(QStringLiteral("Usuario: %1").arg(usuario));
    }
    // 7.
    if (v_.EstadoKorvatVisible)
        v_.EstadoKorvatVisible(dm_.LeerConfig(QStringLiteral("m_es_suc")) == QLatin1String("S"));
}

void TFMenu::MostrarEstado(const QString& texto)
{
    // Nothing happens while the window is hidden, e.g. before the first show.
    if (!isVisible())
        return;
    statusBar()->showMessage(texto);
    // repaint paints immediately, so the text appears even while the caller keeps the event loop
    // busy.
    statusBar()->repaint();
}

void TFMenu::closeEvent(QCloseEvent* e)
{
    // A request being edited is not thrown away without a word.
    if (!cerrado_) {
        // Requests first and personal requests second; a null or inactive dataset is skipped.
        const std::pair<Dataset*, QString> pendientes[] = {
            {dm_.ped, QStringLiteral("El pedido tiene cambios sin grabar.\r¿Desea grabarlos antes de salir?")},
            {dm_.pedp,
             QStringLiteral("El pedido personal tiene cambios sin grabar.\r¿Desea grabarlos antes de salir?")},
        };
        for (const auto& [ds, pregunta] : pendientes) {
            if (!ds || !ds->activo())
                continue;
            // The callback decides whether the save may post: while mail is being received it
            // warns and refuses; otherwise it authorises the post through PostAutorizado.
            const bool seguir = grabarAntesDeCerrar(*ds, pregunta, [this] {
                if (!dm_.CorreoLibre) {
                    Dialogos::actual().mensaje(kRecibiendo);
                    return false;
                }
                dm_.PostAutorizado = true;
                return true;
            });
            // A false result cancels the close: the event is ignored and the window stays open
            // with its data.
            if (!seguir) {
                e->ignore();
                return;
            }
        }
    }
    // cerrado_ makes the file removal and the purge run once even if another close event arrives,
    // and it also skips the save questions on that second pass.
    if (!cerrado_) {
        cerrado_ = true;
        for (const char* n : {"huella.tif", "ped.dat", "edit.tif", "edit.zip"})
            borrarArchivo(QString::fromLatin1(n));
        if (v_.Purgar)
            v_.Purgar();
    }
    e->accept();
}

void TFMenu::traerAlFrente()
{
    // A minimized window is restored maximized, matching the start-up state, before it is raised
    // and focused.
    if (isMinimized())
        showMaximized();
    raise();
    activateWindow();
}

void TFMenu::abrir(const std::function<void()>& ventana)
{
    // An empty callback does nothing; its commands are disabled anyway by habilitarComandos.
    if (ventana)
        ventana();
}

void TFMenu::guardado(const QString& mensaje, const std::function<void()>& accion)
{
    // A clear flag means reception or another mail window is in progress, so only the message is
    // shown.
    if (!dm_.CorreoLibre) {
        Dialogos::actual().mensaje(mensaje);
        return;
    }
    // Clearing the flag blocks reception and the other mail commands while this window is open.
    dm_.CorreoLibre = false;
    // The flag comes back however the action ends.
    struct Restaurar {
        Tdm& dm;
        // Runs when the scope ends, whether the action returns or throws, so CorreoLibre is always
        // true again afterwards.
        ~Restaurar() { dm.CorreoLibre = true; }
    } restaurar{dm_};
    if (accion)
        accion();
}

void TFMenu::btPedidoClick()
{
    // Only a stored "0" refuses; any other value, an empty one included, opens the official
    // request window.
    if (dm_.LeerConfig(QStringLiteral("c_reg")) != QLatin1String("0"))
        abrir(v_.Fped);
    else
        Dialogos::actual().mensaje(QStringLiteral("El sistema no está configurado para gestionar pedidos oficiales"));
}

void TFMenu::BtPedidop()
{
    if (dm_.LeerConfig(QStringLiteral("c_regp")) != QLatin1String("0"))
        abrir(v_.FPedP);
    else
        Dialogos::actual().mensaje(kSinPersonales + contactoSoporte());
}

void TFMenu::btOrgClick() { abrir(v_.FOrg); }
void TFMenu::Salir1Click() { close(); }
void TFMenu::Pedidos1Click() { abrir(v_.FConsPed); }
void TFMenu::Organismos1Click() { abrir(v_.FConsOrg); }
void TFMenu::Busqueda1Click() { abrir(v_.FConsulta); }
void TFMenu::InformeMensual1Click() { abrir(v_.FInfMensual); }

void TFMenu::RecibirContestaciones1Click()
{
    if (dm_.CorreoLibre) {
        // Reception starts only when CorreoLibre is set and a reception callback exists; while the
        // flag is clear a warning appears instead.
        if (dm_.RecibirCorreo)
            dm_.RecibirCorreo();
    } else
        Dialogos::actual().mensaje(QStringLiteral("Advertencia: El proceso de recepción esta en curso.."));
}

void TFMenu::OrdenamientodeArchivos1Click()
{
    // The success message follows unconditionally, because Reindexar returns nothing here to
    // check.
    dm_.Reindexar(true);
    Dialogos::actual().mensaje(QStringLiteral("Finalizó el ordenamiento exitosamente"));
}

void TFMenu::ReportedeActividad1Click() { abrir(v_.Freporte); }

void TFMenu::ConfiguracionClick()
{
    abrir(v_.FConfig);
    // Re-reads x_reg after the configuration call returns, so a regional name changed there
    // appears at once.
    lbReg->setText(QStringLiteral("Regional: ") + dm_.LeerConfig(QStringLiteral("x_reg")));
}

void TFMenu::miConfigLiveScanClick()
{
    abrir(v_.FConfigLiveScan);
    const QString tipo = dm_.LeerConfig(QStringLiteral("LiveScan"));
    // An empty value or "Ninguno" turns the biometric mode off; any other scanner type turns it
    // on.
    dm_.ModoBiometrico = !tipo.isEmpty() && tipo != QLatin1String("Ninguno");
}

void TFMenu::miCambClaveClick() { abrir(v_.CambiarContrasena); }
void TFMenu::AdministrarUsuClick() { abrir(v_.FAdminUsu); }

void TFMenu::ConfiguracinCorreoElectrnico1Click()
{
    guardado(kRecibiendo, [this] {
        abrir(v_.FConfigMail);
        // The configuration may have switched usaOutlook, so the inbox and test entries are shown
        // or hidden again.
        actualizarMenuCorreo();
    });
}

void TFMenu::Probarconfiguracindecuenta1Click()
{
    guardado(kRecibiendo, [this] { abrir(v_.FMailCheck); });
}

void TFMenu::BandejadeEntradadelCorreoElectrnico1Click()
{
    guardado(QStringLiteral("Advertencia: No se puede abrir la bandeja \rporque se están recibiendo mensajes. "
                            "\rVuelva a intentar en unos instantes."),
             [this] { abrir(v_.FInboxMail); });
}

void TFMenu::Acercade1Click()
{
    // The about box receives the version label itself and runs modally over the main window.
    TAboutBox caja(Version, this);
    caja.exec();
}

void TFMenu::btEstCentClick() { abrir(v_.FEstCent); }

void TFMenu::btInternetClick()
{
    // The row itself decides here: a stored "0" still opens the web window.
    if (dm_.amb->activo() && dm_.amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("c_regp"))
        && !dm_.amb->esNulo(QStringLiteral("x_amb")))
        abrir(v_.FSelInternet);
    else
        Dialogos::actual().mensaje(kSinPersonales + contactoSoporte());
}

void TFMenu::cbDesRecibirClick()
{
    // The timer is stopped on every click, whether the box is being checked or unchecked; the flag
    // then records the box's new state.
    dm_.timerRecepcion.stop();
    dm_.recepcionDeshabilitada = cbDesRecibir->isChecked();
}

}  // namespace kez
