#include "tests/support/almacen_temporal.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

// The demo's pictures on a machine without a display: the tool ends by
// itself, says where the pictures are, and they show the windows.
class TestCapturas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imagenesDeLasVentanas()
    {
        QTemporaryDir dir;
        prueba::copiarInstalacionDemo(dir.path());
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(entorno);
        p.start(QStringLiteral(KEZ_CAPTURAS), {dir.path(), dir.path()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QStringList rutas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rutas, (QStringList{dir.filePath(QStringLiteral("captura-ventana-principal.png")),
                                     dir.filePath(QStringLiteral("captura-pedido-oficial.png")),
                                     dir.filePath(QStringLiteral("captura-pedido-personal.png"))}));
        const QImage menu(rutas[0]);
        QCOMPARE(menu.size(), QSize(1280, 800));
        const QImage pedido(rutas[1]), personal(rutas[2]);
        for (const QImage& img : {pedido, personal}) {
            QVERIFY(!img.isNull());
            QVERIFY(img.width() <= 1280 && img.height() <= 800);
        }
        // Something is drawn: not one flat colour.
        for (const QImage& img : {menu, pedido, personal}) {
            const QRgb primero = img.pixel(0, 0);
            bool distinto = false;
            for (int y = 0; y < img.height() && !distinto; y += 7)
                for (int x = 0; x < img.width() && !distinto; x += 7)
                    distinto = img.pixel(x, y) != primero;
            QVERIFY(distinto);
        }
    }
};

QTEST_MAIN(TestCapturas)
#include "test_capturas.moc"
