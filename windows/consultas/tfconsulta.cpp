#include "windows/consultas/tfconsulta.h"

#include "common/dialogos.h"
#include "common/ui/ventanas.h"
#include "store/tdm.h"
#include "store/ui/grilla_datos.h"
#include "store/ui/navegador_datos.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kez {

namespace {

const QString kNoEncontrado = QStringLiteral("Disculpe, no se encontraron pedidos\rque cumplan las condiciones");

enum { kTablaPed, kTablaPedp, kTablaSup };
enum { kPaginaCodigo, kPaginaNombres, kPaginaDocumento };

// The grid's columns, in order; aliases have neither sex, birth date, age
// nor document, and personal requests no age.
struct ColumnaResultado {
    const char* campo;
    const char* etiqueta;
    int ancho;
    bool enPedp, enSup;
};
const ColumnaResultado kColumnas[] = {
    {"C_PED", "Código de Pedido", 10, true, true}, {"X_APE1", "Apellido 1", 15, true, true},
    {"X_APE2", "Apellido 2", 15, true, true},      {"X_NOM1", "Nombre 1", 15, true, true},
    {"X_NOM2", "Nombre 2", 15, true, true},        {"X_NOM3", "Nombre 3", 15, true, true},
    {"C_SEXO", "Sexo", 4, true, false},            {"F_NAC", "Fecha de Nacimiento", 10, true, false},
    {"N_EDAD", "Edad", 4, false, false},           {"N_DOC", "Documento", 10, true, false},
};

// The store's table behind each choice: never built from typed text.
QString tablaSql(int tabla)
{
    switch (tabla) {
    case kTablaPedp: return QStringLiteral("pedp");
    case kTablaSup: return QStringLiteral("sup");
    default: return QStringLiteral("ped");
    }
}

QString seleccion(int tabla)
{
    QStringList campos;
    for (const auto& c : kColumnas) {
        const bool hay = tabla == kTablaPed || (tabla == kTablaPedp ? c.enPedp : c.enSup);
        const QString nombre = QString::fromLatin1(c.campo);
        campos << (hay ? nombre : QStringLiteral("NULL AS ") + nombre);
    }
    return QStringLiteral("SELECT ") + campos.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
           + tablaSql(tabla);
}

QList<Consulta::Columna> columnasResultado()
{
    QList<Consulta::Columna> r;
    for (const auto& c : kColumnas)
        r.append({QString::fromLatin1(c.campo), QString::fromUtf8(c.etiqueta), c.ancho, Qt::AlignLeft});
    return r;
}

QString sinBlancosFinales(QString t)
{
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

}  // namespace

TFConsulta::TFConsulta(Tdm& dm, QWidget* parent) : QDialog(parent, kVentanaConDueno), dm_(dm)
{
    setObjectName(QStringLiteral("FConsulta"));
    setWindowTitle(QStringLiteral("Consulta de Pedidos"));

    rgTabla = new QGroupBox(QStringLiteral("Pedidos"), this);
    rgTabla->setObjectName(QStringLiteral("rgTabla"));
    grupo_ = new QButtonGroup(this);
    auto radio = [this](const QString& texto, const char* nombre, int id) {
        auto* r = new QRadioButton(texto, rgTabla);
        r->setObjectName(QString::fromLatin1(nombre));
        grupo_->addButton(r, id);
        return r;
    };
    rbOficiales = radio(QStringLiteral("Oficiales"), "rbOficiales", kTablaPed);
    rbPersonales = radio(QStringLiteral("Personales"), "rbPersonales", kTablaPedp);
    rbSupuestos = radio(QStringLiteral("Supuestos"), "rbSupuestos", kTablaSup);
    rbOficiales->setChecked(true);
    auto* capaTabla = new QVBoxLayout(rgTabla);
    capaTabla->addWidget(rbOficiales);
    capaTabla->addWidget(rbPersonales);
    capaTabla->addWidget(rbSupuestos);

    auto caja = [this](const char* nombre, int largo) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setMaxLength(largo);
        return e;
    };
    pbusq = new QTabWidget(this);
    pbusq->setObjectName(QStringLiteral("pbusq"));

