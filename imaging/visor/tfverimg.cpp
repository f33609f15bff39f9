#include "imaging/visor/tfverimg.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "imaging/visor/impresion_imagen.h"
#include "imaging/visor/vista_pagina.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace kez {

FlechasPagina::FlechasPagina(QWidget* parent) : QWidget(parent)
{
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    btAnterior = new QToolButton(this);
    btAnterior->setArrowType(Qt::LeftArrow);
    btSiguiente = new QToolButton(this);
    btSiguiente->setArrowType(Qt::RightArrow);
    for (QToolButton* b : {btAnterior, btSiguiente}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        capa->addWidget(b);
    }
    connect(btAnterior, &QToolButton::clicked, this, [this] { mover(-1); });
    connect(btSiguiente, &QToolButton::clicked, this, [this] { mover(1); });
}

void FlechasPagina::setRango(int minimo, int maximo)
{
    minimo_ = minimo;
    maximo_ = qMax(minimo, maximo);
    posicion_ = qBound(minimo_, posicion_, maximo_);
}

void FlechasPagina::setPosicion(int posicion) { posicion_ = qBound(minimo_, posicion, maximo_); }

void FlechasPagina::mover(int paso)
{
    const int nueva = qBound(minimo_, posicion_ + paso, maximo_);
    if (nueva == posicion_)
        return;
    posicion_ = nueva;
    Q_EMIT cambiada(nueva);
}

TFVerImg::TFVerImg(QWidget* parent)
    : QDialog(parent, kVentanaConDueno | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FVerImg"));
    setWindowTitle(QStringLiteral("Visualización de Imagenes"));
    setMinimumSize(380, 245);

    MainMenu1 = new QMenuBar(this);
    Imprimir1 = MainMenu1->addAction(QStringLiteral("&Imprimir"));
    Ver1 = MainMenu1->addMenu(QStringLiteral("&Ver"));
    auto* ajustes = new QActionGroup(this);
    const auto item = [&](const QString& texto) {
        QAction* a = Ver1->addAction(texto);
        a->setCheckable(true);
        ajustes->addAction(a);
        return a;
    };
    Ajustaralaventana1 = item(QStringLiteral("Ajustar a la ventana"));
    Ajustaralancho1 = item(QStringLiteral("Ajustar al ancho"));
    Ajustaralalto1 = item(QStringLiteral("Ajustar al alto"));
    Tamaolibre1 = item(QStringLiteral("Tamaño libre"));
    Ajustaralancho1->setChecked(true);
    Salir1 = MainMenu1->addAction(QStringLiteral("&Salir"));
    Salir1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    lbPag = new QLabel(QStringLiteral("Página"), this);
    edPag = new QLineEdit(QStringLiteral("0"), this);
    edPag->setFixedWidth(48);
    udPag = new FlechasPagina(this);
    lbZoom = new QLabel(QStringLiteral("Zoom %"), this);
    edZoom = new QSpinBox(this);
    edZoom->setRange(2, 200);
    edZoom->setSingleStep(5);
    edZoom->setValue(100);
    edZoom->setFixedWidth(70);
    btSalir = new QPushButton(QStringLiteral("&Salir"), this);
    btSalir->setAutoDefault(false);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    ImgEdit = new VistaPagina(this);

    connect(Imprimir1, &QAction::triggered, this, &TFVerImg::Imprimir1Click);
    connect(Salir1, &QAction::triggered, this, &TFVerImg::SalirClick);
    connect(btSalir, &QPushButton::clicked, this, &TFVerImg::SalirClick);
    connect(Ajustaralaventana1, &QAction::triggered, this, &TFVerImg::Ajustaralaventana1Click);
    connect(Ajustaralancho1, &QAction::triggered, this, &TFVerImg::Ajustaralancho1Click);
    connect(Ajustaralalto1, &QAction::triggered, this, &TFVerImg::Ajustaralalto1Click);
    connect(Tamaolibre1, &QAction::triggered, this, &TFVerImg::Tamaolibre1Click);
    connect(edPag, &QLineEdit::textChanged, this, &TFVerImg::edPagChange);
    connect(udPag, &FlechasPagina::cambiada, this, &TFVerImg::udPagChange);
    connect(edZoom, &QSpinBox::valueChanged, this, &TFVerImg::edZoomChange);
    connect(ImgEdit, &VistaPagina::zoomCambiado, this, &TFVerImg::zoomAlCuadro);

    resize(800, 600);
    setWindowState(Qt::WindowMaximized);
}

