#include "windows/pedido/tfbusqdel.h"

#include "common/dialogos.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kez {

namespace {

QString C(const char* s) { return QString::fromLatin1(s); }

}  // namespace

TFBusqDel::TFBusqDel(Tdm& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("FBusqDel"));
    setWindowTitle(QStringLiteral("Selección del delito"));

    auto* cajas = new QGridLayout;
    auto caja = [&](const QString& etiqueta, const char* nombre, const char* nombreBoton, QToolButton*& limpiar) {
        auto* e = new QLineEdit(this);
        e->setObjectName(C(nombre));
        e->installEventFilter(this);
        limpiar = new QToolButton(this);
        limpiar->setObjectName(C(nombreBoton));
        limpiar->setText(QStringLiteral("×"));
        limpiar->setToolTip(QStringLiteral("Limpiar"));
        limpiar->setFocusPolicy(Qt::ClickFocus);
        connect(limpiar, &QToolButton::clicked, e, &QLineEdit::clear);
        auto* rotulo = new QLabel(etiqueta, this);
        rotulo->setBuddy(e);
        const int r = cajas->rowCount();
        cajas->addWidget(rotulo, r, 0);
        cajas->addWidget(e, r, 1);
        cajas->addWidget(limpiar, r, 2);
        return e;
    };
    edC_tdel = caja(QStringLiteral("Código:"), "edC_tdel", "gmC_tdel", gmC_tdel);
    edLey = caja(QStringLiteral("Ley:"), "edLey", "gmLey", gmLey);
    edArt = caja(QStringLiteral("Art:"), "edArt", "gmArt", gmArt);
    edInc = caja(QStringLiteral("Inc:"), "edInc", "gmInc", gmInc);
    edDel = caja(QStringLiteral("Delito:"), "edDel", "gmDel", gmDel);
    cajas->setColumnStretch(1, 1);

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(C(nombre));
        // Enter belongs to the search boxes, not to a default button.
        b->setAutoDefault(false);
        return b;
    };
    btBuscar = boton(QStringLiteral("&Buscar"), "btBuscar");
    btAceptar = boton(QStringLiteral("&Aceptar"), "btAceptar");
    btCerrar = boton(QStringLiteral("&Cerrar"), "btCerrar");
    connect(btBuscar, &QPushButton::clicked, this, &TFBusqDel::btBuscarClick);
    connect(btAceptar, &QPushButton::clicked, this, &TFBusqDel::btAceptarClick);
    connect(btCerrar, &QPushButton::clicked, this, &QDialog::reject);

    DBGrid1 = new GrillaDatos(dm_.dsTdel, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumnas({C("C_TDEL"), C("N_LEY"), C("N_ART"), C("N_INC"), C("X_TDEL")});
    DBGrid1->setSoloLectura(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    auto* botones = new QVBoxLayout;
    botones->addWidget(btBuscar);
    botones->addWidget(btAceptar);
    botones->addWidget(btCerrar);
    botones->addStretch();
    auto* arriba = new QHBoxLayout;
    arriba->addLayout(cajas, 1);
    arriba->addLayout(botones);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(DBGrid1, 1);
    resize(640, 420);
}

TFBusqDel::~TFBusqDel() = default;

void TFBusqDel::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    if (!evento->spontaneous())
        FormShow();
}

bool TFBusqDel::eventFilter(QObject* objeto, QEvent* evento)
{
    if (evento->type() == QEvent::KeyRelease) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
            && (objeto == edC_tdel || objeto == edLey || objeto == edArt || objeto == edInc || objeto == edDel))
            btBuscarClick();
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFBusqDel::FormShow()
{
    for (QLineEdit* e : {edC_tdel, edLey, edArt, edInc, edDel})
        e->clear();
    const QVariant delito = dm_.ped->valor(C("C_TDEL"));
    if (!delito.isNull())
        dm_.tdel->buscarClave(delito);
}

void TFBusqDel::btBuscarClick()
{
    // The typed text is a bound value, never part of the statement: a quote
    // in a box can neither break nor widen the search.
    QStringList condiciones;
    QVariantList valores;
    auto agregar = [&](const QLineEdit* caja, const char* condicion, const QString& valor) {
        if (caja->text().trimmed().isEmpty())
            return;
        condiciones << C(condicion);
        valores << valor;
    };
    // The code is compared as text turned to lower case; the store compares
    // it with the number the text spells.
    agregar(edC_tdel, "t.C_TDEL = ?", edC_tdel->text().toLower());
    agregar(edLey, "t.N_LEY = ?", edLey->text());
    agregar(edArt, "t.N_ART = ?", edArt->text());
    agregar(edInc, "t.N_INC = ?", edInc->text());
    const QString delito = edDel->text().trimmed().isEmpty() ? QString() : edDel->text().toLower();
    dm_.filtrarDelitos(condiciones.join(QStringLiteral(" AND ")), valores, delito);
}

void TFBusqDel::btAceptarClick()
{
    Dataset* tdel = dm_.tdel;
    // A row whose parent code is 0 heads a category of offences.
    if (tdel->vacio() || tdel->valor(C("C_TDEL_P")).toInt() == 0) {
        Dialogos::actual().mensaje(QStringLiteral("Error: Debe elegir un delito y no una categoría"));
        return;
    }
    accept();
}

void TFBusqDel::done(int resultado)
{
    if (resultado == QDialog::Accepted && !dm_.tdel->vacio())
        dm_.ped->setValor(C("C_TDEL"), dm_.tdel->valor(C("C_TDEL")));
    dm_.filtrarDelitos(QString(), {}, QString());
    QDialog::done(resultado);
}

}  // namespace kez
