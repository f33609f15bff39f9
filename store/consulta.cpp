/*
 * Runs a read-only statement on a named connection and hands its rows out a page at a time. abrir
 * checks the statement and learns its column names. While the query is active, any change of
 * statement or parameter emits datosCambiados so readers fetch again; cerrar emits it too, once
 * the query is inactive. contar and leerPagina wrap the stored statement in statements of their
 * own and bind the same parameters each time.
 */
#include "store/consulta.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace kez {

Consulta::Consulta(const QString& nombre, const QString& conexion, QObject* parent)
    : QObject(parent), conexion_(conexion)
{
    setObjectName(nombre);
}

void Consulta::setSql(const QString& sql, const QString& inverso)
{
    sql_ = sql;
    inverso_ = inverso;
    if (activa_)
        Q_EMIT datosCambiados();
}

void Consulta::setParametro(const QString& nombre, const QVariant& valor)
{
    QVariant v = valor;
    // Dates are bound as yyyy-MM-dd text, and booleans as 1 or 0.
    if (v.typeId() == QMetaType::QDate)
        v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (v.typeId() == QMetaType::Bool)
        v = v.toBool() ? 1 : 0;
    parametros_.insert(nombre, v);
    if (activa_)
        Q_EMIT datosCambiados();
}

bool Consulta::preparar(QSqlQuery& q, const QString& sql) const
{
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    for (auto it = parametros_.constBegin(); it != parametros_.constEnd(); ++it)
        if (sql.contains(u':' + it.key()))
            q.bindValue(u':' + it.key(), it.value());
    return true;
}

bool Consulta::abrir()
{
    error_.clear();
    // The false argument looks the connection up without opening it.
    QSqlQuery q(QSqlDatabase::database(conexion_, false));
    // LIMIT 0 compiles and runs the statement without reading any rows, which is enough to catch
    // errors and learn the columns.
    if (!preparar(q, QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(sql_)) || !q.exec()) {
        if (error_.isEmpty())
            error_ = q.lastError().text();
        return false;
    }
    nombres_.clear();
    for (int i = 0; i < q.record().count(); ++i)
        nombres_ << q.record().fieldName(i);
    activa_ = true;
    Q_EMIT datosCambiados();
    return true;
}

void Consulta::cerrar()
{
    activa_ = false;
    Q_EMIT datosCambiados();
}

int Consulta::contar() const
{
    if (!activa_)
        return 0;
    QSqlQuery q(QSqlDatabase::database(conexion_, false));
    if (!sqlCuenta_.isEmpty() && preparar(q, sqlCuenta_) && q.exec() && q.next())
        return q.value(0).toInt();
    // A failure of the kept count is not reported; the rows are counted instead.
    error_.clear();
    if (!preparar(q, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(sql_)) || !q.exec() || !q.next())
        return 0;
    return q.value(0).toInt();
}

QList<QVector<QVariant>> Consulta::leerPagina(int desde, int cuantos, int total) const
{
    QList<QVector<QVariant>> filas;
    if (!activa_)
        return filas;
    // In the second half the rows are counted from the end.
    const bool alReves = !inverso_.isEmpty() && total > 0 && desde > total / 2;
    QString sql;
    if (alReves) {
        const int hasta = std::min(desde + cuantos, total);
        if (hasta <= desde)
            return filas;
        sql = QStringLiteral("SELECT * FROM (%1) LIMIT %2 OFFSET %3").arg(inverso_).arg(hasta - desde).arg(total - hasta);
    } else {
        sql = QStringLiteral("SELECT * FROM (%1) LIMIT %2 OFFSET %3").arg(sql_).arg(cuantos).arg(desde);
    }
    QSqlQuery q(QSqlDatabase::database(conexion_, false));
    if (!preparar(q, sql) || !q.exec())
        return filas;
    const int n = q.record().count();
    while (q.next()) {
        QVector<QVariant> fila(n);
        for (int i = 0; i < n; ++i)
            fila[i] = q.value(i);
        filas.append(std::move(fila));
    }
    if (alReves)
        std::reverse(filas.begin(), filas.end());
    return filas;
}

}  // namespace kez
