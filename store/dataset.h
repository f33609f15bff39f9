#pragma once
#include "store/tablas.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kez {

// A table component over one table of the store: a current record, browse,
// edit and insert states, and the events the record rules hang on. Every
// post and delete is one committed transaction.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class Estado { Inactivo, Navegando, Editando, Insertando };
    using Evento = std::function<void(Dataset&)>;
    // A "before" event refuses the operation by returning false; it has
    // shown its one message already.
    using EventoAntes = std::function<bool(Dataset&)>;

    Dataset(const DefTabla& def, const QString& conexion, QObject* parent = nullptr);
    ~Dataset() override;

    const DefTabla& definicion() const { return def_; }
    QString nombre() const { return def_.componente; }
    QSqlDatabase baseDatos() const;

    bool abrir();
    void cerrar();
    bool activo() const { return estado_ != Estado::Inactivo; }
    Estado estado() const { return estado_; }
    bool enEdicion() const { return estado_ == Estado::Editando || estado_ == Estado::Insertando; }

    // Navigation in index order. Leaving an edited record posts it first
    // (or cancels it when nothing changed).
    bool primero();
    bool ultimo();
    bool siguiente();
    bool anterior();
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool vacio() const { return rowid_ < 0 && estado_ != Estado::Insertando; }
    // Moves to the first record whose ordering field equals `clave`.
    bool buscarClave(const QVariant& clave);
    // Moves to the first record (in index order) whose field equals `valor`;
    // `parcial`: the field starts with it; `sinMayusculas`: ignoring case.
    bool localizar(const QString& campo, const QVariant& valor, bool sinMayusculas = false,
                   bool parcial = false);
    bool irARegistro(qint64 rowid);
    // Re-reads the current record from the store.
    void refrescar();
    qint64 rowid() const { return rowid_; }
    int contarRegistros() const;
    // Zero-based place of the current record in index order.
    int numeroRegistro() const;
    // Whether a record of the filter lies after (or before) the current one.
    bool hayVecino(bool despues) const;

    bool insertar();
    bool editar();
    bool post();
    void cancelar();
    bool borrar();
    bool modificado() const { return modificado_; }
    // Ends any edit: posts when something changed, cancels otherwise.
    bool verificarModoNavegacion();

    // Fields of the current record, by name (case-insensitive).
    bool tieneCampo(const QString& campo) const { return def_.indiceCampo(campo) >= 0; }
    QVariant valor(const QString& campo) const;
    QString texto(const QString& campo) const;
    bool esNulo(const QString& campo) const;
    bool setValor(const QString& campo, const QVariant& valor);
    bool setNulo(const QString& campo) { return setValor(campo, QVariant()); }
    bool soloLectura(const QString& campo) const;
    void setSoloLectura(const QString& campo, bool soloLectura);
    // A field whose value must never be cut to the width (secrets, hashes):
    // a longer value refuses the post instead.
    void setSinCorte(const QString& campo, bool sinCorte);
    // Width of a text field as the store declares it (widened stores differ).
    int ancho(const QString& campo) const;
    // Whether the store's table has this stored column.
    bool columnaFisica(const QString& campo) const;

    // A record filter: an SQL condition with bound parameters.
    void setFiltro(const QString& condicion, const QVariantList& parametros = {});
    // A detail: only the rows whose `campoDetalle` equals the master's
    // `campoMaestro`; none while the master is inserting.
    void setMaestro(Dataset* maestro, const QString& campoMaestro, const QString& campoDetalle);

    // Rows [desde, desde+cuantos) in index order, each in record order, for grids.
    QList<QVector<QVariant>> leerPagina(int desde, int cuantos, QList<qint64>* rowids) const;

    // The error of the last operation; cleared when the next one starts.
    QString ultimoError() const { return error_; }
    // Whether a "before" event refused the last operation (it showed its
    // own message).
    bool rechazadoPorEvento() const { return rechazado_; }
    // Whether a post or delete of this table is between its transaction's
    // start and its commit (its rules may be showing a message).
    bool enTransaccion() const { return enTransaccion_; }

    // Events.
    EventoAntes antesInsertar, antesEditar, antesPost, antesBorrar;
    // Inside the delete's transaction, after `antesBorrar` agreed and before
    // the row goes: what must go with it. False undoes the delete.
    EventoAntes alBorrar;
    Evento alNuevoRegistro, despuesInsertar, despuesEditar, despuesPost, despuesBorrar,
        despuesCancelar, alCalcular;
    void alCambiar(const QString& campo, Evento manejador);

Q_SIGNALS:
    void estadoCambiado();
    void registroCambiado();       // another record, or the record re-read
    void campoCambiado(int indice);
    void datosCambiados();         // rows added, changed or removed; opened or closed

private:
    struct Consulta;
    QString listaSelect() const;
    int indice(const QString& campo) const;
    QString condicionFiltro(QVariantList& params) const;
    QString ordenSql(bool inverso) const;
    bool cargarPrimero(const QString& condicion, const QVariantList& params, bool inverso);
    void cargarFila(const QVector<QVariant>& fila, qint64 rowid);
    void limpiarBuffer();
    void calcular();
    void resolverBusquedas(int campoCambiado);
    bool ejecutar(const QString& sql, const QVariantList& params, QList<QVector<QVariant>>* filas,
                  QList<qint64>* rowids = nullptr, qint64* ultimoId = nullptr) const;
    // The prepared statement of `sql`, kept for the next use; null (with the
    // error) when it does not prepare.
    sqlite3_stmt* sentencia(const QString& sql) const;
    QVariant aSql(int i, const QVariant& v) const;
    QVariant deSql(int i, const QVariant& v) const;
    void fijarEstado(Estado e);
    void maestroMovido();
    QList<std::pair<QString, QVariantList>> vecinos(bool despues) const;
    // `seleccion` over the rows meeting `cond` and the filter; `params`
    // gets the condition's parameters, then the filter's.
    QString sqlVecinos(const QString& seleccion, const QString& cond, const QVariantList& paramsCond,
                       QVariantList& params) const;
    void calcularFila(QVector<QVariant>& fila) const;
    void limpiarError()
    {
        error_.clear();
        rechazado_ = false;
    }

    DefTabla def_;
    QString conexion_;
    Estado estado_ = Estado::Inactivo;
    QVector<QVariant> buffer_, original_;
    QVector<int> anchos_;
    QVector<bool> fisicas_, soloLectura_, sinCorte_;
    qint64 rowid_ = -1, rowidAntesInsertar_ = -1;
    bool bof_ = true, eof_ = true, modificado_ = false, enEvento_ = false, rechazado_ = false,
         enTransaccion_ = false;
    QString filtro_;
    QVariantList paramsFiltro_;
    QPointer<Dataset> maestro_;
    QString campoMaestro_, campoDetalle_;
    QVariant claveMaestro_;
    QHash<int, Evento> alCambiar_;
    mutable QString error_;
    QString select_;  // listaSelect(), as of the last opening
    mutable QHash<QString, int> indices_;
    struct Sentencia {
        sqlite3_stmt* st = nullptr;
        ~Sentencia();
    };
    static constexpr std::size_t kMaxSentencias = 48;
    mutable std::unordered_map<QString, std::unique_ptr<Sentencia>> sentencias_;
    mutable const sqlite3* conexionSentencias_ = nullptr;
};

}  // namespace kez
