// The capture service over libfprint's virtual image reader: what reaches
// the attached window, what is dropped, the resolution rules, the errors.

#include "biometrics/imagen_gris.h"
#include "biometrics/lector/crono.h"
#include "biometrics/lector/finger_scan.h"
#include "tests/support/lector_virtual.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace kez;

namespace {

// A window's two handlers: a fresh buffer each time, the BMPs received.
struct Ventana {
    QList<QByteArray> recibidos;
    bool rehusar = false;
    void conectar(TFingerScan& s)
    {
        s.Conectar(
            [this]() -> std::unique_ptr<QIODevice> {
                if (rehusar)
                    return nullptr;
                return std::make_unique<QBuffer>();
            },
            [this](std::unique_ptr<QIODevice> f) {
                QVERIFY(f->pos() == f->size());
                f->seek(0);
                recibidos << f->readAll();
            });
    }
};

// The image the Part's rescale rule gives, worked from the plain statement
// with floating point (the code under test works in integers).
wsq::Image esperada(const wsq::Image& src, int res)
{
    const double f = res / 500.0;
    auto red = [](double v) { return qint64(std::nearbyint(v)); };
    wsq::Image o;
    o.height = int(red(src.height / f));
    o.width = int((red(src.width / f) + 3) / 4 * 4);
    o.pixels.resize(std::size_t(o.width) * o.height);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            const qint64 sx = std::min<qint64>(red(x * f), src.width - 1);
            const qint64 sy = std::min<qint64>(red(y * f), src.height - 1);
            o.pixels[std::size_t(y) * o.width + x] = src.pixels[std::size_t(sy) * src.width + sx];
        }
    return o;
}

}  // namespace

class TestLector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capturaLlegaComoBmp_data();
    void capturaLlegaComoBmp();
    void sinCapturaSeDescarta();
    void sinLector();
};

void TestLector::capturaLlegaComoBmp_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("alto");
    QTest::addColumn<QString>("config");  // ScannerConfig.CFG value for the reader
    QTest::addColumn<int>("anchoBmp");
    QTest::addColumn<int>("altoBmp");
    QTest::newRow("500 ppp sin cambio") << 416 << 416 << QString() << 416 << 416;
    QTest::newRow("401 de ancho llega a 404") << 401 << 420 << QString() << 404 << 420;
    QTest::newRow("1000 ppp por configuracion") << 800 << 750 << QStringLiteral("1000") << 400 << 375;
    QTest::newRow("250 ppp por configuracion") << 300 << 301 << QStringLiteral("250") << 600 << 602;
    QTest::newRow("configuracion no numerica") << 416 << 416 << QStringLiteral("mil") << 416 << 416;
}

void TestLector::capturaLlegaComoBmp()
{
    QFETCH(int, ancho);
    QFETCH(int, alto);
    QFETCH(QString, config);
    QFETCH(int, anchoBmp);
    QFETCH(int, altoBmp);
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    if (!config.isEmpty()) {
        QFile cfg(carpeta.filePath(QStringLiteral("ScannerConfig.CFG")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("otro:1=300\r\n" + prueba::LectorVirtual::identificador().toLatin1() + "=" + config.toLatin1() + "\r\n");
    }
    TFingerScan servicio(carpeta.path());
    QVERIFY(servicio.Disponible());
    Ventana v;
    v.conectar(servicio);
    const wsq::Image dedo = prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"), ancho, alto);
    QVERIFY(lector.enviar(servicio, dedo));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
    QCOMPARE(servicio.ScannerId, prueba::LectorVirtual::identificador());
    const QByteArray bmp = v.recibidos.first();
    wsq::Image leida;
    QVERIFY(leerBmpGris(bmp, leida));
    QCOMPARE(leida.width, anchoBmp);
    QCOMPARE(leida.height, altoBmp);
    QCOMPARE(bmp.size(), 1078 + anchoBmp * altoBmp);
    const int res = config == QLatin1String("1000") ? 1000 : config == QLatin1String("250") ? 250 : 500;
    QCOMPARE(servicio.Resolution, res);
    const wsq::Image e = esperada(dedo, res);
    QCOMPARE(e.width, anchoBmp);
    QVERIFY(leida.pixels == e.pixels);
}

void TestLector::sinCapturaSeDescarta()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    Ventana v;
    v.conectar(servicio);
    servicio.CaptureEnabled = false;
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella()));
    // The reader goes back to waiting once it has delivered (and we dropped) it.
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.fuente()->esperandoDedo(), 15000);
    QCOMPARE(v.recibidos.size(), 0);
    servicio.CaptureEnabled = true;
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-b.pgm"))));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
}

void TestLector::sinLector()
{
    qunsetenv("FP_VIRTUAL_IMAGE");
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    QVERIFY(!servicio.Disponible());
    QCOMPARE(servicio.Estado(),
             QStringLiteral("No hay ningún lector de huellas conectado: la captura en vivo no está disponible."));
}

QTEST_GUILESS_MAIN(TestLector)
#include "test_lector.moc"
