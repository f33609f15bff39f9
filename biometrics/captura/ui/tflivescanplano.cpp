/*
 * Runs the ten-finger capture window for one request. Execute clears the working files, unpacks
 * the request's stored archive if there is one, shows and grades each finger, then runs the dialog
 * modally. Scanner images arrive through BeforeScan and AfterScan, and amputation pictures through
 * the Amputaciones menu. Grabar converts and packs the fingers into dedos.zip, then accepts with
 * ResultZip set. While an Ocupado raises ocupado_ during a capture, an amputation or a save,
 * scans, saves and closing wait. The BMP files in the program folder are the state every step
 * shares, and they are deleted whenever the window closes.
 */
#include "biometrics/captura/ui/tflivescanplano.h"

#include "biometrics/captura/archivo_dedos.h"
#include "biometrics/captura/captura_plano.h"
#include "biometrics/captura/ui/tfcalidad.h"
#include "biometrics/captura/ui/tfconfiglivescan.h"
#include "biometrics/imagen_gris.h"
#include "common/archivos.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/reloj.h"
#include "common/ui/impresion.h"
#include "common/ui/ventanas.h"
#include "imaging/escaner/ui/tfdigfich.h"
#include "imaging/visor/tfverdedo.h"
#include "store/tdm.h"
#include "windows/informes/info_wnd.h"
#include "windows/informes/rp_ficha.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kez {

void Cronometro::Start()
{
    // Restarting clears any earlier stop, so Elapsed counts from this moment.
    inicio_ = Reloj::actual().ahora();
    fin_ = {};
}

void Cronometro::Stop() { fin_ = Reloj::actual().ahora(); }

qint64 Cronometro::Elapsed() const
{
    // Gives zero when never started. When stopped it measures up to Stop, otherwise up to now; a
    // clock that went backwards gives 0 rather than a negative value.
    if (!inicio_.isValid())
        return 0;
    const QDateTime fin = fin_.isValid() ? fin_ : Reloj::actual().ahora();
    const qint64 ms = inicio_.msecsTo(fin);
    return ms > 0 ? ms : 0;
}

namespace {

// The hourglass of the window: while it shows, scanner images are refused.
class Ocupado {
public:
    // Raises the shared counter and shows the hourglass for its lifetime; nested uses stack.
    explicit Ocupado(int& contador) : c_(contador) { ++c_; }
    ~Ocupado() { --c_; }

private:
    int& c_;
    RelojDeArena reloj_;
};

constexpr int kAnchoCaja = 150, kAltoCaja = 190;

wsq::Image leerGris(const QString& archivo)
{
    wsq::Image img;
    QFile f(archivo);
    // Returns an empty image for a missing or unreadable file; callers test pixels.empty().
    if (!f.open(QIODevice::ReadOnly) || !leerBmpGris(f.readAll(), img))
        return {};
    return img;
}

// A finger of a stored archive that is the amputation picture, give or
// take WSQ's small losses, was marked amputated when it was saved.
bool esAmputado(const wsq::Image& dedo, const wsq::Image& amputado)
{
    if (amputado.pixels.empty() || dedo.width != amputado.width || dedo.height != amputado.height
        || dedo.pixels.size() != amputado.pixels.size())
        return false;
    qint64 diferencia = 0;
    for (std::size_t i = 0; i < dedo.pixels.size(); ++i)
        diferencia += std::abs(int(dedo.pixels[i]) - int(amputado.pixels[i]));
    // Allows an average difference of up to 8 grey levels per pixel: for 1000 pixels a total of
    // 8000 still matches, 8001 does not. Different sizes, or no amputation picture, never match.
    return diferencia <= qint64(dedo.pixels.size()) * 8;
}

}  // namespace

