#pragma once
#include "store/consulta.h"
#include "store/ui/cache_paginas.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kez {

// The rows of a read-only query for a grid, read a page at a time as the
// view asks for them, a few pages kept; the row count is read again
// whenever the query changes. Columns are the query's column definitions,
// each the result column at the same place; a query without definitions
// shows every result column.
class ModeloConsulta : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloConsulta(Consulta* consulta, QObject* parent = nullptr);
    ~ModeloConsulta() override;

    Consulta* consulta() const { return consulta_; }
    // The stored value of a row and result column (by place, or by the name
    // of its column definition); empty past the end.
    QVariant valor(int fila, int columna);
    QVariant valor(int fila, const QString& columna);
    int columnaDe(const QString& nombre) const;

    void setTamanoPagina(int filas) { cache_.setTamanoPagina(filas); }
    void setMaximoPaginas(int paginas) { cache_.setMaximoPaginas(paginas); }
    int paginasLeidas() const { return cache_.paginasLeidas(); }
    int paginasGuardadas() const { return cache_.paginasGuardadas(); }

    // Reads the count and columns again (done on every change of the query).
    void recargar();

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion,
                        int rol = Qt::DisplayRole) const override;

private:
    QPointer<Consulta> consulta_;
    int cuenta_ = 0;
    int columnas_ = 0;
    mutable CachePaginas cache_;
};

}  // namespace kez
