// The operator's verification: the finger from the virtual reader to the
// central unit's double and back to the window.

#include "biometrics/bioverif/tfbioverif.h"
#include "biometrics/bioverif/verificacion.h"
#include "biometrics/lector/finger_scan.h"
#include "services/servicios_kez.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "tests/support/lector_virtual.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>

using namespace kez;
using kez::prueba::DobleCentral;

namespace {

// The two arguments of the VerificarHuella request the double received.
QStringList argumentos(const QByteArray& envoltura)
{
    QStringList v;
    QXmlStreamReader r(envoltura);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && (r.name() == u"AppId" || r.name() == u"WSQBase64"))
            v << r.readElementText();
    }
    return v;
}

double diferenciaMedia(const wsq::Image& a, const wsq::Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1e9;
    double s = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        s += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return s / double(a.pixels.size());
}

}  // namespace

class TestBioVerif : public QObject {
    Q_OBJECT

    std::unique_ptr<prueba::LectorVirtual> lector;
    std::unique_ptr<prueba::AlmacenTemporal> almacen;
    std::unique_ptr<DobleCentral> doble;
    std::unique_ptr<TFingerScan> servicio;

    void responder(const QString& valor)
    {
        doble->soap(QStringLiteral("VerificarHuella"),
                    DobleCentral::respuestaSoap(doble->base(), QStringLiteral("VerificarHuella"),
                                                {{QStringLiteral("VerificarHuellaResult"), valor}}));
    }

    // Runs `mientras` once the window is up (it puts a finger, waits and
    // closes the window if it is still open), and shows the window with
    // `mostrar`.
    template <class F>
    auto conVentana(TFBioVerif& v, std::function<void()> mientras, F mostrar)
    {
        QTimer::singleShot(0, &v, [this, &v, mientras] {
            QVERIFY(QTest::qWaitFor([&] { return servicio->CaptureEnabled; }, 5000));
            mientras();
            if (v.isVisible())
                v.reject();
        });
        return mostrar();
    }

