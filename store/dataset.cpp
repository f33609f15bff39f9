#include "store/dataset.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kez {

namespace {

const QString kFormatoIso = QStringLiteral("yyyy-MM-dd");

QString comillas(const QString& nombre) { return u'"' + nombre + u'"'; }

}  // namespace

Dataset::Dataset(const DefTabla& def, const QString& conexion, QObject* parent)
    : QObject(parent), def_(def), conexion_(conexion)
{
    setObjectName(def.componente);
    const int n = def_.campos.size();
    buffer_.resize(n);
    original_.resize(n);
    anchos_.resize(n);
    fisicas_.fill(false, n);
    soloLectura_.fill(false, n);
    sinCorte_.fill(false, n);
    for (int i = 0; i < n; ++i)
        anchos_[i] = def_.campos[i].ancho;
}

Dataset::~Dataset() = default;

QSqlDatabase Dataset::baseDatos() const { return QSqlDatabase::database(conexion_, false); }

bool Dataset::ejecutar(const QString& sql, const QVariantList& params,
                       QList<QVector<QVariant>>* filas, QList<qint64>* rowids,
                       qint64* ultimoId) const
{
    QSqlQuery q(baseDatos());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    for (const auto& p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    if (ultimoId)
        *ultimoId = q.lastInsertId().toLongLong();
    if (filas) {
        const int columnas = q.record().count();
        const int desde = rowids ? 1 : 0;
        while (q.next()) {
            QVector<QVariant> fila;
            fila.reserve(columnas - desde);
            for (int c = desde; c < columnas; ++c)
                fila.append(q.value(c));
            if (rowids)
                rowids->append(q.value(0).toLongLong());
            filas->append(std::move(fila));
        }
    }
    return true;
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
            anchos_[i] = a > 0 ? a : def_.campos[i].ancho;
        }
    }
    estado_ = Estado::Navegando;
    if (maestro_)
        claveMaestro_ = maestro_->estado() == Estado::Insertando ? QVariant()
                                                                  : maestro_->valor(campoMaestro_);
    const bool hay = cargarPrimero(QString(), {}, false);
    bof_ = true;
    eof_ = !hay;
    Q_EMIT estadoCambiado();
    Q_EMIT datosCambiados();
    return true;
}

