/*
 * Runs the multi-page document scan dialog. The TIFF named by DocumentFile is copied to a numbered
 * display copy (scanN.tif), read page by page through lector_, and shown in a VistaPagina. A
 * rotation of the current page waits in giro_ and is written into the display copy by SaveEdits
 * before a page change, a print, a page operation or a close. Rescan, add and insert collect
 * scanned pages from twain_ into a temporary batch, compose a new DocumentFile from the display
 * copy and the batch, and reload it through ShowDocument; delete composes a temporary file without
 * the page. On hide, a changed display copy is renamed over DocumentFile.
 */
#include "imaging/escaner/ui/tfimgdig.h"

#include "common/archivos.h"
#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "imaging/escaner/documento_tiff.h"
#include "imaging/escaner/enderezar.h"
#include "imaging/escaner/ui/ttwainform.h"
#include "imaging/visor/impresion_imagen.h"
#include "imaging/visor/tfverimg.h"
#include "imaging/visor/vista_pagina.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include <cstdio>

namespace kez {

namespace {
const QString kTitulo = QStringLiteral("Digitalización de la documentación");
// Placeholder page that mostrarVacio shows while no document is loaded.
const QString kVacio = QStringLiteral("DocVacio.tif");
}  // namespace

// Builds the menu and the two-row bar, and connects buttons and menu items that do the same job to
// one shared slot. The dialog starts on the placeholder page and opens maximized.
TFImgDig::TFImgDig(TTwainForm& twain, QWidget* parent)
    : QDialog(parent, kVentanaConDueno),
      twain_(twain)
{
    setObjectName(QStringLiteral("FImgDig"));
    setWindowTitle(kTitulo);

    MainMenu1 = new QMenuBar(this);
    QMenu* archivo = MainMenu1->addMenu(QStringLiteral("&Archivo"));
    CargarImagen1 = archivo->addAction(QStringLiteral("&Cargar Imagen..."));
    Imprimir1 = archivo->addAction(QStringLiteral("&Imprimir"));
    archivo->addSeparator();
    Salir1 = archivo->addAction(QStringLiteral("&Salir"));
    Salir1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    QMenu* paginas = MainMenu1->addMenu(QStringLiteral("&Páginas"));
    Redigitalizar1 = paginas->addAction(QStringLiteral("&Redigitalizar"));
    Agregar1 = paginas->addAction(QStringLiteral("&Agregar"));
    Insertar1 = paginas->addAction(QStringLiteral("&Insertar"));
    Borrar1 = paginas->addAction(QStringLiteral("&Borrar"));
    paginas->addSeparator();
    RotaraIzquierda1 = paginas->addAction(QStringLiteral("Rotar a &Izquierda"));
    RotaraDerecha1 = paginas->addAction(QStringLiteral("Rotar a &Derecha"));
    QMenu* ver = MainMenu1->addMenu(QStringLiteral("&Ver"));
    auto* grupo = new QActionGroup(this);
    // Each Ver item is checkable and belongs to one exclusive group, so ApplyFitMode can read the
    // fit mode from whichever item is checked.
    const auto item = [&](const QString& texto) {
        QAction* a = ver->addAction(texto);
        a->setCheckable(true);
        grupo->addAction(a);
        return a;
    };
    AjustarVentana1 = item(QStringLiteral("Ajustar a la ventana"));
    AjustarAncho1 = item(QStringLiteral("Ajustar al ancho"));
    AjustarAlto1 = item(QStringLiteral("Ajustar al alto"));
    TamanoLibre1 = item(QStringLiteral("Tamaño libre"));
    // Fit to width is the default; ApplyFitMode also falls back to it when no other item is
    // checked.
    AjustarAncho1->setChecked(true);
    QMenu* escaner = MainMenu1->addMenu(QStringLiteral("&Scanner"));
    ConfiguracionScanner1 = escaner->addAction(QStringLiteral("Configuración Scanner"));
    InterfaceScanner1 = escaner->addAction(QStringLiteral("Mostrar interfaz del escáner"));
    InterfaceScanner1->setCheckable(true);

    barra = new QWidget(this);
    // Two rows: in one, the buttons' texts were cut on a window of 1000
    // pixels and on scaled screens.
    auto* filas = new QVBoxLayout(barra);
    filas->setContentsMargins(8, 2, 5, 2);
    filas->setSpacing(2);
    auto* fila = new QHBoxLayout;
    auto* vista = new QHBoxLayout;
    filas->addLayout(fila);
    filas->addLayout(vista);
    btScan = new QPushButton(QStringLiteral("Digitalizar"), barra);
    btPagAdd = new QPushButton(QStringLiteral("Agregar Página"), barra);
    btPagInsert = new QPushButton(QStringLiteral("Insertar Página"), barra);
    btPagDel = new QPushButton(QStringLiteral("Borrar Página"), barra);
    btSave = new QPushButton(QStringLiteral("&Grabar"), barra);
    btSalir = new QPushButton(QStringLiteral("&Cerrar"), barra);
    sbScanConfig = new QToolButton(barra);
    sbScanConfig->setText(QStringLiteral("Config."));
    sbScanConfig->setToolTip(QStringLiteral("Configurar scanner"));
    cbScannerUI = new QCheckBox(QStringLiteral("Mostrar interfaz"), barra);
    edPag = new QLineEdit(barra);
    edPag->setFixedWidth(48);
    udPag = new FlechasPagina(barra);
    edZoom = new QSpinBox(barra);
    // This range matches the qBound applied when the view reports its zoom, and the check in
    // edZoomChange.
    edZoom->setRange(2, 200);
    edZoom->setSingleStep(5);
    edZoom->setValue(100);
    sbVerAncho = new QToolButton(barra);
    sbVerAncho->setText(QStringLiteral("↔"));
    sbVerAncho->setToolTip(QStringLiteral("Ajustar al Ancho"));
    sbVerAlto = new QToolButton(barra);
    sbVerAlto->setText(QStringLiteral("↕"));
    sbVerAlto->setToolTip(QStringLiteral("Ajustar al Alto"));
    // With NoFocus no button holds the keyboard focus, so a Space press cannot click a button and
    // is left for the add-page handling in keyReleaseEvent.
    for (QPushButton* b : {btScan, btPagAdd, btPagInsert, btPagDel, btSave}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        fila->addWidget(b);
    }
    fila->addStretch(1);
    vista->addWidget(sbScanConfig);
    vista->addWidget(cbScannerUI);
    vista->addSpacing(8);
    vista->addWidget(new QLabel(QStringLiteral("Página"), barra));
    vista->addWidget(edPag);
    vista->addWidget(udPag);
    vista->addWidget(new QLabel(QStringLiteral("Zoom %"), barra));
    vista->addWidget(edZoom);
    vista->addWidget(sbVerAncho);
    vista->addWidget(sbVerAlto);
    vista->addStretch(1);
    // Added after the stretch, so Cerrar sits at the far right of the top row.
    btSalir->setAutoDefault(false);
    btSalir->setFocusPolicy(Qt::NoFocus);
    fila->addWidget(btSalir);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    ImgEdit = new VistaPagina(this);

    connect(btScan, &QPushButton::clicked, this, &TFImgDig::miRedigitalizarClick);
    connect(Redigitalizar1, &QAction::triggered, this, &TFImgDig::miRedigitalizarClick);
    connect(btPagAdd, &QPushButton::clicked, this, &TFImgDig::miAgregarClick);
    connect(Agregar1, &QAction::triggered, this, &TFImgDig::miAgregarClick);
    connect(btPagInsert, &QPushButton::clicked, this, &TFImgDig::InsertarClick);
    connect(Insertar1, &QAction::triggered, this, &TFImgDig::InsertarClick);
    connect(btPagDel, &QPushButton::clicked, this, &TFImgDig::BorrarClick);
    connect(Borrar1, &QAction::triggered, this, &TFImgDig::BorrarClick);
    connect(CargarImagen1, &QAction::triggered, this, &TFImgDig::CargarImagen1Click);
    connect(edPag, &QLineEdit::textChanged, this, &TFImgDig::edPagChange);
    // The arrows only write the page box; the page change itself then goes through edPagChange, as
    // it does when the operator types a page number.
    connect(udPag, &FlechasPagina::cambiada, this, [this](int n) { edPag->setText(QString::number(n)); });
    connect(edZoom, &QSpinBox::valueChanged, this, &TFImgDig::edZoomChange);
    connect(AjustarVentana1, &QAction::triggered, this, [this] { ajustar(AjustarVentana1); });
    connect(AjustarAncho1, &QAction::triggered, this, [this] { ajustar(AjustarAncho1); });
    connect(TamanoLibre1, &QAction::triggered, this, [this] { ajustar(TamanoLibre1); });
    // Unlike the other fit items, this one does not go through ApplyFitMode. It fits the height
    // only when a document is loaded and leaves edZoom unchanged.
    connect(AjustarAlto1, &QAction::triggered, this, [this] {
        if (!vacio_)
            ImgEdit->ajustar(VistaPagina::Ajuste::Alto);
        AjustarAlto1->setChecked(true);
    });
    connect(sbVerAncho, &QToolButton::clicked, this, [this] { ajustar(AjustarAncho1); });
    connect(sbVerAlto, &QToolButton::clicked, this, [this] { ajustar(AjustarAlto1); });
    connect(RotaraIzquierda1, &QAction::triggered, this, &TFImgDig::RotaraIzquierda1Click);
    connect(RotaraDerecha1, &QAction::triggered, this, &TFImgDig::RotaraDerecha1Click);
    connect(Imprimir1, &QAction::triggered, this, &TFImgDig::Imprimir1Click);
    connect(sbScanConfig, &QToolButton::clicked, this, &TFImgDig::miScannerConfigClick);
    connect(ConfiguracionScanner1, &QAction::triggered, this, &TFImgDig::miScannerConfigClick);
    connect(cbScannerUI, &QCheckBox::clicked, this, &TFImgDig::cbScannerUIClick);
    // The menu item copies its state to the check box and then takes the same path as a click on
    // the box, so the two stay in step.
    connect(InterfaceScanner1, &QAction::triggered, this, [this](bool marcado) {
        cbScannerUI->setChecked(marcado);
        cbScannerUIClick();
    });
    connect(btSave, &QPushButton::clicked, this, &TFImgDig::btSaveClick);
    connect(btSalir, &QPushButton::clicked, this, &TFImgDig::btSalirClick);
    connect(Salir1, &QAction::triggered, this, &TFImgDig::SalirClick);
    connect(ImgEdit, &VistaPagina::zoomCambiado, this, [this] {
        if (ImgEdit->hayPagina()) {
            // The blocker stops setValue from firing edZoomChange, which would feed the rounded
            // value back into the view.
            const QSignalBlocker b(edZoom);
            edZoom->setValue(qBound(2, qRound(ImgEdit->zoom()), 200));
        }
    });
    // Space released while any of these widgets has the focus still adds a page (see eventFilter).
    for (QWidget* w : std::initializer_list<QWidget*>{edZoom, edPag, ImgEdit})
        w->installEventFilter(this);

    // The bar is laid out by hand (Resize): the window is no narrower than it.
    setMinimumSize(std::max(638, barra->minimumSizeHint().width()), 245);

    // FormCreate.
    Folder = carpetaPrograma();
    mostrarVacio();
    resize(1000, 700);
    setWindowState(Qt::WindowMaximized);
}

TFImgDig::~TFImgDig() = default;

void TFImgDig::error(const QString& texto) { Dialogos::actual().mensaje(texto, Dialogos::Tipo::Error); }

// Returns the dialog to the no-document state: the reader is closed, the page counts are zero and
// any pending turn is dropped. The page shown comes from the first placeholder candidate that
// opens; if neither opens, the view gets a null image.
void TFImgDig::mostrarVacio()
{
    lector_.cerrar();
    vacio_ = true;
    pagina_ = paginas_ = 0;
    giro_ = 0;
    paginaLeida_ = QImage();
    // The placeholder of the installation, when there is one: beside the
    // program, or among the files a fresh installation brings.
    QImage hoja;
    for (const QString& archivo : {enCarpeta(kVacio), enCarpeta(QStringLiteral("instalacion/") + kVacio)}) {
        LectorTiff vacio;
        if (vacio.abrir(archivo)) {
            hoja = vacio.leerPagina(1);
            break;
        }
    }
    ImgEdit->setPagina(hoja);
    // A 0..0 range keeps the arrows from offering any page.
    udPag->setRango(0, 0);
    // No page to name before a document is loaded.
    const QSignalBlocker b(edPag);
    edPag->clear();
}

void TFImgDig::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show requested by the program runs Mostrar. A spontaneous show from the window
    // system, such as restoring from minimized, leaves the state as it is.
    if (!e->spontaneous())
        Mostrar();
}

