// Fills a store with requests for the benches, straight through SQL.
#include "bench/llenado.h"

#include "store/tdm.h"

#include <QSqlQuery>

namespace kez {

void llenarAlmacen(Tdm& dm, int n)
{
    QSqlDatabase db = dm.db();
    db.transaction();
    QSqlQuery ped(db), sup(db), pedp(db), org(db);
    org.prepare(QStringLiteral("INSERT INTO org (C_ORG, X_ORG, X_DOM, X_LOC, C_PROV) VALUES (?,?,?,?,?)"));
    for (int i = 100; i < 1100; ++i) {
        org.addBindValue(i);
        org.addBindValue(QStringLiteral("Juzgado de prueba %1").arg(i));
        org.addBindValue(QStringLiteral("Calle %1").arg(i));
        org.addBindValue(QStringLiteral("Ciudad"));
        org.addBindValue(1 + i % 24);
        org.exec();
    }
    ped.prepare(QStringLiteral(
        "INSERT INTO ped (C_PED, C_SEXO, C_TDOC, C_NAC, C_ORG, F_PED, X_APE1, X_APE2, X_NOM1, N_DOC, "
        "C_REG, C_EST, M_ENVIADO, M_CONTESTA, X_OBS, N_CAUSA, C_PROVCI) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    sup.prepare(QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_NOM1) VALUES (?,?,?,?)"));
    pedp.prepare(QStringLiteral(
        "INSERT INTO pedp (C_PED, C_SEXO, C_TDOC, C_NAC, F_PED, X_APE1, X_APE2, X_NOM1, N_DOC, C_REG, "
        "C_EST, N_EXPE, C_TRAM, C_PAGO, C_SEGUR) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    static const char* apellidos[] = {"GARCIA", "RODRIGUEZ", "GOMEZ", "FERNANDEZ", "LOPEZ", "DIAZ",
                                      "MARTINEZ", "PEREZ", "ROMERO", "SOSA", "TORRES", "ALVAREZ"};
    for (int i = 1; i <= n; ++i) {
        const QString ape = QString::fromLatin1(apellidos[i % 12]) + QString::number(i % 997);
        ped.addBindValue(i);
        ped.addBindValue(i % 2 ? QStringLiteral("M") : QStringLiteral("F"));
        ped.addBindValue(QStringLiteral("DU"));
        ped.addBindValue(1);
        ped.addBindValue(100 + i % 1000);
        ped.addBindValue(QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')));
        ped.addBindValue(ape);
        ped.addBindValue(QStringLiteral("SEGUNDO"));
        ped.addBindValue(QStringLiteral("NOMBRE"));
        ped.addBindValue(20000000 + i);
        ped.addBindValue(12);
        ped.addBindValue(QStringLiteral("C"));
        ped.addBindValue(1);
        ped.addBindValue(1);
        ped.addBindValue(QStringLiteral("Observaciones del pedido de prueba"));
        ped.addBindValue(QStringLiteral("CAUSA-%1").arg(i));
        ped.addBindValue(1);
        ped.exec();
        sup.addBindValue(i);
        sup.addBindValue(12);
        sup.addBindValue(QStringLiteral("ALIAS"));
        sup.addBindValue(QStringLiteral("OTRO"));
        sup.exec();
        pedp.addBindValue(i);
        pedp.addBindValue(QStringLiteral("F"));
        pedp.addBindValue(QStringLiteral("DU"));
        pedp.addBindValue(1);
        pedp.addBindValue(QStringLiteral("2024-05-05"));
        pedp.addBindValue(ape);
        pedp.addBindValue(QStringLiteral("SEGUNDO"));
        pedp.addBindValue(QStringLiteral("NOMBRE"));
        pedp.addBindValue(30000000 + i);
        pedp.addBindValue(12);
        pedp.addBindValue(QStringLiteral("C"));
        pedp.addBindValue(i);
        pedp.addBindValue(QStringLiteral("1"));
        pedp.addBindValue(QStringLiteral("01234567890123456789012345678901"));
        pedp.addBindValue(QStringLiteral("ABCDE12345"));
        pedp.exec();
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("UPDATE sec SET N_SEC = %1 WHERE C_SEC IN ('ped', 'pedp')").arg(n));
    db.commit();
}

}  // namespace kez
