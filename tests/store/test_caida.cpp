#include "tests/support/almacen_temporal.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

using namespace kez;
using kez::prueba::AlmacenTemporal;

// A process killed at any moment while posting leaves a store that passes
// its integrity check, holds every request it reported as stored, and no
// half-written one.
class TestCaida : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matarMientrasGuarda()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QSet<int> confirmados;
        auto* azar = QRandomGenerator::global();
        for (int ronda = 0; ronda < 12; ++ronda) {
            QProcess hijo;
            hijo.start(QStringLiteral(KEZ_ESCRITOR), {a.carpeta()});
            QVERIFY(hijo.waitForStarted());
            QByteArray salida;
            while (!salida.contains("listo\n")) {
                QVERIFY2(hijo.waitForReadyRead(20000), "el escritor no arrancó");
                salida += hijo.readAllStandardOutput();
            }
            QTest::qWait(20 + static_cast<int>(azar->bounded(200)));
            ::kill(static_cast<pid_t>(hijo.processId()), SIGKILL);
            QVERIFY(hijo.waitForFinished());
            salida += hijo.readAllStandardOutput();
            for (const QByteArray& linea : salida.split('\n')) {
                bool ok = false;
                const int n = linea.toInt(&ok);
                if (ok)
                    confirmados.insert(n);
            }

            // The next start checks the store (no clean close was noted).
            QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
            QVERIFY(a.dialogos().mensajes.isEmpty());
            QSqlQuery q(a.dm().db());
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral(
                "SELECT COUNT(*) FROM ped WHERE C_PED IS NULL OR X_APE1 <> 'APELLIDO' "
                "OR X_NOM1 IS NULL OR length(X_OBS) <> 200 OR X_DOM IS NULL")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QSet<int> guardados;
            QVERIFY(q.exec(QStringLiteral("SELECT C_PED FROM ped")));
            while (q.next())
                guardados.insert(q.value(0).toInt());
            for (int n : confirmados)
                QVERIFY2(guardados.contains(n), qPrintable(QStringLiteral("falta el pedido %1").arg(n)));
            // Numbers are never handed out twice.
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT C_PED) FROM ped")) && q.next());
            QCOMPARE(q.value(0).toInt(), q.value(1).toInt());
            QVERIFY(q.exec(QStringLiteral("SELECT N_SEC FROM sec WHERE C_SEC = 'ped'")) && q.next());
            QVERIFY(q.value(0).toInt() >= (guardados.isEmpty() ? 0 : *std::max_element(guardados.begin(), guardados.end())));
            a.cerrarTdm(false);
        }
        QVERIFY(confirmados.size() > 12);
    }
};

QTEST_GUILESS_MAIN(TestCaida)
#include "test_caida.moc"
