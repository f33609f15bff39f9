/*
 * Tests the SOAP client functions against local test servers. Before each test, init starts a
 * fresh DobleCentral and builds a ConfigServicios rooted at its base address. Each test then
 * programs canned replies, calls a service factory such as GetKEZServiceSoap or GetBoletaSoap, and
 * checks both the returned result (valor, falla, error, detalle) and the request the server
 * recorded. Tests that swap the wait clock or the wait view install them through static calls
 * before the request and uninstall them with nullptr right after it. The helpers for xsd integers,
 * low-32-bit truncation and security codes are also checked directly.
 */
#include "common/espera.h"
#include "services/codigo_seguridad.h"
#include "services/servicios_kez.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "tests/support/servidor_crudo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QXmlStreamReader>

using namespace kez;
using kez::prueba::DobleCentral;

namespace {

using Hijos = QList<QPair<QString, QString>>;

// The request envelope read back: the operation's element, its namespace
// and its children in order.
struct Envoltura {
    QString sobre, operacion, espacio;
    // Each pair is a child's name and text. A child in a namespace other than the operation's gets
    // an "{otro}" prefix, so a misplaced namespace makes the comparison with the expected list
    // fail.
    Hijos hijos;
};

// Walks only the root, then Body (only its local name is checked), then the operation element and
// its direct children. If any step is missing, it returns the partly filled struct, so the
// caller's comparisons fail instead of crashing.
Envoltura leerEnvoltura(const QByteArray& xml)
{
    Envoltura e;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement())
        return e;
    e.sobre = r.namespaceUri().toString() + u'#' + r.name().toString();
    // readNextStartElement also returns false on a parse error, so malformed XML stops here with
    // the later fields left empty.
    if (!r.readNextStartElement() || r.name() != u"Body")
        return e;
    if (!r.readNextStartElement())
        return e;
    e.operacion = r.name().toString();
    e.espacio = r.namespaceUri().toString();
    while (r.readNextStartElement()) {
        // readElementText consumes each child up to its end tag, so the loop sees only siblings. A
        // child that holds elements stops the reader with an error, which ends the loop.
        const QString n = (r.namespaceUri() == e.espacio ? QString() : QStringLiteral("{otro}")) + r.name().toString();
        e.hijos << qMakePair(n, r.readElementText());
    }
    return e;
}

// xmllint's verdict on a document.
QString xmllint(const QByteArray& xml)
{
    // xmllint is given a file path, so the document goes through a temporary file. The flush
    // matters because without it the child process could read a file that is still empty on disk.
    QTemporaryFile f;
    if (!f.open())
        return QStringLiteral("sin archivo temporal");
    f.write(xml);
    f.flush();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()});
    // waitForFinished also returns false when xmllint cannot be started, so a missing tool shows
    // up as this message, not as a pass.
    if (!p.waitForFinished(20000))
        return QStringLiteral("xmllint no terminó");
    // An empty string means the document parsed. Otherwise xmllint's stderr is returned, so a
    // failing QCOMPARE against QString() prints the parser's complaint.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// A loopback port nobody listens on.
