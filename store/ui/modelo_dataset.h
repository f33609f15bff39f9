#pragma once
#include "store/dataset.h"
#include "store/fuente_datos.h"
#include "store/ui/cache_paginas.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace kez {

// The rows of a dataset for a grid, in its index order. Rows are read a page
// at a time as the view asks for them and only a few pages are kept, so a
// table of any length opens at once; the row count is read again whenever
// the dataset's rows change. The current record is shown from the dataset
// itself (edits in progress included), and a record being inserted appears
// as an extra row where the current one was.
class ModeloDataset : public QAbstractTableModel {
    Q_OBJECT
public:
    // Cells are edited through the data source's rules: typing starts an
    // edit only when it edits by typing.
    explicit ModeloDataset(FuenteDatos* fuente, QObject* parent = nullptr);
    // Cells change only while the dataset is already editing.
    explicit ModeloDataset(Dataset* dataset, QObject* parent = nullptr);
    ~ModeloDataset() override;

    Dataset* dataset() const { return dataset_; }
    FuenteDatos* fuente() const { return fuente_; }

    // Columns: the visible fields (binary ones left out) unless given here.
    void setColumnas(const QStringList& campos);
    QStringList columnas() const { return campos_; }
    QString campoDeColumna(int columna) const { return campos_.value(columna); }
    const DefCampo* defColumna(int columna) const;
    void setSoloLectura(bool soloLectura);
    bool soloLectura() const { return soloLectura_; }

    // The row of the current record; -1 when there is none.
    int filaActual() const { return filaActual_; }
    // The record of a row; -1 for the row being inserted or past the end.
    qint64 rowidDeFila(int fila);
    int filaInsercion() const { return filaInsercion_; }

    void setTamanoPagina(int filas) { cache_.setTamanoPagina(filas); }
    void setMaximoPaginas(int paginas) { cache_.setMaximoPaginas(paginas); }
    // While rows are added, removed or read again: a view's current row
    // moves then without the operator choosing it.
    bool cambiandoFilas() const { return cambiandoFilas_ > 0; }
    int paginasLeidas() const { return cache_.paginasLeidas(); }
    int paginasGuardadas() const { return cache_.paginasGuardadas(); }

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion,
                        int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol = Qt::EditRole) override;

Q_SIGNALS:
    // The current record moved to another row (or the rows were read again).
    void filaActualCambiada(int fila);

private:
    ModeloDataset(Dataset* dataset, FuenteDatos* fuente, QObject* parent);
    void conectar();
    void recargar();
    void alCambiarEstado();
    void alCambiarRegistro();
    void alCambiarCampo(int indice);
    void calcularFilaActual();
    void columnasPorDefecto();
    void avisarFila(int fila);
    // The row of the cache behind a model row; -1 for the inserted one.
    int filaCache(int fila) const;
    bool esRegistroActual(int fila) const;

    QPointer<Dataset> dataset_;
    QPointer<FuenteDatos> fuente_;
    QStringList campos_;
    QList<int> indices_;  // field index of each column
    bool columnasPropias_ = false;
    bool soloLectura_ = false;
    int cuenta_ = 0;
    int filaActual_ = -1;
    int filaInsercion_ = -1;
    int cambiandoFilas_ = 0;
    mutable CachePaginas cache_;
};

// The text of a stored value as the dataset shows it.
QString textoDeValor(const DefCampo& def, const QVariant& valor);

}  // namespace kez
