/*
 * Keeps the numbering of three tables in `sec` consistent with the keys already stored. The
 * kNumeradas list ties each sequence name to its table and key field, and every function here
 * looks names up in it case-insensitively. One function reads the highest stored key and another
 * derives a key's maximum from its declared width in tablas. corregirSecuencias walks the list and
 * raises or creates each lagging `sec` row.
 */
#include "store/secuencias.h"

#include "store/tablas.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace kez {

namespace {

// One numbered table: its `sec` name, its table, and the key field that the numbers fill.
struct Numerada {
    const char* secuencia;
    const char* tabla;
    const char* campo;
    const char* que;  // what the numbers name, for the operator
};

// ped and pedp have separate sequences, even though both number a field called C_PED in their own
// tables.
const Numerada kNumeradas[] = {
    {"ped", "ped", "C_PED", "pedido oficial"},
    {"pedp", "pedp", "C_PED", "pedido personal"},
    {"org", "org", "C_ORG", "organismo"},
};

// Returns null for any name not in the list, which every caller treats as "numbers nothing".
const Numerada* numerada(const QString& secuencia)
{
    for (const auto& n : kNumeradas)
        if (secuencia.compare(QLatin1String(n.secuencia), Qt::CaseInsensitive) == 0)
            return &n;
    return nullptr;
}

}  // namespace

QString campoNumerado(const QString& secuencia)
{
    const Numerada* n = numerada(secuencia);
    return n ? QString::fromLatin1(n->campo) : QString();
}

// An empty table gives a null MAX, which toLongLong turns into 0. A failed query also gives 0.
qlonglong mayorNumeroGuardado(QSqlDatabase db, const QString& secuencia)
{
    const Numerada* n = numerada(secuencia);
    if (!n)
        return 0;
    QSqlQuery q(db);
    // The key's own index answers this at once.
    if (!q.exec(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(n->campo), QLatin1String(n->tabla)))
        || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// The limit starts at the int maximum and narrows to 10^width − 1 for a key 1 to 9 digits wide.
// For example, C_PED at width 8 gives 99999999 and C_ORG at width 5 gives 99999. An unknown name
// or an undeclared width keeps the int maximum.
qlonglong limiteDeNumero(const QString& secuencia)
{
    qlonglong limite = std::numeric_limits<int>::max();
    const Numerada* n = numerada(secuencia);
    const DefTabla* t = n ? definicionTabla(QString::fromLatin1(n->tabla)) : nullptr;
    const DefCampo* c = t ? t->campo(QString::fromLatin1(n->campo)) : nullptr;
    if (c && c->ancho > 0 && c->ancho < 10) {
        qlonglong p = 1;
        for (int i = 0; i < c->ancho; ++i)
            p *= 10;
        limite = std::min(limite, p - 1);
    }
    return limite;
}

// Stops at the first store error. Sequences mended before it stay mended, since nothing here opens
// a transaction. For example, a `sec` value of 40 with 45 stored becomes 45, and the next number
// will be 46.
bool corregirSecuencias(QSqlDatabase db, QStringList* corregidas, QString* error)
{
    QSqlQuery q(db);
    for (const auto& n : kNumeradas) {
        const QString nombre = QString::fromLatin1(n.secuencia);
        const qlonglong mayor = mayorNumeroGuardado(db, nombre);
        q.prepare(QStringLiteral("SELECT N_SEC FROM sec WHERE C_SEC = ?"));
        q.addBindValue(nombre);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        const bool hay = q.next();
        const qlonglong actual = hay ? q.value(0).toLongLong() : 0;
        // The SELECT's result is released before the same query object is prepared again.
        q.finish();
        // A row already at or above the maximum is left alone. A missing row is always created,
        // with 0 when the table is empty.
        if (hay && actual >= mayor)
            continue;
        q.prepare(hay ? QStringLiteral("UPDATE sec SET N_SEC = ? WHERE C_SEC = ?")
                      : QStringLiteral("INSERT INTO sec (N_SEC, C_SEC) VALUES (?, ?)"));
        q.addBindValue(mayor);
        q.addBindValue(nombre);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        if (corregidas)
            *corregidas << (hay ? QStringLiteral("La numeración \"%1\" iba por el %2, pero el mayor %3 guardado es el "
                                                 "%4: se corrigió y el próximo será el %5.")
                                      .arg(nombre)
                                      .arg(actual)
                                      .arg(QString::fromLatin1(n.que))
                                      .arg(mayor)
                                      .arg(mayor + 1)
                                : QStringLiteral("Faltaba la numeración \"%1\": se creó y el próximo %2 será el %3.")
                                      .arg(nombre, QString::fromLatin1(n.que))
                                      .arg(mayor + 1));
    }
    return true;
}

}  // namespace kez
