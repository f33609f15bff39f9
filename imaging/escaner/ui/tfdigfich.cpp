/*
 * Holds the fingerprint-card window and its five-character classification editor. A card arrives
 * either from the scanner through TTwainForm, which leaves out.tif and out.bmp in the working
 * folder, or from a loaded file converted into those two files. out.bmp is what gets displayed.
 * Saving converts out.tif into a numbered grayscale JPEG TIFF and reports its path in ResultFile
 * before closing. Before exec, the caller sets ReadOnly, ClasDer, ClasIzq and Modified and calls
 * SetViewState; each show copies these into the editors. Hiding the window clears the page and the
 * out files.
 */
#include "imaging/escaner/ui/tfdigfich.h"

#include "common/archivos.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/reglas/reglas_imagen.h"
#include "imaging/visor/impresion_imagen.h"
#include "imaging/visor/lector_tiff.h"
#include "imaging/visor/vista_pagina.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHideEvent>
#include <QFile>
#include <QImageReader>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kez {

namespace {
const QString kVacia = QStringLiteral("_____");
const QString kTitulo = QStringLiteral("Digitalización de la ficha dactiloscópica");

// For example, huella(3, "TIF") gives "huella3.TIF".
QString huella(int n, const char* ext) { return QStringLiteral("huella%1.%2").arg(n).arg(QLatin1String(ext)); }
}  // namespace

// --- TClasFundEdit ---

TClasFundEdit::TClasFundEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(5);
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    setFont(f);
    setText(kVacia);
    // The width fits six wide characters plus a margin, for a five-character field.
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("XXXXXX")) + 12);
    // Pasted text goes through the same rule.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = cursorPosition();
        setClasificacion(t);
        setCursorPosition(qMin(pos, 5));
    });
}

bool TClasFundEdit::valido(QChar c, int posicion)
{
    // The first position accepts 0 A E I V X _; the others accept 0 1 2 3 4 X _, in either case.
    const QString permitidos = posicion == 0 ? QStringLiteral("0AEIVX_") : QStringLiteral("01234X_");
    return permitidos.contains(c.toUpper());
}

QString TClasFundEdit::normalizar(const QString& valor)
{
    // Short input is padded; for example, "a1" becomes "A1___". A single invalid character resets
    // everything: "A5" becomes "_____".
    QString v = valor.left(5).toUpper();
    while (v.size() < 5)
        v += QLatin1Char('_');
    for (int i = 0; i < 5; ++i)
        if (!valido(v[i], i))
            return kVacia;
    return v;
}

void TClasFundEdit::setClasificacion(const QString& valor)
{
    const QString v = normalizar(valor);
    // setText is called only on a real change, so textChanged fires only then.
    if (v != text())
        setText(v);
}

void TClasFundEdit::keyPressEvent(QKeyEvent* e)
{
    // Deleting would shorten the fixed five characters, so Backspace and Delete are swallowed. A
    // position is cleared by typing "_" over it, or the whole field by its eraser button.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        e->accept();
        return;
    }
    QString t = e->text();
    // Navigation keys, multi-character input and Ctrl/Alt shortcuts go to QLineEdit unchanged.
    if (t.size() != 1 || !t[0].isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    QChar c = t[0].toLower();
    if (c == QLatin1Char('-'))
        c = QLatin1Char('_');
    const int pos = cursorPosition();
    // Typing overwrites the character at the cursor. Input past the fifth position, invalid for
    // its position, or made while read-only is dropped.
    if (isReadOnly() || pos >= 5 || !valido(c, pos))
        return;
    QString v = text();
    v[pos] = c.toUpper();
    setText(v);
    setCursorPosition(pos + 1);
    setClasificacion(text());
    // setText does not emit textEdited, so it is emitted here to keep the single path that
    // normalizes and places the cursor.
    Q_EMIT textEdited(text());
}

// --- TFDigFich ---

