// The lists of official requests take their number of rows from a count the
// store keeps; it must always equal what the list's own statement finds.
#include "store/consulta.h"
#include "tests/support/almacen_temporal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

bool ejecutar(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning() << sql << q.lastError().text();
    return false;
}

// Each list (all, and every pair of flags the window asks for) by the kept
// count and by counting the list's own rows.
QString diferencias(Tdm& dm)
{
    QStringList r;
    auto comparar = [&](Consulta* lista, const QString& nombre) {
        QSqlQuery q(dm.db());
        QString sql = QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(lista->sql());
        q.prepare(sql);
        if (sql.contains(QStringLiteral(":m_enviado"))) {
            q.bindValue(QStringLiteral(":m_enviado"), nombre.at(0) == u'1' ? 1 : 0);
            q.bindValue(QStringLiteral(":m_contesta"), nombre.at(1) == u'1' ? 1 : 0);
        }
        if (!q.exec() || !q.next()) {
            r << QStringLiteral("%1: %2").arg(nombre, q.lastError().text());
            return;
        }
        const int filas = q.value(0).toInt();
        lista->cerrar();
        if (!lista->abrir()) {
            r << QStringLiteral("%1: %2").arg(nombre, lista->ultimoError());
            return;
        }
        if (lista->contar() != filas)
            r << QStringLiteral("%1: cuenta %2, filas %3").arg(nombre).arg(lista->contar()).arg(filas);
    };
    comparar(dm.CpedT, QStringLiteral("todos"));
    for (const char* marcas : {"00", "10", "11", "01"}) {
        dm.Cped->setParametro(QStringLiteral("m_enviado"), marcas[0] == '1');
        dm.Cped->setParametro(QStringLiteral("m_contesta"), marcas[1] == '1');
        comparar(dm.Cped, QString::fromLatin1(marcas));
    }
    return r.join(QStringLiteral("; "));
}

// The store file straight, the data module closed, in one connection; the
// first value the last statement gives, or false when one fails.
QVariant sqlDirecto(AlmacenTemporal& a, const QStringList& sentencias)
{
    const QString nombre = QStringLiteral("directo");
    QVariant r = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(a.ruta(QStringLiteral("kez.sqlite")));
        if (!db.open())
            r = false;
        for (const QString& s : sentencias) {
            QSqlQuery q(db);
            if (!r.toBool() || !q.exec(s)) {
                qWarning() << s << q.lastError().text();
                r = false;
                break;
            }
            if (q.next())
                r = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    return r;
}

}  // namespace

