/*
 * Keeps in kez_cuenta_ped a count of requests for each pair of flags M_ENVIADO and M_CONTESTA, so
 * a list can read its total without counting ped. Each request counts once for every org row with
 * its C_ORG. The triggers on ped and org add and take away exactly that, and the recount in
 * asegurar's join gives the same figure. asegurar compares what sqlite_master holds with the exact
 * statements built here and drops and rebuilds the whole set on any difference; quitar removes it.
 */
#include "store/cuenta_pedidos.h"

#include "store/almacen.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace kez::CuentaPedidos {

namespace {

const QString kTabla = QStringLiteral("kez_cuenta_ped");

// The same affinity as the flags of `ped`, so a flag compares here as it
// does in the list's own filter.
const QString kCrearTabla =
    QStringLiteral("CREATE TABLE kez_cuenta_ped (M_ENVIADO BOOLEAN, M_CONTESTA BOOLEAN, N INTEGER NOT NULL)");

// Adds `cuanto` to the row of the flags (e, c), creating it first.
QString sumar(const QString& e, const QString& c, const QString& cuanto)
{
    // IS rather than = lets a NULL flag find its NULL row. For example, a new request with
    // M_ENVIADO 1, M_CONTESTA NULL and one matching org row creates row (1, NULL) with N 0 if it
    // is missing, then sets N to 0 + 1. Each statement ends in "; " so crear can close the body
    // with END.
    return QStringLiteral(
               "INSERT INTO kez_cuenta_ped (M_ENVIADO, M_CONTESTA, N) SELECT %1, %2, 0 WHERE NOT EXISTS "
               "(SELECT 1 FROM kez_cuenta_ped k WHERE k.M_ENVIADO IS %1 AND k.M_CONTESTA IS %2); "
               "UPDATE kez_cuenta_ped SET N = N + (%3) WHERE M_ENVIADO IS %1 AND M_CONTESTA IS %2; ")
        .arg(e, c, cuanto);
}

// A body joins every request that names it: its rows are added (signo "+")
// or taken away ("-") for each pair of flags those requests carry.
QString porOrganismo(const QString& codigo, const QString& signo)
{
    QString sql;
    // Only when a body is added can a pair be new. On removal the rows already exist, so only the
    // update runs.
    if (signo == u'+')
        sql = QStringLiteral(
                  "INSERT INTO kez_cuenta_ped (M_ENVIADO, M_CONTESTA, N) SELECT DISTINCT p.M_ENVIADO, "
                  "p.M_CONTESTA, 0 FROM ped p WHERE p.C_ORG = %1 AND NOT EXISTS (SELECT 1 FROM kez_cuenta_ped k "
                  "WHERE k.M_ENVIADO IS p.M_ENVIADO AND k.M_CONTESTA IS p.M_CONTESTA); ")
                  .arg(codigo);
    // Every row of the table gets the number of this body's requests carrying its pair, which is
    // zero for pairs they do not carry.
    return sql
           + QStringLiteral("UPDATE kez_cuenta_ped SET N = N %1 (SELECT COUNT(*) FROM ped p WHERE p.C_ORG = %2 "
                            "AND p.M_ENVIADO IS kez_cuenta_ped.M_ENVIADO AND p.M_CONTESTA IS "
                            "kez_cuenta_ped.M_CONTESTA); ")
                 .arg(signo, codigo);
}

QString organismosDe(const QString& fila)
{
    // This counts org rows rather than testing for one, so a code listed twice in org makes each
    // request count twice, as the join in asegurar does.
    return QStringLiteral("(SELECT COUNT(*) FROM org o WHERE o.C_ORG = %1.C_ORG)").arg(fila);
}

struct Disparador {
    QString nombre, sql;
};

QList<Disparador> disparadores()
{
    auto crear = [](const char* nombre, const QString& cuando, const QString& cuerpo) {
        const QString n = QString::fromLatin1(nombre);
        // This text is also what asegurar compares against sqlite_master, so any change to these
        // strings rebuilds and recounts on the next asegurar.
        return Disparador{n, QStringLiteral("CREATE TRIGGER %1 %2 BEGIN %3END").arg(n, cuando, cuerpo)};
    };
    const QString quitarViejo =
        sumar(QStringLiteral("OLD.M_ENVIADO"), QStringLiteral("OLD.M_CONTESTA"), u'-' + organismosDe(QStringLiteral("OLD")));
    const QString ponerNuevo =
        sumar(QStringLiteral("NEW.M_ENVIADO"), QStringLiteral("NEW.M_CONTESTA"), organismosDe(QStringLiteral("NEW")));
    return {
        crear("kez_cuenta_ped_alta", QStringLiteral("AFTER INSERT ON ped"), ponerNuevo),
        crear("kez_cuenta_ped_baja", QStringLiteral("AFTER DELETE ON ped"), quitarViejo),
        crear("kez_cuenta_ped_cambio",
              QStringLiteral("AFTER UPDATE OF C_ORG, M_ENVIADO, M_CONTESTA ON ped WHEN OLD.C_ORG IS NOT NEW.C_ORG "
                             "OR OLD.M_ENVIADO IS NOT NEW.M_ENVIADO OR OLD.M_CONTESTA IS NOT NEW.M_CONTESTA"),
              quitarViejo + ponerNuevo),
        crear("kez_cuenta_org_alta", QStringLiteral("AFTER INSERT ON org"),
              porOrganismo(QStringLiteral("NEW.C_ORG"), QStringLiteral("+"))),
        crear("kez_cuenta_org_baja", QStringLiteral("AFTER DELETE ON org"),
              porOrganismo(QStringLiteral("OLD.C_ORG"), QStringLiteral("-"))),
        crear("kez_cuenta_org_cambio",
              QStringLiteral("AFTER UPDATE OF C_ORG ON org WHEN OLD.C_ORG IS NOT NEW.C_ORG"),
              porOrganismo(QStringLiteral("OLD.C_ORG"), QStringLiteral("-"))
                  + porOrganismo(QStringLiteral("NEW.C_ORG"), QStringLiteral("+"))),
    };
}

bool tieneColumnas(const QSqlDatabase& db, const QString& tabla, const QStringList& columnas)
{
    // Names are given in upper case because columnasDeTabla returns them that way.
    const QSet<QString> hay = columnasDeTabla(db, tabla);
    return std::all_of(columnas.cbegin(), columnas.cend(), [&](const QString& c) { return hay.contains(c); });
}

}  // namespace

