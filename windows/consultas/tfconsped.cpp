/*
 * Runs the order query dialog: two query grids stacked over each other, one on `CpedT` for every
 * order and one on `Cped` filtered by parameters, each paired with its own navigator in a second
 * stack. The radio buttons choose a criterion, and `CambiarCriterio` sets the filter, switches
 * both stacks together and reloads through `btRefreshClick`, which also runs on every show.
 * Viewing, printing and PDF output all act on whichever grid is current, and `Titulo` follows the
 * criterion so that the printed header names it.
 */
#include "windows/consultas/tfconsped.h"

#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/modelo_consulta.h"
#include "store/ui/navegador_datos.h"
#include "windows/consultas/impresion_grilla.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kez {

namespace {
// The base report title; each filtering criterion appends a suffix to it.
const QString kTitulo = QStringLiteral("Informe de Pedidos");
}

TFConsPed::TFConsPed(Tdm& dm, QWidget* parent) : QDialog(parent, kVentanaConDueno), Titulo(kTitulo), dm_(dm)
{
    setObjectName(QStringLiteral("FConsPed"));
    setWindowTitle(QStringLiteral("KEZ - Consulta de Pedidos"));

    using Boton = NavegadorDatos::Boton;
    pilaGrilla_ = new QStackedWidget(this);
    pilaNavegador_ = new QStackedWidget(this);
    // The only place where grids enter pilaGrilla_, so every page of that stack is a
    // GrillaConsulta, and each grid's navigator sits at the same index in pilaNavegador_.
    auto grilla = [this](Consulta* consulta, const char* nombre, NavegadorDatos*& nav) {
        auto* g = new GrillaConsulta(consulta, pilaGrilla_);
        g->setObjectName(QString::fromLatin1(nombre));
        g->horizontalHeader()->setStretchLastSection(true);
        // Double-clicking a row acts like the Ver button.
        connect(g, &QAbstractItemView::doubleClicked, this, &TFConsPed::btVerClick);
        pilaGrilla_->addWidget(g);
        nav = new NavegadorDatos(g, pilaNavegador_);
        nav->setBotonesVisibles({Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo});
        pilaNavegador_->addWidget(nav);
        return g;
    };
    grillaTodos = grilla(dm_.CpedT, "DBGrid1", navTodos);
    grillaFiltro = grilla(dm_.Cped, "DBGridFiltro", navFiltro);
    // A fixed size keeps the navigator from stretching across the button row.
    pilaNavegador_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* grupo = new QButtonGroup(this);
    auto radio = [this, grupo](const QString& texto, const char* nombre) {
        auto* r = new QRadioButton(texto, this);
        r->setObjectName(QString::fromLatin1(nombre));
        grupo->addButton(r);
        return r;
    };
    rbTod = radio(QStringLiteral("&Todos"), "rbTod");
    rbSin = radio(QStringLiteral("&Sin Enviar"), "rbSin");
    rbEnv = radio(QStringLiteral("&Enviados sin Contestar"), "rbEnv");
    rbCon = radio(QStringLiteral("&Contestados"), "rbCon");
    // Starts on the unfiltered grid, which is the first page of both stacks.
    rbTod->setChecked(true);
    // buttonClicked fires on clicks, not on the setChecked above.
    connect(grupo, &QButtonGroup::buttonClicked, this, &TFConsPed::CambiarCriterio);

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Not auto-default, so pressing Enter in the dialog does not press these buttons.
        b->setAutoDefault(false);
        return b;
    };
    btRefresh = boton(QStringLiteral("&Refrescar"), "btRefresh");
    btVer = boton(QStringLiteral("&Ver Pedido"), "btVer");
    btImprimir = boton(QStringLiteral("Imprimir"), "btImprimir");
    btSalir = boton(QStringLiteral("&Salir"), "btSalir");
    connect(btRefresh, &QPushButton::clicked, this, &TFConsPed::btRefreshClick);
    connect(btVer, &QPushButton::clicked, this, &TFConsPed::btVerClick);
    connect(btImprimir, &QPushButton::clicked, this, &TFConsPed::btImprimirClick);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);

    auto* criterio = new QHBoxLayout;
    criterio->addWidget(new QLabel(QStringLiteral("Mostrar Pedidos:"), this));
    for (QRadioButton* r : {rbTod, rbSin, rbEnv, rbCon})
        criterio->addWidget(r);
    criterio->addStretch();
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(pilaNavegador_);
    abajo->addStretch();
    for (QPushButton* b : {btRefresh, btVer, btImprimir, btSalir})
        abajo->addWidget(b);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(criterio);
    capa->addWidget(pilaGrilla_, 1);
    capa->addLayout(abajo);
    resize(1000, 520);
}