// Starts a session: nothing is unsaved or changed yet, the layout and fit are applied, and the
// scanner settings are loaded from Docu.INI in Folder. If no page is shown and DocumentFile
// exists, it is opened.
void TFImgDig::Mostrar()
{
    Saved = true;
    cambiado_ = false;
    Resize();
    ApplyFitMode();
    setWindowTitle(kTitulo);
    if (vacio_) {
        const QSignalBlocker b(edPag);
        edPag->clear();
    }
    twain_.LoadScanSettings(Folder + QStringLiteral("Docu.INI"));
    if (vacio_ && QFile::exists(enCarpeta(DocumentFile)))
        ShowDocument(DocumentFile);
}

void TFImgDig::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Resize();
}

// Lays out the children by hand: menu, bar, a 2-pixel bevel, then the view in what is left.
// Example: height 700, menu 22, bar 60 gives regla 82 and a view at 84 with height 614. qMax keeps
// the height from going negative in very short windows.
void TFImgDig::Resize()
{
    const int ancho = width(), alto = height();
    const int altoMenu = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, ancho, altoMenu);
    const int altoBarra = barra->sizeHint().height();
    barra->setGeometry(0, altoMenu, ancho, altoBarra);
    const int regla = altoMenu + altoBarra;
    Bevel1->setGeometry(0, regla, ancho, 2);
    ImgEdit->setGeometry(0, regla + 2, ancho - 2, qMax(0, alto - regla - 4));
    // Only the placeholder is refitted on each resize; a loaded document keeps its zoom until the
    // fit mode is applied again.
    if (vacio_)
        ApplyFitMode();
}