TFLiveScanPlano::TFLiveScanPlano(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FLiveScanPlano"));
    setWindowTitle(QStringLiteral("Captura de huellas con LiveScan"));

    // On a scaled screen the window scrolls rather than leave it; the menu
    // stays on top.
    auto* raiz = new QVBoxLayout(contenidoDesplazable(this));
    auto* menu = new QMenuBar(this);
    layout()->setMenuBar(menu);
    QMenu* archivo = menu->addMenu(QStringLiteral("&Archivo"));
    Imprimirficha1 = archivo->addAction(QStringLiteral("&Imprimir ficha"));
    miConfig = archivo->addAction(QStringLiteral("&Configuración"));
    archivo->addSeparator();
    miSalir = archivo->addAction(QStringLiteral("&Salir"));
    QMenu* amputaciones = menu->addMenu(QStringLiteral("A&mputaciones"));
    connect(Imprimirficha1, &QAction::triggered, this, &TFLiveScanPlano::Imprimirficha1Click);
    connect(miConfig, &QAction::triggered, this, &TFLiveScanPlano::miConfigClick);
    connect(miSalir, &QAction::triggered, this, &TFLiveScanPlano::reject);

    lbCodTram = new QLabel(this);
    raiz->addWidget(lbCodTram);

    auto* cuerpo = new QHBoxLayout;
    raiz->addLayout(cuerpo, 1);
    auto* grilla = new QGridLayout;
    cuerpo->addLayout(grilla, 1);
    for (int n = 1; n <= 10; ++n) {
        const int i = n - 1;
        amp_d[i] = amputaciones->addAction(nombreDedo(n));
        amp_d[i]->setObjectName(QStringLiteral("amp_d%1").arg(i));
        // Menu action n marks finger n as amputated.
        connect(amp_d[i], &QAction::triggered, this, [this, n] { AmputarClick(n); });

        auto* marco = new QFrame(this);
        marco->setObjectName(QStringLiteral("rect%1").arg(n));
        marco->setFrameShape(QFrame::Box);
        marco->setLineWidth(3);
        auto* m = new QVBoxLayout(marco);
        m->setContentsMargins(4, 4, 4, 4);
        auto* caja = new QLabel(marco);
        caja->setObjectName(QStringLiteral("dedo%1").arg(n));
        caja->setAlignment(Qt::AlignCenter);
        caja->setMinimumSize(kAnchoCaja, kAltoCaja);
        caja->setFocusPolicy(Qt::StrongFocus);
        // The filter turns clicks and keys on the box into finger selection and viewing.
        caja->installEventFilter(this);
        m->addWidget(caja, 1);
        auto* nombre = new QLabel(nombreDedo(n), marco);
        nombre->setAlignment(Qt::AlignCenter);
        m->addWidget(nombre);
        rect[i] = marco;
        dedo[i] = caja;
        // Right hand above, left hand below, thumb first.
        grilla->addWidget(marco, i / 5, i % 5);
    }

    auto* lado = new QVBoxLayout;
    cuerpo->addLayout(lado);
    auto* clas = new QGroupBox(this);
    auto* fc = new QGridLayout(clas);
    edClasDer = new TClasFundEdit(clas);
    edClasIzq = new TClasFundEdit(clas);
    sbGomaDer = new QToolButton(clas);
    sbGomaIzq = new QToolButton(clas);
    for (QToolButton* b : {sbGomaDer, sbGomaIzq}) {
        b->setText(QStringLiteral("X"));
        b->setToolTip(QStringLiteral("Borra la clasificación dactiloscópica"));
    }
    fc->addWidget(new QLabel(QStringLiteral("Clasificación Derecha:"), clas), 0, 0);
    fc->addWidget(edClasDer, 0, 1);
    fc->addWidget(sbGomaDer, 0, 2);
    fc->addWidget(new QLabel(QStringLiteral("Clasificación Izquierda:"), clas), 1, 0);
    fc->addWidget(edClasIzq, 1, 1);
    fc->addWidget(sbGomaIzq, 1, 2);
    // The eraser sets the placeholder "_____", not an empty text.
    connect(sbGomaDer, &QToolButton::clicked, this, [this] { edClasDer->setClasificacion(QStringLiteral("_____")); });
    connect(sbGomaIzq, &QToolButton::clicked, this, [this] { edClasIzq->setClasificacion(QStringLiteral("_____")); });
    lado->addWidget(clas);

    auto* calidad = new QGroupBox(QStringLiteral(" Calidad NFIQ "), this);
    auto* fq = new QVBoxLayout(calidad);
    lblHuella = new QLabel(calidad);
    lblProm = new QLabel(calidad);
    lblHuella->setMinimumWidth(260);
    fq->addWidget(lblHuella);
    fq->addWidget(lblProm);
    lado->addWidget(calidad);

    btClear = new QPushButton(QStringLiteral("&Limpiar"), this);
    btGrabar = new QPushButton(QStringLiteral("&Grabar"), this);
    btCalidad = new QPushButton(QStringLiteral("&Calidad"), this);
    btPrint = new QPushButton(QStringLiteral("&Imprimir"), this);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    for (QPushButton* b : {btClear, btGrabar, btCalidad, btPrint, btSalir}) {
        // Enter belongs to the finger boxes (view the finger).
        b->setAutoDefault(false);
        lado->addWidget(b);
    }
    lado->addStretch(1);
    connect(btClear, &QPushButton::clicked, this, &TFLiveScanPlano::btClearClick);
    connect(btGrabar, &QPushButton::clicked, this, &TFLiveScanPlano::btGrabarClick);
    connect(btCalidad, &QPushButton::clicked, this, &TFLiveScanPlano::btCalidadClick);
    connect(btPrint, &QPushButton::clicked, this, &TFLiveScanPlano::btPrintClick);
    connect(btSalir, &QPushButton::clicked, this, &TFLiveScanPlano::btSalirClick);

    auto* barra = new QStatusBar(this);
    barra->setSizeGripEnabled(false);
    sbMensaje = new QLabel(barra);
    sbMensaje->setMinimumWidth(400);
    sbDedo = new QLabel(barra);
    sbDedo->setMinimumWidth(100);
    barra->addWidget(sbMensaje, 1);
    barra->addWidget(sbDedo);
    raiz->addWidget(barra);

    FCalidad = new TFCalidad(this);
    // Opens a modal viewer for each request; a file the viewer cannot load shows nothing.
    VerDedo = [this](const QString& archivo, const QString& titulo) {
        TFVerDedo visor(this);
        if (!visor.cargarArchivo(archivo))
            return;
        visor.setWindowTitle(titulo);
        visor.exec();
    };

    // FormCreate.
    reiniciarCalidad();
    CaptureTimer.Start();
    ClickTimer.Start();
    SeleccionarDedo(1);
    ResultZip.clear();
    // dedos.zip is the save target. Any leftover from an earlier window is removed, as are
    // leftover BMPs.
    ZipPath = enCarpeta(QStringLiteral("dedos.zip"));
    QFile::remove(ZipPath);
    borrarBmps();
}

