/*
 * Implements the scanner settings dialog and the page acquisition it drives. The constructor
 * builds the widgets and a separate progress window, then loads the scan settings from
 * ImageLib.INI and the chosen device from Escaner.INI; the destructor writes the settings back.
 * btMultiClick opens the device, applies the settings and may show the SANE options dialog. It
 * then runs an Adquisicion object on a worker thread while a nested Espera wait blocks. Each page
 * signal is queued and passed to OnPageAcquired in order, which deskews, rotates, converts the
 * depth and writes out.bmp and out.tif. Cancelling reaches the acquisition through adquisicion_,
 * which is set only while the thread runs.
 */
#include "imaging/escaner/ui/ttwainform.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/espera.h"
#include "imaging/escaner/ajustes_sane.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/enderezar.h"
#include "imaging/escaner/sane_escaner.h"
#include "imaging/escaner/ui/dialogos_sane.h"
#include "imaging/escaner/ui/ttwaincaps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

namespace kez {

namespace {
// Holds only the chosen device name; the scan settings go to a separate file.
const QString kIniDispositivo = QStringLiteral("Escaner.INI");

// Spin box with the given range and step. With no value set, Qt starts it at minimo, so DPI starts
// at 100.
QSpinBox* numero(QWidget* padre, int minimo, int maximo, int paso = 1)
{
    auto* s = new QSpinBox(padre);
    s->setRange(minimo, maximo);
    s->setSingleStep(paso);
    return s;
}
}  // namespace

TTwainForm::TTwainForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TwainForm"));
    setWindowTitle(QStringLiteral("Configurar Scanner"));
    auto* capa = new QVBoxLayout(this);

    auto* area = new QGroupBox(QStringLiteral("Área a digitalizar (mm)"), this);
    auto* ga = new QGridLayout(area);
    edIzq = numero(area, 0, 500);
    edDer = numero(area, 0, 500);
    edSup = numero(area, 0, 500);
    edInf = numero(area, 0, 500);
    ga->addWidget(new QLabel(QStringLiteral("Izquierda"), area), 0, 0);
    ga->addWidget(edIzq, 0, 1);
    ga->addWidget(new QLabel(QStringLiteral("Derecha"), area), 0, 2);
    ga->addWidget(edDer, 0, 3);
    ga->addWidget(new QLabel(QStringLiteral("Arriba"), area), 1, 0);
    ga->addWidget(edSup, 1, 1);
    ga->addWidget(new QLabel(QStringLiteral("Abajo"), area), 1, 2);
    ga->addWidget(edInf, 1, 3);
    capa->addWidget(area);

    auto* form = new QFormLayout;
    // Steps of 50 from 100 to 500 dots per inch.
    DPI = numero(this, 100, 500, 50);
    NBright = numero(this, -1000, 1000, 10);
    NCont = numero(this, -1000, 1000, 10);
    cbImageType = new QComboBox(this);
    // The order of these items matters: ajustes() stores the index, and OnPageAcquired compares it
    // with AjustesEscaner::COLOR8.
    cbImageType->addItems({QStringLiteral("BW"), QStringLiteral("GRAY"), QStringLiteral("COLOR8"),
                           QStringLiteral("COLOR24")});
    UIC = new QComboBox(this);
    // Stored as an index that usaAlimentador and muestraInterfaz interpret when scanning, so the
    // entries must keep this order.
    UIC->addItems({QStringLiteral("Ninguno"), QStringLiteral("Mostrar interfaz de usuario"),
                   QStringLiteral("Ocultar interfaz de usuario"),
                   QStringLiteral("Usar ADF + Mostrar interfaz de usuario"),
                   QStringLiteral("Usar ADF + Ocultar interfaz de usuario")});
    edRotGrad = numero(this, 0, 359);
    nPages = numero(this, 1, 999999);
    nPages->setValue(1);
    CheckBox1 = new QCheckBox(QStringLiteral("Auto rotación (Deskew)"), this);
    form->addRow(QStringLiteral("Resolución (DPI)"), DPI);
    form->addRow(QStringLiteral("Brillo"), NBright);
    form->addRow(QStringLiteral("Contraste"), NCont);
    form->addRow(QStringLiteral("Tipo de imagen"), cbImageType);
    form->addRow(QStringLiteral("Interfaz:"), UIC);
    form->addRow(QStringLiteral("Rotar (grados)"), edRotGrad);
    form->addRow(QStringLiteral("Páginas"), nPages);
    form->addRow(QString(), CheckBox1);
    capa->addLayout(form);