TFVerImg::~TFVerImg() = default;

int TFVerImg::Ver(const QString& archivo)
{
    ImageFile = archivo;
    return exec();
}

bool TFVerImg::hayArchivo() const { return !mostrado_.isEmpty() && paginas_ > 0; }

void TFVerImg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A window brought back from the task bar keeps what it shows.
    if (!e->spontaneous())
        Mostrar();
}

void TFVerImg::hideEvent(QHideEvent* e)
{
    // The caller deletes its copy of the file once the window closes.
    lector_.cerrar();
    QDialog::hideEvent(e);
}

void TFVerImg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Resize();
}

void TFVerImg::Mostrar()
{
    Resize();
    ApplyFitMode();
    const QString ruta = ImageFile.isEmpty() ? QString() : QFileInfo(enCarpeta(ImageFile)).absoluteFilePath();
    const QFileInfo info(ruta);
    // The same name may hold another request's image by now.
    if (hayArchivo() && ruta == mostrado_ && info.exists() && info.lastModified() == fechaMostrado_
        && info.size() == tamanoMostrado_)
        return;
    if (ruta.isEmpty() || !info.exists()) {
        quitarArchivo();
        return;
    }
    mostrarArchivo(ruta);
}

void TFVerImg::Resize()
{
    const int ancho = width(), alto = height();
    const int altoMenu = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, ancho, altoMenu);
    const int altoFila = qMax(edZoom->sizeHint().height(), btSalir->sizeHint().height());
    const int y = altoMenu + 4;
    int x = 8;
    const auto poner = [&](QWidget* w, int anchoControl) {
        w->setGeometry(x, y, anchoControl, altoFila);
        x += anchoControl + 4;
    };
    poner(lbPag, lbPag->sizeHint().width());
    poner(edPag, edPag->width());
    poner(udPag, udPag->sizeHint().width());
    x += 12;
    poner(lbZoom, lbZoom->sizeHint().width());
    poner(edZoom, edZoom->width());
    btSalir->setGeometry(ancho - 5 - btSalir->sizeHint().width(), y, btSalir->sizeHint().width(), altoFila);
    const int regla = y + altoFila + 4;
    Bevel1->setGeometry(0, regla, ancho, 2);
    const int arriba = regla + 2;
    ImgEdit->setGeometry(0, arriba, ancho - 2, qMax(0, alto - arriba - 2));
    // The image area refits itself on resizing; without a file the mode
    // is made ready for the next one.
    if (!hayArchivo())
        ApplyFitMode();
}

void TFVerImg::ApplyFitMode()
{
    RelojDeArena reloj;
    if (Tamaolibre1->isChecked())
        ImgEdit->setZoom(edZoom->value());
    else if (Ajustaralaventana1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Ventana);
    else if (Ajustaralalto1->isChecked())
        ImgEdit->ajustar(VistaPagina::Ajuste::Alto);
    else
        ImgEdit->ajustar(VistaPagina::Ajuste::Ancho);
    zoomAlCuadro();
}

void TFVerImg::zoomAlCuadro()
{
    if (!ImgEdit->hayPagina())
        return;
    // Showing the zoom is not asking for it: the fit stays in force.
    const QSignalBlocker bloqueo(edZoom);
    edZoom->setValue(qRound(ImgEdit->zoom()));
}

