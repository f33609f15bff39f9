#include "store/ui/grilla_datos.h"

#include "common/dialogos.h"
#include "store/consulta.h"
#include "store/dataset.h"
#include "store/fuente_datos.h"
#include "store/ui/acciones_dataset.h"
#include "store/ui/modelo_consulta.h"
#include "store/ui/modelo_dataset.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kez {

namespace {

constexpr int kMaxCaracteres = 40;

// Cell editors of text fields take no more than the field's width.
class DelegadoCampo : public QStyledItemDelegate {
public:
    DelegadoCampo(ModeloDataset* modelo, QObject* parent)
        : QStyledItemDelegate(parent), modelo_(modelo)
    {
    }
    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& opcion,
                          const QModelIndex& indice) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(padre, opcion, indice);
        const DefCampo* def = modelo_->defColumna(indice.column());
        if (auto* linea = qobject_cast<QLineEdit*>(editor); linea && def && modelo_->dataset()) {
            if (def->tipo == TipoCampo::Texto) {
                const int ancho = modelo_->dataset()->ancho(def->nombre);
                if (ancho > 0)
                    linea->setMaxLength(ancho);
            } else if (def->tipo == TipoCampo::Fecha) {
                linea->setMaxLength(10);
            }
        }
        return editor;
    }

private:
    ModeloDataset* modelo_;
};

void prepararVista(QTableView* vista)
{
    vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista->setSelectionMode(QAbstractItemView::SingleSelection);
    vista->setWordWrap(false);
    const QFontMetrics fm(vista->font());
    // Fixed row heights keep a header of a million rows cheap.
    vista->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vista->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    vista->verticalHeader()->setFixedWidth(fm.horizontalAdvance(QStringLiteral("▶")) + 12);
    vista->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

int anchoColumna(const QTableView* vista, int caracteres, const QString& titulo)
{
    const QFontMetrics fm(vista->font());
    const int n = std::clamp(caracteres, 1, kMaxCaracteres);
    return std::max(n * fm.horizontalAdvance(QLatin1Char('0')), fm.horizontalAdvance(titulo)) + 12;
}

}  // namespace

// ------------------------------------------------------------ GrillaDatos

GrillaDatos::GrillaDatos(FuenteDatos* fuente, QWidget* parent)
    : QTableView(parent), modelo_(new ModeloDataset(fuente, this))
{
    iniciar();
}

GrillaDatos::GrillaDatos(Dataset* dataset, QWidget* parent)
    : QTableView(parent), modelo_(new ModeloDataset(dataset, this))
{
    iniciar();
}

GrillaDatos::~GrillaDatos() = default;

void GrillaDatos::iniciar()
{
    setModel(modelo_);
    setItemDelegate(new DelegadoCampo(modelo_, this));
    prepararVista(this);
    setSoloLectura(false);
    connect(modelo_, &ModeloDataset::filaActualCambiada, this, &GrillaDatos::seguirRegistro);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual, const QModelIndex&) { alCambiarFila(actual); });
    ajustarAnchos();
    seguirRegistro(modelo_->filaActual());
}

Dataset* GrillaDatos::dataset() const { return modelo_->dataset(); }

void GrillaDatos::setColumnas(const QStringList& campos)
{
    modelo_->setColumnas(campos);
    ajustarAnchos();
    seguirRegistro(modelo_->filaActual());
}

void GrillaDatos::setSoloLectura(bool soloLectura)
{
    modelo_->setSoloLectura(soloLectura);
    setEditTriggers(soloLectura ? QAbstractItemView::NoEditTriggers
                                : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                      | QAbstractItemView::AnyKeyPressed
                                      | QAbstractItemView::SelectedClicked);
}

bool GrillaDatos::soloLectura() const { return modelo_->soloLectura(); }

void GrillaDatos::ajustarAnchos()
{
    for (int c = 0; c < modelo_->columnCount(); ++c) {
        const DefCampo* def = modelo_->defColumna(c);
        int caracteres = 10;
        if (def->anchoVisible > 0)
            caracteres = def->anchoVisible;
        else if (def->tipo == TipoCampo::Logico)
            caracteres = 5;
        else if (def->tipo != TipoCampo::Fecha && def->ancho > 0)
            caracteres = def->ancho;
        setColumnWidth(c, anchoColumna(this, caracteres,
                                       modelo_->headerData(c, Qt::Horizontal).toString()));
    }
}

