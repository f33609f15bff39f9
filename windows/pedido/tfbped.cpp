#include "windows/pedido/tfbped.h"

#include "common/dialogos.h"
#include "store/tdm.h"
#include "store/ui/validador_campo.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

constexpr int kLargoTexto = 15;  // N_CAUSA and X_APE1
constexpr int kMaxPedido = 99999999;  // C_PED: 8 digits

}  // namespace

TFbped::TFbped(Tdm& dm, QWidget* parent) : QDialog(parent), Tabla(dm.ped), dm_(dm)
{
    setObjectName(QStringLiteral("Fbped"));
    setWindowTitle(QStringLiteral("Buscar Pedido"));

    rgCriterio = new QGroupBox(QStringLiteral(" Criterio de Búsqueda "), this);
    rgCriterio->setObjectName(QStringLiteral("rgCriterio"));
    criterios = new QButtonGroup(this);
    auto* grilla = new QGridLayout(rgCriterio);
    auto fila = [&](const QString& texto, const char* nombre, QWidget* caja, Criterio criterio) {
        auto* rb = new QRadioButton(texto, rgCriterio);
        rb->setObjectName(C(nombre));
        criterios->addButton(rb, criterio);
        grilla->addWidget(rb, criterio, 0);
        grilla->addWidget(caja, criterio, 1);
        return rb;
    };
    auto mayusculas = [this](const char* nombre) {
        auto* e = new QLineEdit(rgCriterio);
        e->setObjectName(C(nombre));
        e->setMaxLength(kLargoTexto);
        e->setValidator(new ValidadorCampo(ValidadorCampo::Admite::Todo, ValidadorCampo::Caso::Mayusculas, e));
        return e;
    };
    edPed = new QSpinBox(rgCriterio);
    edPed->setObjectName(QStringLiteral("edPed"));
    edPed->setRange(0, kMaxPedido);
    edCausa = mayusculas("edCausa");
    edApe = mayusculas("edApe");
    rbPedido = fila(QStringLiteral("Código de Pedido"), "rbPedido", edPed, CodigoPedido);
    rbCausa = fila(QStringLiteral("Número de Causa"), "rbCausa", edCausa, NumeroCausa);
    rbApellido = fila(QStringLiteral("Apellido"), "rbApellido", edApe, Apellido);
    grilla->setColumnStretch(1, 1);
    rbPedido->setChecked(true);
    connect(criterios, &QButtonGroup::idToggled, this, &TFbped::CambiarCriterio);

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(C(nombre));
        b->setAutoDefault(false);
        return b;
    };
    btBuscar = boton(QStringLiteral("&Buscar"), "btBuscar");
    // Enter in any box searches.
    btBuscar->setDefault(true);
    btCerrar = boton(QStringLiteral("&Cerrar"), "btCerrar");
    connect(btBuscar, &QPushButton::clicked, this, &TFbped::btBuscarClick);
    connect(btCerrar, &QPushButton::clicked, this, &QDialog::reject);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btBuscar);
    botones->addWidget(btCerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(rgCriterio);
    capa->addLayout(botones);
    CambiarCriterio();
}

TFbped::~TFbped() = default;

void TFbped::CambiarCriterio()
{
    const int elegido = criterios->checkedId();
    edPed->setEnabled(elegido == CodigoPedido);
    edCausa->setEnabled(elegido == NumeroCausa);
    edApe->setEnabled(elegido == Apellido);
}

void TFbped::btBuscarClick()
{
    bool hallado = false;
    // A pending edit is stored first; when that is refused the refusal is
    // the one message and nothing is searched.
    if (Tabla && Tabla->enEdicion() && !Tabla->verificarModoNavegacion()) {
        if (!Tabla->rechazadoPorEvento())
            Dialogos::actual().mensaje(Tabla->ultimoError(), Dialogos::Tipo::Error);
        return;
    }
    if (Tabla) {
        switch (criterios->checkedId()) {
        case CodigoPedido: hallado = Tabla->localizar(C("C_PED"), edPed->value()); break;
        case NumeroCausa:
            // Personal requests have no case number.
            hallado = Tabla != dm_.pedp && Tabla->localizar(C("N_CAUSA"), edCausa->text(), true);
            break;
        case Apellido: hallado = Tabla->localizar(C("X_APE1"), edApe->text(), true); break;
        default: break;
        }
    }
    if (hallado)
        accept();
    else
        Dialogos::actual().mensaje(QStringLiteral("Lo siento, no se ha encontrado el pedido"));
}

}  // namespace kez