void TFImgDig::UpdateCaption()
{
    // Example: 1 page gives "(1 página)" and 3 pages give "(3 páginas)"; because the test is below
    // 2, zero pages also reads as singular.
    setWindowTitle(QStringLiteral("%1 (%2 página%3)").arg(kTitulo).arg(paginas_).arg(paginas_ < 2 ? "" : "s"));
}

// Applies the single checked fit mode. Free size takes the zoom from edZoom; the other modes let
// the view choose a zoom, which is then shown in edZoom rounded and clamped to 2..200 (a fit at
// 37.6% shows 38). The signal is blocked so the box does not push the value back.
void TFImgDig::ApplyFitMode()
{
    RelojDeArena reloj;
    if (TamanoLibre1->isChecked())
        ImgEdit->setZoom(edZoom->value());
    else if (AjustarVentana1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Ventana);
    else if (AjustarAlto1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Alto);
    else
        ImgEdit->ajustar(VistaPagina::Ajuste::Ancho);
    if (ImgEdit->hayPagina()) {
        const QSignalBlocker b(edZoom);
        edZoom->setValue(qBound(2, qRound(ImgEdit->zoom()), 200));
    }
}

void TFImgDig::ajustar(QAction* item)
{
    item->setChecked(true);
    ApplyFitMode();
}

