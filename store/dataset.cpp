/*
 * Keeps a cursor over one SQLite table described by a DefTabla. It holds the current row in a
 * buffer of typed values and moves by single-row queries ordered by the index field, then the
 * rowid. Statements are prepared straight on the sqlite3 handle behind the Qt connection and kept
 * per SQL text; ejecutar runs every read and write, and deSql/aSql convert between stored and
 * buffer values. Edits, inserts and deletes are written inside savepoints, with callbacks before
 * and after each action. abrir must come first, and cerrar must come before the connection goes
 * away; a master dataset's current record can restrict the rows.
 */
#include "store/dataset.h"

#include <QDate>
#include <QSqlDriver>

#include <sqlite3.h>

namespace kez {

namespace {

// Form in which dates are stored and compared in SQL; aSql writes dates with it.
const QString kFormatoIso = QStringLiteral("yyyy-MM-dd");

// Wraps a name in double quotes, so SQL reads the table name as an identifier.
QString comillas(const QString& nombre) { return u'"' + nombre + u'"'; }

// A stored date, "yyyy-MM-dd" and whatever follows; read by hand, as every
// record read goes through it.
QDate fechaIso(const QString& s)
{
    // The year is the digits at 0–3, the month 5–6 and the day 8–9; anything after the tenth
    // character, such as a time, is ignored.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-')
        return {};
    int partes[3] = {0, 0, 0};
    const int desde[3] = {0, 5, 8}, largo[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = desde[p]; i < desde[p] + largo[p]; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            // Builds each part one digit at a time. A month or day out of range gives an invalid
            // QDate, which deSql turns into a null value.
            partes[p] = partes[p] * 10 + (c - u'0');
        }
    return QDate(partes[0], partes[1], partes[2]);
}

}  // namespace

// Sizes each per-field vector to the number of defined fields. Widths start from the definition,
// and abrir may replace them for text columns with the width the table declares.
Dataset::Dataset(const DefTabla& def, const QString& conexion, QObject* parent)
    : QObject(parent), def_(def), conexion_(conexion)
{
    setObjectName(def.componente);
    const int n = def_.campos.size();
    buffer_.resize(n);
    original_.resize(n);
    anchos_.resize(n);
    // No field counts as a real column until abrir finds it in the table.
    fisicas_.fill(false, n);
    soloLectura_.fill(false, n);
    sinCorte_.fill(false, n);
    for (int i = 0; i < n; ++i)
        anchos_[i] = def_.campos[i].ancho;
}

Dataset::~Dataset() = default;

// Looks the connection up by name without opening it, so a closed store stays closed.
QSqlDatabase Dataset::baseDatos() const { return QSqlDatabase::database(conexion_, false); }

// Each cached statement is finalized when the cache drops it: cleared, erased after a failure, or
// destroyed with the dataset.
Dataset::Sentencia::~Sentencia() { sqlite3_finalize(st); }

namespace {

// Gives the raw handle only when the driver reports it as "sqlite3*"; with any other driver, or
// none, it gives null, and sentencia reports the store as not open.
sqlite3* manejadorDe(const QSqlDatabase& db)
{
    const QSqlDriver* d = db.driver();
    const QVariant v = d ? d->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// Values as the Qt driver gives and takes them, so that callers see the
// same types whichever way a statement ran.
QVariant valorColumna(sqlite3_stmt* st, int c)
{
    // A NULL comes back as a null QString variant, and text is read as UTF-16, so the byte count
    // halved is the number of QChars.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return sqlite3_column_double(st, c);
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    default: {
        const void* t = sqlite3_column_text16(st, c);
        return QString(static_cast<const QChar*>(t), sqlite3_column_bytes16(st, c) / 2);
    }
    }
}

// Parameters are numbered from 1. A null variant binds SQL NULL, every integer type binds as a
// 64-bit integer, bytes bind as a blob and anything else binds as text. SQLITE_TRANSIENT makes
// SQLite copy the data, because the local buffers end when this returns.
int enlazar(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull())
        return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: return sqlite3_bind_int64(st, i, qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QString s = v.toString();
        return sqlite3_bind_text16(st, i, s.utf16(), int(s.size()) * 2, SQLITE_TRANSIENT);
    }
    }
}

}  // namespace

// The cache is keyed by the full SQL text and owns each statement. A returned pointer stays valid
// until the cache is cleared or that entry is erased.
sqlite3_stmt* Dataset::sentencia(const QString& sql) const
{
    sqlite3* h = manejadorDe(baseDatos());
    if (!h) {
        error_ = QStringLiteral("El archivo de datos no está abierto");
        return nullptr;
    }
    // Statements belong to one connection: another one (the store opened
    // again) prepares its own.
    if (h != conexionSentencias_) {
        sentencias_.clear();
        conexionSentencias_ = h;
    }
    auto it = sentencias_.find(sql);
    if (it != sentencias_.end())
        return it->second->st;
    // Statements whose text carries values (a filter of another search)
    // repeat seldom: a bounded set, emptied when full.
    if (sentencias_.size() >= kMaxSentencias)
        sentencias_.clear();
    sqlite3_stmt* st = nullptr;
    // The length is in bytes: UTF-16 units times two.
    if (sqlite3_prepare16_v3(h, sql.utf16(), int(sql.size()) * 2, SQLITE_PREPARE_PERSISTENT, &st, nullptr)
        != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(h)) + QStringLiteral(" Unable to execute statement");
        sqlite3_finalize(st);
        return nullptr;
    }
    auto nueva = std::make_unique<Sentencia>();
    nueva->st = st;
    sentencias_.emplace(sql, std::move(nueva));
    return st;
}