void GrillaDatos::seguirRegistro(int fila)
{
    siguiendo_ = true;
    if (fila < 0 || modelo_->columnCount() == 0) {
        selectionModel()->clear();
    } else {
        const int columna = std::max(currentIndex().isValid() ? currentIndex().column() : 0, 0);
        const QModelIndex i = modelo_->index(fila, columna);
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect
                                                 | QItemSelectionModel::Rows);
        scrollTo(i);
    }
    siguiendo_ = false;
}

void GrillaDatos::alCambiarFila(const QModelIndex& actual)
{
    // Only the operator's choices move the dataset, not the view's own
    // adjustments while rows come and go.
    if (siguiendo_ || !actual.isValid() || modelo_->cambiandoFilas())
        return;
    const int fila = actual.row();
    Dataset* ds = modelo_->dataset();
    if (!ds || !ds->activo() || fila == modelo_->filaActual())
        return;
    const qint64 id = modelo_->rowidDeFila(fila);
    const bool movido = id >= 0 && salirDeEdicionConAviso(*ds) && ds->irARegistro(id);
    if (!movido)
        seguirRegistro(modelo_->filaActual());
}

// --------------------------------------------------------- GrillaConsulta

GrillaConsulta::GrillaConsulta(Consulta* consulta, QWidget* parent)
    : QTableView(parent), modelo_(new ModeloConsulta(consulta, this))
{
    setModel(modelo_);
    prepararVista(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual, const QModelIndex&) {
                Q_EMIT filaCambiada(actual.isValid() ? actual.row() : -1);
            });
    connect(modelo_, &QAbstractItemModel::modelReset, this, [this] {
        ajustarAnchos();
        irAFila(modelo_->rowCount() > 0 ? 0 : -1);
    });
    ajustarAnchos();
    irAFila(modelo_->rowCount() > 0 ? 0 : -1);
}

GrillaConsulta::~GrillaConsulta() = default;

Consulta* GrillaConsulta::consulta() const { return modelo_->consulta(); }

int GrillaConsulta::filaActual() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int GrillaConsulta::cantidadFilas() const { return modelo_->rowCount(); }

bool GrillaConsulta::irAFila(int fila)
{
    if (fila < 0 || fila >= modelo_->rowCount() || modelo_->columnCount() == 0) {
        selectionModel()->clear();
        Q_EMIT filaCambiada(-1);
        return false;
    }
    const int columna = std::max(currentIndex().isValid() ? currentIndex().column() : 0, 0);
    const QModelIndex i = modelo_->index(fila, columna);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect
                                             | QItemSelectionModel::Rows);
    scrollTo(i);
    return true;
}

bool GrillaConsulta::primero() { return irAFila(0); }
bool GrillaConsulta::anterior() { return filaActual() > 0 && irAFila(filaActual() - 1); }
bool GrillaConsulta::siguiente()
{
    return filaActual() + 1 < cantidadFilas() && irAFila(filaActual() + 1);
}
bool GrillaConsulta::ultimo() { return irAFila(cantidadFilas() - 1); }

QVariant GrillaConsulta::valor(const QString& columna) const
{
    return modelo_->valor(filaActual(), columna);
}

QVariant GrillaConsulta::valor(int columna) const { return modelo_->valor(filaActual(), columna); }

bool GrillaConsulta::refrescar()
{
    Consulta* c = consulta();
    if (!c)
        return false;
    const int fila = filaActual();
    // Opened again in place: a pass through an empty list would make the
    // grid rebuild every row's place twice.
    if (!c->abrir()) {
        c->cerrar();
        Dialogos::actual().mensaje(c->ultimoError(), Dialogos::Tipo::Error);
        return false;
    }
    if (fila > 0)
        irAFila(std::min(fila, cantidadFilas() - 1));
    return true;
}

void GrillaConsulta::ajustarAnchos()
{
    const Consulta* c = consulta();
    for (int col = 0; col < modelo_->columnCount(); ++col) {
        int caracteres = 10;
        if (c && col < c->columnas().size() && c->columnas()[col].ancho > 0)
            caracteres = c->columnas()[col].ancho;
        setColumnWidth(col, anchoColumna(this, caracteres,
                                         modelo_->headerData(col, Qt::Horizontal).toString()));
    }
}

}  // namespace kez