TFConsPed::~TFConsPed() = default;

Consulta* TFConsPed::consultaActual() const { return grillaActual()->consulta(); }

GrillaConsulta* TFConsPed::grillaActual() const
{
    // The cast holds because only the grilla lambda adds pages to this stack.
    return static_cast<GrillaConsulta*>(pilaGrilla_->currentWidget());
}

void TFConsPed::CambiarCriterio(QAbstractButton* boton)
{
    // Reset first, so suffixes never pile up from earlier choices.
    Titulo = kTitulo;
    if (boton == rbTod) {
        pilaGrilla_->setCurrentWidget(grillaTodos);
        pilaNavegador_->setCurrentWidget(navTodos);
    } else {
        // Flags for each choice: Sin Enviar gives false and false, Enviados sin Contestar gives
        // true and false, and Contestados gives true and true.
        bool enviado = false, contesta = false;
        if (boton == rbSin) {
            Titulo += QStringLiteral(" sin Enviar");
        } else if (boton == rbEnv) {
            enviado = true;
            Titulo += QStringLiteral(" Enviados sin Contestar");
        } else if (boton == rbCon) {
            enviado = contesta = true;
            Titulo += QStringLiteral(" Contestados");
        } else {
            // For any other button the title stays at the base text and nothing reloads.
            return;
        }
        {
            // One reload for both flags, by the refresh below.
            const QSignalBlocker unaVez(dm_.Cped);
            dm_.Cped->setParametro(QStringLiteral("m_enviado"), enviado);
            dm_.Cped->setParametro(QStringLiteral("m_contesta"), contesta);
        }
        pilaGrilla_->setCurrentWidget(grillaFiltro);
        pilaNavegador_->setCurrentWidget(navFiltro);
    }
    // Reloads whichever grid is now shown, after either branch.
    btRefreshClick();
}

void TFConsPed::btRefreshClick()
{
    // Opened again in place: one reload, never through an empty list.
    Consulta* q = consultaActual();
    // On failure the query is closed and its last error is shown as an error message.
    if (!q->abrir()) {
        q->cerrar();
        Dialogos::actual().mensaje(q->ultimoError(), Dialogos::Tipo::Error);
    }
}

void TFConsPed::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    // Every show reloads the current grid, so reopening the dialog lists fresh data.
    btRefreshClick();
    ajustarAPantalla(this);
}

void TFConsPed::btVerClick()
{
    GrillaConsulta* g = grillaActual();
    // An empty grid has no highlighted order to open.
    if (g->cantidadFilas() == 0)
        return;
    // Positions `ped` on the highlighted order's C_PED; the callback runs only when that key is
    // found and a callback has been set.
    if (dm_.ped->buscarClave(g->valor(QStringLiteral("C_PED"))) && Fped)
        Fped();
}

QString TFConsPed::encabezado() const
{
    // Under the Contestados criterion the second part reads "Informe de Pedidos Contestados",
    // after the regional name read from the configuration key x_reg.
    return QStringLiteral("KEZ - Regional %1 - %2").arg(dm_.LeerConfig(QStringLiteral("x_reg")), Titulo);
}

bool TFConsPed::ImprimirPdf(const QString& archivo, QString* error, int* paginas)
{
    // Prints the model of the grid currently shown, under the current title.
    ImpresionGrilla impresion(*grillaActual()->modelo(), encabezado());
    return impresion.ImprimirPdf(archivo, error, paginas);
}

void TFConsPed::btImprimirClick()
{
    ImpresionGrilla impresion(*grillaActual()->modelo(), encabezado());
    // The preview window gets this dialog as its parent, and printing is done from there.
    impresion.Preview(this);
}

}  // namespace kez