// Returns false when the file is not in the folder or cannot be shown. Example: with
// DisplayCounter at 3, the file is copied to scan4.tif and test-read first. Only if that succeeds
// does the counter become 4 and the old display copy get replaced, so a failed attempt leaves the
// shown document untouched and the next attempt reuses the name scan4.tif.
bool TFImgDig::ShowDocument(const QString& archivo)
{
    if (!QFile::exists(enCarpeta(archivo)))
        return false;
    RelojDeArena reloj;
    // The copy shown stays, and stays shown, until its replacement exists
    // and reads.
    const QString nuevo = QStringLiteral("scan%1.tif").arg(DisplayCounter + 1);
    QString e;
    if (!copiarArchivo(archivo, nuevo, &e)) {
        error(QStringLiteral("No se pudo mostrar el documento.\r%1").arg(e));
        return false;
    }
    {
        LectorTiff prueba;
        if (!prueba.abrir(nuevo) || prueba.paginas() < 1) {
            error(prueba.error());
            borrarArchivo(nuevo);
            return false;
        }
    }
    ++DisplayCounter;
    // The reader is closed before the old display copy is deleted, because the reader has that
    // file open.
    lector_.cerrar();
    if (!DisplayFile.isEmpty() && DisplayFile != nuevo)
        borrarArchivo(DisplayFile);
    DisplayFile = nuevo;
    // The pending turn belonged to the previous copy's page, so it is dropped rather than applied
    // to page 1 of the new one.
    giro_ = 0;
    if (!lector_.abrir(enCarpeta(DisplayFile))) {
        error(lector_.error());
        mostrarVacio();
        return false;
    }
    vacio_ = false;
    paginas_ = lector_.paginas();
    udPag->setRango(1, paginas_);
    mostrarPagina(1);
    {
        // Page 1 is already shown, so the blocker keeps edPagChange from reading it a second time.
        const QSignalBlocker b(edPag);
        edPag->setText(QStringLiteral("1"));
    }
    UpdateCaption();
    return true;
}