void TFVerImg::edPagChange()
{
    if (!hayArchivo())
        return;
    const int n = corregirCajaPagina(edPag, paginas_);
    udPag->setPosicion(n);
    if (n != pagina_)
        mostrarPagina(n);
}

void TFVerImg::udPagChange(int posicion) { edPag->setText(QString::number(posicion)); }

void TFVerImg::edZoomChange()
{
    const int valor = edZoom->value();
    if (hayArchivo() && valor >= 2 && valor <= 200)
        ImgEdit->setZoom(valor);
}

void TFVerImg::Ajustaralaventana1Click()
{
    Ajustaralaventana1->setChecked(true);
    ApplyFitMode();
}

void TFVerImg::Ajustaralancho1Click()
{
    Ajustaralancho1->setChecked(true);
    ApplyFitMode();
}

void TFVerImg::Ajustaralalto1Click()
{
    if (hayArchivo()) {
        ImgEdit->ajustar(VistaPagina::Ajuste::Alto);
        zoomAlCuadro();
    }
    Ajustaralalto1->setChecked(true);
}

void TFVerImg::Tamaolibre1Click()
{
    Tamaolibre1->setChecked(true);
    ApplyFitMode();
}

void TFVerImg::Imprimir1Click()
{
    if (!hayArchivo())
        return;
    {
        RelojDeArena reloj;
        if (!lector_.abierto() && !lector_.abrir(mostrado_)) {
            Dialogos::actual().mensaje(lector_.error(), Dialogos::Tipo::Error);
            return;
        }
    }
    impresion::vistaPrevia(documentoPaginas(lector_, 1, paginas_), this);
}

bool TFVerImg::imprimir(QPrinter& impresora)
{
    if (!hayArchivo())
        return false;
    RelojDeArena reloj;
    if (!lector_.abierto() && !lector_.abrir(mostrado_)) {
        Dialogos::actual().mensaje(lector_.error(), Dialogos::Tipo::Error);
        return false;
    }
    QString error;
    if (!imprimirPaginas(lector_, impresora, 1, paginas_, error)) {
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
        return false;
    }
    return true;
}

void TFVerImg::SalirClick() { close(); }

bool TFVerImg::mostrarArchivo(const QString& ruta)
{
    RelojDeArena reloj;
    quitarArchivo();
    if (!lector_.abrir(ruta)) {
        Dialogos::actual().mensaje(lector_.error(), Dialogos::Tipo::Error);
        return false;
    }
    const QFileInfo info(ruta);
    mostrado_ = ruta;
    fechaMostrado_ = info.lastModified();
    tamanoMostrado_ = info.size();
    paginas_ = lector_.paginas();
    udPag->setRango(1, paginas_);
    {
        const QSignalBlocker bloqueo(edPag);
        edPag->setText(QStringLiteral("1"));
    }
    return mostrarPagina(1);
}

bool TFVerImg::mostrarPagina(int n)
{
    RelojDeArena reloj;
    pagina_ = n;
    udPag->setPosicion(n);
    if (!lector_.abierto() && !lector_.abrir(mostrado_)) {
        ImgEdit->setPagina({});
        Dialogos::actual().mensaje(lector_.error(), Dialogos::Tipo::Error);
        return false;
    }
    const QImage img = lector_.leerPagina(n);
    ImgEdit->setPagina(img);
    if (img.isNull()) {
        Dialogos::actual().mensaje(lector_.error(), Dialogos::Tipo::Error);
        return false;
    }
    zoomAlCuadro();
    return true;
}

void TFVerImg::quitarArchivo()
{
    lector_.cerrar();
    mostrado_.clear();
    fechaMostrado_ = {};
    tamanoMostrado_ = -1;
    pagina_ = paginas_ = 0;
    ImgEdit->setPagina({});
    udPag->setRango(0, 0);
    const QSignalBlocker bloqueo(edPag);
    edPag->setText(QStringLiteral("0"));
}

}  // namespace kez
