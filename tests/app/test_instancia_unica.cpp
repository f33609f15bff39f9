#include "app/instancia_unica.h"
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kez;

class TestInstanciaUnica : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segundaCopiaAvisaALaPrimera()
    {
        const QString carpeta = QStringLiteral("/tmp/") + QUuid::createUuid().toString();
        InstanciaUnica primera(carpeta);
        QVERIFY(!primera.yaEnEjecucion());
        QSignalSpy aviso(&primera, &InstanciaUnica::otraInstancia);
        InstanciaUnica segunda(carpeta);
        QVERIFY(segunda.yaEnEjecucion());
        QVERIFY(aviso.wait(2000));
        // Another installation is not another copy of this one.
        InstanciaUnica otra(carpeta + QStringLiteral("-otra"));
        QVERIFY(!otra.yaEnEjecucion());
    }

    void segundoProgramaTerminaSinAbrirNada()
    {
        // The program folder is the executable's: a copy of its own.
        QTemporaryDir dir;
        const QString programa = dir.filePath(QStringLiteral("kez-regional"));
        QVERIFY(QFile::copy(QStringLiteral(KEZ_PROGRAMA), programa));
        prueba::copiarInstalacionDemo(dir.path());
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess primero;
        primero.setProcessEnvironment(entorno);
        primero.start(programa, {});
        QVERIFY(primero.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("kez.sqlite"))), 20000);
        QTest::qWait(500);
        const QDateTime antes = QFileInfo(dir.filePath(QStringLiteral("kez.sqlite"))).lastModified();

        QProcess segundo;
        segundo.setProcessEnvironment(entorno);
        segundo.start(programa, {});
        QVERIFY(segundo.waitForFinished(15000));
        QCOMPARE(segundo.exitCode(), 0);
        QCOMPARE(primero.state(), QProcess::Running);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("kez.sqlite"))).lastModified(), antes);
        primero.kill();
        primero.waitForFinished();
    }
};

QTEST_MAIN(TestInstanciaUnica)
#include "test_instancia_unica.moc"
