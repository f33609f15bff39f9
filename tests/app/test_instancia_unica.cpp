#include "app/instancia_unica.h"
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace kez;

namespace {

QProcessEnvironment entornoPrograma()
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return entorno;
}

// A program folder of its own: a copy of the executable and the demo
// installation.
QString prepararPrograma(const QTemporaryDir& dir)
{
    const QString programa = dir.filePath(QStringLiteral("kez-regional"));
    if (!QFile::copy(QStringLiteral(KEZ_PROGRAMA), programa))
        return {};
    prueba::copiarInstalacionDemo(dir.path());
    return programa;
}

}  // namespace

class TestInstanciaUnica : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segundaCopiaAvisaALaPrimera()
    {
        QTemporaryDir dir, otraCarpeta;
        InstanciaUnica primera(dir.path());
        QVERIFY(!primera.yaEnEjecucion());
        QVERIFY(primera.error().isEmpty());
        QVERIFY(QFile::exists(dir.filePath(InstanciaUnica::nombreLockFile())));
        QSignalSpy aviso(&primera, &InstanciaUnica::otraInstancia);
        {
            InstanciaUnica segunda(dir.path());
            QVERIFY(segunda.yaEnEjecucion());
        }
        QVERIFY(aviso.wait(3000));
        // Another installation is not another copy of this one.
        InstanciaUnica otra(otraCarpeta.path());
        QVERIFY(!otra.yaEnEjecucion());
        // The socket lives in the user's own folder, not in the shared /tmp.
        const QString ruta = InstanciaUnica::rutaServidor(dir.path());
        QVERIFY(!ruta.startsWith(QDir::tempPath() + QStringLiteral("/kez")));
        QVERIFY(QFileInfo(ruta).exists());
    }

    // The moment two copies race for: the first holds the folder but has not
    // opened its socket yet. The second still ends, and leaves no socket of
    // its own for the first to lose.
    void primeraSinSocketTodavia()
    {
        QTemporaryDir dir;
        QLockFile primera(dir.filePath(InstanciaUnica::nombreLockFile()));
        QVERIFY(primera.tryLock(0));
        InstanciaUnica segunda(dir.path());
        QVERIFY(segunda.yaEnEjecucion());
        QVERIFY(!QFileInfo::exists(InstanciaUnica::rutaServidor(dir.path())));
    }

    // A lock and a socket left by a copy that died (its process is gone) are
    // taken over; what another user left in the shared temporary folder
    // under the old name does not matter.
    void restosDeUnaCopiaMuerta()
    {
        QTemporaryDir dir;
        {
            QProcess muerto;
            muerto.start(QStringLiteral("true"), {});
            QVERIFY(muerto.waitForStarted());
            const qint64 pid = muerto.processId();
            QVERIFY(pid > 0);
            QVERIFY(muerto.waitForFinished());
            QFile f(dir.filePath(InstanciaUnica::nombreLockFile()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(pid) + "\nkez-regional\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        QFile socketViejo(InstanciaUnica::rutaServidor(dir.path()));
        QVERIFY(socketViejo.open(QIODevice::WriteOnly));
        socketViejo.close();
        InstanciaUnica primera(dir.path());
        QVERIFY(!primera.yaEnEjecucion());
        QVERIFY(primera.error().isEmpty());
        QSignalSpy aviso(&primera, &InstanciaUnica::otraInstancia);
        {
            InstanciaUnica segunda(dir.path());
            QVERIFY(segunda.yaEnEjecucion());
        }
        QVERIFY(aviso.wait(3000));
    }

    // A copy started while the first finishes its close (the window gone,
    // the backup being made) waits for it and then runs, instead of ending
    // with nothing shown; one whose first died while closing runs at once.
    void segundaEsperaAlCierre()
    {
        QTemporaryDir dir;
        std::atomic<bool> cerrando = false;
        std::unique_ptr<QThread> primera(QThread::create([&] {
            InstanciaUnica i(dir.path());
            i.cerrando();
            cerrando = true;
            QThread::msleep(600);
        }));
        primera->start();
        while (!cerrando)
            QThread::msleep(5);
        QVERIFY(QFile::exists(dir.filePath(InstanciaUnica::nombreCerrando())));
        {
            InstanciaUnica segunda(dir.path());
            QVERIFY(!segunda.yaEnEjecucion());
            QVERIFY2(segunda.error().isEmpty(), qPrintable(segunda.error()));
            QVERIFY(primera->wait(10000));
            QVERIFY(!QFile::exists(dir.filePath(InstanciaUnica::nombreCerrando())));
            // It runs as the first now: a third copy asks it to come forward.
            QSignalSpy aviso(&segunda, &InstanciaUnica::otraInstancia);
            {
                InstanciaUnica tercera(dir.path());
                QVERIFY(tercera.yaEnEjecucion());
            }
            QVERIFY(aviso.wait(3000));
        }

        // The closing copy died: its lock and its note are taken over.
        QProcess muerto;
        muerto.start(QStringLiteral("true"), {});
        QVERIFY(muerto.waitForStarted());
        const qint64 pid = muerto.processId();
        QVERIFY(muerto.waitForFinished());
        for (const QString& nombre : {InstanciaUnica::nombreLockFile(), InstanciaUnica::nombreCerrando()}) {
            QFile f(dir.filePath(nombre));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(pid) + "\nkez-regional\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        InstanciaUnica otra(dir.path());
        QVERIFY(!otra.yaEnEjecucion());
        QVERIFY(otra.error().isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(InstanciaUnica::nombreCerrando())));
    }

    void segundoProgramaTerminaSinAbrirNada()
    {
        QTemporaryDir dir;
        const QString programa = prepararPrograma(dir);
        QVERIFY(!programa.isEmpty());
        QProcess primero;
        primero.setProcessEnvironment(entornoPrograma());
        primero.start(programa, {});
        QVERIFY(primero.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("kez.sqlite"))), 20000);
        QTest::qWait(500);
        const QDateTime antes = QFileInfo(dir.filePath(QStringLiteral("kez.sqlite"))).lastModified();

        QProcess segundo;
        segundo.setProcessEnvironment(entornoPrograma());
        segundo.start(programa, {});
        QVERIFY(segundo.waitForFinished(15000));
        QCOMPARE(segundo.exitCode(), 0);
        QCOMPARE(primero.state(), QProcess::Running);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("kez.sqlite"))).lastModified(), antes);
        primero.kill();
        primero.waitForFinished();
        QLocalServer::removeServer(InstanciaUnica::rutaServidor(dir.path()));
    }

    // Two copies started at the same moment: exactly one runs, the other
    // ends without touching the store; the store is whole.
    void dosArranquesSimultaneos()
    {
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            QTemporaryDir dir;
            const QString programa = prepararPrograma(dir);
            QVERIFY(!programa.isEmpty());
            QProcess a, b;
            for (QProcess* p : {&a, &b})
                p->setProcessEnvironment(entornoPrograma());
            a.start(programa, {});
            b.start(programa, {});
            QVERIFY(a.waitForStarted() && b.waitForStarted());
            // One of them ends by itself, with success.
            QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20000);
            QTest::qWait(1500);
            QProcess& terminado = a.state() == QProcess::NotRunning ? a : b;
            QProcess& vivo = &terminado == &a ? b : a;
            QCOMPARE(terminado.exitStatus(), QProcess::NormalExit);
            QCOMPARE(terminado.exitCode(), 0);
            QCOMPARE(vivo.state(), QProcess::Running);
            vivo.kill();
            vivo.waitForFinished();
            QLocalServer::removeServer(InstanciaUnica::rutaServidor(dir.path()));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("control"));
                db.setDatabaseName(dir.filePath(QStringLiteral("kez.sqlite")));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
                QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("control"));
        }
    }
};

QTEST_MAIN(TestInstanciaUnica)
#include "test_instancia_unica.moc"