// Binds params in order and steps through every row. With rowids given, column 0 must be the
// rowid: it goes to rowids and the other columns to filas. For example, "SELECT t.rowid, a, b"
// gives the row {a, b}. With filas null the rows are stepped and discarded. ultimoId is written
// only on success.
bool Dataset::ejecutar(const QString& sql, const QVariantList& params,
                       QList<QVector<QVariant>>* filas, QList<qint64>* rowids,
                       qint64* ultimoId) const
{
    // Statements are prepared once and kept, and run on SQLite itself: the
    // record rules and the reports run the same few for every record, and
    // the Qt driver describes every column again at every run.
    sqlite3_stmt* st = sentencia(sql);
    if (!st)
        return false;
    sqlite3* h = sqlite3_db_handle(st);
    bool bien = true;
    // Binding stops at the first failure, and then the statement is not stepped.
    for (int i = 0; i < params.size() && bien; ++i)
        bien = enlazar(st, i + 1, params[i]) == SQLITE_OK;
    int rc = SQLITE_OK;
    if (bien) {
        const int columnas = sqlite3_column_count(st);
        const int desde = rowids ? 1 : 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!filas)
                continue;
            QVector<QVariant> fila;
            fila.reserve(columnas - desde);
            for (int c = desde; c < columnas; ++c)
                fila.append(valorColumna(st, c));
            if (rowids)
                rowids->append(sqlite3_column_int64(st, 0));
            filas->append(std::move(fila));
        }
        bien = rc == SQLITE_DONE;
    }
    if (!bien)
        error_ = QString::fromUtf8(sqlite3_errmsg(h)) + QStringLiteral(" Unable to fetch row");
    else if (ultimoId)
        *ultimoId = sqlite3_last_insert_rowid(h);
    // A kept statement holds no read of the store between uses.
    sqlite3_reset(st);
    // Without this, the next run with fewer parameters would reuse values bound by the previous
    // run.
    sqlite3_clear_bindings(st);
    // A failed statement leaves the cache, so its next use prepares it afresh.
    if (!bien)
        sentencias_.erase(sql);
    return bien;
}

bool Dataset::abrir()
{
    if (activo())
        return true;
    error_.clear();
    QList<QVector<QVariant>> info;
    if (!ejecutar(QStringLiteral("PRAGMA table_info(%1)").arg(comillas(def_.nombreSql())), {}, &info)
        || info.isEmpty()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("No existe la tabla %1").arg(def_.archivo);
        return false;
    }
    fisicas_.fill(false);
    for (const auto& col : info) {
        // cid, name, type, notnull, dflt, pk
        const int i = def_.indiceCampo(col.value(1).toString());
        if (i < 0 || !def_.campos[i].almacenado())
            continue;
        fisicas_[i] = true;
        if (def_.campos[i].tipo == TipoCampo::Texto) {
            const int a = anchoDeTipo(col.value(2).toString());
            // Uses the width from the column's declared type when anchoDeTipo gives a positive
            // one, else the width in the definition.
            anchos_[i] = a > 0 ? a : def_.campos[i].ancho;
        }
    }
    // Built after fisicas_ is set, because listaSelect reads it. It is built once per opening, so
    // a column added later shows only after closing and opening again.
    select_ = listaSelect();
    estado_ = Estado::Navegando;
    // A master that is inserting has no key yet: a null key makes the detail match no rows.
    if (maestro_)
        claveMaestro_ = maestro_->estado() == Estado::Insertando ? QVariant()
                                                                  : maestro_->valor(campoMaestro_);
    // On an empty table both bof_ and eof_ end up true.
    const bool hay = cargarPrimero(QString(), {}, false);
    bof_ = true;
    eof_ = !hay;
    Q_EMIT estadoCambiado();
    Q_EMIT datosCambiados();
    return true;
}

void Dataset::cerrar()
{
    // Closing comes before the store's connection goes: nothing of it kept.
    sentencias_.clear();
    if (!activo())
        return;
    estado_ = Estado::Inactivo;
    limpiarBuffer();
    rowid_ = -1;
    bof_ = eof_ = true;
    modificado_ = false;
    Q_EMIT estadoCambiado();
    Q_EMIT datosCambiados();
    Q_EMIT registroCambiado();
}

int Dataset::indice(const QString& campo) const
{
    // The rules name the same fields for every record: each name is
    // compared once, not at every read and write.
    const auto it = indices_.constFind(campo);
    if (it != indices_.constEnd())
        return *it;
    const int i = def_.indiceCampo(campo);
    indices_.insert(campo, i);
    return i;
}

QString Dataset::listaSelect() const
{
    // Column 0 is the rowid and then one column per defined field, in definition order. After
    // ejecutar splits off the rowid, index i is field i, which cargarFila and leerPagina rely on.
    // Missing or calculated fields select NULL, and lookup fields select a subquery on the other
    // table by the local key.
    QStringList cols{QStringLiteral("t.rowid")};
    for (int i = 0; i < def_.campos.size(); ++i) {
        const auto& c = def_.campos[i];
        if (c.almacenado())
            cols << (fisicas_[i] ? QStringLiteral("t.") + c.nombre : QStringLiteral("NULL"));
        else if (c.tipo == TipoCampo::Busqueda) {
            const int local = def_.indiceCampo(c.claveLocal);
            if (local >= 0 && fisicas_[local])
                cols << QStringLiteral("(SELECT b.%1 FROM %2 b WHERE b.%3 = t.%4 LIMIT 1)")
                            .arg(c.resultado, comillas(c.tabla), c.claveBusqueda, c.claveLocal);
            else
                cols << QStringLiteral("NULL");
        } else
            cols << QStringLiteral("NULL");
    }
    return QStringLiteral("SELECT %1 FROM %2 t").arg(cols.join(u','), comillas(def_.nombreSql()));
}

