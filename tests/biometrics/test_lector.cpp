// The capture service over libfprint's virtual image reader: what reaches
// the attached window, what is dropped, the resolution rules, the errors.

#include "biometrics/imagen_gris.h"
#include "biometrics/lector/crono.h"
#include "biometrics/lector/finger_scan.h"
#include "biometrics/lector/fuente_libfprint.h"
#include "tests/support/lector_virtual.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace kez;
using namespace std::chrono_literals;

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
    void init();
    void sinCapturaSeDescarta();
    void reposoSinVentana();
    void calorTrasCincoMinutos();
    void unaHoraSinVentana();
    void pistaAlReintentar_data();
    void pistaAlReintentar();
    void sinLector();
    void reescalado_data();
    void reescalado();
    void textosDeError_data();
    void textosDeError();
    void sinManejadores();
    void ventanaOcupada();
    void scannerConfig();
    void crono();
    void errorDelLector_data();
    void errorDelLector();
};

void TestLector::init()
{
    // An overheated reader rests this long here (minutes in the program).
    FuenteLibfprint::descansoMs = 300;
}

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

// Disabling capture stops the reader: nothing reaches the window until it
// is enabled again.
void TestLector::sinCapturaSeDescarta()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    Ventana v;
    v.conectar(servicio);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.fuente()->esperandoDedo(), 15000);
    servicio.CaptureEnabled = false;
    QTRY_VERIFY_WITH_TIMEOUT(!servicio.fuente()->capturando(), 15000);
    QVERIFY(!servicio.fuente()->esperandoDedo());
    QVERIFY(servicio.Disponible());
    QCOMPARE(v.recibidos.size(), 0);
    servicio.CaptureEnabled = true;
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-b.pgm"))));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
}

// The reader captures only while a window wants a finger.
void TestLector::reposoSinVentana()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    QTRY_VERIFY_WITH_TIMEOUT(servicio.Disponible(), 15000);
    QTest::qWait(300);
    QVERIFY(!servicio.fuente()->capturando());
    QCOMPARE(servicio.Estado(), QStringLiteral("Lector de huellas listo: ") + prueba::LectorVirtual::identificador());
    Ventana v;
    v.conectar(servicio);
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella()));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
    servicio.Desconectar();
    QTRY_VERIFY_WITH_TIMEOUT(!servicio.fuente()->capturando(), 15000);
}

// A window left waiting for a finger for minutes: libfprint stops the
// reader to cool it down; every status says so, and the reader comes back
// by itself once it has cooled.
void TestLector::calorTrasCincoMinutos()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    QSignalSpy errores(&servicio, &TFingerScan::error);
    Ventana v;
    v.conectar(servicio);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.fuente()->esperandoDedo(), 15000);
    // Six minutes later libfprint finds the reader too hot and ends the
    // capture. (A finger sent at that moment would race the heat check.)
    prueba::LectorVirtual::adelantarReloj(6min);
    QTRY_VERIFY_WITH_TIMEOUT(!servicio.Disponible(), 15000);
    QVERIFY(!servicio.fuente()->esperandoDedo());
    QCOMPARE(v.recibidos.size(), 0);
    QVERIFY2(servicio.Estado().startsWith(QStringLiteral("El lector de huellas no está disponible: el lector se recalentó")),
             qPrintable(servicio.Estado()));
    QVERIFY(!errores.isEmpty());
    QVERIFY(errores.last().first().toString().contains(QStringLiteral("Code = 257")));
    // Left to rest, it cools down (nine minutes and more in libfprint's model).
    prueba::LectorVirtual::adelantarReloj(15min);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.Disponible(), 15000);
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-b.pgm"))));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
    QVERIFY(servicio.Disponible());
}

