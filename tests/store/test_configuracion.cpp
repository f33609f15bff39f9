#include "tests/support/almacen_temporal.h"

#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

class TestConfiguracion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leerYGuardar()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QCOMPARE(dm.LeerConfig(QStringLiteral("no_existe")), QString());
        QCOMPARE(dm.LeerConfigDef(QStringLiteral("no_existe"), QStringLiteral("def")),
                 QStringLiteral("def"));
        QCOMPARE(dm.LeerConfigDef(QStringLiteral("x_reg"), QStringLiteral("def")),
                 QStringLiteral("Oficina Regional de Demostración"));
        QVERIFY(dm.GuardarConfig(QStringLiteral("nueva"), QStringLiteral("uno")));
        QVERIFY(dm.GuardarConfig(QStringLiteral("nueva"), QStringLiteral("dos")));
        QCOMPARE(dm.LeerConfig(QStringLiteral("nueva")), QStringLiteral("dos"));
        QSqlQuery q(dm.db());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM amb WHERE C_AMB = 'nueva'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // Keys keep their case: the receipt's key is another row.
        QVERIFY(dm.GuardarConfig(QStringLiteral("NUEVA"), QStringLiteral("tres")));
        QCOMPARE(dm.LeerConfig(QStringLiteral("nueva")), QStringLiteral("dos"));
    }

    void leerNoMueveElRegistroActual()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.amb->localizar(QStringLiteral("C_AMB"), QStringLiteral("x_reg")));
        dm.LeerConfig(QStringLiteral("c_reg"));
        QCOMPARE(dm.amb->texto(QStringLiteral("C_AMB")), QStringLiteral("x_reg"));
    }

    void normalizacionAlArrancar_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");   // empty: no row
        QTest::addColumn<QString>("queda");
        QTest::newRow("m_fecpago vacío") << "m_fecpago" << "" << "S";
        QTest::newRow("m_fecpago N queda") << "m_fecpago" << "N" << "N";
        QTest::newRow("m_fecpago x") << "m_fecpago" << "x" << "S";
        QTest::newRow("dias_fpago 0") << "dias_fpago" << "0" << "365";
        QTest::newRow("dias_fpago abc") << "dias_fpago" << "abc" << "365";
        QTest::newRow("dias_fpago -3") << "dias_fpago" << "-3" << "365";
        QTest::newRow("dias_fpago 30 queda") << "dias_fpago" << "30" << "30";
        QTest::newRow("m_domic x") << "m_domic" << "x" << "N";
        QTest::newRow("m_domic S queda") << "m_domic" << "S" << "S";
    }
    void normalizacionAlArrancar()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QString, queda);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        if (valor.isEmpty())
            QVERIFY(a.sql(QStringLiteral("DELETE FROM amb WHERE C_AMB = '%1'").arg(clave)));
        else
            QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%2' WHERE C_AMB = '%1'").arg(clave, valor)));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().LeerConfig(clave), queda);
    }

    void banderasDeArranque()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        for (const auto& [k, v] : {std::pair{"m_segur", "S"}, {"m_impconfp", "S"}, {"m_nomi", "S"},
                                   {"m_obli_doc", "N"}, {"LiveScan", "Plano"}, {"max_contes", "abc"},
                                   {"m_domic", "S"}, {"m_chkdatbol", "N"}})
            QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%2' WHERE C_AMB = '%1'")
                              .arg(QLatin1String(k), QLatin1String(v))));
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.LoginObligatorio);
        QVERIFY(dm.ImprimirConfP);
        QVERIFY(dm.EsNominativa);
        QVERIFY(!dm.DocObligatoria);
        QVERIFY(dm.ModoBiometrico);
        QCOMPARE(dm.MaxContestaciones, 1);
        QVERIFY(dm.EsDomiciliaria);
        QVERIFY(!dm.ChequearBoleta);
        QCOMPARE(dm.timerRecepcion.interval(), 5 * 60000);
    }

    void claveDelCorreoEnClaroSeMigra()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("INSERT INTO amb (C_AMB, x_amb) VALUES ('pop3Pass', 'ab')")));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().LeerConfig(QStringLiteral("pop3Pass")), QString());
        const QString guardada = a.dm().LeerConfig(QStringLiteral("pop3PwdE"));
        QCOMPARE(guardada.size(), 2);
        QCOMPARE(guardada.at(0).unicode(), ushort(255 - 'a'));
        QCOMPARE(guardada.at(1).unicode(), ushort(255 - 'b'));
    }
};

QTEST_GUILESS_MAIN(TestConfiguracion)
#include "test_configuracion.moc"