TFDigFich::TFDigFich(TTwainForm& twain, QWidget* parent)
    : QDialog(parent, kVentanaConDueno | Qt::WindowStaysOnTopHint),
      twain_(twain)
{
    setObjectName(QStringLiteral("FDigFich"));
    setWindowTitle(kTitulo);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);

    MainMenu1 = new QMenuBar(this);
    QMenu* archivo = MainMenu1->addMenu(QStringLiteral("&Archivo"));
    CargarImagen1 = archivo->addAction(QStringLiteral("&Cargar Imagen"));
    archivo->addSeparator();
    Salir1 = archivo->addAction(QStringLiteral("&Salir"));
    Salir1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* ver = MainMenu1->addMenu(QStringLiteral("&Ver"));
    auto* ajustes = new QActionGroup(this);
    const auto item = [&](const QString& texto) {
        QAction* a = ver->addAction(texto);
        a->setCheckable(true);
        ajustes->addAction(a);
        return a;
    };
    AjustarAncho1 = item(QStringLiteral("&Ajustar al Ancho"));
    AjustarAlto1 = item(QStringLiteral("&Ajustar al alto"));
    TamanoLibre1 = item(QStringLiteral("&Tamaño libre"));
    AjustarAncho1->setChecked(true);
    QMenu* escaner = MainMenu1->addMenu(QStringLiteral("&Scanner"));
    ConfiguracionScanner1 = escaner->addAction(QStringLiteral("&Configuración del Scanner"));
    InterfaceScanner1 = escaner->addAction(QStringLiteral("&Interfaz del escáner"));
    InterfaceScanner1->setCheckable(true);
    Imprimir1 = MainMenu1->addMenu(QStringLiteral("&Imprimir"));
    FojaActual1 = Imprimir1->addAction(QStringLiteral("Foja Actual"));
    FojasInformar1 = Imprimir1->addAction(QStringLiteral("Fojas a Informar"));
    // The print menu stays hidden; printing goes through the print tool button.
    Imprimir1->menuAction()->setVisible(false);
    capa->setMenuBar(MainMenu1);

    // Two rows: in one, the texts were cut on scaled screens.
    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(6, 4, 6, 0);
    auto* manos = new QHBoxLayout;
    manos->setContentsMargins(6, 0, 6, 4);
    btReScan = new QPushButton(QStringLiteral("Digitalizar ficha"), this);
    btPagLoad = new QPushButton(QStringLiteral("Cargar imagen..."), this);
    btSave = new QPushButton(QStringLiteral("&Grabar"), this);
    const auto herramienta = [&](const QString& texto, const QString& ayuda) {
        auto* b = new QToolButton(this);
        b->setText(texto);
        b->setToolTip(ayuda);
        return b;
    };
    sbScanConfig = herramienta(QStringLiteral("Config."), QStringLiteral("Configurar scanner"));
    sbVerAncho = herramienta(QStringLiteral("↔"), QStringLiteral("Ajustar al Ancho"));
    sbVerAlto = herramienta(QStringLiteral("↕"), QStringLiteral("Ajustar al Alto"));
    sbPrint = herramienta(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"));
    cbScannerUI = new QCheckBox(QStringLiteral("Mostrar interfaz del escáner"), this);
    edZoom = new QSpinBox(this);
    // Zoom percent limits are 2..200, the same bounds applied whenever the view's zoom is copied
    // back here.
    edZoom->setRange(2, 200);
    edZoom->setSingleStep(5);
    edZoom->setValue(50);
    edClasDer = new TClasFundEdit(this);
    edClasIzq = new TClasFundEdit(this);
    sbGomaDer = herramienta(QStringLiteral("⌫"), QStringLiteral("Borra la clasificación dactiloscópica"));
    sbGomaIzq = herramienta(QStringLiteral("⌫"), QStringLiteral("Borra la clasificación dactiloscópica"));
    // The buttons take no focus, so Space is never a button press; it reaches the window, which
    // uses it to scan.
    for (QPushButton* b : {btReScan, btPagLoad, btSave}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        barra->addWidget(b);
    }
    barra->addWidget(sbScanConfig);
    barra->addWidget(cbScannerUI);
    barra->addStretch(1);
    manos->addWidget(new QLabel(QStringLiteral("Zoom %"), this));
    manos->addWidget(edZoom);
    manos->addWidget(sbVerAncho);
    manos->addWidget(sbVerAlto);
    manos->addWidget(sbPrint);
    manos->addSpacing(12);
    manos->addWidget(new QLabel(QStringLiteral("Mano derecha"), this));
    manos->addWidget(edClasDer);
    manos->addWidget(sbGomaDer);
    manos->addWidget(new QLabel(QStringLiteral("Mano izquierda"), this));
    manos->addWidget(edClasIzq);
    manos->addWidget(sbGomaIzq);
    manos->addStretch(1);
    capa->addLayout(barra);
    capa->addLayout(manos);

    ImgEdit = new VistaPagina(this);
    // Hidden while there is no card, it keeps its place: the status bar
    // stays at the bottom.
    QSizePolicy politica = ImgEdit->sizePolicy();
    politica.setRetainSizeWhenHidden(true);
    ImgEdit->setSizePolicy(politica);
    capa->addWidget(ImgEdit, 1);
    StatusBar1 = new QStatusBar(this);
    Panel0 = new QLabel(QStringLiteral("Listo"), StatusBar1);
    // Long statuses are cut in the bar, not widening the window past the screen.
    Panel0->setMinimumWidth(200);
    Panel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Panel1 = new QLabel(StatusBar1);
    Panel1->setMinimumWidth(50);
    StatusBar1->addWidget(Panel0, 1);
    StatusBar1->addWidget(Panel1);
    capa->addWidget(StatusBar1);

    connect(btReScan, &QPushButton::clicked, this, &TFDigFich::btDigFicha);
    connect(btPagLoad, &QPushButton::clicked, this, &TFDigFich::btPagLoadClick);
    connect(CargarImagen1, &QAction::triggered, this, &TFDigFich::CargarImagen1Click);
    connect(btSave, &QPushButton::clicked, this, &TFDigFich::btSaveClick);
    connect(sbScanConfig, &QToolButton::clicked, this, &TFDigFich::miScanConfigClick);
    connect(ConfiguracionScanner1, &QAction::triggered, this, &TFDigFich::miScanConfigClick);
    connect(cbScannerUI, &QCheckBox::clicked, this, &TFDigFich::cbScannerUIClick);
    connect(InterfaceScanner1, &QAction::triggered, this, [this](bool marcado) {
        cbScannerUI->setChecked(marcado);
        cbScannerUIClick();
    });
    // Typing a zoom switches the view to free size.
    connect(edZoom, &QSpinBox::valueChanged, this, &TFDigFich::edZoomChange);
    for (QAction* a : {AjustarAncho1, AjustarAlto1, TamanoLibre1})
        connect(a, &QAction::triggered, this, [this, a] { miAdjustClick(a); });
    connect(sbVerAncho, &QToolButton::clicked, this, [this] { miAdjustClick(AjustarAncho1); });
    connect(sbVerAlto, &QToolButton::clicked, this, [this] { miAdjustClick(AjustarAlto1); });
    connect(sbPrint, &QToolButton::clicked, this, &TFDigFich::sbPrintClick);
    connect(FojaActual1, &QAction::triggered, this, &TFDigFich::sbPrintClick);
    connect(edClasDer, &QLineEdit::textChanged, this, &TFDigFich::edClasDerChange);
    connect(edClasIzq, &QLineEdit::textChanged, this, &TFDigFich::edClasIzqChange);
    connect(sbGomaDer, &QToolButton::clicked, this, &TFDigFich::sbGomaDerClick);
    connect(sbGomaIzq, &QToolButton::clicked, this, &TFDigFich::sbGomaIzqClick);
    connect(Salir1, &QAction::triggered, this, &TFDigFich::SalirClick);
    // The spin box shows the zoom the view settled on. Its signals are blocked so this does not
    // switch the mode through edZoomChange.
    connect(ImgEdit, &VistaPagina::zoomCambiado, this, [this] {
        if (ImgEdit->hayPagina()) {
            const QSignalBlocker b(edZoom);
            edZoom->setValue(qBound(2, qRound(ImgEdit->zoom()), 200));
        }
    });
    // The spin box would consume Space, so the filter catches it first.
    edZoom->installEventFilter(this);

    // FormCreate.
    Folder = carpetaPrograma();
    resize(1000, 700);
    setWindowState(Qt::WindowMaximized);
    SetViewState(QStringLiteral("DESHABILITADO"));
}

