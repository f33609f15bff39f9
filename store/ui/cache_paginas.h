#pragma once
#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace kez {

// Rows of a long table read a page at a time when first needed; only the
// few pages used last are kept.
class CachePaginas {
public:
    struct Pagina {
        QList<QVector<QVariant>> filas;
        QList<qint64> rowids;  // empty when the source has none
    };
    // Reads `cuantos` rows from row `desde`.
    using Lector = std::function<Pagina(int desde, int cuantos)>;

    explicit CachePaginas(Lector lector, int tamanoPagina = 200, int maximoPaginas = 4);

    // Row `fila`; empty when the source has no such row.
    QVector<QVariant> fila(int fila);
    // Row id of `fila`; -1 when unknown.
    qint64 rowid(int fila);
    // The row of `rowid` among the kept pages (no reading); -1 when none holds it.
    int buscarRowid(qint64 rowid) const;
    void vaciar();

    void setTamanoPagina(int filas);
    int tamanoPagina() const { return tamanoPagina_; }
    void setMaximoPaginas(int paginas);
    int maximoPaginas() const { return maximoPaginas_; }
    // Pages read since creation, and pages kept now.
    int paginasLeidas() const { return leidas_; }
    int paginasGuardadas() const { return int(paginas_.size()); }

private:
    const Pagina& pagina(int numero);

    Lector lector_;
    int tamanoPagina_, maximoPaginas_;
    QHash<int, Pagina> paginas_;
    QList<int> uso_;  // page numbers, the one used last at the end
    int leidas_ = 0;
};

}  // namespace kez