// Page numbers start at 1. pagina_ and the arrows move to n even when the read fails; in that case
// the view is cleared and the reader's error is reported.
bool TFImgDig::mostrarPagina(int n)
{
    pagina_ = n;
    udPag->setPosicion(n);
    paginaLeida_ = lector_.leerPagina(n);
    if (paginaLeida_.isNull()) {
        ImgEdit->setPagina({});
        error(lector_.error());
        return false;
    }
    mostrarImagen();
    return true;
}

// giro_ counts quarter turns clockwise (0..3) and is applied on screen only, to the page as read.
// Example: giro_ 3 rotates by 270°, which is the same as one left turn. The file is changed only
// later, by SaveEdits.
void TFImgDig::mostrarImagen()
{
    if (giro_ == 0) {
        ImgEdit->setPagina(paginaLeida_);
        return;
    }
    QTransform t;
    t.rotate(90.0 * giro_);
    QImage girada = paginaLeida_.transformed(t);
    ImgEdit->setPagina(girada);
}

void TFImgDig::SaveEdits()
{
    // giro_ only ever holds 0..3, so this test catches the no-turn case.
    if (vacio_ || giro_ % 4 == 0) {
        giro_ = 0;
        return;
    }
    RelojDeArena reloj;
    // Example: with 5 pages, on page 3 with giro_ 1, every page is kept from the display copy and
    // only piece 3 carries the quarter turn.
    QList<PiezaDocumento> piezas;
    for (int i = 1; i <= paginas_; ++i) {
        PiezaDocumento p = PiezaDocumento::de(DisplayFile, i);
        if (i == pagina_)
            p.giro = giro_;
        piezas.append(p);
    }
    // The pieces are read from the same file that is written, so the reader must let go of it
    // first.
    lector_.cerrar();
    QString e;
    // A turn that cannot be written (a full disk) is said; the page stays
    // as it was.
    if (!componerDocumento(DisplayFile, piezas, &e))
        error(QStringLiteral("No se pudo guardar la rotación de la página %1.\r%2").arg(pagina_).arg(e));
    // The turn is cleared whether or not the write succeeded. After a failure the page is shown
    // again as it is stored.
    giro_ = 0;
    lector_.abrir(enCarpeta(DisplayFile));
    mostrarPagina(qBound(1, pagina_, qMax(1, lector_.paginas())));
}