    auto* pagCodigo = new QWidget(pbusq);
    c_tram = caja("c_tram", 8);
    c_tram->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), c_tram));
    QFont negrita = c_tram->font();
    negrita.setPointSize(12);
    negrita.setBold(true);
    c_tram->setFont(negrita);
    c_tram->installEventFilter(this);
    auto* capaCodigo = new QFormLayout(pagCodigo);
    auto* etCodigo = new QLabel(QStringLiteral("Código:"), pagCodigo);
    etCodigo->setFont(negrita);
    capaCodigo->addRow(etCodigo, c_tram);
    pbusq->addTab(pagCodigo, QStringLiteral("Por Código de Pedido"));

    auto* pagNombres = new QWidget(pbusq);
    ape1 = caja("ape1", 15);
    ape2 = caja("ape2", 15);
    nom1 = caja("nom1", 15);
    nom2 = caja("nom2", 15);
    nom3 = caja("nom3", 15);
    auto* capaNombres = new QFormLayout(pagNombres);
    auto fila = [](QLineEdit* a, QLineEdit* b, QLineEdit* c = nullptr) {
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b);
        if (c)
            h->addWidget(c);
        return h;
    };
    capaNombres->addRow(QStringLiteral("Apellidos:"), fila(ape1, ape2));
    capaNombres->addRow(QStringLiteral("Nombres:"), fila(nom1, nom2, nom3));
    pbusq->addTab(pagNombres, QStringLiteral("Por Apellidos y Nombres"));

    auto* pagDocumento = new QWidget(pbusq);
    n_doc = caja("n_doc", 8);
    n_doc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), n_doc));
    auto* capaDocumento = new QFormLayout(pagDocumento);
    capaDocumento->addRow(QStringLiteral("Número:"), n_doc);
    pbusq->addTab(pagDocumento, QStringLiteral("Por Número de Documento"));

    auto boton = [this](const QString& texto, const char* nombre) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setAutoDefault(false);
        return b;
    };
    btBus = boton(QStringLiteral("&Buscar"), "btBus");
    btBus->setDefault(true);
    btView = boton(QStringLiteral("&Ver Pedido"), "btView");
    btSalir = boton(QStringLiteral("&Salir"), "btSalir");
    connect(btBus, &QPushButton::clicked, this, &TFConsulta::btBusClick);
    connect(btView, &QPushButton::clicked, this, &TFConsulta::btViewClick);
    connect(btSalir, &QPushButton::clicked, this, &QWidget::close);

    dm_.qConsulta->setColumnas(columnasResultado());
    dbgV_tram = new GrillaConsulta(dm_.qConsulta, this);
    dbgV_tram->setObjectName(QStringLiteral("dbgV_tram"));
    dbgV_tram->setToolTip(QStringLiteral("Haga doble click para ver el detalle del trámite"));
    dbgV_tram->horizontalHeader()->setStretchLastSection(true);
    connect(dbgV_tram, &QAbstractItemView::doubleClicked, this, &TFConsulta::btViewClick);

    using Boton = NavegadorDatos::Boton;
    DBNavigator1 = new NavegadorDatos(dbgV_tram, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setBotonesVisibles({Boton::Primero, Boton::Anterior, Boton::Siguiente, Boton::Ultimo,
                                      Boton::Refrescar});
    DBNavigator1->setAyuda(Boton::Primero, QStringLiteral("Primer Trámite"));
    DBNavigator1->setAyuda(Boton::Anterior, QStringLiteral("Trámite anterior"));
    DBNavigator1->setAyuda(Boton::Siguiente, QStringLiteral("Trámite siguiente"));
    DBNavigator1->setAyuda(Boton::Ultimo, QStringLiteral("Último Trámite"));
    DBNavigator1->setAyuda(Boton::Refrescar, QStringLiteral("Actualizar"));

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(rgTabla);
    arriba->addWidget(pbusq, 1);
    auto* derecha = new QVBoxLayout;
    derecha->addStretch();
    derecha->addWidget(btBus);
    arriba->addLayout(derecha);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(DBNavigator1);
    abajo->addStretch();
    abajo->addWidget(btView);
    abajo->addWidget(btSalir);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(dbgV_tram, 1);
    capa->addLayout(abajo);
    resize(900, 480);
    habilitar();
}

TFConsulta::~TFConsulta() = default;

void TFConsulta::setVentanas(VentanasConsulta ventanas)
{
    ventanas_ = std::move(ventanas);
    habilitar();
}

void TFConsulta::habilitar()
{
    // Personal requests are searched only where their window can open them.
    const bool personales = static_cast<bool>(ventanas_.FPedP);
    rbPersonales->setEnabled(personales);
    if (!personales && rbPersonales->isChecked())
        rbOficiales->setChecked(true);
}

void TFConsulta::showEvent(QShowEvent* evento)
{
    QDialog::showEvent(evento);
    dm_.qConsulta->cerrar();
    // The letter may have put its own columns on the shared query.
    dm_.qConsulta->setColumnas(columnasResultado());
    pbusq->setCurrentIndex(kPaginaCodigo);
    c_tram->clear();
    c_tram->setFocus();
    ajustarAPantalla(this);
}

void TFConsulta::closeEvent(QCloseEvent* evento)
{
    dm_.qConsulta->cerrar();
    QDialog::closeEvent(evento);
}