    Label11 = new QLabel(this);
    capa->addWidget(Label11);

    auto* botones = new QHBoxLayout;
    SelectSourceBtn = new QPushButton(QStringLiteral("Elegir Scanner..."), this);
    SelectSourceBtn->setToolTip(QStringLiteral("Elegir Scanner"));
    btMulti = new QPushButton(QStringLiteral("Digitalizar"), this);
    btMulti->setToolTip(QStringLiteral("Scan Multiple Documents"));
    // Hidden from the start, but btMultiClick stays connected to it below.
    btMulti->hide();
    btTwinCaps = new QPushButton(QStringLiteral("Ver Capacidades..."), this);
    btTwinCaps->setToolTip(QStringLiteral("View Twain Capabilities of the active twain device"));
    ExitBtn = new QPushButton(QStringLiteral("Salir"), this);
    ExitBtn->setToolTip(QStringLiteral("Exit|"));
    for (QPushButton* b : {SelectSourceBtn, btMulti, btTwinCaps, ExitBtn}) {
        // No button becomes the default, so pressing Enter in a spin box does not click one.
        b->setAutoDefault(false);
        botones->addWidget(b);
    }
    capa->addLayout(botones);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    Panel0 = new QLabel(StatusBar1);
    Panel0->setMinimumWidth(200);
    Panel1 = new QLabel(StatusBar1);
    Panel1->setMinimumWidth(50);
    StatusBar1->addWidget(Panel0, 1);
    StatusBar1->addWidget(Panel1);
    capa->addWidget(StatusBar1);

    VentanaProgreso = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    VentanaProgreso->setWindowTitle(QStringLiteral("Digitalizando"));
    // Application-modal, so while it is shown it takes input ahead of the program's other windows.
    VentanaProgreso->setWindowModality(Qt::ApplicationModal);
    auto* cp = new QVBoxLayout(VentanaProgreso);
    lbProgreso = new QLabel(VentanaProgreso);
    pbProgreso = new QProgressBar(VentanaProgreso);
    pbProgreso->setRange(0, 100);
    btCancelar = new QPushButton(QStringLiteral("Cancelar"), VentanaProgreso);
    cp->addWidget(lbProgreso);
    cp->addWidget(pbProgreso);
    cp->addWidget(btCancelar, 0, Qt::AlignRight);
    VentanaProgreso->setMinimumWidth(320);

    connect(SelectSourceBtn, &QPushButton::clicked, this, &TTwainForm::SelectSource);
    connect(btMulti, &QPushButton::clicked, this, &TTwainForm::btMultiClick);
    connect(btTwinCaps, &QPushButton::clicked, this, &TTwainForm::btTwinCapsClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TTwainForm::ExitBtnClick);
    connect(btCancelar, &QPushButton::clicked, this, &TTwainForm::cancelar);

    // Default options dialog. btMultiClick calls it only when the interface is to be shown and
    // treats a false result as a cancel.
    DialogoOpciones = [this](DispositivoSane& d) { return mostrarOpcionesSane(d, this); };

    // FormCreate.
    LoadScanSettings(QStringLiteral("ImageLib.INI"));
    // The device name is stored under enCarpeta. An empty name means none was chosen, and
    // abrirDispositivo then takes the first device found.
    Dispositivo = QSettings(enCarpeta(kIniDispositivo), QSettings::IniFormat)
                      .value(QStringLiteral("SANE/Dispositivo"))
                      .toString();
}

// Settings are written back whenever the form is destroyed, so changes to them persist without a
// save step.
TTwainForm::~TTwainForm() { SaveScanSettings(QStringLiteral("ImageLib.INI")); }

AjustesEscaner TTwainForm::ajustes() const
{
    AjustesEscaner a;
    a.dpi = DPI->value();
    a.izquierda = edIzq->value();
    a.derecha = edDer->value();
    a.arriba = edSup->value();
    a.abajo = edInf->value();
    a.brillo = NBright->value();
    a.contraste = NCont->value();
    a.tipoImagen = cbImageType->currentIndex();
    a.modoInterfaz = UIC->currentIndex();
    a.rotarGrados = edRotGrad->value();
    return a;
}