void Dataset::cerrar()
{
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

QString Dataset::listaSelect() const
{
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

QString Dataset::ordenSql(bool inverso) const
{
    const QString dir = inverso ? QStringLiteral(" DESC") : QString();
    if (def_.indice.isEmpty())
        return QStringLiteral(" ORDER BY t.rowid") + dir;
    return QStringLiteral(" ORDER BY t.%1%2, t.rowid%2").arg(def_.indice, dir);
}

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
    QString sql = listaSelect();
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

void Dataset::calcular()
{
    if (alCalcular) {
        enEvento_ = true;
        alCalcular(*this);
        enEvento_ = false;
    }
}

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

QVariant Dataset::deSql(int i, const QVariant& v) const
{
    if (v.isNull())
        return {};
    switch (def_.campos[i].tipo) {
    case TipoCampo::Fecha: {
        const QDate d = QDate::fromString(v.toString().left(10), kFormatoIso);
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
    if (estado_ == e)
        return;
    estado_ = e;
    Q_EMIT estadoCambiado();
}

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
    const int ik = def_.indiceCampo(def_.indice);
    const QVariant k = original_.value(ik);
    const QString f = def_.indice;
    if (k.isNull()) {
        if (despues)
            return {{QStringLiteral("t.%1 IS NULL AND t.rowid > ?").arg(f), {rowid_}},
                    {QStringLiteral("t.%1 IS NOT NULL").arg(f), {}}};
        return {{QStringLiteral("t.%1 IS NULL AND t.rowid < ?").arg(f), {rowid_}}};
    }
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
    if (rowid_ < 0)
        return primero();
    bool hay = false;
    for (const auto& [cond, params] : vecinos(true))
        if ((hay = cargarPrimero(cond, params, false)))
            break;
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

bool Dataset::buscarClave(const QVariant& clave)
{
    if (def_.indice.isEmpty())
        return localizar(def_.campos.first().nombre, clave);
    return localizar(def_.indice, clave);
}

bool Dataset::localizar(const QString& campo, const QVariant& valor, bool sinMayusculas,
                        bool parcial)
{
    const int i = def_.indiceCampo(campo);
    if (i < 0 || !activo() || !verificarModoNavegacion())
        return false;
    QString cond;
    QVariantList params;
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
            patron.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%"))
                .replace(u'_', QStringLiteral("\\_"));
            cond = col + QStringLiteral(" LIKE ? ESCAPE '\\'");
            params << patron + u'%';
        } else {
            cond = QStringLiteral("substr(%1, 1, ?) = ?").arg(col);
            params << patron.size() << patron;
        }
    } else {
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
    if (!cargarPrimero(QStringLiteral("t.rowid = ?"), {rowid}, false))
        return false;
    bof_ = eof_ = false;
    Q_EMIT registroCambiado();
    return true;
}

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

bool Dataset::hayVecino(bool despues) const
{
    if (!activo() || rowid_ < 0)
        return false;
    for (const auto& [cond, paramsCond] : vecinos(despues)) {
        QVariantList params;
        const QString filtro = condicionFiltro(params);
        QString sql = QStringLiteral("SELECT 1 FROM %1 t WHERE (%2)").arg(comillas(def_.nombreSql()), cond);
        if (!filtro.isEmpty())
            sql += QStringLiteral(" AND ") + filtro;
        QVariantList todos = paramsCond;
        todos += params;
        QList<QVector<QVariant>> filas;
        if (ejecutar(sql + QStringLiteral(" LIMIT 1"), todos, &filas) && !filas.isEmpty())
            return true;
    }
    return false;
}

int Dataset::numeroRegistro() const
{
    if (!activo() || rowid_ < 0)
        return -1;
    int antes = 0;
    for (const auto& [cond, paramsCond] : vecinos(false)) {
        QVariantList params;
        const QString filtro = condicionFiltro(params);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 t WHERE (%2)").arg(comillas(def_.nombreSql()), cond);
        if (!filtro.isEmpty())
            sql += QStringLiteral(" AND ") + filtro;
        // The filter's parameters come after the condition's in the text.
        QVariantList todos = paramsCond;
        todos += params;
        QList<QVector<QVariant>> filas;
        if (!ejecutar(sql, todos, &filas) || filas.isEmpty())
            return -1;
        antes += filas.first().value(0).toInt();
    }
    return antes;
}

QList<QVector<QVariant>> Dataset::leerPagina(int desde, int cuantos, QList<qint64>* rowids) const
{
    QList<QVector<QVariant>> filas;
    if (!activo())
        return filas;
    QVariantList params;
    const QString filtro = condicionFiltro(params);
    QString sql = listaSelect();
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
    if (!bien)
        deshacer();
    if (!bien)
        return false;
    enTransaccion_ = false;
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
    if (estado_ == Estado::Insertando) {
        cancelar();
        return true;
    }
    if (rowid_ < 0)
        return false;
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
    original_ = originalActual;
    bool hay = siguiente();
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
    const int i = def_.indiceCampo(campo);
    return i < 0 ? QVariant() : buffer_[i];
}

QString Dataset::texto(const QString& campo) const
{
    const int i = def_.indiceCampo(campo);
    if (i < 0)
        return {};
    const QVariant& v = buffer_[i];
    if (v.isNull())
        return {};
    switch (def_.campos[i].tipo) {
    case TipoCampo::Fecha: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case TipoCampo::Logico: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

bool Dataset::esNulo(const QString& campo) const { return valor(campo).isNull(); }

void Dataset::setSinCorte(const QString& campo, bool sinCorte)
{
    const int i = def_.indiceCampo(campo);
    if (i >= 0)
        sinCorte_[i] = sinCorte;
}

bool Dataset::soloLectura(const QString& campo) const
{
    const int i = def_.indiceCampo(campo);
    return i < 0 || soloLectura_[i] || def_.campos[i].tipo == TipoCampo::Busqueda;
}

void Dataset::setSoloLectura(const QString& campo, bool valor)
{
    const int i = def_.indiceCampo(campo);
    if (i >= 0)
        soloLectura_[i] = valor;
}

int Dataset::ancho(const QString& campo) const
{
    const int i = def_.indiceCampo(campo);
    return i < 0 ? 0 : anchos_[i];
}

bool Dataset::columnaFisica(const QString& campo) const
{
    const int i = def_.indiceCampo(campo);
    return i >= 0 && fisicas_[i];
}

bool Dataset::setValor(const QString& campo, const QVariant& valorNuevo)
{
    const int i = def_.indiceCampo(campo);
    if (i < 0) {
        error_ = QStringLiteral("No existe el campo %1").arg(campo);
        return false;
    }
    const auto& c = def_.campos[i];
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
            if (anchos_[i] > 0 && s.size() > anchos_[i] && !sinCorte_[i])
                s.truncate(anchos_[i]);
            while (!s.isEmpty() && s.back() == u' ')
                s.chop(1);
            v = s.isEmpty() ? QVariant() : QVariant(s);
            break;
        }
        case TipoCampo::Entero: {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            v = ok ? QVariant(n) : QVariant();
            break;
        }
        case TipoCampo::Numero: {
            bool ok = false;
            const QString s = v.toString().trimmed();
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

void Dataset::alCambiar(const QString& campo, Evento manejador)
{
    const int i = def_.indiceCampo(campo);
    if (i >= 0)
        alCambiar_[i] = std::move(manejador);
}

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
    if (maestro_)
        disconnect(maestro_, nullptr, this, nullptr);
    maestro_ = maestro;
    campoMaestro_ = campoMaestro;
    campoDetalle_ = campoDetalle;
    if (maestro) {
        connect(maestro, &Dataset::registroCambiado, this, &Dataset::maestroMovido);
        connect(maestro, &Dataset::estadoCambiado, this, &Dataset::maestroMovido);
    }
    maestroMovido();
}

void Dataset::maestroMovido()
{
    if (!maestro_)
        return;
    const QVariant clave = maestro_->estado() == Estado::Insertando || !maestro_->activo()
                               ? QVariant()
                               : maestro_->valor(campoMaestro_);
    if (clave == claveMaestro_ && clave.isNull() == claveMaestro_.isNull())
        return;
    claveMaestro_ = clave;
    if (activo() && !enEdicion()) {
        Q_EMIT datosCambiados();
        primero();
    }
}

}  // namespace kez
