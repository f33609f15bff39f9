#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace kez {

// Field kinds as the program sees them (dBASE kinds).
enum class TipoCampo {
    Texto,       // character field of n characters
    Entero,      // small integer: fewer than 5 digits
    Numero,      // numeric of 5 or more digits; whole values
    Fecha,
    Logico,
    Binario,
    Busqueda,    // lookup in another table, not stored
    Calculado,   // computed on every fetch, not stored
};

struct DefCampo {
    QString nombre;
    TipoCampo tipo = TipoCampo::Texto;
    int ancho = 0;            // characters of a text, digits of a number
    QString etiqueta;         // display label
    bool visible = true;
    int anchoVisible = 0;     // display width in characters (0: the width)
    // Lookups: value of `resultado` in `tabla` where `claveBusqueda` = this
    // table's `claveLocal`.
    QString tabla, claveLocal, claveBusqueda, resultado;

    bool almacenado() const { return tipo != TipoCampo::Busqueda && tipo != TipoCampo::Calculado; }
    // The declared SQL type of a stored field ("CHAR(15)", "NUMERIC(8)"...).
    QString tipoSql() const;
};

// A search index: its columns in order, the first one the searched field.
struct DefIndice {
    QString nombre;        // the index's name in the store
    QStringList campos;
    bool sinMayusculas = false;  // the first field compared ignoring letter case
    bool soloConValor = false;   // only the rows whose first field has a value

    QString sqlCrear(const QString& tabla) const;
};

struct DefTabla {
    QString componente;   // the name of the table component: "ped"
    QString archivo;      // the dBASE file it stands for: "PED.DBF"
    QString indice;       // ordering and search field; empty: file order
    QList<DefCampo> campos;
    QList<DefIndice> indicesBusqueda;  // further indexes for searches
    QStringList indicesRetirados;      // names of indexes earlier releases made
    bool referencia = false;      // supplied with an installation, only read

    const DefCampo* campo(const QString& nombre) const;
    int indiceCampo(const QString& nombre) const;  // -1 when unknown
    // The table name in the store: the component's name in lower case.
    QString nombreSql() const { return componente.toLower(); }
    QString sqlCrear() const;
    // The ordering index first, then the search indexes.
    QList<DefIndice> indices() const;
    QStringList sqlIndices() const;
};

// Every table of the store, in component order.
const QList<DefTabla>& definicionesTablas();
const DefTabla* definicionTabla(const QString& componente);
// The memory table of the payment slip fetched from the central unit (one
// row at a time); not a table of the store's file.
const DefTabla& definicionPedBol();
// The table whose dBASE file is `archivo` (compared without case).
const DefTabla* definicionPorArchivo(const QString& archivo);

// The width a declared SQL type carries ("CHAR(15)" -> 15, "NUMERIC(8)" -> 8);
// 0 when it carries none.
int anchoDeTipo(const QString& tipoSql);

}  // namespace kez
