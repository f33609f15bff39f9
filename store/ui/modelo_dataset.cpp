#include "store/ui/modelo_dataset.h"

#include "store/dataset.h"
#include "store/fuente_datos.h"
#include "store/ui/acciones_dataset.h"

#include <QDate>

#include <algorithm>

namespace kez {

namespace {

struct Cambiando {
    explicit Cambiando(int& n) : n_(n) { ++n_; }
    ~Cambiando() { --n_; }
    int& n_;
};

}  // namespace

QString textoDeValor(const DefCampo& def, const QVariant& valor)
{
    if (valor.isNull())
        return {};
    switch (def.tipo) {
    case TipoCampo::Fecha: return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoCampo::Logico: return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TipoCampo::Binario: return {};
    default: return valor.toString();
    }
}

ModeloDataset::ModeloDataset(FuenteDatos* fuente, QObject* parent)
    : ModeloDataset(fuente ? fuente->dataset() : nullptr, fuente, parent)
{
}

ModeloDataset::ModeloDataset(Dataset* dataset, QObject* parent) : ModeloDataset(dataset, nullptr, parent) {}

ModeloDataset::ModeloDataset(Dataset* dataset, FuenteDatos* fuente, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), fuente_(fuente),
      cache_([this](int desde, int cuantos) {
          CachePaginas::Pagina p;
          if (dataset_)
              p.filas = dataset_->leerPagina(desde, cuantos, &p.rowids);
          return p;
      })
{
    conectar();
}

ModeloDataset::~ModeloDataset() = default;

void ModeloDataset::conectar()
{
    columnasPorDefecto();
    if (!dataset_)
        return;
    connect(dataset_, &Dataset::datosCambiados, this, &ModeloDataset::recargar);
    connect(dataset_, &Dataset::estadoCambiado, this, &ModeloDataset::alCambiarEstado);
    connect(dataset_, &Dataset::registroCambiado, this, &ModeloDataset::alCambiarRegistro);
    connect(dataset_, &Dataset::campoCambiado, this, &ModeloDataset::alCambiarCampo);
    cuenta_ = dataset_->contarRegistros();
    if (dataset_->estado() == Dataset::Estado::Insertando)
        filaInsercion_ = 0;
    calcularFilaActual();
}

void ModeloDataset::columnasPorDefecto()
{
    campos_.clear();
    indices_.clear();
    if (!dataset_)
        return;
    const auto& def = dataset_->definicion();
    for (int i = 0; i < def.campos.size(); ++i) {
        const DefCampo& c = def.campos[i];
        if (c.visible && c.tipo != TipoCampo::Binario) {
            campos_ << c.nombre;
            indices_ << i;
        }
    }
}

void ModeloDataset::setColumnas(const QStringList& campos)
{
    const Cambiando cambiando(cambiandoFilas_);
    beginResetModel();
    campos_.clear();
    indices_.clear();
    if (dataset_) {
        for (const auto& c : campos) {
            const int i = dataset_->definicion().indiceCampo(c);
            if (i < 0)
                continue;
            campos_ << dataset_->definicion().campos[i].nombre;
            indices_ << i;
        }
    }
    columnasPropias_ = true;
    endResetModel();
}

const DefCampo* ModeloDataset::defColumna(int columna) const
{
    if (!dataset_ || columna < 0 || columna >= indices_.size())
        return nullptr;
    return &dataset_->definicion().campos[indices_[columna]];
}

void ModeloDataset::setSoloLectura(bool soloLectura)
{
    soloLectura_ = soloLectura;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ModeloDataset::rowCount(const QModelIndex& padre) const
{
    if (padre.isValid())
        return 0;
    return cuenta_ + (filaInsercion_ >= 0 ? 1 : 0);
}

int ModeloDataset::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : int(campos_.size());
}

int ModeloDataset::filaCache(int fila) const
{
    if (filaInsercion_ < 0 || fila < filaInsercion_)
        return fila;
    if (fila == filaInsercion_)
        return -1;
    return fila - 1;
}

qint64 ModeloDataset::rowidDeFila(int fila)
{
    const int f = filaCache(fila);
    if (f < 0 || f >= cuenta_)
        return -1;
    return cache_.rowid(f);
}

bool ModeloDataset::esRegistroActual(int fila) const
{
    if (!dataset_ || !dataset_->activo())
        return false;
    if (fila == filaInsercion_)
        return true;
    return fila == filaActual_ && dataset_->rowid() >= 0;
}

QVariant ModeloDataset::data(const QModelIndex& indice, int rol) const
{
    if (!indice.isValid() || !dataset_ || indice.row() >= rowCount()
        || indice.column() >= columnCount())
        return {};
    const DefCampo* def = defColumna(indice.column());
    if (rol == Qt::TextAlignmentRole) {
        const bool numero = def->tipo == TipoCampo::Entero || def->tipo == TipoCampo::Numero;
        return QVariant::fromValue(Qt::Alignment((numero ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    }
    if (rol != Qt::DisplayRole && rol != Qt::EditRole)
        return {};
    // The current record comes from the dataset: what is being typed shows.
    if (esRegistroActual(indice.row()))
        return dataset_->texto(def->nombre);
    const int f = filaCache(indice.row());
    if (f < 0)
        return {};
    const QVector<QVariant> fila = cache_.fila(f);
    return textoDeValor(*def, fila.value(indices_[indice.column()]));
}

QVariant ModeloDataset::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (rol != Qt::DisplayRole)
        return {};
    if (orientacion == Qt::Horizontal) {
        const DefCampo* def = defColumna(seccion);
        if (!def)
            return {};
        return def->etiqueta.isEmpty() ? def->nombre : def->etiqueta;
    }
    // The record indicator of the grid's left column.
    if (!dataset_ || !esRegistroActual(seccion))
        return QString();
    switch (dataset_->estado()) {
    case Dataset::Estado::Insertando: return QStringLiteral("*");
    case Dataset::Estado::Editando: return QStringLiteral("I");
    default: return QStringLiteral("▶");
    }
}

Qt::ItemFlags ModeloDataset::flags(const QModelIndex& indice) const
{
    if (!indice.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (soloLectura_ || !dataset_ || !dataset_->activo())
        return f;
    const DefCampo* def = defColumna(indice.column());
    if (!def || dataset_->soloLectura(def->nombre))
        return f;
    const bool autoEdicion = fuente_ && fuente_->autoEdicion();
    if (autoEdicion || (dataset_->enEdicion() && esRegistroActual(indice.row())))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloDataset::setData(const QModelIndex& indice, const QVariant& valor, int rol)
{
    if (rol != Qt::EditRole || !(flags(indice) & Qt::ItemIsEditable))
        return false;
    Dataset* ds = dataset_;
    const QString campo = campos_.value(indice.column());
    if (!esRegistroActual(indice.row())) {
        const qint64 id = rowidDeFila(indice.row());
        if (id < 0 || !salirDeEdicionConAviso(*ds) || !ds->irARegistro(id))
            return false;
    }
    if (!ds->enEdicion()) {
        if (!fuente_ || !fuente_->autoEdicion() || !comenzarEdicionConAviso(*ds))
            return false;
    }
    return ds->setValor(campo, valor);
}

void ModeloDataset::recargar()
{
    {
        const Cambiando cambiando(cambiandoFilas_);
        beginResetModel();
        cache_.vaciar();
        cuenta_ = dataset_ ? dataset_->contarRegistros() : 0;
        if (!dataset_ || dataset_->estado() != Dataset::Estado::Insertando)
            filaInsercion_ = -1;
        else
            filaInsercion_ = std::min(std::max(filaInsercion_, 0), cuenta_);
        if (!columnasPropias_ && campos_.isEmpty())
            columnasPorDefecto();
        calcularFilaActual();
        endResetModel();
    }
    Q_EMIT filaActualCambiada(filaActual_);
}

void ModeloDataset::alCambiarEstado()
{
    const bool insertando = dataset_ && dataset_->estado() == Dataset::Estado::Insertando;
    if (insertando && filaInsercion_ < 0) {
        // Where the current record was, as an insert does.
        const Cambiando cambiando(cambiandoFilas_);
        const int p = std::clamp(filaActual_, 0, cuenta_);
        beginInsertRows({}, p, p);
        filaInsercion_ = p;
        endInsertRows();
    } else if (!insertando && filaInsercion_ >= 0) {
        const Cambiando cambiando(cambiandoFilas_);
        const int p = filaInsercion_;
        beginRemoveRows({}, p, p);
        filaInsercion_ = -1;
        endRemoveRows();
    }
    if (filaActual_ >= 0)
        avisarFila(filaActual_);
}

void ModeloDataset::alCambiarRegistro()
{
    const int antes = filaActual_;
    calcularFilaActual();
    if (antes >= 0 && antes < rowCount())
        avisarFila(antes);
    if (filaActual_ >= 0)
        avisarFila(filaActual_);
    Q_EMIT filaActualCambiada(filaActual_);
}

void ModeloDataset::alCambiarCampo(int)
{
    if (filaActual_ >= 0)
        avisarFila(filaActual_);
}

void ModeloDataset::avisarFila(int fila)
{
    if (fila < 0 || fila >= rowCount() || columnCount() == 0)
        return;
    Q_EMIT dataChanged(index(fila, 0), index(fila, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, fila, fila);
}

void ModeloDataset::calcularFilaActual()
{
    const int antes = filaActual_;
    filaActual_ = -1;
    if (!dataset_ || !dataset_->activo())
        return;
    if (filaInsercion_ >= 0) {
        filaActual_ = filaInsercion_;
        return;
    }
    const qint64 id = dataset_->rowid();
    if (id < 0)
        return;
    // Counting the rows before the record is slow on a long table, so the
    // likely rows are tried first: those of the kept pages, the first and
    // the last at either end, and the rows next to the previous one. Pages
    // read for them are those the view is about to show.
    int f = cache_.buscarRowid(id);
    QList<int> probables;
    if (dataset_->bof())
        probables << 0;
    if (dataset_->eof())
        probables << cuenta_ - 1;
    if (antes >= 0)
        probables << antes << antes + 1 << antes - 1;
    for (int i = 0; f < 0 && i < probables.size(); ++i) {
        const int p = probables[i];
        if (p >= 0 && p < cuenta_ && cache_.rowid(p) == id)
            f = p;
    }
    if (f < 0)
        f = dataset_->numeroRegistro();
    filaActual_ = f < cuenta_ ? f : -1;
}

}  // namespace kez