TFLiveScanPlano::~TFLiveScanPlano()
{
    // Turns capture off if the window is still linked to a scanner.
    if (HabilitarCaptura)
        HabilitarCaptura(false);
}

void TFLiveScanPlano::reiniciarCalidad()
{
    // Grades and amputation marks are reset together; both index finger n at n - 1.
    for (EstadoDedo& d : FingerStatus)
        d = EstadoDedo{};
    amputado_.fill(false);
}

bool TFLiveScanPlano::rechazarSoloLectura()
{
    if (!ReadOnly)
        return false;
    Dialogos::actual().mensaje(QStringLiteral("ERROR: Solo se puede modificar las impresiones dactilares\r"
                                              " antes de enviar ó si fue rechazada"));
    return true;
}

bool TFLiveScanPlano::bajaCalidad() const
{
    // An amputated finger has no print to take again: it is left out of the
    // average, and a card with no print at all is not of low quality.
    Dedos impresiones = FingerStatus;
    bool alguna = false;
    for (int i = 0; i < 10; ++i) {
        if (amputado_[i])
            impresiones[i] = EstadoDedo{};
        else
            alguna = true;
    }
    // An average above 3 counts as low quality.
    return alguna && promedioCalidad(impresiones) > 3;
}

void TFLiveScanPlano::borrarBmps()
{
    for (int n = 1; n <= 10; ++n)
        borrarArchivo(nombreBmpDedo(n));
}