// The image counts as visible only when the viewer is shown and holds a page.
bool TFDigFich::imagenVisible() const { return ImgEdit->isVisibleTo(this) && ImgEdit->hayPagina(); }

void TFDigFich::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Mostrar();
}

void TFDigFich::Mostrar()
{
    sbPrint->setVisible(true);
    // Never narrower than its bars.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(780, 312)).boundedTo(screen()->availableSize()));
    ApplyFitMode();
    // Scanner settings are reloaded from Huella.INI in the program folder on every show; the
    // configuration command saves to the same file.
    twain_.LoadScanSettings(Folder + QStringLiteral("Huella.INI"));
    edClasDer->setClasificacion(ClasDer);
    edClasIzq->setClasificacion(ClasIzq);
    edClasDer->setEnabled(!ReadOnly);
    edClasIzq->setEnabled(!ReadOnly);
    sbGomaDer->setEnabled(!ReadOnly);
    sbGomaIzq->setEnabled(!ReadOnly);
    actualizarGrabar();
}

void TFDigFich::SetStatus(const QString& texto) { Panel0->setText(texto); }

void TFDigFich::DeleteScanFiles()
{
    borrarArchivo(QStringLiteral("out.tif"));
    borrarArchivo(QStringLiteral("out.bmp"));
}