// An hour with no window wanting a finger leaves the reader cool and ready.
void TestLector::unaHoraSinVentana()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    QSignalSpy errores(&servicio, &TFingerScan::error);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.Disponible(), 15000);
    for (int minuto = 0; minuto < 60; minuto += 5) {
        prueba::LectorVirtual::adelantarReloj(5min);
        QTest::qWait(20);
        QVERIFY(!servicio.fuente()->capturando());
    }
    Ventana v;
    v.conectar(servicio);
    int esperados = 0;
    for (const char* dedo : {"finger-a.pgm", "finger-b.pgm"}) {
        QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QString::fromLatin1(dedo))));
        ++esperados;
        QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), esperados, 15000);
        prueba::LectorVirtual::adelantarReloj(1min);
    }
    QVERIFY(servicio.Disponible());
    QCOMPARE(errores.size(), 0);
}

// A poor scan: the window is told to put the finger again, and the next
// finger is taken.
void TestLector::pistaAlReintentar_data()
{
    QTest::addColumn<int>("codigo");  // FpDeviceRetry; -1 a white image, -2 a black one
    QTest::addColumn<QString>("pista");
    QTest::newRow("general") << 0 << "La lectura no sirvió: vuelva a apoyar el dedo en el lector.";
    QTest::newRow("corto") << 1 << "La lectura no sirvió: vuelva a apoyar el dedo en el lector.";
    QTest::newRow("centrar") << 2 << "Vuelva a apoyar el dedo, centrado en el lector.";
    QTest::newRow("levantar") << 3 << "Levante el dedo y vuelva a apoyarlo en el lector.";
    // An image without a finger: libfprint finds no ridges.
    QTest::newRow("imagen blanca") << -1 << "La lectura no sirvió: vuelva a apoyar el dedo en el lector.";
    QTest::newRow("imagen negra") << -2 << "La lectura no sirvió: vuelva a apoyar el dedo en el lector.";
}

void TestLector::pistaAlReintentar()
{
    QFETCH(int, codigo);
    QFETCH(QString, pista);
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    QSignalSpy pistas(&servicio, &TFingerScan::pista);
    Ventana v;
    v.conectar(servicio);
    if (codigo >= 0) {
        QVERIFY(lector.enviarReintento(servicio, codigo));
    } else {
        wsq::Image liso{416, 416, std::vector<std::uint8_t>(416 * 416, std::uint8_t(codigo == -1 ? 255 : 0))};
        QVERIFY(lector.enviar(servicio, liso));
    }
    QTRY_COMPARE_WITH_TIMEOUT(pistas.size(), 1, 15000);
    QCOMPARE(v.recibidos.size(), 0);
    QCOMPARE(pistas.first().first().toString(), pista);
    QVERIFY(servicio.Disponible());
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella()));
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

// The rescale across resolutions, against the rule worked in floating
// point; halves fall to the even neighbour.
void TestLector::reescalado_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("alto");
    QTest::addColumn<int>("res");
    QTest::addColumn<int>("anchoEsperado");
    QTest::addColumn<int>("altoEsperado");
    QTest::newRow("500") << 416 << 416 << 500 << 416 << 416;
    QTest::newRow("1000") << 800 << 750 << 1000 << 400 << 375;
    QTest::newRow("250") << 300 << 301 << 250 << 600 << 602;
    QTest::newRow("401 a 500") << 401 << 7 << 500 << 404 << 7;
    // 5 / 2 = 2.5 -> 2 and 7 / 2 = 3.5 -> 4 (halves to even), width to 4.
    QTest::newRow("mitades 1000") << 7 << 5 << 1000 << 4 << 2;
    // 3 x 1.5: 2, and 750 dpi samples 0, 2 (1.5 -> 2), 3 (3.0), 4 (4.5 -> 4).
    QTest::newRow("750") << 9 << 3 << 750 << 8 << 2;
    QTest::newRow("333") << 100 << 50 << 333 << 152 << 75;
    QTest::newRow("resolucion 0 es 500") << 10 << 10 << 0 << 12 << 10;
}