// Appends the parameters to the caller's list in text order: the filter's, then the master key. A
// null master key adds the condition "0", which no row meets.
QString Dataset::condicionFiltro(QVariantList& params) const
{
    QStringList partes;
    if (!filtro_.isEmpty()) {
        partes << u'(' + filtro_ + u')';
        params += paramsFiltro_;
    }
    if (maestro_) {
        if (claveMaestro_.isNull())
            partes << QStringLiteral("0");
        else {
            partes << QStringLiteral("t.%1 = ?").arg(campoDetalle_);
            params << claveMaestro_;
        }
    }
    return partes.join(QStringLiteral(" AND "));
}

// The rowid breaks ties, so the order is total; vecinos compares the same pair, so the two must
// match. inverso reverses both keys.
QString Dataset::ordenSql(bool inverso) const
{
    const QString dir = inverso ? QStringLiteral(" DESC") : QString();
    if (def_.indice.isEmpty())
        return QStringLiteral(" ORDER BY t.rowid") + dir;
    return QStringLiteral(" ORDER BY t.%1%2, t.rowid%2").arg(def_.indice, dir);
}

// Joins the filter and the condition with AND, keeping their parameters in the same order. When no
// row matches, it returns false and leaves the buffer and rowid untouched.
bool Dataset::cargarPrimero(const QString& condicion, const QVariantList& paramsCond, bool inverso)
{
    QVariantList params;
    QStringList where;
    const QString filtro = condicionFiltro(params);
    if (!filtro.isEmpty())
        where << filtro;
    if (!condicion.isEmpty()) {
        where << u'(' + condicion + u')';
        params += paramsCond;
    }
    QString sql = select_;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += ordenSql(inverso) + QStringLiteral(" LIMIT 1");
    QList<QVector<QVariant>> filas;
    QList<qint64> ids;
    if (!ejecutar(sql, params, &filas, &ids) || filas.isEmpty())
        return false;
    cargarFila(filas.first(), ids.first());
    return true;
}

// Calculated fields are filled after conversion, so the calculation sees typed values. original_
// is taken afterwards, so it includes them.
void Dataset::cargarFila(const QVector<QVariant>& fila, qint64 rowid)
{
    for (int i = 0; i < def_.campos.size(); ++i)
        buffer_[i] = deSql(i, fila.value(i));
    rowid_ = rowid;
    calcular();
    original_ = buffer_;
    modificado_ = false;
}

void Dataset::limpiarBuffer()
{
    for (auto& v : buffer_)
        v = QVariant();
    original_ = buffer_;
}

// enEvento_ tells setValor that a write comes from an event; outside edit mode such writes don't
// mark the record modified.
void Dataset::calcular()
{
    if (alCalcular) {
        enEvento_ = true;
        alCalcular(*this);
        enEvento_ = false;
    }
}

// The calculation event reads and writes buffer_, so swapping lets it compute a page row through
// the usual accessors. The earlier enEvento_ is restored because this may run inside another
// event. After the second swap, buffer_ is the current record again and fila holds the calculated
// values.
void Dataset::calcularFila(QVector<QVariant>& fila) const
{
    if (!alCalcular)
        return;
    // The event works on the record buffer: lend it the row for a moment.
    auto* yo = const_cast<Dataset*>(this);
    std::swap(yo->buffer_, fila);
    const bool enEvento = yo->enEvento_;
    yo->enEvento_ = true;
    yo->alCalcular(*yo);
    yo->enEvento_ = enEvento;
    std::swap(yo->buffer_, fila);
}

// Numbers with no fraction become integers: a stored 12.0 reads as 12, while 12.5 stays a double.
// An unreadable date reads as null.
QVariant Dataset::deSql(int i, const QVariant& v) const
{
    if (v.isNull())
        return {};
    switch (def_.campos[i].tipo) {
    case TipoCampo::Fecha: {
        const QDate d = fechaIso(v.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TipoCampo::Logico: return v.toInt() != 0;
    case TipoCampo::Entero: return v.toInt();
    case TipoCampo::Numero: {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qlonglong>(d)))
            return static_cast<qlonglong>(d);
        return d;
    }
    case TipoCampo::Binario: return v.toByteArray();
    // Bytes stored as such (a scrambled password of an old installation)
    // are not text in any encoding.
    case TipoCampo::Texto: return v.typeId() == QMetaType::QByteArray ? v : v.toString();
    case TipoCampo::Busqueda:
    case TipoCampo::Calculado: return v.toString();
    }
    return v;
}