void TFDigFich::SetViewState(const QString& estado)
{
    // Any state other than "HABILITADO" disables. The disabled state hides the viewer and turns
    // off zoom, print and save, but leaves loading available.
    const bool habilitado = estado == QLatin1String("HABILITADO");
    if (!habilitado) {
        setWindowTitle(kTitulo);
        ImgEdit->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{edZoom, sbVerAncho, sbVerAlto, sbPrint, btSave})
            w->setEnabled(false);
        btPagLoad->setEnabled(true);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{btReScan, btPagLoad, sbScanConfig})
            w->setEnabled(true);
        ImgEdit->show();
        ApplyFitMode();
        for (QWidget* w : std::initializer_list<QWidget*>{edZoom, sbVerAncho, sbVerAlto, sbPrint})
            w->setEnabled(true);
        actualizarGrabar();
    }
    SetStatus(QStringLiteral("Listo"));
}

void TFDigFich::actualizarGrabar()
{
    // Save is enabled by a shown, modified card or by any change in a classification. For example,
    // an unchanged image with the right hand changed from "_____" to "A1___" enables it.
    btSave->setEnabled((Modified && imagenVisible()) || edClasDer->text() != ClasDer
                       || edClasIzq->text() != ClasIzq);
}

void TFDigFich::ApplyFitMode()
{
    RelojDeArena reloj;
    if (AjustarAncho1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Ancho);
    else if (AjustarAlto1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Alto);
    else
        ImgEdit->setZoom(edZoom->value());
    // After fitting, the spin box shows the resulting zoom without triggering free size.
    if (ImgEdit->hayPagina()) {
        const QSignalBlocker b(edZoom);
        edZoom->setValue(qBound(2, qRound(ImgEdit->zoom()), 200));
    }
}

void TFDigFich::miAdjustClick(QAction* item)
{
    item->setChecked(true);
    ApplyFitMode();
}

void TFDigFich::edZoomChange()
{
    const int v = edZoom->value();
    // Values outside 2..200 are ignored, so the mode stays as it is.
    if (v >= 2 && v <= 200) {
        TamanoLibre1->setChecked(true);
        ImgEdit->setZoom(v);
    }
}