bool TFLiveScanPlano::Execute(qlonglong pedido, qlonglong regional, bool readOnly, bool official, QString& clasIzq,
                              QString& clasDer)
{
    // 1.
    reiniciarCalidad();
    Official = official;
    Pedido = pedido;
    Regional = regional;
    ReadOnly = readOnly;
    Modified = false;
    edClasDer->setClasificacion(clasDer);
    edClasIzq->setClasificacion(clasIzq);
    for (QWidget* w : std::initializer_list<QWidget*>{edClasDer, edClasIzq, sbGomaDer, sbGomaIzq})
        w->setEnabled(!readOnly);
    ResultZip.clear();
    // Working files from an earlier capture are removed, so only the stored archive or new scans
    // can fill the boxes.
    borrarArchivo(QStringLiteral("dedos.zip"));
    for (int n = 1; n <= 10; ++n) {
        borrarArchivo(nombreBmpDedo(n));
        borrarArchivo(nombreWsqDedo(n));
    }
    // 2.
    const QString guardada = nombreFichaGuardada(official, pedido, regional);
    std::unique_ptr<Progreso> progreso;
    if (QFile::exists(enCarpeta(guardada))) {
        progreso = Dialogos::actual().progreso(QStringLiteral("Descomprimiendo ficha..."));
        QString mensaje;
        // Progress goes 10, 20 ... 100 as fingers 1 to 10 are decoded.
        if (!cargarFichaGuardada(guardada, [&](int n) { progreso->avanzar(n * 10); }, mensaje)) {
            progreso.reset();
            Dialogos::actual().mensaje(mensaje, Dialogos::Tipo::Error);
            return false;
        }
    }
    // 3.
    const QString archivoAmp = archivoAmputado(carpetaPrograma());
    // The archive holds no amputation marks, so they are inferred by comparing each finger with
    // this picture. Without the picture the image is empty and no finger matches.
    const wsq::Image amputado = archivoAmp.isEmpty() ? wsq::Image{} : leerGris(archivoAmp);
    for (int n = 1; n <= 10; ++n) {
        if (QFile::exists(enCarpeta(nombreBmpDedo(n)))) {
            mostrarDedo(n);
            const wsq::Image img = leerGris(enCarpeta(nombreBmpDedo(n)));
            if (!img.pixels.empty()) {
                // A picture that cannot be read as grey keeps the default state set by
                // reiniciarCalidad.
                FingerStatus[n - 1].status = GradeFinger(img, FingerStatus[n - 1].quality);
                amputado_[n - 1] = esAmputado(img, amputado);
            }
        } else {
            vaciarDedo(n);
        }
    }
    // 4.
    progreso.reset();
    // Modal: scanner callbacks and buttons run inside this loop.
    const int r = exec();
    // 5.
    if (r != QDialog::Accepted)
        return false;
    // Classifications flow back only on accept, that is, after a successful save.
    clasDer = edClasDer->Clasificacion();
    clasIzq = edClasIzq->Clasificacion();
    return true;
}

void TFLiveScanPlano::done(int r)
{
    // FormClose: the pictures live only while the window does.
    borrarBmps();
    // dedos.zip at ZipPath survives the close, so the caller can take ResultZip.
    QDialog::done(r);
}

void TFLiveScanPlano::showEvent(QShowEvent* e)
{
    lbCodTram->setText(QStringLiteral("Pedido: %1 - Regional: %2").arg(Pedido).arg(Regional));
    // Capture is on only while the window is shown.
    if (HabilitarCaptura)
        HabilitarCaptura(true);
    QDialog::showEvent(e);
}

void TFLiveScanPlano::hideEvent(QHideEvent* e)
{
    if (HabilitarCaptura)
        HabilitarCaptura(false);
    QDialog::hideEvent(e);
}

void TFLiveScanPlano::changeEvent(QEvent* e)
{
    // A finger viewer or a question in front takes the scanner away.
    if (e->type() == QEvent::ActivationChange && HabilitarCaptura && isVisible())
        HabilitarCaptura(isActiveWindow());
    QDialog::changeEvent(e);
}

void TFLiveScanPlano::resizeEvent(QResizeEvent* e)
{
    // Each box is rescaled from its kept original, so repeated resizing loses no detail.
    QDialog::resizeEvent(e);
    for (int n = 1; n <= 10; ++n)
        ajustar(n);
}

