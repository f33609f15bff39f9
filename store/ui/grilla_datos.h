#pragma once
#include <QTableView>

namespace kez {

class Consulta;
class Dataset;
class FuenteDatos;
class ModeloConsulta;
class ModeloDataset;

// A grid over a data source: one row per record, the visible fields as
// columns under their display labels. It keeps the dataset's current record
// selected, and selecting a row (click or keys) moves the dataset there
// (storing an edited record first, as leaving it does). Cells are edited
// through the data source; a read-only grid never edits.
class GrillaDatos : public QTableView {
    Q_OBJECT
public:
    explicit GrillaDatos(FuenteDatos* fuente, QWidget* parent = nullptr);
    explicit GrillaDatos(Dataset* dataset, QWidget* parent = nullptr);
    ~GrillaDatos() override;

    ModeloDataset* modelo() const { return modelo_; }
    Dataset* dataset() const;

    // The fields shown, in order; by default every visible one.
    void setColumnas(const QStringList& campos);
    void setSoloLectura(bool soloLectura);
    bool soloLectura() const;

private:
    void iniciar();
    void seguirRegistro(int fila);
    void alCambiarFila(const QModelIndex& actual);
    void ajustarAnchos();

    ModeloDataset* modelo_;
    bool siguiendo_ = false;
};

// A read-only grid over a query, with a current row of its own (queries have
// no current record): the first row after every reopening. The view holds
// only the rows that fit (a window moved by the scroll bar, the keys and the
// wheel), so a list of millions opens as fast as a list of ten: Qt's view
// keeps an entry for every row it is given.
class GrillaConsulta : public QTableView {
    Q_OBJECT
public:
    explicit GrillaConsulta(Consulta* consulta, QWidget* parent = nullptr);
    ~GrillaConsulta() override;

    ModeloConsulta* modelo() const { return modelo_; }
    Consulta* consulta() const;

    int filaActual() const;
    int cantidadFilas() const;
    bool irAFila(int fila);
    bool primero();
    bool anterior();
    bool siguiente();
    bool ultimo();
    bool bof() const { return filaActual() <= 0; }
    bool eof() const { return filaActual() >= cantidadFilas() - 1; }
    // The current row's stored value of a column (by its definition's name).
    QVariant valor(const QString& columna) const;
    QVariant valor(int columna) const;
    // Closes and reopens the query, staying on the same row where it can.
    bool refrescar();
    void scrollTo(const QModelIndex& indice, ScrollHint pista = EnsureVisible) override;

Q_SIGNALS:
    void filaCambiada(int fila);

protected:
    QModelIndex moveCursor(CursorAction accion, Qt::KeyboardModifiers modificadores) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void ajustarAnchos();
    int visibles() const;
    int columnaActual() const;
    void moverVentana(int desde);
    void asegurarVisible(int fila);
    void sincronizarBarra();
    void marcarActual();

    ModeloConsulta* modelo_;
    class VentanaFilas* ventana_;
    int actual_ = -1;
    bool ajustando_ = false;
};

}  // namespace kez
