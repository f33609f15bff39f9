/*
 * Creates a store, then checks the purge form's object and class names, its title and label, and
 * its stay-on-top flag; it then runs the purge and checks the progress bar reaches 100 while the
 * form is shown, and that the form is hidden afterwards.
 */
#include "store/ui/tfpurgreg.h"
#include "tests/support/almacen_temporal.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

class TestTFPurgReg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The purge runs in its own window, shown on top while it works and
    // closed when it ends.
    void ventanaDeLaPurga()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        TFPurgReg FPurgReg(a.dm());
        QCOMPARE(FPurgReg.objectName(), QStringLiteral("FPurgReg"));
        QCOMPARE(FPurgReg.metaObject()->className(), "kez::TFPurgReg");
        QCOMPARE(FPurgReg.windowTitle(), QStringLiteral("Purga Automática de Contestaciones"));
        QCOMPARE(FPurgReg.Label1->text(), QStringLiteral("Progreso de la purga:"));
        QVERIFY(FPurgReg.windowFlags() & Qt::WindowStaysOnTopHint);
        QList<std::pair<int, bool>> pasos;
        // Each progress value is recorded with the form's visibility at that moment, so the last
        // pair proves the bar reached 100 while the form was still on screen.
        connect(FPurgReg.ProgressBar1, &QProgressBar::valueChanged, this,
                [&](int v) { pasos << std::pair{v, FPurgReg.isVisible()}; });
        QVERIFY(FPurgReg.Purgar());
        QVERIFY(!pasos.isEmpty());
        QCOMPARE(pasos.last(), (std::pair{100, true}));
        QVERIFY(!FPurgReg.isVisible());
    }
};

QTEST_MAIN(TestTFPurgReg)
#include "test_tfpurgreg.moc"