bool TFDigFich::ShowScannedImage()
{
    RelojDeArena reloj;
    // A page beyond what the viewer reads (A3 at 1200 dpi) is said, not
    // shown as a grey window. The TIFF says its size without being decoded.
    qint64 ancho = 0, alto = 0;
    {
        LectorTiff tif;
        if (tif.abrir(QStringLiteral("out.tif")))
            if (const auto datos = tif.datosPagina(1)) {
                ancho = datos->ancho;
                alto = datos->alto;
            }
    }
    // The size comes from page 1 of the TIFF header. If the file cannot be opened, both dimensions
    // stay 0 and the check passes.
    if (ancho * alto > LectorTiff::kMaxPixeles) {
        SetStatus(QStringLiteral("La ficha no se puede mostrar"));
        Dialogos::actual().mensaje(QStringLiteral("La ficha digitalizada es demasiado grande (%1 x %2 píxeles).\r"
                                                  "Digitalícela con menos resolución o en un área menor.")
                                       .arg(ancho)
                                       .arg(alto),
                                   Dialogos::Tipo::Error);
        return false;
    }
    // The page shown is the BMP twin, not the TIFF.
    QImageReader lector(enCarpeta(QStringLiteral("out.bmp")));
    const QImage img = lector.read();
    if (img.isNull()) {
        SetStatus(QStringLiteral("La ficha no se puede mostrar"));
        Dialogos::actual().mensaje(
            QStringLiteral("No se pudo leer la ficha digitalizada: %1.").arg(lector.errorString()),
            Dialogos::Tipo::Error);
        return false;
    }
    ImgEdit->setPagina(img);
    ImgEdit->show();
    SetViewState(QStringLiteral("HABILITADO"));
    SetStatus(QStringLiteral("Listo"));
    return true;
}

bool TFDigFich::convertirFicha(const QString& origen, const QString& destino, QString& mensaje)
{
    // Any readable image becomes an 8-bit grayscale TIFF compressed with JPEG at the card quality.
    // The resolution is taken from the source, or 300 dpi when it has none.
    const QImage img = leerImagen(origen);
    if (img.isNull()) {
        mensaje = QStringLiteral("No se pudo leer la imagen \"%1\".").arg(origen);
        return false;
    }
    const QImage gris = img.convertToFormat(QImage::Format_Grayscale8);
    int dpi = dpiDe(img);
    if (dpi <= 0)
        dpi = 300;
    QString e;
    if (!escribirTiffJpeg({gris.constBits(), gris.width(), gris.height(), gris.bytesPerLine()}, destino,
                          kCalidadJpegTarjeta, dpi, &e)) {
        mensaje = QStringLiteral("No se pudo convertir la ficha al formato de envío: %1.").arg(e);
        return false;
    }
    return true;
}

void TFDigFich::LoadImage(const QString& archivo, bool modified)
{
    Modified = modified;
    // SaveCounter gives each conversion its own huellaN files; btSaveClick draws from the same
    // counter.
    const int n = ++SaveCounter;
    const QString tif = huella(n, "TIF"), bmp = huella(n, "BMP");
    borrarArchivo(bmp);
    borrarArchivo(tif);
    QString mensaje;
    bool ok;
    {
        // The progress window lives only for this block, so it is gone before any error message
        // appears.
        auto ventana = Dialogos::actual().progreso(QStringLiteral("Convirtiendo..."));
        ok = convertirFicha(archivo, tif, mensaje);
        if (ok) {
            const QImage gris = leerImagen(tif);
            QString e;
            // The BMP is made from the TIFF just written, so the display shows the card as it will
            // be saved after JPEG compression.
            ok = escribirBmp(gris.convertToFormat(QImage::Format_Grayscale8), bmp, &e);
            if (!ok)
                mensaje = QStringLiteral("No se pudo mostrar la ficha: %1.").arg(e);
        }
    }
    QString e;
    if (ok)
        ok = copiarArchivo(bmp, QStringLiteral("out.bmp"), &e) && copiarArchivo(tif, QStringLiteral("out.tif"), &e);
    if (ok)
        ok = ShowScannedImage();
    else if (mensaje.isEmpty())
        mensaje = QStringLiteral("No se pudo mostrar la ficha.\r%1").arg(e);
    if (!mensaje.isEmpty())
        Dialogos::actual().mensaje(mensaje, Dialogos::Tipo::Error);
    // The copies are in out.tif / out.bmp now.
    borrarArchivo(bmp);
    borrarArchivo(tif);
}

