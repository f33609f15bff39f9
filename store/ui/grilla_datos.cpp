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
#include <QScopedValueRollback>
#include <QScrollBar>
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

// The rows of a query's model the grid shows: `tamano` of them from `desde`.
class VentanaFilas : public QAbstractTableModel {
public:
    VentanaFilas(ModeloConsulta* base, QObject* parent) : QAbstractTableModel(parent), base_(base)
    {
        connect(base, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(base, &QAbstractItemModel::modelReset, this, [this] {
            desde_ = limitar(desde_, tamano_);
            endResetModel();
        });
    }
    int desde() const { return desde_; }
    int tamano() const { return tamano_; }
    int filas() const { return std::clamp(base_->rowCount() - desde_, 0, tamano_); }
    void mover(int desde, int tamano)
    {
        tamano = std::max(tamano, 1);
        desde = limitar(desde, tamano);
        if (desde == desde_ && tamano == tamano_)
            return;
        const int antes = filas();
        if (tamano != tamano_ || std::clamp(base_->rowCount() - desde, 0, tamano) != antes) {
            beginResetModel();
            desde_ = desde;
            tamano_ = tamano;
            endResetModel();
        } else {
            desde_ = desde;
            if (antes > 0) {
                Q_EMIT dataChanged(index(0, 0), index(antes - 1, std::max(columnCount() - 1, 0)));
                Q_EMIT headerDataChanged(Qt::Vertical, 0, antes - 1);
            }
        }
    }

    int rowCount(const QModelIndex& padre = {}) const override { return padre.isValid() ? 0 : filas(); }
    int columnCount(const QModelIndex& padre = {}) const override
    {
        return padre.isValid() ? 0 : base_->columnCount();
    }
    QVariant data(const QModelIndex& i, int rol) const override
    {
        return i.isValid() ? base_->data(base_->index(desde_ + i.row(), i.column()), rol) : QVariant();
    }
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override
    {
        return base_->headerData(orientacion == Qt::Vertical ? desde_ + seccion : seccion, orientacion, rol);
    }

private:
    int limitar(int desde, int tamano) const
    {
        return std::clamp(desde, 0, std::max(base_->rowCount() - tamano + 1, 0));
    }
    ModeloConsulta* base_;
    int desde_ = 0, tamano_ = 1;
};

GrillaConsulta::GrillaConsulta(Consulta* consulta, QWidget* parent)
    : QTableView(parent), modelo_(new ModeloConsulta(consulta, this)), ventana_(new VentanaFilas(modelo_, this))
{
    setModel(ventana_);
    prepararVista(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual, const QModelIndex&) {
                if (ajustando_)
                    return;
                actual_ = actual.isValid() ? ventana_->desde() + actual.row() : -1;
                Q_EMIT filaCambiada(actual_);
            });
    connect(modelo_, &QAbstractItemModel::modelReset, this, [this] {
        ajustarAnchos();
        irAFila(modelo_->rowCount() > 0 ? 0 : -1);
    });
    ajustarAnchos();
    moverVentana(0);
    irAFila(modelo_->rowCount() > 0 ? 0 : -1);
}

GrillaConsulta::~GrillaConsulta() = default;

Consulta* GrillaConsulta::consulta() const { return modelo_->consulta(); }

int GrillaConsulta::filaActual() const { return actual_ >= 0 && actual_ < cantidadFilas() ? actual_ : -1; }

int GrillaConsulta::cantidadFilas() const { return modelo_->rowCount(); }

int GrillaConsulta::visibles() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

int GrillaConsulta::columnaActual() const { return currentIndex().isValid() ? currentIndex().column() : 0; }

void GrillaConsulta::moverVentana(int desde)
{
    {
        const QScopedValueRollback<bool> guarda(ajustando_, true);
        // One row more than fit whole: the last one shows in part.
        ventana_->mover(desde, visibles() + 1);
    }
    sincronizarBarra();
}

void GrillaConsulta::asegurarVisible(int fila)
{
    const int desde = ventana_->desde();
    if (fila < desde)
        moverVentana(fila);
    else if (fila >= desde + visibles())
        moverVentana(fila - visibles() + 1);
}