void TFImgDig::edPagChange()
{
    if (vacio_)
        return;
    // The page number comes from corregirCajaPagina, with paginas_ as the limit. The arrows follow
    // it even when the page stays the same.
    const int n = corregirCajaPagina(edPag, paginas_);
    udPag->setPosicion(n);
    if (n != pagina_) {
        // A turned page keeps its turn when the operator moves on.
        SaveEdits();
        mostrarPagina(n);
    }
}

void TFImgDig::edZoomChange()
{
    const int v = edZoom->value();
    // Values typed outside 2..200 are ignored, as they are while the placeholder is shown.
    if (!vacio_ && v >= 2 && v <= 200)
        ImgEdit->setZoom(v);
}

void TFImgDig::RotaraIzquierda1Click()
{
    if (vacio_)
        return;
    // Adding 3 modulo 4 is one quarter turn back: 0 becomes 3, and 3 becomes 2. cambiado_ makes
    // the close write the document.
    giro_ = (giro_ + 3) % 4;
    cambiado_ = true;
    mostrarImagen();
}

void TFImgDig::RotaraDerecha1Click()
{
    if (vacio_)
        return;
    giro_ = (giro_ + 1) % 4;
    cambiado_ = true;
    mostrarImagen();
}

// Rescan leaves Saved as it is; the reentrancy guard lives in operacionPagina.
void TFImgDig::miRedigitalizarClick() { operacionPagina(QStringLiteral("REDIGITALIZAR")); }

void TFImgDig::miAgregarClick()
{
    // While a page operation is running, a repeated Space or click returns before Saved is
    // touched.
    if (!PageOperation.isEmpty())
        return;
    Saved = false;
    operacionPagina(QStringLiteral("AGREGAR"));
}

void TFImgDig::InsertarClick()
{
    if (!PageOperation.isEmpty())
        return;
    Saved = false;
    operacionPagina(QStringLiteral("INSERTAR"));
}

// PageOperation guards against reentry for the whole run and is cleared at the end. TempCounter
// gives each run fresh temp names, and stale files with those names are removed first.
void TFImgDig::operacionPagina(const QString& operacion)
{
    if (!PageOperation.isEmpty())
        return;
    borrarArchivo(QStringLiteral("out.bmp"));
    PageOperation = operacion;
    RelojDeArena reloj;
    const int m = ++TempCounter;
    const QString lote = QStringLiteral("temp%1.tif").arg(m);
    borrarArchivo(QStringLiteral("temp%1.bmp").arg(m));
    borrarArchivo(lote);

    // Every page of the batch is kept, in the page encoding of the settings.
    EscritorDocumento escritor;
    const CodificacionPagina codificacion = codificacionPara(twain_.ajustes().tipoImagen);
    bool escrito = escritor.abrir(lote);
    int llegadas = 0;
    // Every arriving page is counted. After the first failed write, escrito stays false and no
    // further pages are written, but pages are still counted, so the error below is reported.
    twain_.PaginaProcesada = [&](const QImage& pagina) {
        ++llegadas;
        if (escrito)
            escrito = escritor.agregar(pagina, codificacion);
    };
    twain_.btMultiClick();
    // The callback captures this call's locals by reference, so it is removed before they go out
    // of scope.
    twain_.PaginaProcesada = nullptr;
    twain_.close();
    activateWindow();
    const bool loteListo = llegadas > 0 && escrito && escritor.terminar();
    // No pages at all (a cancelled scan) is silent; pages that arrived but could not be kept are
    // reported.
    if (llegadas > 0 && !loteListo)
        error(QStringLiteral("No se agregó al documento ninguna de las páginas digitalizadas.\r%1")
                  .arg(escritor.error()));
    if (!loteListo)
        escritor.descartar();

    // The document is composed beside the copy shown, which stays until the
    // new one exists: a failure leaves both as they were.
    SaveEdits();
    const int nuevas = loteListo ? contarPaginas(lote) : 0;
    if (nuevas > 0) {
        QList<PiezaDocumento> piezas;
        // Rescanning, or scanning with nothing loaded, makes the batch the whole document.
        const int actuales = vacio_ || operacion == QLatin1String("REDIGITALIZAR") ? 0 : paginas_;
        // Example: 4 pages, on page 2, inserting 3 scanned pages gives display page 1, batch pages
        // 1–3, then display pages 2–4: 7 pages, with the new ones at 2–4. Adding puts the batch
        // after page 4 instead.
        const int posicion = operacion == QLatin1String("INSERTAR") ? qBound(1, pagina_, actuales + 1) : actuales + 1;
        for (int i = 1; i < posicion; ++i)
            piezas.append(PiezaDocumento::de(DisplayFile, i));
        for (int i = 1; i <= nuevas; ++i)
            piezas.append(PiezaDocumento::de(lote, i));
        for (int i = posicion; i <= actuales; ++i)
            piezas.append(PiezaDocumento::de(DisplayFile, i));
        QString e;
        // The result goes to DocumentFile and is then shown through a new display copy. After an
        // add, the last page (7 in the example) is shown.
        if (componerDocumento(DocumentFile, piezas, &e)) {
            cambiado_ = true;
            if (ShowDocument(DocumentFile) && operacion == QLatin1String("AGREGAR"))
                edPag->setText(QString::number(paginas_));
        } else {
            error(QStringLiteral("No se pudo agregar la página al documento.\r%1").arg(e));
        }
    }
    borrarArchivo(lote);
    activateWindow();
    PageOperation.clear();
}