void TFDigFich::btDigFicha()
{
    const auto teclas = QGuiApplication::queryKeyboardModifiers();
    // Holding Shift+Ctrl takes the sample card from the configured files instead of the scanner.
    digitalizar((teclas & Qt::ShiftModifier) && (teclas & Qt::ControlModifier));
}

void TFDigFich::digitalizar(bool muestra)
{
    if (ReadOnly) {
        Dialogos::actual().mensaje(QStringLiteral("ERROR: Solo se puede modificar las impresiones dactilares\r"
                                                  " antes de enviar ó si fue rechazada"));
        return;
    }
    if (ScanInProgress) {
        Dialogos::actual().mensaje(QStringLiteral("Problema de scanner: existe una digitalización en progreso\r"
                                                  "por favor, espere unos segundos y vuelva a intentar"));
        return;
    }
    // The flag blocks a second scan, for example from another Space press handled while the first
    // one is still running.
    ScanInProgress = true;
    SetViewState(QStringLiteral("DESHABILITADO"));
    {
        RelojDeArena reloj;
        SetStatus(QStringLiteral("Digitalizando, por favor espere..."));
        DeleteScanFiles();
        if (!muestra)
            twain_.btMultiClick();
        twain_.close();
        if (muestra) {
            // The sample files are copied into the same out.tif/out.bmp a scan would produce, so
            // both paths continue identically.
            copiarArchivo(ArchivoPruebaTif, QStringLiteral("out.tif"));
            copiarArchivo(ArchivoPruebaBmp, QStringLiteral("out.bmp"));
        }
        activateWindow();
        ScanInProgress = false;
    }
    // An out.tif that exists after the scan is the sign that a page arrived.
    if (QFile::exists(enCarpeta(QStringLiteral("out.tif")))) {
        Modified = true;
        if (ShowScannedImage())
            return;
        // A scan the window cannot show cannot be saved either.
        Modified = false;
        DeleteScanFiles();
        actualizarGrabar();
        return;
    }
    // The window never stays "scanning": it says what became of the page.
    if (!twain_.PaginasNoGuardadas.isEmpty()) {
        SetStatus(QStringLiteral("No se pudo guardar la ficha digitalizada"));
        Dialogos::actual().mensaje(twain_.PaginasNoGuardadas.join(QStringLiteral("\r")), Dialogos::Tipo::Error);
    } else if (!muestra && twain_.UltimoResultado == TTwainForm::Resultado::Cancelada) {
        SetStatus(QStringLiteral("Digitalización cancelada"));
    } else {
        SetStatus(QStringLiteral("No se digitalizó ninguna ficha"));
    }
}

void TFDigFich::btPagLoadClick()
{
    if (ReadOnly) {
        Dialogos::actual().mensaje(QStringLiteral("ERROR: No se puede modificar las impresiones dactilares ya que el "
                                                  "pedido esta en trámite ó ya fue contestado"));
        return;
    }
    const QString elegido = Dialogos::actual().abrirArchivo(
        QStringLiteral("Cargar imagen"),
        QStringLiteral("Tagged Image File Format (*.TIF *.tif *.tiff);;Windows BMP (*.BMP *.bmp)"), Folder);
    if (!elegido.isEmpty())
        LoadImage(elegido, true);
}

void TFDigFich::CargarImagen1Click()
{
    if (ReadOnly) {
        Dialogos::actual().mensaje(
            QStringLiteral("ERROR: Solo se puede modificar la huella\r antes de enviar ó si fue rechazada"));
        return;
    }
    // This checks ReadOnly with its own message before delegating to btPagLoadClick, which checks
    // it again.
    btPagLoadClick();
}