void GrillaConsulta::sincronizarBarra()
{
    const QScopedValueRollback<bool> guarda(ajustando_, true);
    QScrollBar* barra = verticalScrollBar();
    barra->setRange(0, std::max(0, cantidadFilas() - visibles()));
    barra->setPageStep(visibles());
    barra->setSingleStep(1);
    barra->setValue(ventana_->desde());
}

void GrillaConsulta::marcarActual()
{
    const QScopedValueRollback<bool> guarda(ajustando_, true);
    const int local = actual_ - ventana_->desde();
    if (actual_ >= 0 && local >= 0 && local < ventana_->rowCount()) {
        selectionModel()->setCurrentIndex(ventana_->index(local, columnaActual()),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
    }
}

bool GrillaConsulta::irAFila(int fila)
{
    if (fila < 0 || fila >= cantidadFilas() || modelo_->columnCount() == 0) {
        actual_ = -1;
        {
            const QScopedValueRollback<bool> guarda(ajustando_, true);
            selectionModel()->clear();
        }
        Q_EMIT filaCambiada(-1);
        return false;
    }
    actual_ = fila;
    asegurarVisible(fila);
    marcarActual();
    Q_EMIT filaCambiada(fila);
    return true;
}

bool GrillaConsulta::primero() { return irAFila(0); }
bool GrillaConsulta::anterior() { return filaActual() > 0 && irAFila(filaActual() - 1); }
bool GrillaConsulta::siguiente()
{
    return filaActual() + 1 < cantidadFilas() && irAFila(filaActual() + 1);
}
bool GrillaConsulta::ultimo() { return irAFila(cantidadFilas() - 1); }

QModelIndex GrillaConsulta::moveCursor(CursorAction accion, Qt::KeyboardModifiers modificadores)
{
    const int total = cantidadFilas();
    if (total == 0)
        return QTableView::moveCursor(accion, modificadores);
    int destino = std::max(filaActual(), 0);
    switch (accion) {
    case MoveUp: --destino; break;
    case MoveDown: ++destino; break;
    case MovePageUp: destino -= visibles(); break;
    case MovePageDown: destino += visibles(); break;
    case MoveHome:
        if (!(modificadores & Qt::ControlModifier))
            return QTableView::moveCursor(accion, modificadores);
        destino = 0;
        break;
    case MoveEnd:
        if (!(modificadores & Qt::ControlModifier))
            return QTableView::moveCursor(accion, modificadores);
        destino = total - 1;
        break;
    default: return QTableView::moveCursor(accion, modificadores);
    }
    destino = std::clamp(destino, 0, total - 1);
    const int columna = columnaActual();
    asegurarVisible(destino);
    // The view then makes the returned row current, and so the grid's.
    {
        const QScopedValueRollback<bool> guarda(ajustando_, true);
        selectionModel()->clear();
    }
    return ventana_->index(destino - ventana_->desde(), columna);
}

void GrillaConsulta::scrollTo(const QModelIndex& indice, ScrollHint pista)
{
    // The window already holds the row; only the columns scroll here.
    {
        const QScopedValueRollback<bool> guarda(ajustando_, true);
        QTableView::scrollTo(indice, pista);
        verticalHeader()->setOffset(0);
    }
    sincronizarBarra();
}

void GrillaConsulta::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, 0);
    if (dy == 0 || ajustando_)
        return;
    moverVentana(verticalScrollBar()->value());
    marcarActual();
}

void GrillaConsulta::updateGeometries()
{
    {
        const QScopedValueRollback<bool> guarda(ajustando_, true);
        QTableView::updateGeometries();
        verticalHeader()->setOffset(0);
    }
    sincronizarBarra();
}

void GrillaConsulta::resizeEvent(QResizeEvent* evento)
{
    QTableView::resizeEvent(evento);
    if (ventana_->tamano() != visibles() + 1) {
        moverVentana(ventana_->desde());
        if (actual_ >= 0)
            asegurarVisible(actual_);
        marcarActual();
    }
}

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
    // Opened again in place, one reload, never through an empty list.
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
