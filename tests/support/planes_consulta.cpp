/*
 * Notes each statement through SQLite's statement trace hook and later asks SQLite for the query
 * plan of each noted read, keeping plan lines that scan a listed table. The constructor installs
 * anotar with the object as context and the destructor removes it, so noting lasts exactly the
 * object's life; recorridos plans on the same connection.
 */
#include "tests/support/planes_consulta.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace kez::prueba {

namespace {

// Null when the driver exposes no raw sqlite3 handle; constructor and destructor then install and
// remove nothing.
sqlite3* manejador(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

}  // namespace

int anotar(unsigned, void* contexto, void* sentencia, void*)
{
    auto* yo = static_cast<SentenciasAnotadas*>(contexto);
    // Bound values are written into the text; the result may be null and is freed with
    // sqlite3_free.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(sentencia));
    if (sql) {
        const QString texto = QString::fromUtf8(sql);
        // Plans asked by this class are not the program's own statements.
        if (!texto.startsWith(QLatin1String("EXPLAIN")))
            yo->sentencias_ << texto;
        sqlite3_free(sql);
    }
    return 0;
}

SentenciasAnotadas::SentenciasAnotadas(QSqlDatabase db) : db_(db)
{
    if (sqlite3* h = manejador(db_))
        sqlite3_trace_v2(h, SQLITE_TRACE_STMT, &anotar, this);
}

SentenciasAnotadas::~SentenciasAnotadas()
{
    if (sqlite3* h = manejador(db_))
        sqlite3_trace_v2(h, 0, nullptr, nullptr);
}

QStringList SentenciasAnotadas::recorridos(const QStringList& tablas) const
{
    QStringList r;
    for (const QString& s : sentencias_) {
        // "  with recursive x" trims and uppercases to "WITH R", so it is planned; other WITH
        // statements are not.
        const QString inicio = s.trimmed().left(6).toUpper();
        if (inicio != QLatin1String("SELECT") && inicio != QLatin1String("WITH R"))
            continue;
        QSqlQuery q(db_);
        // A statement that cannot be planned is still reported, so a caller checking for an empty
        // result fails.
        if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + s)) {
            r << QStringLiteral("sin plan: ") + s;
            continue;
        }
        while (q.next()) {
            // Column 3 holds the detail, e.g. "SCAN ped USING INDEX ped_C_PED", so partes[1] is
            // the table or alias; SEARCH lines never match.
            const QString detalle = q.value(3).toString();
            const QStringList partes = detalle.split(u' ');
            if (partes.size() >= 2 && partes[0] == QLatin1String("SCAN")
                && (tablas.contains(partes[1]) || partes[1] == QLatin1String("t")))
                r << detalle + QStringLiteral("  <-  ") + s;
        }
    }
    return r;
}

}  // namespace kez::prueba