void TTwainForm::setAjustes(const AjustesEscaner& original)
{
    // acotar runs on a copy, so the caller's settings are left unchanged while the widgets get the
    // adjusted values.
    AjustesEscaner a = original;
    a.acotar();
    DPI->setValue(a.dpi);
    edIzq->setValue(a.izquierda);
    edDer->setValue(a.derecha);
    edSup->setValue(a.arriba);
    edInf->setValue(a.abajo);
    NBright->setValue(a.brillo);
    NCont->setValue(a.contraste);
    cbImageType->setCurrentIndex(a.tipoImagen);
    UIC->setCurrentIndex(a.modoInterfaz);
    edRotGrad->setValue(a.rotarGrados);
}

void TTwainForm::LoadScanSettings(const QString& ini) { setAjustes(AjustesEscaner::leer(ini)); }

void TTwainForm::SaveScanSettings(const QString& ini) { ajustes().guardar(ini); }

void TTwainForm::guardarDispositivo()
{
    QSettings s(enCarpeta(kIniDispositivo), QSettings::IniFormat);
    s.setValue(QStringLiteral("SANE/Dispositivo"), Dispositivo);
}

void TTwainForm::SelectSource()
{
    // Controls stay disabled while devices are listed and chosen, and are enabled again on every
    // path.
    SetControlsEnabled(false);
    QString error;
    const QList<DispositivoInfo> lista = DispositivoSane::dispositivos(&error);
    if (lista.isEmpty()) {
        Dialogos::actual().mensaje(error.isEmpty() ? QStringLiteral("No se encontró ningún escáner.\r"
                                                                    "Verifique que esté conectado y encendido.")
                                                   : QStringLiteral("No se pudo buscar escáneres: %1").arg(error),
                                   Dialogos::Tipo::Advertencia);
    } else {
        const QString elegido = elegirDispositivoSane(lista, Dispositivo, this);
        // An empty choice keeps the previous device and writes nothing.
        if (!elegido.isEmpty()) {
            Dispositivo = elegido;
            guardarDispositivo();
        }
    }
    SetControlsEnabled(true);
}

void TTwainForm::SetControlsEnabled(bool enabled)
{
    // The two combo boxes, the rotation field, the deskew check box and the capabilities button
    // are not in this list and stay enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{nPages, NBright, NCont, SelectSourceBtn, btMulti, edSup, edIzq,
                                                      edDer, edInf, DPI, ExitBtn})
        w->setEnabled(enabled);
}

bool TTwainForm::abrirDispositivo(DispositivoSane& d)
{
    QString error;
    // A saved device is tried on its own. If it fails, no other device is tried and the user is
    // told to pick one.
    if (!Dispositivo.isEmpty()) {
        if (d.abrir(Dispositivo, &error))
            return true;
        Dialogos::actual().mensaje(QStringLiteral("No se pudo abrir el escáner \"%1\": %2.\r"
                                                  "Verifique que esté conectado y encendido, o elija otro "
                                                  "con \"Elegir Scanner...\".")
                                       .arg(Dispositivo, error),
                                   Dialogos::Tipo::Error);
        return false;
    }
    const QList<DispositivoInfo> lista = DispositivoSane::dispositivos(&error);
    if (lista.isEmpty()) {
        Dialogos::actual().mensaje(QStringLiteral("No se encontró ningún escáner.\r"
                                                  "Verifique que esté conectado y encendido."),
                                   Dialogos::Tipo::Error);
        return false;
    }
    // Without a saved device, the first one listed is opened but not saved as the choice.
    if (d.abrir(lista.first().nombre, &error))
        return true;
    Dialogos::actual().mensaje(
        QStringLiteral("No se pudo abrir el escáner \"%1\": %2.").arg(lista.first().nombre, error),
        Dialogos::Tipo::Error);
    return false;
}