void TFImgDig::BorrarClick()
{
    if (vacio_)
        return;
    Saved = false;
    // A document must keep at least one page, so the last page cannot be deleted.
    if (paginas_ <= 1) {
        Dialogos::actual().pregunta(
            QStringLiteral("No se puede borrar esta página porque\run documento no puede quedar vacío"),
            Dialogos::Tipo::Advertencia, Dialogos::BotonOk, QStringLiteral("Advertencia"));
        return;
    }
    if (Dialogos::actual().preguntaDestructiva(QStringLiteral("¿Está seguro que desea borrar esta página?"),
                                    Dialogos::Tipo::Confirmacion, Dialogos::BotonSi | Dialogos::BotonNo,
                                    QStringLiteral("Atención"))
        != Dialogos::Respuesta::Si)
        return;
    // The page number is taken before SaveEdits, which shows the current page again.
    const int p = pagina_;
    SaveEdits();
    RelojDeArena reloj;
    const int m = ++TempCounter;
    const QString temporal = QStringLiteral("temp%1.tif").arg(m);
    borrarArchivo(QStringLiteral("temp%1.bmp").arg(m));
    borrarArchivo(temporal);
    // Every page takes the encoding of the new first page.
    const int primera = p == 1 ? 2 : 1;
    std::optional<CodificacionPagina> codificacion = codificacionDe(DisplayFile, primera);
    if (!codificacion) {
        const auto datos = lector_.datosPagina(primera);
        codificacion = datos && datos->bitsPorMuestra == 1 ? CodificacionPagina::Grupo4 : CodificacionPagina::JpegGris;
    }
    QList<PiezaDocumento> piezas;
    for (int i = 1; i <= paginas_; ++i) {
        if (i == p)
            continue;
        PiezaDocumento pieza = PiezaDocumento::de(DisplayFile, i);
        pieza.codificacion = codificacion;
        piezas.append(pieza);
    }
    QString e;
    // On failure the shown document stays as it was; DocumentFile itself is changed only when the
    // dialog closes.
    if (!componerDocumento(temporal, piezas, &e)) {
        error(QStringLiteral("No se pudo borrar la página.\r%1").arg(e));
        return;
    }
    // ShowDocument copies the temporary file to a new display copy, so the temporary file can be
    // deleted afterwards.
    if (ShowDocument(temporal))
        cambiado_ = true;
    borrarArchivo(temporal);
}