class TestCuentaPedidos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Requests and bodies come and go, change body and flags, bodies repeat
    // a code or go missing, flags are empty or odd values; some changes
    // roll back. The count follows every one of them.
    void sigueCadaCambio()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        const QSqlDatabase db = dm.db();
        QRandomGenerator azar(20261213);
        const QStringList marcas{"0", "1", "NULL", "'S'"};
        auto marca = [&] { return marcas[azar.bounded(marcas.size())]; };
        auto organismo = [&] { return 500 + azar.bounded(6); };  // 500..505; some never exist
        for (int codigo = 500; codigo < 504; ++codigo)
            QVERIFY(ejecutar(db, QStringLiteral("INSERT INTO org (C_ORG, X_ORG) VALUES (%1, 'J%1')").arg(codigo)));
        int siguiente = 1;
        for (int paso = 0; paso < 600; ++paso) {
            const int que = azar.bounded(10);
            const bool deshacer = azar.bounded(8) == 0;
            if (deshacer)
                QVERIFY(ejecutar(db, QStringLiteral("BEGIN")));
            QString sql;
            switch (que) {
            case 0: case 1: case 2:
                sql = QStringLiteral("INSERT INTO ped (C_PED, C_ORG, M_ENVIADO, M_CONTESTA) VALUES (%1, %2, %3, %4)")
                          .arg(siguiente++).arg(organismo()).arg(marca(), marca());
                break;
            case 3:
                sql = QStringLiteral("UPDATE ped SET M_ENVIADO = %1, M_CONTESTA = %2 WHERE C_PED % 7 = %3")
                          .arg(marca(), marca())
                          .arg(azar.bounded(7));
                break;
            case 4:
                sql = QStringLiteral("UPDATE ped SET C_ORG = %1 WHERE C_PED % 5 = %2").arg(organismo()).arg(azar.bounded(5));
                break;
            case 5:
                sql = QStringLiteral("DELETE FROM ped WHERE C_PED % 11 = %1").arg(azar.bounded(11));
                break;
            case 6:
                sql = QStringLiteral("INSERT INTO org (C_ORG, X_ORG) VALUES (%1, 'otro')").arg(organismo());
                break;
            case 7:
                sql = QStringLiteral("DELETE FROM org WHERE rowid IN (SELECT rowid FROM org WHERE C_ORG = %1 LIMIT 1)")
                          .arg(organismo());
                break;
            case 8:
                sql = QStringLiteral("UPDATE org SET C_ORG = %1 WHERE C_ORG = %2").arg(organismo()).arg(organismo());
                break;
            default:
                sql = QStringLiteral("UPDATE ped SET X_APE1 = 'OTRO', M_CONTESTA = M_CONTESTA WHERE C_PED % 3 = 0");
                break;
            }
            QVERIFY(ejecutar(db, sql));
            if (deshacer)
                QVERIFY(ejecutar(db, QStringLiteral("ROLLBACK")));
            if (paso % 20 == 19) {
                const QString d = diferencias(dm);
                QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("paso %1: %2").arg(paso).arg(d)));
            }
        }

        // The program's own road: a request posted through the record rules,
        // then sent and answered.
        QVERIFY(a.insertarPedidoCompleto());
        dm.PostAutorizado = true;  // the navigator's tick
        QVERIFY2(dm.ped->post(), qPrintable(a.dialogos().textos().join(u'|')));
        QVERIFY2(diferencias(dm).isEmpty(), qPrintable(diferencias(dm)));
        QVERIFY(dm.ped->editar());
        dm.ped->setValor(QStringLiteral("M_ENVIADO"), true);
        dm.ped->setValor(QStringLiteral("M_CONTESTA"), true);
        dm.PostAutorizado = true;
        QVERIFY2(dm.ped->post(), qPrintable(a.dialogos().textos().join(u'|')));
        QVERIFY2(diferencias(dm).isEmpty(), qPrintable(diferencias(dm)));
        dm.CpedT->cerrar();
        QVERIFY(dm.CpedT->abrir());
        const int antes = dm.CpedT->contar();
        a.dialogos().respuestas.push_back(Dialogos::Respuesta::Si);
        QVERIFY(dm.ped->borrar());
        QCOMPARE(dm.CpedT->contar(), antes - 1);
        QVERIFY2(diferencias(dm).isEmpty(), qPrintable(diferencias(dm)));
    }

    // Stores that come without a count, or with one that cannot be trusted:
    // the start makes it and counts; later changes keep it right.
    void seHaceAlArrancar_data()
    {
        QTest::addColumn<QStringList>("sentencias");
        QTest::addColumn<bool>("caida");
        const QStringList sinCuenta{
            "DROP TRIGGER kez_cuenta_ped_alta", "DROP TRIGGER kez_cuenta_ped_baja",
            "DROP TRIGGER kez_cuenta_ped_cambio", "DROP TRIGGER kez_cuenta_org_alta",
            "DROP TRIGGER kez_cuenta_org_baja", "DROP TRIGGER kez_cuenta_org_cambio", "DROP TABLE kez_cuenta_ped"};
        QTest::newRow("de una versión anterior") << sinCuenta << false;
        QTest::newRow("importado (sin la cuenta)")
            << QStringList{"DROP TABLE kez_cuenta_ped", "DROP TRIGGER kez_cuenta_ped_alta"} << false;
        QTest::newRow("disparador cambiado") << QStringList{
            "DROP TRIGGER kez_cuenta_ped_baja",
            "CREATE TRIGGER kez_cuenta_ped_baja AFTER DELETE ON ped BEGIN SELECT 1; END"} << false;
        // The upgrade rebuilds `ped` (a narrow N_CAUSA), which drops its
        // triggers.
        QTest::newRow("tabla rehecha por la actualización")
            << QStringList{"PRAGMA writable_schema = ON",
                           "UPDATE sqlite_master SET sql = replace(sql, 'N_CAUSA CHAR(15)', 'N_CAUSA CHAR(8)') "
                           "WHERE type = 'table' AND name = 'ped'",
                           "PRAGMA writable_schema = OFF"}
            << false;
        QTest::newRow("cuenta alterada y caída") << QStringList{"UPDATE kez_cuenta_ped SET N = N + 7"} << true;
    }
    void seHaceAlArrancar()
    {
        QFETCH(QStringList, sentencias);
        QFETCH(bool, caida);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        {
            const QSqlDatabase db = a.dm().db();
            QVERIFY(ejecutar(db, QStringLiteral("INSERT INTO org (C_ORG, X_ORG) VALUES (700, 'J')")));
            for (int c = 1; c <= 30; ++c)
                QVERIFY(ejecutar(db, QStringLiteral("INSERT INTO ped (C_PED, C_ORG, M_ENVIADO, M_CONTESTA) "
                                                    "VALUES (%1, %2, %3, %4)")
                                         .arg(c)
                                         .arg(c % 3 ? 700 : 701)
                                         .arg(c % 2)
                                         .arg(c % 4 == 0 ? 1 : 0)));
        }
        a.cerrarTdm(!caida);
        QVERIFY(sqlDirecto(a, sentencias).toBool());
        QVERIFY(sqlDirecto(a, {"INSERT INTO ped (C_PED, C_ORG, M_ENVIADO, M_CONTESTA) VALUES (31, 700, 1, 1)"}).toBool());
        if (QTest::currentDataTag() == QLatin1String("tabla rehecha por la actualización"))
            QCOMPARE(sqlDirecto(a, {"SELECT COUNT(*) FROM sqlite_master WHERE name = 'ped' AND sql LIKE "
                                    "'%N_CAUSA CHAR(8)%'"}).toInt(), 1);
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        Tdm& dm = a.dm();
        QVERIFY2(diferencias(dm).isEmpty(), qPrintable(diferencias(dm)));
        dm.CpedT->cerrar();
        QVERIFY(dm.CpedT->abrir());
        QCOMPARE(dm.CpedT->contar(), 21);
        QVERIFY(ejecutar(dm.db(), QStringLiteral("INSERT INTO org (C_ORG, X_ORG) VALUES (701, 'K')")));
        QVERIFY(ejecutar(dm.db(), QStringLiteral("DELETE FROM ped WHERE C_PED = 31")));
        QCOMPARE(dm.CpedT->contar(), 30);
        QVERIFY2(diferencias(dm).isEmpty(), qPrintable(diferencias(dm)));
    }

    // A clean start trusts the kept count: it never counts the requests
    // again (which would take seconds in a large store).
    void unArranqueNormalNoCuentaDeNuevo()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(ejecutar(a.dm().db(), QStringLiteral("INSERT INTO ped (C_PED, C_ORG, M_ENVIADO, M_CONTESTA) "
                                                     "VALUES (1, 1, 0, 0)")));
        a.cerrarTdm(true);
        // Changed as if by the program itself: a file changed behind its
        // back is checked at the start, and then counted again.
        const QString archivo = a.ruta(QStringLiteral("kez.sqlite"));
        const QDateTime hora = QFileInfo(archivo).lastModified();
        const qint64 tamano = QFileInfo(archivo).size();
        QVERIFY(sqlDirecto(a, {"UPDATE kez_cuenta_ped SET N = 5"}).toBool());
        QCOMPARE(QFileInfo(archivo).size(), tamano);
        {
            QFile f(archivo);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(hora, QFileDevice::FileModificationTime));
        }
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().CpedT->abrir());
        QCOMPARE(a.dm().CpedT->contar(), 5);
    }

    // Without its count table the list counts its rows: never a wrong or
    // empty list.
    void sinTablaCuentaLasFilas()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(ejecutar(dm.db(), QStringLiteral("INSERT INTO ped (C_PED, C_ORG, M_ENVIADO, M_CONTESTA) "
                                                 "VALUES (1, 1, 0, 0)")));
        QVERIFY(ejecutar(dm.db(), QStringLiteral("DROP TABLE kez_cuenta_ped")));
        QVERIFY(dm.CpedT->abrir());
        QCOMPARE(dm.CpedT->contar(), 1);
        QVERIFY(dm.CpedT->ultimoError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCuentaPedidos)
#include "test_cuenta_pedidos.moc"