bool TFConsulta::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == c_tram && evento->type() == QEvent::KeyRelease) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
            c_tram->clear();
    }
    return QDialog::eventFilter(objeto, evento);
}

bool TFConsulta::buscar(QString* error)
{
    Consulta& q = *dm_.qConsulta;
    const int tabla = grupo_->checkedId();
    const QString base = seleccion(tabla);
    switch (pbusq->currentIndex()) {
    case kPaginaCodigo: {
        // Number 0 or a blank box searches nothing.
        const qint64 n = c_tram->text().trimmed().toLongLong();
        if (n <= 0)
            return true;
        q.setSql(base + QStringLiteral(" WHERE c_ped = :q_cped"));
        q.setParametro(QStringLiteral("q_cped"), n);
        break;
    }
    case kPaginaNombres: {
        // Each typed name is a bound value: quotes in a name are just letters.
        const std::pair<QLineEdit*, const char*> cajas[] = {
            {ape1, "x_ape1"}, {ape2, "x_ape2"}, {nom1, "x_nom1"}, {nom2, "x_nom2"}, {nom3, "x_nom3"}};
        QString condiciones;
        int n = 0;
        for (const auto& [caja, campo] : cajas) {
            const QString texto = sinBlancosFinales(caja->text());
            if (texto.isEmpty())
                continue;
            const QString parametro = QStringLiteral("q_") + QString::fromLatin1(campo);
            condiciones += u' ';
            if (n++ > 0)
                condiciones += QStringLiteral("AND ");
            const QString columna = QString::fromLatin1(campo);
            // Still an exact match; the request tables index the surname
            // ignoring case (for the quick search), which this first term lets
            // the search walk.
            if (columna == QLatin1String("x_ape1") && tabla != kTablaSup)
                condiciones += columna + QStringLiteral(" = :") + parametro + QStringLiteral(" COLLATE NOCASE AND ");
            // The first name given, the most telling, is the one searched by
            // its index; the others only filter what it finds ("+" keeps a
            // common first name from being walked instead of the surname).
            condiciones += (n > 1 ? QStringLiteral("+") : QString()) + columna + QStringLiteral(" = :") + parametro
                           + u'\n';
            q.setParametro(parametro, texto);
        }
        if (condiciones.isEmpty())
            return true;
        q.setSql(base + QStringLiteral(" WHERE") + condiciones);
        break;
    }
    case kPaginaDocumento: {
        const QString texto = n_doc->text().trimmed();
        if (texto.isEmpty())
            return true;
        if (tabla == kTablaSup)
            return true;  // aliases carry no document
        q.setSql(base + QStringLiteral(" WHERE n_doc = :q_ndoc"));
        q.setParametro(QStringLiteral("q_ndoc"), texto.toLongLong());
        break;
    }
    default:
        return true;
    }
    if (!q.abrir()) {
        *error = q.ultimoError();
        return false;
    }
    return true;
}

void TFConsulta::btBusClick()
{
    // 1.
    static const char* const kTablas[] = {"Ped.dbf", "Pedp.dbf", "Sup.dbf"};
    const int tabla = grupo_->checkedId();
    Tabla = QString::fromLatin1(kTablas[tabla < 0 ? 0 : tabla]);
    QString error;
    bool bien;
    {
        RelojDeArena reloj;
        dm_.qConsulta->cerrar();
        // 2. to 4.
        bien = buscar(&error);
    }
    // 5.
    if (!bien) {
        Dialogos::actual().mensaje(error, Dialogos::Tipo::Error);
        return;
    }
    if (!dm_.qConsulta->activa() || dbgV_tram->cantidadFilas() == 0)
        Dialogos::actual().mensaje(kNoEncontrado);
}

void TFConsulta::btViewClick()
{
    // 1.
    if (!dm_.qConsulta->activa() || dbgV_tram->cantidadFilas() == 0) {
        Dialogos::actual().mensaje(QStringLiteral("No hay pedido para visualizar"));
        return;
    }
    const QVariant cPed = dbgV_tram->valor(QStringLiteral("C_PED"));
    const QString tabla = Tabla.toLower();
    // 2. and 3.: an alias opens the official request it belongs to.
    if (tabla == QLatin1String("ped.dbf") || tabla == QLatin1String("sup.dbf")) {
        if (dm_.ped->localizar(QStringLiteral("C_PED"), cPed) && ventanas_.Fped)
            ventanas_.Fped();
    } else if (tabla == QLatin1String("pedp.dbf")) {
        // 4.
        if (dm_.pedp->localizar(QStringLiteral("C_PED"), cPed) && ventanas_.FPedP)
            ventanas_.FPedP();
    }
}

}  // namespace kez