void TFImgDig::CargarImagen1Click()
{
    // Saved is cleared even when the file dialog is cancelled.
    Saved = false;
    const QString elegido = Dialogos::actual().abrirArchivo(
        QStringLiteral("Cargar TIF"), QStringLiteral("Tagged Image File Format (*.TIF *.tif *.tiff)"), Folder);
    if (elegido.isEmpty())
        return;
    {
        // A file that is no readable TIFF would take the document's place
        // and show nothing: the document stays as it is.
        LectorTiff prueba;
        if (!prueba.abrir(elegido) || prueba.leerPagina(1).isNull()) {
            error(prueba.error().isEmpty() ? QStringLiteral("No se pudo leer %1.").arg(elegido) : prueba.error());
            return;
        }
    }
    QString e;
    if (!copiarArchivo(elegido, DocumentFile, &e)) {
        error(QStringLiteral("No se pudo cargar la imagen.\r%1").arg(e));
        return;
    }
    // The chosen file now stands as DocumentFile; cambiado_ makes the close write the display copy
    // back over it.
    cambiado_ = true;
    ShowDocument(DocumentFile);
}

void TFImgDig::Imprimir1Click()
{
    if (vacio_)
        return;
    // The pending turn is written first, so the preview matches the screen.
    SaveEdits();
    impresion::vistaPrevia(documentoPaginas(lector_, 1, paginas_), this);
}

// Returns false when nothing is loaded or printing fails; in the failing case the error is shown
// first.
bool TFImgDig::imprimir(QPrinter& impresora)
{
    if (vacio_)
        return false;
    SaveEdits();
    RelojDeArena reloj;
    QString e;
    if (!imprimirPaginas(lector_, impresora, 1, paginas_, e)) {
        error(e);
        return false;
    }
    return true;
}

void TFImgDig::miScannerConfigClick()
{
    twain_.exec();
    // The settings go to the same Docu.INI that Mostrar loads, so they are in effect the next time
    // the dialog opens.
    twain_.SaveScanSettings(Folder + QStringLiteral("Docu.INI"));
}

void TFImgDig::cbScannerUIClick()
{
    InterfaceScanner1->setChecked(cbScannerUI->isChecked());
    twain_.ShowScannerUI = cbScannerUI->isChecked();
}

void TFImgDig::btSaveClick()
{
    // With Saved set, the hide that follows asks nothing and keeps the file.
    Saved = true;
    close();
}

void TFImgDig::btSalirClick()
{
    // DocumentFile is removed before accept hides the dialog. hideEvent then renames the display
    // copy into its place when cambiado_ is set.
    borrarArchivo(DocumentFile);
    accept();
}

void TFImgDig::SalirClick() { close(); }

void TFImgDig::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // A spontaneous hide (minimizing) keeps the document open.
    if (e->spontaneous())
        return;
    // Cerrar: the document shown, with its pending edits, becomes the
    // document. Nothing shown, or nothing changed: the file stays as it is.
    if (!vacio_) {
        SaveEdits();
        // The reader must release the display copy before it can be renamed or deleted.
        lector_.cerrar();
        // The copy shown is renamed into place: no second copy is needed,
        // and a failure leaves the document as it was.
        if (cambiado_
            && std::rename(QFile::encodeName(enCarpeta(DisplayFile)).constData(),
                           QFile::encodeName(enCarpeta(DocumentFile)).constData())
                   != 0)
            error(QStringLiteral("No se pudo guardar el documento %1.").arg(DocumentFile));
        // After a successful rename the display copy no longer exists; otherwise this removes it.
        borrarArchivo(DisplayFile);
        DisplayFile.clear();
    }
    mostrarVacio();
    PageOperation.clear();
    // FormHide.
    if (!Saved
        && Dialogos::actual().pregunta(QStringLiteral("¿Desea guardar la imágen?"), Dialogos::Tipo::Confirmacion,
                                       Dialogos::BotonSi | Dialogos::BotonNo)
               != Dialogos::Respuesta::Si)
        borrarArchivo(DocumentFile);
}

void TFImgDig::keyReleaseEvent(QKeyEvent* e)
{
    // Space released on the dialog adds pages. Every key release is accepted, whatever the key.
    if (e->key() == Qt::Key_Space)
        miAgregarClick();
    e->accept();
}

bool TFImgDig::eventFilter(QObject* o, QEvent* e)
{
    // Space released in edZoom, edPag or the view is consumed here, so that widget never sees it.
    // Other events pass on unchanged.
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        miAgregarClick();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace kez