QString sqlTodos() { return QStringLiteral("SELECT COALESCE(SUM(N), 0) FROM kez_cuenta_ped"); }

QString sqlPorMarcas()
{
    return QStringLiteral("SELECT COALESCE(SUM(N), 0) FROM kez_cuenta_ped "
                          "WHERE M_ENVIADO = :m_enviado AND M_CONTESTA = :m_contesta");
}

bool quitar(const QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    QStringList sentencias;
    for (const Disparador& d : disparadores())
        sentencias << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(d.nombre);
    sentencias << QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTabla);
    for (const QString& s : sentencias)
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    return true;
}

bool asegurar(const QSqlDatabase& db, bool recontar, QString* error)
{
    // What is there now, statement by statement: anything missing or
    // different (an upgrade rebuilt `ped`, an import dropped it) is made
    // again and counted afresh.
    QHash<QString, QString> hay;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'trigger') AND "
                                   "name LIKE 'kez_cuenta_%'"))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        while (q.next())
            hay.insert(q.value(0).toString(), q.value(1).toString());
    }
    const QList<Disparador> todos = disparadores();
    // The set is complete only if the table and every trigger are present word for word, with
    // nothing else under the prefix.
    bool completo = hay.value(kTabla) == kCrearTabla && hay.size() == todos.size() + 1;
    for (const Disparador& d : todos)
        completo = completo && hay.value(d.nombre) == d.sql;
    if (completo && !recontar)
        return true;

    // A non-const handle is needed to begin, commit and roll back the transaction.
    QSqlDatabase base = db;
    if (!base.transaction()) {
        if (error)
            *error = base.lastError().text();
        return false;
    }
    QSqlQuery q(base);
    auto falla = [&](const QString& texto) {
        if (error)
            *error = texto;
        base.rollback();
        return false;
    };
    if (!completo) {
        // Everything is dropped first, so a mismatch in any one statement rebuilds them all.
        if (!quitar(base, error))
            return falla(error ? *error : QString());
        // A store whose tables lack the columns (a damaged or foreign one)
        // is left without a count: the lists then count their rows.
        if (!tieneColumnas(base, QStringLiteral("ped"), {QStringLiteral("C_ORG"), QStringLiteral("M_ENVIADO"),
                                                        QStringLiteral("M_CONTESTA")})
            || !tieneColumnas(base, QStringLiteral("org"), {QStringLiteral("C_ORG")}))
            return base.commit() || falla(base.lastError().text());
        if (!q.exec(kCrearTabla))
            return falla(q.lastError().text());
        for (const Disparador& d : todos)
            if (!q.exec(d.sql))
                return falla(q.lastError().text());
    }
    // The table is emptied and refilled from the join of ped and org, grouped by pair, inside the
    // same transaction as any rebuild, so a failure rolls back to the state before the call.
    if (!q.exec(QStringLiteral("DELETE FROM kez_cuenta_ped"))
        || !q.exec(QStringLiteral("INSERT INTO kez_cuenta_ped (M_ENVIADO, M_CONTESTA, N) SELECT ped.M_ENVIADO, "
                                  "ped.M_CONTESTA, COUNT(*) FROM ped, org WHERE ped.C_ORG = org.C_ORG "
                                  "GROUP BY 1, 2")))
        return falla(q.lastError().text());
    if (!base.commit())
        return falla(base.lastError().text());
    return true;
}

}  // namespace kez::CuentaPedidos