void TTwainForm::btMultiClick()
{
    // Reset before every scan: the unsaved-page messages, temp.tif, and the counters used to
    // number pages.
    PaginasNoGuardadas.clear();
    borrarArchivo(QStringLiteral("temp.tif"));
    const AjustesEscaner a = ajustes();
    SetControlsEnabled(false);
    bool alimentador = AjustesEscaner::usaAlimentador(a.modoInterfaz);
    // ShowScannerUI forces the options dialog even when the mode chosen in UIC hides it.
    bool interfaz = AjustesEscaner::muestraInterfaz(a.modoInterfaz) || ShowScannerUI;
    PageBusy = false;
    UltimoResultado = Resultado::Ninguno;
    PaginasUltimaAdquisicion = 0;
    paginasEscritas_ = 0;

    DispositivoSane d;
    if (!abrirDispositivo(d)) {
        UltimoResultado = Resultado::SinEscaner;
    } else {
        const ResultadoAjustes r = aplicarAjustes(d, a, alimentador);
        // Settings the device could not apply are listed in the status bar; an empty list clears
        // any earlier message.
        Panel0->setText(r.ignorados.isEmpty()
                            ? QString()
                            : QStringLiteral("Sin efecto en este escáner: %1").arg(r.ignorados.join(QStringLiteral(", "))));
        if (interfaz && DialogoOpciones && !DialogoOpciones(d)) {
            UltimoResultado = Resultado::Cancelada;
        } else {
            // The thread and the acquisition live in this block. The code below blocks in nested
            // waits until the thread has quit, so neither is destroyed while it runs.
            QThread hilo;
            Adquisicion adq(d, nPages->value(), r.dpi);
            adq.moveToThread(&hilo);
            // Lets cancelar() reach the acquisition; reset to null after the thread ends.
            adquisicion_ = &adq;
            Espera espera(QStringLiteral("la digitalización del escáner"));
            espera.seMuestraAparte = true;
            espera.permitirEntrada(VentanaProgreso);
            // When the wait calls alCortar, the acquisition is asked to cancel.
            espera.alCortar = [&adq] { adq.cancelar(); };
            // Stays Completa unless the terminada signal reports another result.
            int resultado = Adquisicion::Completa;
            bool acabada = false;
            QString error;
            connect(&hilo, &QThread::started, &adq, &Adquisicion::ejecutar);
            // Pages are processed in order, one at a time: the processing
            // pumps events, and a page arriving meanwhile waits its turn.
            connect(&adq, &Adquisicion::pagina, this, [this](const QImage& img, int) {
                // If page 2 arrives while page 1 is still in OnPageAcquired, it is queued here and
                // the running loop handles it after page 1 returns.
                pendientes_.push_back(img);
                if (procesando_)
                    return;
                procesando_ = true;
                while (!pendientes_.empty()) {
                    const QImage siguiente = pendientes_.front();
                    pendientes_.pop_front();
                    OnPageAcquired(siguiente);
                }
                procesando_ = false;
            });
            connect(&adq, &Adquisicion::avance, this, [this](int n, int pc) {
                lbProgreso->setText(QStringLiteral("Digitalizando página %1...").arg(n));
                pbProgreso->setValue(pc);
            });
            // Records the outcome and page count, then ends the wait. The locals it writes live in
            // the same block as adq.
            connect(&adq, &Adquisicion::terminada, this, [&](int res, const QString& e, int paginas) {
                resultado = res;
                error = e;
                PaginasUltimaAdquisicion = paginas;
                acabada = true;
                espera.terminar();
            });
            lbProgreso->setText(QStringLiteral("Digitalizando página 1..."));
            pbProgreso->setValue(0);
            btCancelar->setEnabled(true);
            VentanaProgreso->show();
            hilo.start();
            // Cancelled, the acquisition still ends with its own signal.
            if (espera.ejecutar() != Espera::Fin::Terminada && !acabada) {
                Espera fin(QStringLiteral("que el escáner se detenga"));
                fin.seMuestraAparte = true;
                fin.permitirEntrada(VentanaProgreso);
                connect(&adq, &Adquisicion::terminada, VentanaProgreso, [&fin] { fin.terminar(); });
                fin.ejecutar();
            }
            // Stops the worker's event loop and joins the thread before adq and hilo go out of
            // scope.
            hilo.quit();
            hilo.wait();
            adquisicion_ = nullptr;
            VentanaProgreso->hide();
            // Maps the acquisition result to UltimoResultado. Only a missing document and other
            // failures produce a message; a cancel produces none.
            switch (resultado) {
            case Adquisicion::Completa:
                UltimoResultado = Resultado::Completa;
                break;
            case Adquisicion::SinDocumentos:
                UltimoResultado = Resultado::SinDocumentos;
                Dialogos::actual().mensaje(QStringLiteral("No hay documentos en el alimentador del escáner."),
                                           Dialogos::Tipo::Advertencia);
                break;
            case Adquisicion::Cancelada:
                UltimoResultado = Resultado::Cancelada;
                break;
            default:
                UltimoResultado = Resultado::Fallida;
                Dialogos::actual().mensaje(QStringLiteral("Error del escáner: %1").arg(error), Dialogos::Tipo::Error);
                break;
            }
        }
        // Closed on every path after a successful open, including a cancel from the options
        // dialog.
        d.cerrar();
    }
    SetControlsEnabled(true);
}