QVariant Dataset::aSql(int i, const QVariant& v) const
{
    // A null becomes a null QString variant, which enlazar binds as SQL NULL. Dates and logicals
    // take their stored form (yyyy-MM-dd, 1/0), so comparisons in SQL match what the table holds.
    if (v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    switch (def_.campos[i].tipo) {
    case TipoCampo::Fecha: return v.toDate().toString(kFormatoIso);
    case TipoCampo::Logico: return v.toBool() ? 1 : 0;
    default: return v;
    }
}

void Dataset::fijarEstado(Estado e)
{
    // Emits only on a real change.
    if (estado_ == e)
        return;
    estado_ = e;
    Q_EMIT estadoCambiado();
}

// Leaving edit mode saves a modified record, and a failed save stops the move. An unchanged one is
// cancelled. Outside edit mode, the only requirement is an open dataset.
bool Dataset::verificarModoNavegacion()
{
    if (!enEdicion())
        return activo();
    if (modificado_)
        return post();
    cancelar();
    return true;
}

bool Dataset::primero()
{
    limpiarError();
    if (!verificarModoNavegacion())
        return false;
    const bool hay = cargarPrimero(QString(), {}, false);
    // With no rows, the record becomes empty: rowid -1, a cleared buffer, and bof_ and eof_ both
    // true.
    if (!hay) {
        rowid_ = -1;
        limpiarBuffer();
    }
    bof_ = true;
    eof_ = !hay;
    Q_EMIT registroCambiado();
    return hay;
}

bool Dataset::ultimo()
{
    limpiarError();
    if (!verificarModoNavegacion())
        return false;
    const bool hay = cargarPrimero(QString(), {}, true);
    if (!hay) {
        rowid_ = -1;
        limpiarBuffer();
    }
    eof_ = true;
    bof_ = !hay;
    Q_EMIT registroCambiado();
    return hay;
}

// The records after (or before) the current one in index order, as
// conditions tried in turn: each one can walk the index, which an OR of them
// could not. Null keys sort first.
QList<std::pair<QString, QVariantList>> Dataset::vecinos(bool despues) const
{
    if (def_.indice.isEmpty())
        return {{despues ? QStringLiteral("t.rowid > ?") : QStringLiteral("t.rowid < ?"), {rowid_}}};
    const int ik = indice(def_.indice);
    const QVariant k = original_.value(ik);
    const QString f = def_.indice;
    // SQLite sorts nulls first in ascending order. After a null key come the other nulls with a
    // larger rowid, then every non-null key. Before it come only nulls with a smaller rowid.
    if (k.isNull()) {
        if (despues)
            return {{QStringLiteral("t.%1 IS NULL AND t.rowid > ?").arg(f), {rowid_}},
                    {QStringLiteral("t.%1 IS NOT NULL").arg(f), {}}};
        return {{QStringLiteral("t.%1 IS NULL AND t.rowid < ?").arg(f), {rowid_}}};
    }
    // The key is taken from original_, so the position is that of the stored row. Example: key 'B'
    // and rowid 7; the next row has a key above 'B', or key 'B' and a rowid above 7. Going back,
    // rows with null keys come after every non-null match.
    const QVariantList params{aSql(ik, k), rowid_};
    if (despues)
        return {{QStringLiteral("(t.%1, t.rowid) > (?, ?)").arg(f), params}};
    return {{QStringLiteral("(t.%1, t.rowid) < (?, ?)").arg(f), params},
            {QStringLiteral("t.%1 IS NULL").arg(f), {}}};
}

bool Dataset::siguiente()
{
    limpiarError();
    if (!verificarModoNavegacion())
        return false;
    // With no current record, the next one is the first.
    if (rowid_ < 0)
        return primero();
    bool hay = false;
    for (const auto& [cond, params] : vecinos(true))
        if ((hay = cargarPrimero(cond, params, false)))
            break;
    // When nothing follows, the cursor stays on the current record with eof_ set, and no signal is
    // emitted.
    bof_ = false;
    eof_ = !hay;
    if (hay)
        Q_EMIT registroCambiado();
    return hay;
}

bool Dataset::anterior()
{
    limpiarError();
    if (!verificarModoNavegacion())
        return false;
    if (rowid_ < 0)
        return ultimo();
    bool hay = false;
    for (const auto& [cond, params] : vecinos(false))
        if ((hay = cargarPrimero(cond, params, true)))
            break;
    eof_ = false;
    bof_ = !hay;
    if (hay)
        Q_EMIT registroCambiado();
    return hay;
}

// Without an index, the key is the first defined field.
bool Dataset::buscarClave(const QVariant& clave)
{
    if (def_.indice.isEmpty())
        return localizar(def_.campos.first().nombre, clave);
    return localizar(def_.indice, clave);
}

bool Dataset::localizar(const QString& campo, const QVariant& valor, bool sinMayusculas,
                        bool parcial)
{
    const int i = indice(campo);
    if (i < 0 || !activo() || !verificarModoNavegacion())
        return false;
    QString cond;
    QVariantList params;
    // Only stored fields can be searched; lookup and calculated fields make the search fail. The
    // match is the first row in index order within the filter.
    const QString col = def_.campos[i].almacenado() ? QStringLiteral("t.") + def_.campos[i].nombre
                                                    : QString();
    if (col.isEmpty())
        return false;
    if (valor.isNull())
        cond = col + QStringLiteral(" IS NULL");
    else if (parcial) {
        // LIKE ignores ASCII case; GLOB keeps it. Wildcards in the text are
        // taken literally.
        QString patron = valor.toString();
        if (sinMayusculas) {
            // Backslash, % and _ are escaped for LIKE with '\' as the escape. Example: "10%"
            // becomes the pattern "10\%%", which matches text starting with "10%".
            patron.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%"))
                .replace(u'_', QStringLiteral("\\_"));
            cond = col + QStringLiteral(" LIKE ? ESCAPE '\\'");
            params << patron + u'%';
        } else {
            // A case-sensitive prefix test compares the first n characters with the text.
            cond = QStringLiteral("substr(%1, 1, ?) = ?").arg(col);
            params << patron.size() << patron;
        }
    } else {
        // NOCASE folds ASCII letters only.
        cond = col + (sinMayusculas ? QStringLiteral(" = ? COLLATE NOCASE") : QStringLiteral(" = ?"));
        params << aSql(i, valor);
    }
    if (!cargarPrimero(cond, params, false))
        return false;
    bof_ = eof_ = false;
    Q_EMIT registroCambiado();
    return true;
}

bool Dataset::irARegistro(qint64 rowid)
{
    if (!activo() || !verificarModoNavegacion())
        return false;
    // The filter still applies, so a rowid outside it fails and the cursor stays where it was.
    if (!cargarPrimero(QStringLiteral("t.rowid = ?"), {rowid}, false))
        return false;
    bof_ = eof_ = false;
    Q_EMIT registroCambiado();
    return true;
}

// Rereads the current row. If it is gone or filtered out, the cursor moves to the first record. A
// record being edited is left alone.
void Dataset::refrescar()
{
    if (!activo() || enEdicion())
        return;
    if (rowid_ >= 0 && cargarPrimero(QStringLiteral("t.rowid = ?"), {rowid_}, false)) {
        Q_EMIT datosCambiados();
        Q_EMIT registroCambiado();
        return;
    }
    Q_EMIT datosCambiados();
    primero();
}

// Counts the rows under the filter and the master key; on a query error it gives 0.
int Dataset::contarRegistros() const
{
    if (!activo())
        return 0;
    QVariantList params;
    const QString filtro = condicionFiltro(params);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 t").arg(comillas(def_.nombreSql()));
    if (!filtro.isEmpty())
        sql += QStringLiteral(" WHERE ") + filtro;
    QList<QVector<QVariant>> filas;
    if (!ejecutar(sql, params, &filas) || filas.isEmpty())
        return 0;
    return filas.first().value(0).toInt();
}

// Tests the same conditions as siguiente/anterior without moving; one row is enough.
bool Dataset::hayVecino(bool despues) const
{
    if (!activo() || rowid_ < 0)
        return false;
    for (const auto& [cond, paramsCond] : vecinos(despues)) {
        QVariantList params;
        const QString sql = sqlVecinos(QStringLiteral("1"), cond, paramsCond, params);
        QList<QVector<QVariant>> filas;
        if (ejecutar(sql + QStringLiteral(" LIMIT 1"), params, &filas) && !filas.isEmpty())
            return true;
    }
    return false;
}

// Zero-based position: the rows before the current one under the filter, summed over the backward
// conditions, which don't overlap. It gives -1 with no record or on a query error.
int Dataset::numeroRegistro() const
{
    if (!activo() || rowid_ < 0)
        return -1;
    int antes = 0;
    for (const auto& [cond, paramsCond] : vecinos(false)) {
        QVariantList params;
        const QString sql = sqlVecinos(QStringLiteral("COUNT(*)"), cond, paramsCond, params);
        QList<QVector<QVariant>> filas;
        if (!ejecutar(sql, params, &filas) || filas.isEmpty())
            return -1;
        antes += filas.first().value(0).toInt();
    }
    return antes;
}

QString Dataset::sqlVecinos(const QString& seleccion, const QString& cond, const QVariantList& paramsCond,
                           QVariantList& params) const
{
    QVariantList paramsFiltro;
    const QString filtro = condicionFiltro(paramsFiltro);
    // Uses the bare table rather than select_, so no lookup subqueries run for a count.
    QString sql = QStringLiteral("SELECT %1 FROM %2 t WHERE (%3)").arg(seleccion, comillas(def_.nombreSql()), cond);
    if (!filtro.isEmpty())
        sql += QStringLiteral(" AND ") + filtro;
    // The filter's parameters come after the condition's in the text.
    params = paramsCond + paramsFiltro;
    return sql;
}

// Reads a page for a list in index order with LIMIT/OFFSET. A failed query gives an empty page.
// Rows are converted and calculated like the current record, but the cursor doesn't move.
QList<QVector<QVariant>> Dataset::leerPagina(int desde, int cuantos, QList<qint64>* rowids) const
{
    QList<QVector<QVariant>> filas;
    if (!activo())
        return filas;
    QVariantList params;
    const QString filtro = condicionFiltro(params);
    QString sql = select_;
    if (!filtro.isEmpty())
        sql += QStringLiteral(" WHERE ") + filtro;
    sql += ordenSql(false) + QStringLiteral(" LIMIT ? OFFSET ?");
    params << cuantos << desde;
    QList<QVector<QVariant>> crudas;
    QList<qint64> ids;
    ejecutar(sql, params, &crudas, &ids);
    if (rowids)
        *rowids = ids;
    for (auto& fila : crudas) {
        for (int i = 0; i < fila.size(); ++i)
            fila[i] = deSql(i, fila[i]);
        calcularFila(fila);
        filas.append(std::move(fila));
    }
    return filas;
}

bool Dataset::insertar()
{
    limpiarError();
    if (!activo() || !verificarModoNavegacion())
        return false;
    if (antesInsertar && !antesInsertar(*this)) {
        rechazado_ = true;
        return false;
    }
    // Kept so that cancelar can return to the record shown before.
    rowidAntesInsertar_ = rowid_;
    rowid_ = -1;
    limpiarBuffer();
    fijarEstado(Estado::Insertando);
    // A detail's new row belongs to the master's current record.
    if (maestro_) {
        const int i = def_.indiceCampo(campoDetalle_);
        if (i >= 0)
            buffer_[i] = claveMaestro_;
    }
    if (alNuevoRegistro) {
        enEvento_ = true;
        alNuevoRegistro(*this);
        enEvento_ = false;
    }
    calcular();
    // Values set by events and defaults don't count as changes, so leaving an untouched new record
    // cancels it instead of saving it.
    modificado_ = false;
    Q_EMIT registroCambiado();
    if (despuesInsertar)
        despuesInsertar(*this);
    return true;
}

bool Dataset::editar()
{
    limpiarError();
    if (!activo())
        return false;
    if (enEdicion())
        return true;
    if (rowid_ < 0) {
        error_ = QStringLiteral("No hay registro para modificar");
        return false;
    }
    if (antesEditar && !antesEditar(*this)) {
        rechazado_ = true;
        return false;
    }
    // Another component may have changed the row since it was read.
    cargarPrimero(QStringLiteral("t.rowid = ?"), {rowid_}, false);
    fijarEstado(Estado::Editando);
    Q_EMIT registroCambiado();
    if (despuesEditar)
        despuesEditar(*this);
    return true;
}

bool Dataset::post()
{
    limpiarError();
    if (!enEdicion())
        return activo();
    // One transaction holds what the rules write before the post (the
    // sequence number) and the record itself: one sync to disk, and a
    // refused or failed post takes its number back. The "before post" event
    // therefore runs inside it: nothing else may write while a record is
    // being posted (`enTransaccion`; a reception starts only when the data
    // module's EdicionEnCurso is false).
    if (!ejecutar(QStringLiteral("SAVEPOINT post_registro"), {}, nullptr))
        return false;
    enTransaccion_ = true;
    auto deshacer = [this] {
        const QString e = error_;
        ejecutar(QStringLiteral("ROLLBACK TO post_registro"), {}, nullptr);
        ejecutar(QStringLiteral("RELEASE post_registro"), {}, nullptr);
        enTransaccion_ = false;
        error_ = e;
    };
    if (antesPost && !antesPost(*this)) {
        rechazado_ = true;
        deshacer();
        return false;
    }
    // Fields marked sinCorte were not cut by setValor. Here a value longer than the column refuses
    // the post instead: with width 10, a 12-character value is rolled back with an error.
    for (int i = 0; i < def_.campos.size(); ++i) {
        if (!sinCorte_[i])
            continue;
        const QVariant& v = buffer_[i];
        const qsizetype largo = v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().size();
        if (fisicas_[i] && anchos_[i] > 0 && !v.isNull() && largo > anchos_[i]) {
            error_ = QStringLiteral("El campo %1 de la tabla %2 tiene lugar para %3 caracteres y su valor tiene %4: "
                                    "no se guardó, porque recortarlo lo inutilizaría")
                         .arg(def_.campos[i].nombre, def_.archivo)
                         .arg(anchos_[i])
                         .arg(largo);
            deshacer();
            return false;
        }
    }
    QStringList cols;
    QVariantList params;
    for (int i = 0; i < def_.campos.size(); ++i) {
        if (!def_.campos[i].almacenado() || !fisicas_[i])
            continue;
        // When editing, a column is skipped only if both its value and its nullness are unchanged.
        if (estado_ == Estado::Editando && buffer_[i] == original_[i]
            && buffer_[i].isNull() == original_[i].isNull())
            continue;
        cols << def_.campos[i].nombre;
        params << aSql(i, buffer_[i]);
    }
    const QString tabla = comillas(def_.nombreSql());
    qint64 id = rowid_;
    bool bien = true;
    if (estado_ == Estado::Insertando) {
        QString sql;
        // An insert with no columns lets the table fill every default; id becomes the new rowid.
        if (cols.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tabla);
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(tabla, cols.join(u','),
                           QStringList(cols.size(), QStringLiteral("?")).join(u','));
        bien = ejecutar(sql, params, nullptr, nullptr, &id);
    } else if (!cols.isEmpty()) {
        QStringList sets;
        for (const auto& c : cols)
            sets << c + QStringLiteral(" = ?");
        params << rowid_;
        bien = ejecutar(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(tabla, sets.join(u',')),
                        params, nullptr);
    }
    if (bien)
        bien = ejecutar(QStringLiteral("RELEASE post_registro"), {}, nullptr);
    // deshacer keeps the failing statement's message, because its own ejecutar calls may overwrite
    // error_.
    if (!bien)
        deshacer();
    if (!bien)
        return false;
    enTransaccion_ = false;
    // The stored row is reread so the buffer shows what the table holds, including defaults and
    // lookups.
    cargarPrimero(QStringLiteral("t.rowid = ?"), {id}, false);
    fijarEstado(Estado::Navegando);
    bof_ = eof_ = false;
    Q_EMIT datosCambiados();
    Q_EMIT registroCambiado();
    if (despuesPost)
        despuesPost(*this);
    return true;
}

void Dataset::cancelar()
{
    if (!enEdicion())
        return;
    // A cancelled insert returns to the record shown before it, else to the first one, else to an
    // empty record. A cancelled edit restores the values read.
    const bool eraInsercion = estado_ == Estado::Insertando;
    fijarEstado(Estado::Navegando);
    modificado_ = false;
    if (eraInsercion) {
        if (rowidAntesInsertar_ < 0
            || !cargarPrimero(QStringLiteral("t.rowid = ?"), {rowidAntesInsertar_}, false)) {
            if (!cargarPrimero(QString(), {}, false)) {
                rowid_ = -1;
                limpiarBuffer();
            }
        }
    } else {
        buffer_ = original_;
    }
    Q_EMIT registroCambiado();
    if (despuesCancelar)
        despuesCancelar(*this);
}

bool Dataset::borrar()
{
    limpiarError();
    if (!activo())
        return false;
    // Deleting a record not yet stored only cancels it.
    if (estado_ == Estado::Insertando) {
        cancelar();
        return true;
    }
    if (rowid_ < 0)
        return false;
    // Pending edits are discarded before deleting.
    if (estado_ == Estado::Editando)
        cancelar();
    if (antesBorrar && !antesBorrar(*this)) {
        rechazado_ = true;
        return false;
    }
    const qint64 borrado = rowid_;
    // Where the cursor goes afterwards: the next record, else the previous one.
    const auto originalActual = original_;
    // The row and what goes with it (`alBorrar`) in one transaction.
    if (!ejecutar(QStringLiteral("SAVEPOINT borrar_registro"), {}, nullptr))
        return false;
    enTransaccion_ = true;
    auto deshacer = [this] {
        const QString e = error_;
        ejecutar(QStringLiteral("ROLLBACK TO borrar_registro"), {}, nullptr);
        ejecutar(QStringLiteral("RELEASE borrar_registro"), {}, nullptr);
        enTransaccion_ = false;
        error_ = e;
    };
    if (alBorrar && !alBorrar(*this)) {
        rechazado_ = true;
        deshacer();
        return false;
    }
    if (!ejecutar(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(comillas(def_.nombreSql())),
                  {borrado}, nullptr)
        || !ejecutar(QStringLiteral("RELEASE borrar_registro"), {}, nullptr)) {
        deshacer();
        return false;
    }
    enTransaccion_ = false;
    // siguiente finds the neighbour from the deleted row's key and rowid, kept in rowid_ and
    // original_.
    original_ = originalActual;
    bool hay = siguiente();
    // A rowid_ still equal to the deleted one means the cursor never moved, so the search goes
    // backward from the same place. If that also fails, the cursor is left on no record.
    if (!hay || rowid_ == borrado) {
        rowid_ = borrado;
        original_ = originalActual;
        hay = anterior();
    }
    if (!hay || rowid_ == borrado) {
        rowid_ = -1;
        limpiarBuffer();
        bof_ = eof_ = true;
    }
    Q_EMIT datosCambiados();
    Q_EMIT registroCambiado();
    if (despuesBorrar)
        despuesBorrar(*this);
    return true;
}

QVariant Dataset::valor(const QString& campo) const
{
    const int i = indice(campo);
    // An unknown field reads as null.
    return i < 0 ? QVariant() : buffer_[i];
}

QString Dataset::texto(const QString& campo) const
{
    const int i = indice(campo);
    if (i < 0)
        return {};
    const QVariant& v = buffer_[i];
    if (v.isNull())
        return {};
    switch (def_.campos[i].tipo) {
    // Dates show as dd/MM/yyyy and logicals as "True"/"False"; null values and unknown fields give
    // empty text.
    case TipoCampo::Fecha: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoCampo::Logico: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

bool Dataset::esNulo(const QString& campo) const { return valor(campo).isNull(); }

void Dataset::setSinCorte(const QString& campo, bool sinCorte)
{
    const int i = indice(campo);
    if (i >= 0)
        sinCorte_[i] = sinCorte;
}

bool Dataset::soloLectura(const QString& campo) const
{
    const int i = indice(campo);
    // Unknown fields and lookup fields are always read-only.
    return i < 0 || soloLectura_[i] || def_.campos[i].tipo == TipoCampo::Busqueda;
}

void Dataset::setSoloLectura(const QString& campo, bool valor)
{
    const int i = indice(campo);
    if (i >= 0)
        soloLectura_[i] = valor;
}

int Dataset::ancho(const QString& campo) const
{
    const int i = indice(campo);
    return i < 0 ? 0 : anchos_[i];
}

bool Dataset::columnaFisica(const QString& campo) const
{
    const int i = indice(campo);
    return i >= 0 && fisicas_[i];
}

bool Dataset::setValor(const QString& campo, const QVariant& valorNuevo)
{
    const int i = indice(campo);
    if (i < 0) {
        error_ = QStringLiteral("No existe el campo %1").arg(campo);
        return false;
    }
    const auto& c = def_.campos[i];
    // Calculated fields accept a value in any state. They don't mark the record modified, and they
    // fire no signals or handlers.
    if (c.tipo == TipoCampo::Calculado) {
        // Only the calculation event sets them.
        buffer_[i] = valorNuevo;
        return true;
    }
    if (!enEdicion()) {
        error_ = QStringLiteral("La tabla %1 no está en modo de edición").arg(def_.componente);
        return false;
    }
    QVariant v = valorNuevo;
    if (!v.isNull()) {
        switch (c.tipo) {
        case TipoCampo::Texto: {
            // As a dBASE field: cut to the width, trailing blanks not kept,
            // empty text is no value.
            QString s = v.toString();
            // Example: width 5, "abcdefg" becomes "abcde". A text of only blanks becomes null.
            // sinCorte fields keep their full length here and are checked by post.
            if (anchos_[i] > 0 && s.size() > anchos_[i] && !sinCorte_[i])
                s.truncate(anchos_[i]);
            while (!s.isEmpty() && s.back() == u' ')
                s.chop(1);
            v = s.isEmpty() ? QVariant() : QVariant(s);
            break;
        }
        case TipoCampo::Entero: {
            bool ok = false;
            // Anything that isn't a whole integer, such as "12x", becomes null.
            const int n = v.toString().trimmed().toInt(&ok);
            v = ok ? QVariant(n) : QVariant();
            break;
        }
        case TipoCampo::Numero: {
            bool ok = false;
            const QString s = v.toString().trimmed();
            // "12" is stored as an integer and "12.5" as a double. Text that isn't a number
            // becomes null.
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                v = n;
            else {
                const double d = s.toDouble(&ok);
                v = ok ? QVariant(d) : QVariant();
            }
            break;
        }
        case TipoCampo::Fecha:
            if (v.typeId() != QMetaType::QDate)
                v = QDate::fromString(v.toString().trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (!v.toDate().isValid())
                v = QVariant();
            break;
        case TipoCampo::Logico: v = v.toBool(); break;
        case TipoCampo::Binario: v = v.toByteArray(); break;
        default: break;
        }
    }
    buffer_[i] = v;
    // Writes made by events outside editing, such as new-record defaults or calculations, leave
    // the record unmodified.
    if (!enEvento_ || estado_ == Estado::Editando)
        modificado_ = true;
    resolverBusquedas(i);
    calcular();
    Q_EMIT campoCambiado(i);
    // What is looked up by this field changed with it: its displays show it now,
    // not when the record is stored.
    for (int j = 0; j < def_.campos.size(); ++j) {
        const auto& c = def_.campos[j];
        if (c.tipo == TipoCampo::Busqueda && c.claveLocal.compare(def_.campos[i].nombre, Qt::CaseInsensitive) == 0)
            Q_EMIT campoCambiado(j);
    }
    const auto h = alCambiar_.constFind(i);
    if (h != alCambiar_.constEnd() && *h)
        (*h)(*this);
    return true;
}

// Each lookup field keyed by the changed field (names compared without case) is queried again in
// its table. A null key or no matching row gives null, and the raw stored value is kept without
// deSql.
void Dataset::resolverBusquedas(int campoCambiado)
{
    const QString nombre = def_.campos[campoCambiado].nombre;
    for (int j = 0; j < def_.campos.size(); ++j) {
        const auto& c = def_.campos[j];
        if (c.tipo != TipoCampo::Busqueda || c.claveLocal.compare(nombre, Qt::CaseInsensitive) != 0)
            continue;
        if (buffer_[campoCambiado].isNull()) {
            buffer_[j] = QVariant();
            continue;
        }
        QList<QVector<QVariant>> filas;
        ejecutar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                     .arg(c.resultado, comillas(c.tabla), c.claveBusqueda),
                 {aSql(campoCambiado, buffer_[campoCambiado])}, &filas);
        buffer_[j] = filas.isEmpty() ? QVariant() : filas.first().value(0);
    }
}

// One handler per field; setting another replaces it, and an unknown field is ignored.
void Dataset::alCambiar(const QString& campo, Evento manejador)
{
    const int i = indice(campo);
    if (i >= 0)
        alCambiar_[i] = std::move(manejador);
}

// The condition uses ? placeholders, and its parameters are bound in order. It takes effect at
// once by moving to the first record when the dataset is open and not editing; otherwise it
// applies from the next query.
void Dataset::setFiltro(const QString& condicion, const QVariantList& parametros)
{
    filtro_ = condicion;
    paramsFiltro_ = parametros;
    if (activo() && !enEdicion()) {
        Q_EMIT datosCambiados();
        primero();
    }
}

void Dataset::setMaestro(Dataset* maestro, const QString& campoMaestro, const QString& campoDetalle)
{
    // Drops every link from the previous master to this dataset before linking the new one.
    if (maestro_)
        disconnect(maestro_, nullptr, this, nullptr);
    maestro_ = maestro;
    campoMaestro_ = campoMaestro;
    campoDetalle_ = campoDetalle;
    if (maestro) {
        connect(maestro, &Dataset::registroCambiado, this, &Dataset::maestroMovido);
        connect(maestro, &Dataset::estadoCambiado, this, &Dataset::maestroMovido);
    }
    // Takes the new master's key at once.
    maestroMovido();
}

void Dataset::maestroMovido()
{
    if (!maestro_)
        return;
    // A master that is inserting or closed gives a null key, so the detail shows no rows.
    const QVariant clave = maestro_->estado() == Estado::Insertando || !maestro_->activo()
                               ? QVariant()
                               : maestro_->valor(campoMaestro_);
    // An unchanged key, compared in both value and nullness, triggers no reload.
    if (clave == claveMaestro_ && clave.isNull() == claveMaestro_.isNull())
        return;
    claveMaestro_ = clave;
    // A detail being edited keeps its record, and the new key applies from its next query.
    if (activo() && !enEdicion()) {
        Q_EMIT datosCambiados();
        primero();
    }
}

}  // namespace kez