void TFDigFich::btSaveClick()
{
    const int n = ++SaveCounter;
    const QString tif = huella(n, "TIF"), bmp = huella(n, "BMP");
    borrarArchivo(bmp);
    borrarArchivo(tif);
    // Without out.tif nothing is converted, no huella file exists, and only the classifications
    // are taken below while the window stays open.
    if (QFile::exists(enCarpeta(QStringLiteral("out.tif")))) {
        // The scan stays in out.tif until the card exists: a conversion that
        // fails (a full disk) can be tried again.
        QString mensaje;
        bool ok;
        {
            auto ventana = Dialogos::actual().progreso(QStringLiteral("Convirtiendo..."));
            ok = convertirFicha(QStringLiteral("out.tif"), tif, mensaje);
        }
        if (!ok) {
            borrarArchivo(tif);
            SetStatus(QStringLiteral("La ficha no se grabó"));
            Dialogos::actual().mensaje(mensaje, Dialogos::Tipo::Error);
        }
        borrarArchivo(bmp);
    }
    // The classifications are taken whether or not a card was converted; the caller compares them
    // with the record after the window closes.
    ClasDer = edClasDer->Clasificacion();
    ClasIzq = edClasIzq->Clasificacion();
    // The window closes only when a new card file exists. ResultFile then holds its full path,
    // which the caller copies and deletes.
    if (QFile::exists(enCarpeta(tif))) {
        ResultFile = enCarpeta(tif);
        close();
    }
    // After classifications alone are saved, they equal the editors again, so Save turns off
    // unless a modified card is still shown.
    actualizarGrabar();
}

void TFDigFich::miScanConfigClick()
{
    // Settings are saved after the dialog closes, whatever its result.
    twain_.exec();
    twain_.SaveScanSettings(Folder + QStringLiteral("Huella.INI"));
}

void TFDigFich::cbScannerUIClick()
{
    InterfaceScanner1->setChecked(cbScannerUI->isChecked());
    // TTwainForm reads this flag when scanning to decide whether to show the scanner's own
    // interface.
    twain_.ShowScannerUI = cbScannerUI->isChecked();
}

void TFDigFich::edClasDerChange() { actualizarGrabar(); }
void TFDigFich::edClasIzqChange() { actualizarGrabar(); }
// The eraser sets "_____", which fires textChanged and re-evaluates Save.
void TFDigFich::sbGomaDerClick() { edClasDer->setClasificacion(kVacia); }
void TFDigFich::sbGomaIzqClick() { edClasIzq->setClasificacion(kVacia); }

void TFDigFich::sbPrintClick()
{
    if (!ImgEdit->hayPagina())
        return;
    impresion::vistaPrevia(documento(), this);
}

DocumentoImpreso TFDigFich::documento()
{
    DocumentoImpreso d;
    d.nombre = QStringLiteral("Ficha");
    // The painter reads the page at paint time, not when the document is built.
    d.pintar = [this](QPainter& p, QPrinter& impresora, QString& error) {
        const QImage& img = ImgEdit->pagina();
        if (img.isNull()) {
            error = QStringLiteral("No hay ficha para imprimir");
            return false;
        }
        // The full printable width, the height in proportion.
        const QRectF area = impresora.pageLayout().paintRectPixels(impresora.resolution());
        // The image fills the printable width and keeps its proportions. For example, a 4800 px
        // wide area and a 2000x3000 image give a height of 7200. qMax guards against a zero width.
        const double alto = area.width() * img.height() / qMax(1, img.width());
        p.drawImage(QRectF(0, 0, area.width(), alto), img);
        return true;
    };
    return d;
}

bool TFDigFich::imprimir(QPrinter& impresora)
{
    if (ImgEdit->pagina().isNull())
        return false;
    // Returns false when there is no page to print.
    return impresion::pintar(documento(), impresora);
}

void TFDigFich::SalirClick() { close(); }

void TFDigFich::hideEvent(QHideEvent* e)
{
    // Closing by any road (close box, Esc, Salir, a save) hides the window.
    if (!e->spontaneous()) {
        ImgEdit->hide();
        ImgEdit->setPagina({});
        DeleteScanFiles();
    }
    QDialog::hideEvent(e);
}

void TFDigFich::keyPressEvent(QKeyEvent* e)
{
    // Space anywhere in the window that no focused child consumes starts a scan, including the
    // Shift+Ctrl sample.
    if (e->key() == Qt::Key_Space) {
        e->accept();
        btDigFicha();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFDigFich::eventFilter(QObject* o, QEvent* e)
{
    if (o == edZoom && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        btDigFicha();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace kez