void TestLector::reescalado()
{
    QFETCH(int, ancho);
    QFETCH(int, alto);
    QFETCH(int, res);
    QFETCH(int, anchoEsperado);
    QFETCH(int, altoEsperado);
    ImagenLector img;
    img.ancho = ancho;
    img.alto = alto;
    wsq::Image src{ancho, alto, {}};
    for (int i = 0; i < ancho * alto; ++i)
        src.pixels.push_back(std::uint8_t((i * 37 + i / ancho * 11) & 0xff));
    img.pixeles = QByteArray(reinterpret_cast<const char*>(src.pixels.data()), ancho * alto);
    const wsq::Image o = reescalarA500(img, res);
    QCOMPARE(o.width, anchoEsperado);
    QCOMPARE(o.height, altoEsperado);
    const wsq::Image e = esperada(src, res > 0 ? res : 500);
    QCOMPARE(e.width, o.width);
    QVERIFY(o.pixels == e.pixels);
    // The added columns repeat the last source column.
    if (anchoEsperado > ancho && res == 500)
        for (int y = 0; y < alto; ++y)
            QCOMPARE(o.pixels[std::size_t(y) * o.width + o.width - 1], src.pixels[std::size_t(y) * ancho + ancho - 1]);
}

void TestLector::textosDeError_data()
{
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("texto");
    QTest::newRow("-1") << -1 << "Failed";
    QTest::newRow("-2") << -2 << "Out of memory";
    QTest::newRow("-3") << -3 << "Not initialized";
    QTest::newRow("-4") << -4 << "Argument null";
    QTest::newRow("-5") << -5 << "Invalid argument";
    QTest::newRow("-10") << -10 << "Invalid parameter";
    QTest::newRow("-11") << -11 << "Parameter is read only";
    QTest::newRow("-100") << -100 << "Not capturing";
    QTest::newRow("-101") << -101 << "Already capturing";
    QTest::newRow("-7") << -7 << "-7";
    QTest::newRow("0") << 0 << "";
    QTest::newRow("5") << 5 << "";
}

void TestLector::textosDeError()
{
    QFETCH(int, codigo);
    QFETCH(QString, texto);
    QCOMPARE(textoEstadoLector(codigo), texto);
    QCOMPARE(mensajeErrorLector(codigo, textoEstadoLector(codigo)),
             QStringLiteral("ScanMan error:\r\tCode = %1\r\tDescription = %2").arg(codigo).arg(texto));
}

// Capture enabled with a handler missing: the image is lost with the error.
void TestLector::sinManejadores()
{
    qunsetenv("FP_VIRTUAL_IMAGE");
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    ImagenLector img{QStringLiteral("x:1"), 8, 8, QByteArray(64, '\x80'), 500};
    QCOMPARE(servicio.procesar(img), QString());  // capture disabled: ignored
    servicio.CaptureEnabled = true;
    QCOMPARE(servicio.procesar(img), QStringLiteral("BeforeScan not Attached"));
    QCOMPARE(servicio.ScannerId, QStringLiteral("x:1"));
    int llamadas = 0;
    servicio.BeforeScan = [&]() -> std::unique_ptr<QIODevice> {
        ++llamadas;
        return std::make_unique<QBuffer>();
    };
    QCOMPARE(servicio.procesar(img), QStringLiteral("AfterScan not Attached"));
    QCOMPARE(llamadas, 1);
    servicio.Desconectar();
    QVERIFY(!servicio.CaptureEnabled && !servicio.BeforeScan && !servicio.AfterScan);
}

