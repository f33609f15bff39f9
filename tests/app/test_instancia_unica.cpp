#include "app/instancia_unica.h"

#include <QSignalSpy>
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
};

QTEST_MAIN(TestInstanciaUnica)
#include "test_instancia_unica.moc"