quint16 puertoCerrado()
{
    // Port 0 lets the system pick a free port. The listener closes when s is destroyed on return,
    // leaving a loopback port that was free a moment ago.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

// All test slots share one DobleCentral and one ConfigServicios, and both are rebuilt for every
// test and every data row.
class TestServiciosKez : public QObject {
    Q_OBJECT

    std::unique_ptr<DobleCentral> doble;
    // Rebuilt in init from the double's base address with a 5000 ms wait.
    ConfigServicios cfg;

    void respuesta(const QString& op, const Hijos& hijos)
    {
        // The canned success envelope uses the double's base as its namespace, which is also the
        // client's namespace, so the client's namespace check passes.
        doble->soap(op, DobleCentral::respuestaSoap(doble->base(), op, hijos));
    }
    // Requires at least one recorded request, because last() is only valid on a non-empty list.
    const DobleCentral::Recibido& ultimo() { return doble->recibidos.last(); }
    // The network and XML libraries' own texts never reach the operator.
    static void sinTextoDeBiblioteca(const QString& error)
    {
        // Static, so the pattern is compiled once. Each word is typical of English network, TLS or
        // XML messages, and a match means library text reached the operator's error string.
        static const QRegularExpression ingles(
            QStringLiteral("Premature|Encountered|Decompression|Insecure|certificate|redirect|Connection|Error "
                           "transferring|Host|Socket|timed out"));
        QVERIFY2(!ingles.match(error).hasMatch(), qPrintable(error));
    }

private Q_SLOTS:
    // QTest calls init before every test and every data row. The _data functions run without it,
    // which is why fallas_data cannot read doble->base().
    void init()
    {
        // A new double per test means the recorded requests and the registered replies never carry
        // over from one test to the next.
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        AjustesHttp http;
        http.esperaMs = 5000;
        // deRaiz reports a bad root through cfg.error rather than failing, so the test checks that
        // field explicitly.
        cfg = ConfigServicios::deRaiz(doble->base(), http);
        QVERIFY(cfg.error.isEmpty());
    }
    // Destroying the double stops it listening before the next init creates another.
    void cleanup() { doble.reset(); }

    // Every operation: endpoint, SOAPAction, envelope shape and result.
    void operaciones_data()
    {
        // Each row gives the operation, the path the request must hit, the parameters in the order
        // they must appear in the envelope, and the result text the double sends back.
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<Hijos>("parametros");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("ObtenerMotivoRechazoOficial")
            << "ObtenerMotivoRechazoOficial" << "/KEZSVC/KEZService.asmx"
            << Hijos{{"c_ped", "1234"}, {"c_reg", "12"}} << "Falta la ficha";
        QTest::newRow("ObtenerMotivoRechazoPrivado")
            << "ObtenerMotivoRechazoPrivado" << "/KEZSVC/KEZService.asmx"
            << Hijos{{"c_ped", "88"}, {"c_reg", "7"}} << "Boleta inválida";
        // The negative score -17 checks that a signed value round-trips through QString::number.
        QTest::newRow("VerificarHuellaPuntaje") << "VerificarHuellaPuntaje" << "/BioKEZ/BioKEZ.asmx"
                                                << Hijos{{"AppId", "operador"}, {"WSQBase64", "/6D/qA=="}} << "-17";
        // 4294967297 is 2^32 + 1. valor must return it whole, so the result type holds more than
        // 32 bits, while Bajos32ConSigno reduces it to 1.
        QTest::newRow("VerificarHuella") << "VerificarHuella" << "/BioKEZ/BioKEZ.asmx"
                                         << Hijos{{"AppId", "operador"}, {"WSQBase64", "/6D/qA=="}} << "4294967297";
        QTest::newRow("ActualizarCodSegur")
            << "ActualizarCodSegur" << "/ActualizaSegurSVC/ActualizaSegur.asmx"
            << Hijos{{"c_pedkez", "88"}, {"c_regkez", "7"}, {"c_segur_actual", "0A1B2C3D4E"}, {"c_segur_nuevo", "F0E1D2C3B4"}}
            << "1";
        // in_errorDesc is sent empty but must still appear as an element, because the whole child
        // list is compared.
        QTest::newRow("GetPedidoByTram")
            << "GetPedidoByTram" << "/trampersvc/tramper.asmx"
            << Hijos{{"c_tped", "I"}, {"c_pedido", "5001"}, {"n_doc", "20123456"}, {"in_errorDesc", ""}}
            << "NOMBRE=JUAN|APELLIDO=PEREZ|";
        QTest::newRow("GetPedidoByBoletaDoc") << "GetPedidoByBoletaDoc" << "/boletasvc/service.asmx"
                                              << Hijos{{"c_boleta", "12345678901"}, {"n_doc", "20123456"}} << "5001";
        QTest::newRow("GetFechaByBoleta") << "GetFechaByBoleta" << "/boletasvc/service.asmx"
                                          << Hijos{{"c_boleta", "12345678901"}} << "2026-12-01T00:00:00";
    }
    void operaciones()
    {
        QFETCH(QString, operacion);
        QFETCH(QString, ruta);
        QFETCH(Hijos, parametros);
        QFETCH(QString, resultado);
        // The reply carries "<operation>Result". For GetPedidoByTram it also carries errorDesc,
        // which the client reads into a second result field.
        Hijos salida{{operacion + QStringLiteral("Result"), resultado}};
        if (operacion == u"GetPedidoByTram")
            salida << qMakePair(QStringLiteral("errorDesc"), QStringLiteral("sin error"));
        respuesta(operacion, salida);
        // v returns the text of parameter i, and n converts it for int arguments, for example
        // "1234" becomes 1234. The row order therefore has to match the method's argument order.
        auto v = [&](int i) { return parametros.at(i).second; };
        auto n = [&](int i) { return v(i).toInt(); };

        QString obtenido;
        QString error;
        if (operacion == u"ObtenerMotivoRechazoOficial") {
            const auto r = GetKEZServiceSoap(cfg)->ObtenerMotivoRechazoOficial(n(0), n(1));
            obtenido = r.valor, error = r.error;
        } else if (operacion == u"ObtenerMotivoRechazoPrivado") {
            const auto r = GetKEZServiceSoap(cfg)->ObtenerMotivoRechazoPrivado(n(0), n(1));
            obtenido = r.valor, error = r.error;
        } else if (operacion == u"VerificarHuellaPuntaje") {
            const auto r = GetBioKEZSoap(cfg)->VerificarHuellaPuntaje(v(0), v(1));
            obtenido = QString::number(r.valor), error = r.error;
        } else if (operacion == u"VerificarHuella") {
            const auto r = GetBioKEZSoap(cfg)->VerificarHuella(v(0), v(1));
            obtenido = QString::number(r.valor), error = r.error;
            // Only the low 32 bits count, as a signed value.
            QCOMPARE(Bajos32ConSigno(r.valor), 1);
        } else if (operacion == u"ActualizarCodSegur") {
            const auto r = GetActualizaSegurSoap(cfg)->ActualizarCodSegur(n(0), n(1), v(2), v(3));
            obtenido = QString::number(r.valor), error = r.error;
        } else if (operacion == u"GetPedidoByTram") {
            // The second and third arguments are ints, so "5001" and "20123456" pass through n.
            const auto r = GetTramPerSoap(cfg)->GetPedidoByTram(v(0), n(1), n(2), v(3));
            obtenido = r.valor.GetPedidoByTramResult, error = r.error;
            QCOMPARE(r.valor.errorDesc, QStringLiteral("sin error"));
        } else if (operacion == u"GetPedidoByBoletaDoc") {
            const auto r = GetBoletaSoap(cfg)->GetPedidoByBoletaDoc(v(0), n(1));
            obtenido = QString::number(r.valor), error = r.error;
        } else {
            const auto r = GetBoletaSoap(cfg)->GetFechaByBoleta(v(0));
            obtenido = r.valor, error = r.error;
        }
        // An empty error together with the expected text proves the reply was parsed as a success.
        QCOMPARE(error, QString());
        QCOMPARE(obtenido, resultado);

        // Exactly one request: the call made no retry and sent no extra request.
        QCOMPARE(doble->recibidos.size(), 1);
        const auto& rec = ultimo();
        QCOMPARE(rec.metodo, QByteArray("POST"));
        QCOMPARE(rec.ruta, ruta);
        QCOMPARE(rec.cabecera("SOAPAction"), ('"' + doble->base() + operacion + '"').toUtf8());
        QCOMPARE(rec.cabecera("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(xmllint(rec.cuerpo), QString());
        // The declaration must be the very first bytes, with nothing before it.
        QVERIFY(rec.cuerpo.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const Envoltura e = leerEnvoltura(rec.cuerpo);
        QCOMPARE(e.sobre, QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/#Envelope"));
        QCOMPARE(e.operacion, operacion);
        QCOMPARE(e.espacio, doble->base());
        // Names, order and values of the parameters must match, with no extra children, and all of
        // them must sit in the operation's namespace.
        QCOMPARE(e.hijos, parametros);
    }

    // Values are escaped by the writer and travel as UTF-8.
    void valoresEscapados()
    {
        // The reply is registered before the call, because the double answers only what it was
        // told to.
        respuesta(QStringLiteral("VerificarHuella"), {{"VerificarHuellaResult", "5"}});
        // Mixes accented letters, markup characters, both quote kinds, a CDATA terminator and a
        // euro sign. Each of these must be escaped or encoded for the envelope to stay
        // well-formed.
        const QString raro = QStringLiteral("Núñez <a href=\"x\">&amp;</a> ' ]]> €");
        const auto r = GetBioKEZSoap(cfg)->VerificarHuella(raro, QStringLiteral("QUJD"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(xmllint(ultimo().cuerpo), QString());
        // The accented letters must travel as raw UTF-8 bytes in the body, not as character
        // references.
        QVERIFY(ultimo().cuerpo.contains("N\xc3\xba\xc3\xb1" "ez"));
        // Reading the envelope back gives the exact original string, so the escaping round-trips.
        QCOMPARE(leerEnvoltura(ultimo().cuerpo).hijos.first().second, raro);
        // A character XML cannot carry is refused before anything is sent.
        const auto mal = GetBioKEZSoap(cfg)->VerificarHuella(QStringLiteral("a\x01" "b"), QString());
        QCOMPARE(mal.falla, FallaSoap::Configuracion);
        // The recorded count is still 1 from the first call, which proves the refused call sent
        // nothing.
        QCOMPARE(doble->recibidos.size(), 1);
    }

    void fallas_data()
    {
        // falla is stored as int so the column uses a plain type, and texto is only a prefix of
        // the expected error. The namespace is written as the %ESPACIO% placeholder because no
        // double exists while data functions run.
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("falla");
        QTest::addColumn<QString>("texto");
        const QString esp = QStringLiteral("%ESPACIO%");
        auto resp = [&](const QString& v) {
            return DobleCentral::respuestaSoap(esp, QStringLiteral("GetPedidoByBoletaDoc"),
                                               {{QStringLiteral("GetPedidoByBoletaDocResult"), v}});
        };
        // A SOAP Fault is reported with the faultstring after the operation name.
        QTest::newRow("fault") << DobleCentral::faultSoap("soap:Server", "Boleta inexistente") << 500
                               << int(FallaSoap::Fault) << "Error GetPedidoByBoletaDoc: Boleta inexistente";
        // A Fault with status 200 is still a Fault, so the body decides the failure kind, not the
        // HTTP status.
        QTest::newRow("fault con estado 200") << DobleCentral::faultSoap("soap:Server", "Falla interna") << 200
                                              << int(FallaSoap::Fault) << "Error GetPedidoByBoletaDoc: Falla interna";
        // A non-SOAP body with an error status is an Http failure. Its text continues with the
        // host and port, which vary per run.
        QTest::newRow("error HTTP sin fault") << QByteArray("<html>Server Error</html>") << 503
                                              << int(FallaSoap::Http) << "Error GetPedidoByBoletaDoc: 127.0.0.1:";
        // A valid response with no Result element is SinResultado, not a type error.
        QTest::newRow("sin resultado")
            << DobleCentral::respuestaSoap(esp, "GetPedidoByBoletaDoc", {}) << 200 << int(FallaSoap::SinResultado)
            << "Error GetPedidoByBoletaDoc: la respuesta no trae GetPedidoByBoletaDocResult";
        QTest::newRow("no es entero") << resp("12abc") << 200 << int(FallaSoap::TipoIncorrecto)
                                      << "Error GetPedidoByBoletaDoc: el resultado \"12abc\" no es un valor xsd:int";
        // 2147483648 is one past the int maximum 2147483647, so the value is well-formed but out
        // of range.
        QTest::newRow("no cabe en xsd:int") << resp("2147483648") << 200 << int(FallaSoap::TipoIncorrecto)
                                            << "Error GetPedidoByBoletaDoc: el resultado";
        // An empty Result element is not a valid int. By contrast, a string result whose element
        // is omitted reads as null (see cadenaOmitidaEsNula).
        QTest::newRow("vacío") << resp("") << 200 << int(FallaSoap::TipoIncorrecto) << "Error GetPedidoByBoletaDoc";
        // The response element belongs to another operation, so the reply is rejected even though
        // it is well-formed SOAP.
        QTest::newRow("otra operación")
            << DobleCentral::respuestaSoap(esp, "GetFechaByBoleta", {{"GetFechaByBoletaResult", "1"}}) << 200
            << int(FallaSoap::RespuestaInvalida) << "Error GetPedidoByBoletaDoc: se esperaba GetPedidoByBoletaDocResponse";
        // The correct operation in the wrong namespace is rejected, and the message names both
        // namespaces.
        QTest::newRow("otro espacio de nombres")
            << DobleCentral::respuestaSoap("http://otro/", "GetPedidoByBoletaDoc", {{"GetPedidoByBoletaDocResult", "1"}})
            << 200 << int(FallaSoap::RespuestaInvalida)
            << "Error GetPedidoByBoletaDoc: la respuesta GetPedidoByBoletaDocResponse llegó en el espacio de nombres "
               "\"http://otro/\" y se esperaba \"%ESPACIO%\"";
        QTest::newRow("no es XML") << QByteArray("hola") << 200 << int(FallaSoap::RespuestaInvalida)
                                   << "Error GetPedidoByBoletaDoc: la respuesta no es un XML válido (está incompleta "
                                      "o mal codificada)";
        // The first 150 bytes of a valid reply end mid-document.
        QTest::newRow("XML cortado") << resp("5").left(150) << 200 << int(FallaSoap::RespuestaInvalida)
                                     << "Error GetPedidoByBoletaDoc: la respuesta no es un XML válido";
        // The declaration says utf-8 but the body holds bytes that are not valid UTF-8.
        QTest::newRow("mal codificado")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas."
                          "xmlsoap.org/soap/envelope/\"><soap:Body>\xff\xfe</soap:Body></soap:Envelope>")
            << 200 << int(FallaSoap::RespuestaInvalida) << "Error GetPedidoByBoletaDoc: la respuesta no es un XML válido";
        // Well-formed XML whose root is not a SOAP Envelope.
        QTest::newRow("no es SOAP") << QByteArray("<a/>") << 200 << int(FallaSoap::RespuestaInvalida)
                                    << "Error GetPedidoByBoletaDoc: la respuesta no es un sobre SOAP";
        // A document type with an entity declaration is refused, even though the envelope after it
        // is empty and valid.
        QTest::newRow("DTD") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>"
                                           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"/>")
                             << 200 << int(FallaSoap::RespuestaInvalida) << "Error GetPedidoByBoletaDoc: la respuesta trae";
    }
    void fallas()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, estado);
        QFETCH(int, falla);
        QFETCH(QString, texto);
        // The placeholder is replaced in both the body and the expected text, so the namespace
        // message compares exactly.
        cuerpo.replace("%ESPACIO%", doble->base().toUtf8());
        texto.replace(QStringLiteral("%ESPACIO%"), doble->base());
        // The third argument sets the HTTP status the double answers with.
        doble->soap(QStringLiteral("GetPedidoByBoletaDoc"), cuerpo, estado);
        const auto r = GetBoletaSoap(cfg)->GetPedidoByBoletaDoc(QStringLiteral("12345678901"), 1);
        QCOMPARE(int(r.falla), falla);
        // startsWith lets rows give only the fixed part of the message, leaving out ports and
        // parser positions.
        QVERIFY2(r.error.startsWith(texto), qPrintable(r.error));
        QVERIFY(!r.ok());
        // Every failure kind must keep library wording out of the operator's error.
        sinTextoDeBiblioteca(r.error);
    }

    void transporte()
    {
        // Refused connection.
        const QString cerrado = QStringLiteral("http://127.0.0.1:%1/").arg(puertoCerrado());
        // With no AjustesHttp, the default settings are used.
        auto r = GetKEZServiceSoap(ConfigServicios::deRaiz(cerrado))->ObtenerMotivoRechazoOficial(1, 2);
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QVERIFY2(r.error.startsWith(QStringLiteral("Error ObtenerMotivoRechazoOficial: 127.0.0.1:")), qPrintable(r.error));
        // The refusal is reported in Spanish, with host and port first and the cause last.
        QVERIFY(r.error.endsWith(QStringLiteral("rechazó la conexión.")));

        // An endpoint that never answers gives up after the time-out.
        doble->nuncaResponde(QStringLiteral("/lento.asmx"));
        AjustesHttp http;
        // 300 ms is reported in the message as "1 segundos".
        http.esperaMs = 300;
        const auto c = ConfigServicios::deRaiz(doble->base(), http);
        QElapsedTimer t;
        t.start();
        // The second argument replaces the service's endpoint with the slow path on the same
        // server.
        r = GetKEZServiceSoap(c, doble->base() + QStringLiteral("lento.asmx"))->ObtenerMotivoRechazoOficial(1, 2);
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QVERIFY2(r.error.endsWith(QStringLiteral("no respondió en 1 segundos.")), qPrintable(r.error));
        // Finishing under 3000 ms shows the call gave up near its 300 ms limit rather than waiting
        // longer.
        QVERIFY(t.elapsed() < 3000);
    }

    // A redirect to another origin (scheme, host or port) is a failure of
    // that address: nothing is sent elsewhere. One within the same server is
    // followed.
    void redirecciones_data()
    {
        // Only the 307 row follows a same-server redirect. The 302, 307 and 308 rows all target
        // another origin and must be refused.
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("mismoServidor");
        QTest::newRow("307 a otro servidor") << 307 << false;
        QTest::newRow("308 a otro servidor") << 308 << false;
        QTest::newRow("302 a otro servidor") << 302 << false;
        QTest::newRow("307 en el mismo servidor") << 307 << true;
    }
    void redirecciones()
    {
        QFETCH(int, estado);
        QFETCH(bool, mismoServidor);
        // A second double on its own port is a different origin. It is also given a valid reply,
        // so a followed redirect would succeed there and be caught by the later checks.
        DobleCentral otro;
        QVERIFY(otro.escuchar());
        const QByteArray siete = DobleCentral::respuestaSoap(doble->base(), QStringLiteral("ActualizarCodSegur"),
                                                             {{"ActualizarCodSegurResult", "7"}});
        otro.soap(QStringLiteral("ActualizarCodSegur"), siete);
        // The same-server target answers the SOAP body as a plain page with the XML content type.
        doble->pagina(QStringLiteral("/nuevo.asmx"), siete, 200, 0, "text/xml; charset=utf-8");
        const QString destino = mismoServidor ? doble->base() + QStringLiteral("nuevo.asmx")
                                              : otro.base() + QStringLiteral("ActualizaSegurSVC/ActualizaSegur.asmx");
        // Makes the double answer the ActualizarCodSegur call with a redirect to destino using the
        // given status.
        doble->redirigir(QStringLiteral("ActualizarCodSegur"), destino.toUtf8(), estado);
        const auto r = GetActualizaSegurSoap(cfg)->ActualizarCodSegur(1, 2, QStringLiteral("VIEJO"),
                                                                      QStringLiteral("NUEVO"));
        if (mismoServidor) {
            QVERIFY2(r.ok(), qPrintable(r.error + r.detalle));
            QCOMPARE(r.valor, 7);
            // The request reached /nuevo.asmx with its body, so the POST payload was kept after
            // the redirect.
            QCOMPARE(ultimo().ruta, QStringLiteral("/nuevo.asmx"));
            QVERIFY(ultimo().cuerpo.contains("NUEVO"));
            return;
        }
        QCOMPARE(r.falla, FallaSoap::Transporte);
        // The message names the other origin without its trailing slash, which is what chopped(1)
        // removes from base().
        QVERIFY2(r.error.startsWith(QStringLiteral("Error ActualizarCodSegur: 127.0.0.1:%1 quiso redirigir el pedido "
                                                   "a otro servidor (%2); no se siguió la redirección.")
                                        .arg(doble->puerto())
                                        .arg(otro.base().chopped(1))),
                 qPrintable(r.error));
        // The other server received nothing, so the request was not sent there before being
        // refused.
        QVERIFY(otro.recibidos.isEmpty());
    }

    // The time limit is the whole call's: a server that trickles a byte now
    // and then is cut at it. The clock is moved by the bytes, not by time.
    void goteoCortadoAlLimite()
    {
        // The manual clock replaces real time for the wait, so the test runs instantly and its
        // timing is exact.
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        prueba::ServidorCrudo lento;
        QVERIFY(lento.escuchar());
        // The header promises 5000 bytes, so the client keeps reading while the body trickles in.
        lento.respuesta = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 5000\r\n\r\n";
        lento.goteo = QByteArray(5000, ' ');
        // Each drip moves the clock 700 ms. Five drips make 3500 ms, the first total past the 3000
        // ms limit, long before the 5000 bytes are done.
        lento.alGotear = [&] { reloj.avanzar(700); };
        AjustesHttp http;
        http.esperaMs = 3000;
        const auto r = GetKEZServiceSoap(ConfigServicios::deRaiz(lento.base(), http))->ObtenerMotivoRechazoOficial(1, 2);
        // Uninstalled before any check, because a failing QCOMPARE returns early and would leave
        // the manual clock installed for later tests.
        RelojEspera::instalar(nullptr);
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QVERIFY2(r.error.endsWith(QStringLiteral("127.0.0.1:%1 no terminó de responder en 3 segundos.")
                                      .arg(lento.serverPort())),
                 qPrintable(r.error));
        // The clock passed the limit, so the call was cut by the total time and not by a gap
        // between bytes.
        QVERIFY(reloj.ms() >= 3000);
    }

    // "Cancelar" ends a call at once, with its own message; the wait showed
    // what it awaited.
    void cancelar()
    {
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        VistaEsperaGuion vista;
        // The script view cancels as soon as it is asked to show itself.
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);
        doble->nuncaResponde(QStringLiteral("/KEZSVC/KEZService.asmx"));
        // When the request arrives, the clock jumps by exactly the delay after which the wait is
        // shown. The view is then displayed and cancels at once, while the server never answers.
        doble->alRecibir = [&](const DobleCentral::Recibido&) { reloj.avanzar(Espera::kMostrarTrasMs); };
        const auto r = GetKEZServiceSoap(cfg)->ObtenerMotivoRechazoPrivado(1, 2);
        // Both hooks are removed before the checks, for the same early-return reason as in
        // goteoCortadoAlLimite.
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QCOMPARE(r.error, QStringLiteral("Error ObtenerMotivoRechazoPrivado: Se canceló la espera de 127.0.0.1:%1.")
                              .arg(doble->puerto()));
        // The view was shown once, with a description naming the service and the operation.
        QCOMPARE(vista.mostradas,
                 QStringList{QStringLiteral("la respuesta de KEZ Central (ObtenerMotivoRechazoPrivado)")});
    }

    // An answer that cannot be decoded (a compressed body that is not) is
    // reported in Spanish; the library's words go to the detail and the log.
    void cuerpoIlegible()
    {
        prueba::ServidorCrudo roto;
        QVERIFY(roto.escuchar());
        // The headers claim gzip, but the 10 bytes are not gzip. Content-Length matches, so
        // decoding fails even though nothing is missing.
        roto.respuesta = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\n"
                         "Content-Length: 10\r\n\r\n0123456789";
        QStringList log;
        AjustesHttp http;
        // registrar collects each log line the call writes.
        http.registrar = [&](const QString& l) { log << l; };
        const auto r = GetKEZServiceSoap(ConfigServicios::deRaiz(roto.base(), http))->ObtenerMotivoRechazoOficial(1, 2);
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QVERIFY2(r.error.endsWith(QStringLiteral("La respuesta de 127.0.0.1:%1 no se pudo leer (llegó incompleta o "
                                                 "dañada).")
                                      .arg(roto.serverPort())),
                 qPrintable(r.error));
        sinTextoDeBiblioteca(r.error);
        QVERIFY(!r.detalle.isEmpty());
        // Exactly one log line is written, and it carries the same detail text.
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains(r.detalle));
    }

    // An error status is told in Spanish; the server's own reason phrase
    // goes to the detail and the log only.
    void estadoDeError_data()
    {
        QTest::addColumn<QByteArray>("linea");
        QTest::addColumn<QString>("texto");
        // Each row is the status line after "HTTP/1.1 " and the Spanish ending expected for it.
        // 418 and 599 fall back to the generic 4xx and 5xx texts.
        QTest::newRow("404") << QByteArray("404 Not Found") << "respondió con el error HTTP 404: la página pedida no existe.";
        QTest::newRow("503") << QByteArray("503 Service Unavailable")
                             << "respondió con el error HTTP 503: el servicio no está disponible por el momento.";
        QTest::newRow("500") << QByteArray("500 Internal Server Error")
                             << "respondió con el error HTTP 500: tuvo un error interno.";
        QTest::newRow("otro 4xx") << QByteArray("418 I'm a teapot") << "respondió con el error HTTP 418: rechazó el pedido.";
        QTest::newRow("otro 5xx") << QByteArray("599 Whatever Happened")
                                  << "respondió con el error HTTP 599: tuvo un error.";
    }
    void estadoDeError()
    {
        QFETCH(QByteArray, linea);
        QFETCH(QString, texto);
        prueba::ServidorCrudo servidor;
        QVERIFY(servidor.escuchar());
        // Content-Length 5 matches "<p/>\n", so the reply is complete and only the status signals
        // the error.
        servidor.respuesta = "HTTP/1.1 " + linea + "\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n<p/>\n";
        QStringList log;
        AjustesHttp http;
        http.registrar = [&](const QString& l) { log << l; };
        const auto r =
            GetKEZServiceSoap(ConfigServicios::deRaiz(servidor.base(), http))->ObtenerMotivoRechazoOficial(1, 2);
        QCOMPARE(r.falla, FallaSoap::Http);
        QCOMPARE(r.error, QStringLiteral("Error ObtenerMotivoRechazoOficial: 127.0.0.1:%1 ").arg(servidor.serverPort())
                              + texto);
        // mid(4) drops the three-digit code and its space, leaving the reason phrase, for example
        // "Not Found" from "404 Not Found".
        const QString frase = QString::fromLatin1(linea.mid(4));
        // The reason phrase must appear in the detail and the log but never in the error.
        QVERIFY2(!r.error.contains(frase), qPrintable(r.error));
        QVERIFY2(r.detalle.contains(frase), qPrintable(r.detalle));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(frase), qPrintable(log.first()));
    }

    // Services leave a null string result out: it reads as null, not as a
    // failure.
    void cadenaOmitidaEsNula()
    {
        // A reply with no Result child at all.
        respuesta(QStringLiteral("GetFechaByBoleta"), {});
        const auto f = GetBoletaSoap(cfg)->GetFechaByBoleta(QStringLiteral("AB123456789"));
        QVERIFY2(f.ok(), qPrintable(f.error));
        // isNull, not just empty: an omitted string reads as a null QString.
        QVERIFY(f.valor.isNull());
        respuesta(QStringLiteral("ObtenerMotivoRechazoPrivado"), {});
        const auto m = GetKEZServiceSoap(cfg)->ObtenerMotivoRechazoPrivado(1, 2);
        QVERIFY2(m.ok(), qPrintable(m.error));
        // Only emptiness is checked here, and a null string also counts as empty.
        QVERIFY(m.valor.isEmpty());
        respuesta(QStringLiteral("GetPedidoByTram"), {});
        // The {} passes an empty in_errorDesc.
        const auto t = GetTramPerSoap(cfg)->GetPedidoByTram(QStringLiteral("I"), 1, 2, {});
        QVERIFY2(t.ok(), qPrintable(t.error));
        QVERIFY(t.valor.GetPedidoByTramResult.isEmpty());
    }

    void configuracion_data()
    {
        QTest::addColumn<QString>("raiz");
        QTest::addColumn<QString>("error");
        // A root of only blanks counts as missing.
        QTest::newRow("falta") << "  "
                               << "No está configurada la dirección del servidor web de KEZ Central "
                                  "(clave url_servicios de la configuración).";
        QTest::newRow("sin esquema") << "kezcentral/"
                                     << "La dirección del servidor web de KEZ Central (clave url_servicios) no es "
                                        "válida: \"kezcentral/\".";
        // A URL with a scheme other than http/https is rejected like one with no scheme.
        QTest::newRow("ftp") << "ftp://127.0.0.1/"
                             << "La dirección del servidor web de KEZ Central (clave url_servicios) no es "
                                "válida: \"ftp://127.0.0.1/\".";
    }
    void configuracion()
    {
        QFETCH(QString, raiz);
        QFETCH(QString, error);
        // Configuration errors come back in the call's result with the operation name prefixed,
        // not from deRaiz.
        const auto r = GetKEZServiceSoap(ConfigServicios::deRaiz(raiz))->ObtenerMotivoRechazoOficial(1, 2);
        QCOMPARE(r.falla, FallaSoap::Configuracion);
        QCOMPARE(r.error, QStringLiteral("Error ObtenerMotivoRechazoOficial: ") + error);
    }

    // The root gets its final "/"; an explicit address replaces the endpoint.
    void raizYDireccion()
    {
        // Only the missing final "/" is added, and the port is kept.
        QCOMPARE(ConfigServicios::deRaiz(QStringLiteral("http://h:81")).raiz, QStringLiteral("http://h:81/"));
        respuesta(QStringLiteral("GetFechaByBoleta"), {{"GetFechaByBoletaResult", "x"}});
        // The explicit address changes the path hit, while SOAPAction still uses the configured
        // root as namespace.
        const auto r = GetBoletaSoap(cfg, doble->base() + QStringLiteral("otra/ruta.asmx"))->GetFechaByBoleta("1");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(ultimo().ruta, QStringLiteral("/otra/ruta.asmx"));
        QCOMPARE(ultimo().cabecera("SOAPAction"), ('"' + doble->base() + "GetFechaByBoleta\"").toUtf8());
        // Without a configured root the address's server is the namespace.
        const auto s = GetBoletaSoap(ConfigServicios::deRaiz({}), doble->base() + QStringLiteral("x.asmx"))
                           ->GetFechaByBoleta("1");
        QVERIFY2(s.ok(), qPrintable(s.error));
    }

    // The program's path: the factories read the root from the configuration.
    void desdeLaConfiguracion()
    {
        prueba::AlmacenTemporal a;
        // crearTdm prepares a temporary store so the factories can read their configuration.
        QVERIFY(a.crearTdm());
        respuesta(QStringLiteral("ObtenerMotivoRechazoOficial"), {{"ObtenerMotivoRechazoOficialResult", "motivo"}});
        // The root is stored under kClaveRaizServicios, and the factory taking dm() reads it on
        // each call.
        QVERIFY(a.dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        const auto r = GetKEZServiceSoap(a.dm())->ObtenerMotivoRechazoOficial(3, 4);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.valor, QStringLiteral("motivo"));
        QCOMPARE(ultimo().ruta, QStringLiteral("/KEZSVC/KEZService.asmx"));
        // Clearing the key makes the next call fail as Configuracion, so the value is not cached
        // from the earlier call.
        QVERIFY(a.dm().GuardarConfig(QLatin1String(kClaveRaizServicios), QString()));
        QCOMPARE(GetKEZServiceSoap(a.dm())->ObtenerMotivoRechazoOficial(3, 4).falla, FallaSoap::Configuracion);
    }

    void https()
    {
        DobleCentral seguro;
        // The double serves TLS with a certificate and key from the fixtures directory.
        QVERIFY(seguro.usarTls(QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.pem"),
                               QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.key")));
        QVERIFY(seguro.escuchar());
        seguro.soap(QStringLiteral("GetFechaByBoleta"),
                    DobleCentral::respuestaSoap(seguro.base(), "GetFechaByBoleta", {{"GetFechaByBoletaResult", "ok"}}));
        // Refused by default: the certificate is signed by nobody the system trusts.
        auto r = GetBoletaSoap(ConfigServicios::deRaiz(seguro.base()))->GetFechaByBoleta("1");
        QCOMPARE(r.falla, FallaSoap::Transporte);
        QVERIFY2(r.error.contains(QStringLiteral("No se pudo verificar la identidad de 127.0.0.1:")), qPrintable(r.error));
        sinTextoDeBiblioteca(r.error);
        // The library's reason, mentioning self-signed, is kept in the detail for diagnosis.
        QVERIFY2(r.detalle.contains(QStringLiteral("self-signed"), Qt::CaseInsensitive), qPrintable(r.detalle));
        // The handshake failed before any request was sent.
        QVERIFY(seguro.recibidos.isEmpty());
        // Accepted with the office's CA file.
        AjustesHttp http;
        // The server's own certificate file serves as the trusted CA, so verification succeeds.
        http.archivoCA = QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.pem");
        r = GetBoletaSoap(ConfigServicios::deRaiz(seguro.base(), http))->GetFechaByBoleta("1");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.valor, QStringLiteral("ok"));
        // A CA file that cannot be read says so.
        http.archivoCA = QStringLiteral("/no/existe.pem");
        r = GetBoletaSoap(ConfigServicios::deRaiz(seguro.base(), http))->GetFechaByBoleta("1");
        QCOMPARE(r.falla, FallaSoap::Configuracion);
        QVERIFY(r.error.contains(QStringLiteral("No se pudo leer el archivo de certificados /no/existe.pem")));
    }

    void xsdEnteros_data()
    {
        // Each row gives the text, whether it parses as xsd:int and as xsd:long, and the value.
        // The value is only checked when parsing succeeds.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esInt");
        QTest::addColumn<bool>("esLong");
        QTest::addColumn<qint64>("valor");
        QTest::newRow("cero") << "0" << true << true << qint64(0);
        // Surrounding spaces, tabs and line breaks are allowed, while a blank inside the digits is
        // not (see "blanco dentro").
        QTest::newRow("blancos") << " \t\n 42\r\n" << true << true << qint64(42);
        QTest::newRow("signo más") << "+7" << true << true << qint64(7);
        QTest::newRow("mínimo int") << "-2147483648" << true << true << qint64(-2147483648LL);
        QTest::newRow("máximo int") << "2147483647" << true << true << qint64(2147483647);
        // One past the int maximum is still a valid long.
        QTest::newRow("pasa int") << "2147483648" << false << true << qint64(2147483648LL);
        QTest::newRow("mínimo long") << "-9223372036854775808" << false << true << std::numeric_limits<qint64>::min();
        QTest::newRow("máximo long") << "9223372036854775807" << false << true << std::numeric_limits<qint64>::max();
        // One past the qint64 maximum fails both types.
        QTest::newRow("pasa long") << "9223372036854775808" << false << false << qint64(0);
        // More leading zeros than a long has digits are still accepted; the value is 12.
        QTest::newRow("ceros") << "000000000000000000000000012" << true << true << qint64(12);
        QTest::newRow("vacío") << "" << false << false << qint64(0);
        QTest::newRow("solo signo") << "-" << false << false << qint64(0);
        QTest::newRow("decimal") << "1.0" << false << false << qint64(0);
        QTest::newRow("exponente") << "1e3" << false << false << qint64(0);
        // Only decimal digits with an optional sign are accepted, so decimals, exponents and hex
        // prefixes all fail.
        QTest::newRow("hexadecimal") << "0x10" << false << false << qint64(0);
        QTest::newRow("blanco dentro") << "1 2" << false << false << qint64(0);
        // Only ASCII digits count.
        QTest::newRow("dígito árabe") << QString::fromUtf8("\u0661") << false << false << qint64(0);
        // A no-break space is not XML whitespace, so it is not trimmed.
        QTest::newRow("espacio duro") << QString::fromUtf8("\u00a05") << false << false << qint64(0);
    }
    void xsdEnteros()
    {
        QFETCH(QString, texto);
        QFETCH(bool, esInt);
        QFETCH(bool, esLong);
        QFETCH(qint64, valor);
        QCOMPARE(LeerXsdInt(texto).has_value(), esInt);
        QCOMPARE(LeerXsdLong(texto).has_value(), esLong);
        // Dereferenced only when has_value was true, so an empty optional is never read.
        if (esInt)
            QCOMPARE(qint64(*LeerXsdInt(texto)), valor);
        if (esLong)
            QCOMPARE(*LeerXsdLong(texto), valor);
    }

    void bajos32()
    {
        QCOMPARE(Bajos32ConSigno(5), 5);
        QCOMPARE(Bajos32ConSigno(2147483647LL), 2147483647);
        // 2^31 becomes the int minimum, 4294967295 (2^32 - 1) becomes -1, and 2^32 becomes 0: only
        // the low 32 bits are kept, read as signed.
        QCOMPARE(Bajos32ConSigno(2147483648LL), std::numeric_limits<qint32>::min());
        QCOMPARE(Bajos32ConSigno(4294967295LL), -1);
        QCOMPARE(Bajos32ConSigno(4294967296LL), 0);
        QCOMPARE(Bajos32ConSigno(-1), -1);
    }

    void codigoSeguridad()
    {
        // Codes use uppercase hexadecimal only.
        const QRegularExpression hex(QStringLiteral("^[0-9A-F]{10}$"));
        QSet<QString> vistos;
        for (int i = 0; i < 2000; ++i) {
            const QString c = NuevoCodigoSeguridad(10);
            QVERIFY2(hex.match(c).hasMatch(), qPrintable(c));
            vistos.insert(c);
        }
        // All 2000 ten-digit codes must be distinct, and a collision among 16^10 possible values
        // is very unlikely.
        QCOMPARE(vistos.size(), 2000);
        for (int n = 1; n <= 32; ++n)
            QCOMPARE(NuevoCodigoSeguridad(n).size(), n);
        // Zero length gives an empty string.
        QCOMPARE(NuevoCodigoSeguridad(0), QString());
        // The quoted form is the GUID in braces, uppercase, grouped 8-4-4-4-12 and wrapped in
        // single quotes.
        QVERIFY(QRegularExpression(QStringLiteral("^'\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}'$"))
                    .match(TGuidEx::TextoGuidCitado(TGuidEx::NuevoGuid()))
                    .hasMatch());
    }
};

// Runs the tests with a non-GUI application, and the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestServiciosKez)
#include "test_servicios_kez.moc"