    // Puts a finger and waits for the service's answer to reach the window.
    void poner(TFBioVerif& v)
    {
        const int antes = int(doble->recibidos.size());
        QVERIFY(lector->enviar(*servicio, prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"))));
        QVERIFY(QTest::qWaitFor([&] { return doble->recibidos.size() > antes; }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return !v.sbStat->currentMessage().startsWith(u"Verificando"); }, 15000));
        QTest::qWait(20);
    }

private Q_SLOTS:
    void initTestCase()
    {
        lector = std::make_unique<prueba::LectorVirtual>();
        almacen = std::make_unique<prueba::AlmacenTemporal>();
        QVERIFY(almacen->crearTdm());
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        QVERIFY(almacen->dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        servicio = std::make_unique<TFingerScan>(almacen->carpeta());
        QVERIFY(servicio->Disponible());
    }
    void cleanupTestCase()
    {
        servicio.reset();
        doble.reset();
        almacen.reset();
        lector.reset();
    }
    void init()
    {
        almacen->dialogos().mensajes.clear();
        doble->recibidos.clear();
    }

    void base64_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("caracteres");
        QTest::newRow("nada") << 0 << 0;
        QTest::newRow("uno") << 1 << 4;
        QTest::newRow("tres") << 3 << 4;
        QTest::newRow("cuatro") << 4 << 8;
        QTest::newRow("un bloque") << 2736 << 3648;
        QTest::newRow("un bloque y uno") << 2737 << 3648 + 4;
        QTest::newRow("dos bloques y cinco") << 2 * 2736 + 5 << 2 * 3648 + 8;
    }
    void base64()
    {
        QFETCH(int, bytes);
        QFETCH(int, caracteres);
        QByteArray datos(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            datos[i] = char((i * 131 + 7) & 0xff);
        const QString t = base64Huella(datos);
        if (bytes == 0) {
            QVERIFY(t.isEmpty());
            return;
        }
        QCOMPARE(t.size(), caracteres + 2);
        QVERIFY(t.endsWith(QLatin1String("\r\n")));
        QVERIFY(!t.left(caracteres).contains(u'\r') && !t.left(caracteres).contains(u'\n'));
        QCOMPARE(QByteArray::fromBase64(t.left(caracteres).toLatin1(), QByteArray::AbortOnBase64DecodingErrors), datos);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]*=?=?$")).match(t.left(caracteres)).hasMatch());
    }

    // Recognised: the window closes with OK, the label reads the result;
    // the service got the user name and the finger, flipped as configured.
    void aceptado_data()
    {
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<int>("verifId");
        QTest::addColumn<bool>("flipHor");
        QTest::addColumn<bool>("flipVer");
        QTest::newRow("12345") << QStringLiteral("12345") << 12345 << false << false;
        QTest::newRow("espejado") << QStringLiteral("7") << 7 << true << false;
        QTest::newRow("invertido") << QStringLiteral("8") << 8 << false << true;
        // Only the low 32 bits count.
        QTest::newRow("2^32 + 12345") << QStringLiteral("4294979641") << 12345 << true << true;
    }
    void aceptado()
    {
        QFETCH(QString, resultado);
        QFETCH(int, verifId);
        QFETCH(bool, flipHor);
        QFETCH(bool, flipVer);
        almacen->dm().GuardarConfig(QStringLiteral("flip_hor"), flipHor ? QStringLiteral("S") : QStringLiteral("N"));
        almacen->dm().GuardarConfig(QStringLiteral("flip_ver"), flipVer ? QStringLiteral("S") : QStringLiteral("N"));
        responder(resultado);
        TFBioVerif v(almacen->dm(), *servicio);
        const QString etiqueta = conVentana(
            v,
            [&] {
                v.edAppID->setText(QStringLiteral("juan"));
                poner(v);
            },
            [&] { return v.Identificar(); });
        QCOMPARE(v.windowTitle(), QStringLiteral("Identificación Biometrica"));
        QCOMPARE(v.result(), int(QDialog::Accepted));
        QCOMPARE(etiqueta, QStringLiteral("Usuario: juan - VerifID: %1").arg(verifId));
        QVERIFY(QRegularExpression(QStringLiteral("^Resultado: %1 - Tiempo: \\d+ ms\\.$").arg(verifId))
                    .match(v.sbStat->currentMessage())
                    .hasMatch());
        QVERIFY(!v.img->pixmap().isNull());
        // The window no longer takes images.
        QVERIFY(!servicio->CaptureEnabled);
        QVERIFY(!servicio->BeforeScan && !servicio->AfterScan);

        QCOMPARE(doble->recibidos.size(), 1);
        const QStringList args = argumentos(doble->recibidos.first().cuerpo);
        QCOMPARE(args.size(), 2);
        QCOMPARE(args[0], QStringLiteral("juan"));
        // The line ends in CR LF as it leaves (an XML reader turns the CR into LF).
        QVERIFY(doble->recibidos.first().cuerpo.contains("\r\n</WSQBase64>"));
        const QByteArray wsqDatos =
            QByteArray::fromBase64(args[1].trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const auto d = wsq::decode(std::span(reinterpret_cast<const std::uint8_t*>(wsqDatos.constData()),
                                             std::size_t(wsqDatos.size())));
        QVERIFY(d.ok);
        QCOMPARE(d.ppi, 500);
        const wsq::Image& recibida = d.image;
        // The finger as captured (500 dpi, width raised to a multiple of 4),
        // flipped as configured.
        ImagenLector cruda;
        const wsq::Image dedo = prueba::LectorVirtual::huella(QStringLiteral("finger-a.pgm"));
        cruda.ancho = dedo.width;
        cruda.alto = dedo.height;
        cruda.pixeles = QByteArray(reinterpret_cast<const char*>(dedo.pixels.data()), qsizetype(dedo.pixels.size()));
        wsq::Image esperada = reescalarA500(cruda, 500);
        wsq::Image sinVoltear = esperada;
        voltearHuella(esperada, flipHor, flipVer);
        // WSQ at 0.75 bits a pixel is lossy: about 10 grey levels on this
        // finger; the same finger unflipped is several times further off.
        const double cerca = diferenciaMedia(recibida, esperada);
        QVERIFY2(cerca < 12, qPrintable(QString::number(cerca)));
        if (flipHor || flipVer) {
            const double lejos = diferenciaMedia(recibida, sinVoltear);
            QVERIFY2(lejos > 2 * cerca, qPrintable(QStringLiteral("%1 / %2").arg(lejos).arg(cerca)));
        }
        // The finger went in memory only: no picture or WSQ file, nothing in the log.
        QDir carpeta(almacen->carpeta());
        QCOMPARE(carpeta.entryList({QStringLiteral("*.bmp"), QStringLiteral("*.wsq"), QStringLiteral("*.tmp")}, QDir::Files),
                 QStringList());
        QFile log(almacen->ruta(QStringLiteral("KezRegLog.log")));
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!log.readAll().contains(args[1].left(40).toLatin1()));
        almacen->dm().GuardarConfig(QStringLiteral("flip_hor"), QStringLiteral("N"));
        almacen->dm().GuardarConfig(QStringLiteral("flip_ver"), QStringLiteral("N"));
    }

    // Not recognised (0, negative, or a number whose low 32 bits are
    // negative): the window stays open for another finger.
    void rechazado_data()
    {
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<int>("verifId");
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("-3") << QStringLiteral("-3") << -3;
        QTest::newRow("2^31 + 5") << QStringLiteral("2147483653") << -2147483643;
    }
    void rechazado()
    {
        QFETCH(QString, resultado);
        QFETCH(int, verifId);
        responder(resultado);
        TFBioVerif v(almacen->dm(), *servicio);
        bool abierta = false;
        QString estado;
        const auto c = conVentana(
            v,
            [&] {
                v.edAppID->setText(QStringLiteral("ana"));
                poner(v);
                abierta = v.isVisible();
                estado = v.sbStat->currentMessage();
            },
            [&] { return v.Confirmar(); });
        QVERIFY(abierta);
        QVERIFY(QRegularExpression(QStringLiteral("^Resultado: %1 - Tiempo: \\d+ ms\\.$").arg(verifId))
                    .match(estado)
                    .hasMatch());
        QCOMPARE(v.windowTitle(), QStringLiteral("Confirmación biometrica"));
        QCOMPARE(v.VerifID, verifId);
        QVERIFY(!c.ok);
        QCOMPARE(c.usuario, QStringLiteral("ana"));
        QVERIFY(almacen->dialogos().mensajes.isEmpty());
    }

    // A service error is shown with its own text; the window stays open and
    // the number keeps its previous value. The empty user name is sent as is.
    void fallaDelServicio()
    {
        doble->soap(QStringLiteral("VerificarHuella"),
                    DobleCentral::faultSoap(QStringLiteral("soap:Server"), QStringLiteral("Base caída")), 500);
        TFBioVerif v(almacen->dm(), *servicio);
        v.VerifID = 77;
        bool abierta = false;
        const auto c = conVentana(
            v,
            [&] {
                poner(v);
                abierta = v.isVisible();
            },
            [&] { return v.Confirmar(); });
        QVERIFY(abierta);
        QVERIFY(!c.ok);
        QCOMPARE(v.VerifID, 77);
        QCOMPARE(argumentos(doble->recibidos.first().cuerpo).value(0), QString());
        const auto& m = almacen->dialogos().mensajes;
        QCOMPARE(m.size(), 1);
        QCOMPARE(m.first().tipo, Dialogos::Tipo::Error);
        QVERIFY2(m.first().texto.startsWith(u"Error VerificarHuella") && m.first().texto.contains(u"Base caída"),
                 qPrintable(m.first().texto));
        QCOMPARE(almacen->dialogos().nivelReloj, 0);
    }

    // A personal request's confirmation hands back the name and the number.
    void confirmacion()
    {
        responder(QStringLiteral("31"));
        TFBioVerif v(almacen->dm(), *servicio);
        const auto c = conVentana(
            v,
            [&] {
                v.edAppID->setText(QStringLiteral("operador"));
                poner(v);
            },
            [&] { return v.Confirmar(); });
        QVERIFY(c.ok);
        QCOMPARE(c.usuario, QStringLiteral("operador"));
        QCOMPARE(c.verifId, 31);
        QVERIFY(v.img->pixmap().isNull() == false);
    }
};

QTEST_MAIN(TestBioVerif)
#include "test_bioverif.moc"