void TFLiveScanPlano::ajustar(int n)
{
    QLabel* caja = dedo[n - 1];
    const QImage& img = imagen_[n - 1];
    if (img.isNull()) {
        caja->clear();
        return;
    }
    // The picture keeps its proportions inside the box.
    caja->setPixmap(QPixmap::fromImage(img.scaled(caja->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFLiveScanPlano::mostrarDedo(int n)
{
    // A file that fails to load gives a null image and a cleared box.
    QImage img(enCarpeta(nombreBmpDedo(n)));
    imagen_[n - 1] = img;
    ajustar(n);
}

void TFLiveScanPlano::vaciarDedo(int n)
{
    imagen_[n - 1] = {};
    ajustar(n);
}

void TFLiveScanPlano::SeleccionarDedo(int n)
{
    // The previous frame's border is removed only when CurrentFinger holds a finger number.
    if (CurrentFinger >= 1 && CurrentFinger <= 10)
        rect[CurrentFinger - 1]->setStyleSheet({});
    // The object-name selector keeps the red border on this frame, not on the labels inside it.
    rect[n - 1]->setStyleSheet(QStringLiteral("QFrame#rect%1 { border: 3px solid red; }").arg(n));
    CurrentFinger = n;
    sbDedo->setText(nombreDedo(n));
    // Focus moves only while the window is visible; the constructor calls this before the window
    // is shown.
    if (isVisible())
        dedo[n - 1]->setFocus();
}

void TFLiveScanPlano::mostrarCalidad(int n)
{
    const EstadoDedo& d = FingerStatus[n - 1];
    // A finger without an image shows neither its grade nor the average.
    if (d.status == kFaltaImagen) {
        lblHuella->clear();
        lblProm->clear();
        return;
    }
    const int p = promedio();
    lblHuella->setText(QStringLiteral("Huella: ") + textoGrado(d));
    lblProm->setText(QStringLiteral("Promedio: %1 (%2)").arg(p).arg(textoCalidad(p)));
}

void TFLiveScanPlano::dedoClick(int n)
{
    SeleccionarDedo(n);
    mostrarCalidad(n);
}

void TFLiveScanPlano::dedoMouseUp(int n)
{
    // A release counts as a double click when it comes within 500 ms of the previous release, on
    // any finger, and primerSoltar_ is clear. Each release clears primerSoltar_ and restarts the
    // timer.
    const bool doble = !primerSoltar_ && ClickTimer.Elapsed() <= 500;
    primerSoltar_ = false;
    if (doble) {
        SeleccionarDedo(n);
        dedoDblClick();
    } else {
        dedoClick(n);
    }
    ClickTimer.Start();
}

void TFLiveScanPlano::dedoDblClick() { verDedoActual(); }

void TFLiveScanPlano::verDedoActual()
{
    const int n = CurrentFinger;
    const QString bmp = enCarpeta(nombreBmpDedo(n));
    if (!QFile::exists(bmp) || !VerDedo)
        return;
    // The viewer title carries the finger's NFIQ grade, and reselecting afterwards gives focus
    // back to its box.
    VerDedo(bmp, nombreDedo(n) + QStringLiteral(" - NFIQ: ") + textoGrado(FingerStatus[n - 1]));
    SeleccionarDedo(n);
}

void TFLiveScanPlano::FormKeyUp(int tecla, Qt::KeyboardModifiers modificadores)
{
    const bool shift = modificadores & Qt::ShiftModifier;
    // Space, or Tab with no modifier other than keypad, moves forward and wraps: CurrentFinger %
    // 10 + 1 turns 3 into 4 and 10 into 1. Backtab or Shift+Tab moves back, from 1 to 10.
    if (tecla == Qt::Key_Space || (tecla == Qt::Key_Tab && !(modificadores & ~Qt::KeypadModifier)))
        SeleccionarDedo(CurrentFinger % 10 + 1);
    else if (tecla == Qt::Key_Backtab || (tecla == Qt::Key_Tab && shift))
        SeleccionarDedo(CurrentFinger == 1 ? 10 : CurrentFinger - 1);
    else if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
        verDedoActual();
}

void TFLiveScanPlano::keyReleaseEvent(QKeyEvent* e)
{
    // Keys typed into the classification boxes stay there.
    if (!qobject_cast<QLineEdit*>(focusWidget()))
        FormKeyUp(e->key(), e->modifiers());
    QDialog::keyReleaseEvent(e);
}

bool TFLiveScanPlano::eventFilter(QObject* objeto, QEvent* evento)
{
    const auto it = std::find(dedo.begin(), dedo.end(), objeto);
    if (it == dedo.end())
        return QDialog::eventFilter(objeto, evento);
    const int n = int(it - dedo.begin()) + 1;
    switch (evento->type()) {
    case QEvent::MouseButtonRelease:
        // Selection and double clicks act on the release, and the event is consumed.
        dedoMouseUp(n);
        return true;
    case QEvent::KeyPress: {
        // Tab and Enter move between and open fingers, not the focus chain
        // or the default button.
        const int k = static_cast<QKeyEvent*>(evento)->key();
        // Action happens on the release; the press of these keys is only swallowed.
        return k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter
               || k == Qt::Key_Space;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(evento);
        // Consumed here, so the dialog's keyReleaseEvent does not act on the same key a second
        // time.
        FormKeyUp(k->key(), k->modifiers());
        return true;
    }
    default:
        return QDialog::eventFilter(objeto, evento);
    }
}

// A refusal makes the scanner link hand the scanner no device.
bool TFLiveScanPlano::BeforeScan() { return !ocupado(); }

void TFLiveScanPlano::AfterScan(const QByteArray& bmp)
{
    // Ignored while busy or read-only; the scan is dropped, not queued.
    if (ocupado() || ReadOnly)
        return;
    Ocupado o(ocupado_);
    const int n = CurrentFinger;
    // The flip settings are read at every scan, so a change made in Configuración applies to the
    // next one.
    const bool flipHor = dm_.LeerConfig(QStringLiteral("flip_hor")) == QLatin1String("S");
    const bool flipVer = dm_.LeerConfig(QStringLiteral("flip_ver")) == QLatin1String("S");
    // The finger's earlier picture stays until the new one is whole.
    if (!guardarCaptura(bmp, n, flipHor, flipVer)) {
        sbMensaje->setText(QStringLiteral("No se pudo generar el archivo: ") + nombreBmpDedo(n));
        return;
    }
    mostrarDedo(n);
    wsq::Image img;
    QFile f(enCarpeta(nombreBmpDedo(n)));
    EstadoDedo& d = FingerStatus[n - 1];
    // The saved file is read again for grading; a failed read marks the finger as having no image.
    if (f.open(QIODevice::ReadOnly) && leerBmpGris(f.readAll(), img))
        d.status = GradeFinger(img, d.quality);
    else
        d.status = kFaltaImagen;
    // A real scan replaces any amputation picture.
    amputado_[n - 1] = false;
    mostrarCalidad(n);
    Modified = true;
}

void TFLiveScanPlano::btClearClick()
{
    if (rechazarSoloLectura())
        return;
    bool hayHuellas = false;
    // Confirmation is asked only when at least one finger picture exists.
    for (int n = 1; n <= 10; ++n)
        hayHuellas = hayHuellas || QFile::exists(enCarpeta(nombreBmpDedo(n)));
    if (hayHuellas
        && Dialogos::actual().preguntaDestructiva(
               QStringLiteral("Se borrarán las huellas de los diez dedos.\r¿Desea limpiar la ficha?"),
               Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo, QStringLiteral("Atención"))
               != Dialogos::Respuesta::Si)
        return;
    reiniciarCalidad();
    for (int n = 1; n <= 10; ++n) {
        SeleccionarDedo(n);
        borrarArchivo(nombreBmpDedo(n));
        vaciarDedo(n);
    }
    SeleccionarDedo(1);
    sbMensaje->setText(QStringLiteral("OK"));
    // The total time of the save is counted from the last clear.
    CaptureTimer.Start();
}

bool TFLiveScanPlano::btGrabarClick()
{
    if (ocupado() || rechazarSoloLectura())
        return false;
    Dialogos& dlg = Dialogos::actual();
    // Optional, so the busy mark can be lifted before accept() below; any early return lifts it
    // too.
    std::optional<Ocupado> o(std::in_place, ocupado_);
    // 2.
    if (bajaCalidad()
        && dlg.pregunta(QStringLiteral("La ficha del trámite es de baja calidad\r¿Desea volver a tomar las impresiones?"),
                        Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo,
                        QStringLiteral("Atención"))
               == Dialogos::Respuesta::Si)
        return false;
    // 3 - 6.
    std::unique_ptr<Progreso> progreso = dlg.progreso(QStringLiteral("Grabando la ficha..."));
    // For finger n the progress shows n * 10, and the status bar shows the step.
    const ResultadoGrabacion r = grabarDedos(ZipPath, [&](int n, const QString& estado) {
        progreso->avanzar(n * 10);
        sbMensaje->setText(estado);
        dlg.procesarPintado();
    });
    // 7.
    CaptureTimer.Stop();
    progreso.reset();
    o.reset();
    if (!r.ok) {
        // dedo 0 means the archive step failed, and the selection stays as it is.
        if (r.dedo > 0)
            SeleccionarDedo(r.dedo);
        sbMensaje->setText(r.estado);
        return false;
    }
    // 8.
    sbMensaje->setText(QStringLiteral("Ficha del pedido %1 grabada exitosamente! - Total: %2 seg.")
                           .arg(Pedido)
                           .arg(CaptureTimer.Elapsed() / 1000));
    // Execute's caller takes this archive as the window's result.
    ResultZip = ZipPath;
    Dialogos::actual().procesarPintado();
    accept();
    return true;
}

void TFLiveScanPlano::btCalidadClick() { FCalidad->ShowGradeList(QStringLiteral("Calidad de la huella"), FingerStatus); }

void TFLiveScanPlano::btPrintClick()
{
    // The window as it looks now, fitted to the page.
    const QPixmap vista = grab();
    DocumentoImpreso d;
    d.nombre = QStringLiteral("Captura de huellas");
    d.pintar = [&vista](QPainter& p, QPrinter&, QString&) {
        const QRect pagina = p.viewport();
        // The grab is scaled to fit the page with its proportions kept, and setWindow maps pixmap
        // coordinates onto that area.
        const QSize tam = vista.size().scaled(pagina.size(), Qt::KeepAspectRatio);
        p.setViewport(pagina.x(), pagina.y(), tam.width(), tam.height());
        p.setWindow(vista.rect());
        p.drawPixmap(0, 0, vista);
        return true;
    };
    impresion::vistaPrevia(d, this);
}

void TFLiveScanPlano::Imprimirficha1Click()
{
    TInfoWnd info(this);
    imprimirFicha(carpetaPrograma(), carpetaPrograma(), QString::number(Pedido), QString::number(Regional), info, this);
}

void TFLiveScanPlano::miConfigClick()
{
    // Works only when a settings window was linked in.
    if (FConfigLiveScan)
        FConfigLiveScan->exec();
}

void TFLiveScanPlano::AmputarClick(int n)
{
    if (rechazarSoloLectura())
        return;
    const QString amputado = archivoAmputado(carpetaPrograma());
    // Without the picture, nothing changes.
    if (amputado.isEmpty()) {
        Dialogos::actual().mensaje(QStringLiteral("Falta el archivo \"Amputado.BMP\""), Dialogos::Tipo::Error,
                                   QStringLiteral("Error"));
        return;
    }
    // The window is busy while the picture is copied, so scans are refused meanwhile.
    Ocupado o(ocupado_);
    SeleccionarDedo(n);
    // A failed copy leaves the finger's picture and mark unchanged.
    if (!copiarArchivo(amputado, nombreBmpDedo(n))) {
        sbMensaje->setText(QStringLiteral("No se pudo generar el archivo: ") + nombreBmpDedo(n));
        return;
    }
    mostrarDedo(n);
    // The mark removes this finger from the low-quality average.
    amputado_[n - 1] = true;
    Modified = true;
}

void TFLiveScanPlano::btSalirClick() { reject(); }

void TFLiveScanPlano::reject()
{
    // Every way out (Salir, Escape, the close box, the menu) comes here. A
    // save or a capture under way finishes first.
    if (ocupado())
        return;
    if (Modified) {
        const Dialogos::Respuesta r = Dialogos::actual().pregunta(
            QStringLiteral("La huella ha sido modificada. ¿Desea guardarla?"), Dialogos::Tipo::Advertencia,
            Dialogos::BotonSi | Dialogos::BotonNo | Dialogos::BotonCancelar, QStringLiteral("Advertencia"));
        // A successful save closes the window with OK itself; a failed one,
        // or "take them again", leaves it open with the fingers.
        if (r == Dialogos::Respuesta::Si) {
            btGrabarClick();
            return;
        }
        // Cancelar, or closing the question, keeps the window open.
        if (r != Dialogos::Respuesta::No)
            return;
    }
    // No closes without saving, and done() then deletes the pictures.
    QDialog::reject();
}

}  // namespace kez
