// The kez-wsq tool: encode and decode through files as outside tools use it.
#include "ayudas_wsq.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kez;
using namespace kez::prueba;

namespace {

int ejecutar(const QStringList& argumentos, QByteArray* errores = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(KEZ_WSQ_TOOL), argumentos);
    if (!p.waitForFinished(60000))
        return -1;
    if (errores)
        *errores = p.readAllStandardError();
    return p.exitCode();
}

}  // namespace

class TestKezWsq : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString ruta(const QString& nombre) const { return dir_.path() + u'/' + nombre; }

private Q_SLOTS:
    void roundTripThroughFiles()
    {
        QCOMPARE(ejecutar({"encode", muestra("finger-a.pgm"), ruta("a.wsq")}), 0);
        QCOMPARE(ejecutar({"decode", ruta("a.wsq"), ruta("a.pgm")}), 0);
        QCOMPARE(ejecutar({"decode", ruta("a.wsq"), ruta("a.bmp")}), 0);

        const wsq::Image original = leerMuestraPgm("finger-a.pgm");
        wsq::Image pgm, bmp;
        QVERIFY(leerPgm(leerTodo(ruta("a.pgm")), pgm));
        QVERIFY(leerBmpGris(leerTodo(ruta("a.bmp")), bmp));
        QCOMPARE(bmp.pixels, pgm.pixels);
        QVERIFY(psnr(original, pgm) > 25.6);
        QVERIFY(leerTodo(ruta("a.wsq")).size() <= 1.02 * 23466);

        // A BMP goes in as well; a higher rate gives a larger stream.
        QCOMPARE(ejecutar({"encode", ruta("a.bmp"), ruta("b.wsq")}), 0);
        QVERIFY(wsq::decode(bytes(leerTodo(ruta("b.wsq")))).ok);
        QCOMPARE(ejecutar({"encode", "--rate", "2.0", muestra("finger-a.pgm"), ruta("c.wsq")}), 0);
        QVERIFY(leerTodo(ruta("c.wsq")).size() > 2 * leerTodo(ruta("a.wsq")).size());
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("salida");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"pack", "a", "b"} << 2;
        QTest::newRow("decode a PGM") << QStringList{"decode", muestra("finger-a.pgm"), "x.pgm"} << 1;
        QTest::newRow("encode a WSQ") << QStringList{"encode", muestra("reference-a.wsq"), "x.wsq"} << 1;
        QTest::newRow("missing input") << QStringList{"encode", "no-such.pgm", "x.wsq"} << 1;
        QTest::newRow("bad rate") << QStringList{"encode", "--rate", "fast", muestra("finger-a.pgm"), "x.wsq"} << 1;
    }
    void refuses()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(int, salida);
        for (QString& a : argumentos)
            if (a.startsWith("x."))
                a = ruta(a);
        QByteArray errores;
        QCOMPARE(ejecutar(argumentos, &errores), salida);
        QVERIFY(!errores.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKezWsq)
#include "test_kez_wsq.moc"