// A window that refuses (busy) drops the image; the next one is taken.
void TestLector::ventanaOcupada()
{
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    Ventana v;
    v.conectar(servicio);
    v.rehusar = true;
    QSignalSpy errores(&servicio, &TFingerScan::error);
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-c.pgm"))));
    QTRY_COMPARE_WITH_TIMEOUT(servicio.ScannerId, prueba::LectorVirtual::identificador(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.fuente()->esperandoDedo(), 15000);
    QCOMPARE(v.recibidos.size(), 0);
    v.rehusar = false;
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-c.pgm"))));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
    QCOMPARE(errores.size(), 0);
}

void TestLector::scannerConfig()
{
    QTemporaryDir carpeta;
    QFile f(carpeta.filePath(QStringLiteral("ScannerConfig.CFG")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("uru4000:3=1000\r\n\r\nsin igual\r\n=500\nvirtual_image:0=cero\nVIRTUAL:9=0\n");
    f.close();
    const auto c = leerScannerConfig(f.fileName());
    QCOMPARE(c.value(QStringLiteral("uru4000:3")), QStringLiteral("1000"));
    QCOMPARE(c.size(), 3);
    QVERIFY(leerScannerConfig(carpeta.filePath(QStringLiteral("no.cfg"))).isEmpty());
    qunsetenv("FP_VIRTUAL_IMAGE");
    TFingerScan servicio(carpeta.path());
    servicio.Conectar([] { return std::make_unique<QBuffer>(); }, [](std::unique_ptr<QIODevice>) {});
    ImagenLector img{QStringLiteral("URU4000:3"), 8, 8, QByteArray(64, '\x80'), 500};
    QCOMPARE(servicio.procesar(img), QString());
    QCOMPARE(servicio.Resolution, 1000);  // letter case aside
    img.lector = QStringLiteral("virtual_image:0");
    servicio.procesar(img);
    QCOMPARE(servicio.Resolution, 500);  // not a number: the reader's
    img.lector = QStringLiteral("virtual:9");
    img.resolucion = 0;
    servicio.procesar(img);
    QCOMPARE(servicio.Resolution, 500);  // 0 scales nothing; unknown is 500
}

void TestLector::crono()
{
    TCrono c;
    QCOMPARE(c.Elapsed(), 0);
    c.Start();
    QVERIFY(c.Running());
    QThread::msleep(30);
    c.Stop();
    QVERIFY(!c.Running());
    QVERIFY(c.Elapsed() >= 25 && c.Elapsed() < 5000);
    // A stop not later than the start gives 0.
    c.Stop();
    c.Start();
    QCOMPARE(c.Elapsed(), 0);
}

// A reader error reaches the service in the reader-error format with
// libfprint's code and text (for the log); every status shows the reader
// unavailable with the reason, until it works again.
void TestLector::errorDelLector_data()
{
    QTest::addColumn<int>("codigo");  // FpDeviceError
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<bool>("vuelve");
    QTest::newRow("protocolo") << 5 << "el lector falla (5)" << true;
    QTest::newRow("recalentado") << 257 << "el lector se recalentó" << true;
    QTest::newRow("desconectado") << 256 << "el lector se desconectó" << false;
}

void TestLector::errorDelLector()
{
    QFETCH(int, codigo);
    QFETCH(QString, motivo);
    QFETCH(bool, vuelve);
    prueba::LectorVirtual lector;
    QTemporaryDir carpeta;
    TFingerScan servicio(carpeta.path());
    Ventana v;
    v.conectar(servicio);
    QTRY_VERIFY_WITH_TIMEOUT(servicio.fuente()->esperandoDedo(), 15000);
    QSignalSpy errores(&servicio, &TFingerScan::error);
    QSignalSpy estados(&servicio, &TFingerScan::estadoCambiado);
    QVERIFY(lector.enviarError(servicio, codigo));
    QTRY_COMPARE_WITH_TIMEOUT(errores.size(), 1, 15000);
    const QString m = errores.first().first().toString();
    QVERIFY2(m.startsWith(QStringLiteral("ScanMan error:\r\tCode = %1\r\tDescription = ").arg(codigo)), qPrintable(m));
    QVERIFY(m.size() > 44);
    QVERIFY(!estados.isEmpty());
    const QString aviso = estados.first().first().toString();
    QVERIFY2(aviso.startsWith(QStringLiteral("El lector de huellas no está disponible: ") + motivo), qPrintable(aviso));
    if (!vuelve) {
        QTest::qWait(500);
        QVERIFY(!servicio.Disponible());
        QCOMPARE(servicio.Estado(), aviso);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(servicio.Disponible(), 15000);
    QCOMPARE(servicio.Estado(), QStringLiteral("Lector de huellas listo: ") + prueba::LectorVirtual::identificador());
    QVERIFY(lector.enviar(servicio, prueba::LectorVirtual::huella()));
    QTRY_COMPARE_WITH_TIMEOUT(v.recibidos.size(), 1, 15000);
    QCOMPARE(errores.size(), 1);
}

QTEST_GUILESS_MAIN(TestLector)
#include "test_lector.moc"