void TTwainForm::cancelar()
{
    // Does nothing outside a scan, because adquisicion_ is null then.
    if (adquisicion_) {
        btCancelar->setEnabled(false);
        lbProgreso->setText(QStringLiteral("Cancelando..."));
        adquisicion_->cancelar();
    }
}

void TTwainForm::OnPageAcquired(QImage pagina)
{
    // PageBusy is true only while a page is being processed; the guard resets it on every exit
    // from this method.
    PageBusy = true;
    struct Liberar {
        bool& b;
        ~Liberar() { b = false; }
    } liberar{PageBusy};
    const AjustesEscaner a = ajustes();
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    // When no primary screen exists, 24 bits stands in for the screen depth.
    const int bits = profundidadArchivos(a.tipoImagen, pantalla ? pantalla->depth() : 24);
    if (CheckBox1->isChecked()) {
        Label11->setText(QStringLiteral("DESKEWING"));
        Dialogos::actual().procesarPintado();
        // A failed measurement counts as 0 degrees and leaves the page as it is. Otherwise the
        // page turns by the negative of the measured angle, so a skew of 1.5 is corrected by -1.5.
        const double angulo = medirInclinacion(pagina).value_or(0.0);
        UltimaInclinacion = angulo;
        if (angulo != 0.0) {
            const QImage derecha = rotarPagina(pagina, -angulo, false);
            if (!derecha.isNull())
                pagina = derecha;
        }
        Label11->setText(QStringLiteral("Skew value (in degree) is ") + QString::asprintf("%8.2f", angulo));
    }
    Dialogos::actual().procesarPintado();
    // The user's fixed rotation is applied after deskewing; a null result from rotarPagina keeps
    // the page unrotated.
    if (a.rotarGrados != 0) {
        const QImage girada = rotarPagina(pagina, a.rotarGrados, true);
        if (!girada.isNull())
            pagina = girada;
    }
    const QImage archivo = aProfundidad(pagina, bits, a.tipoImagen == AjustesEscaner::COLOR8);
    QString error;
    // The TIFF is written only if the BMP was written; both steps report into the same error text.
    const bool guardada = escribirBmp(archivo, QStringLiteral("out.bmp"), &error)
                          && escribirTiffSinCompresion(archivo, QStringLiteral("out.tif"), &error);
    if (guardada) {
        ++paginasEscritas_;
    } else {
        // Half a page is no page: the windows look for the files.
        borrarArchivo(QStringLiteral("out.bmp"));
        borrarArchivo(QStringLiteral("out.tif"));
        // Numbered from the pages seen so far: with 2 pages written and 1 already lost, this one
        // is page 4.
        PaginasNoGuardadas << QStringLiteral("No se pudo guardar la página %1 digitalizada: %2.")
                                  .arg(paginasEscritas_ + PaginasNoGuardadas.size() + 1)
                                  .arg(error);
    }
    // Listeners get the converted image even when saving failed. paginaEscrita is emitted only for
    // saved pages, with the running count.
    if (PaginaProcesada)
        PaginaProcesada(archivo);
    if (guardada)
        Q_EMIT paginaEscrita(paginasEscritas_);
}

void TTwainForm::ExitBtnClick() { close(); }

void TTwainForm::btTwinCapsClick()
{
    // Modal; it uses the saved device, or the first one found when none is saved.
    TTwainCaps caps(Dispositivo, this);
    caps.exec();
}

}  // namespace kez
