/*
 * Plays the central unit's HTTP server. Tests register pages by path and query, SOAP answers by
 * operation, redirects by either, and proxy credentials. handleRequest records each request and
 * calls alRecibir. It then answers in a fixed order: 407 when proxy credentials are required and
 * differ, then a redirect, a registered page, a SOAP answer for a POST to an .asmx path, or 404.
 * Answers can be delayed by a timer or held; held responders stay in retenidos_ until the
 * destructor aborts their sockets.
 */
#include "tests/support/doble_central.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kez::prueba {

namespace {

using Codigo = QHttpServerResponder::StatusCode;

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QByteArray DobleCentral::Recibido::cabecera(const QByteArray& nombre) const
{
    // Names match without case and the first match wins; a missing header gives an empty array,
    // which never equals non-empty proxy credentials.
    for (const auto& [n, v] : cabeceras)
        if (n.compare(nombre, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

DobleCentral::DobleCentral(QObject* parent) : QAbstractHttpServer(parent) {}

DobleCentral::~DobleCentral()
{
    // Connections kept open are closed with the server.
    for (auto& r : retenidos_)
        if (r.socket)
            r.socket->abort();
}

bool DobleCentral::escuchar()
{
    // Port 0 lets the system pick a free port; listen returns 0 on failure, so puerto_ also serves
    // as the success flag.
    puerto_ = listen(QHostAddress::LocalHost, 0);
    return puerto_ != 0;
}

bool DobleCentral::usarTls(const QString& certificado, const QString& clave)
{
    const auto certs = QSslCertificate::fromData(leer(certificado), QSsl::Pem);
    const QSslKey k(leer(clave), QSsl::Rsa, QSsl::Pem);
    if (certs.isEmpty() || k.isNull())
        return false;
    sslSetup(certs.first(), k);
    tls_ = true;
    return true;
}

QString DobleCentral::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http")).arg(puerto_);
}

void DobleCentral::pagina(const QString& ruta, const QByteArray& cuerpo, int estado, int demoraMs,
                          const QByteArray& tipo)
{
    paginas_.insert(ruta, {cuerpo, estado, demoraMs, tipo, false});
}

// Stored as a page flagged nunca, so it takes precedence over SOAP answers like any page and is
// held instead of answered.
void DobleCentral::nuncaResponde(const QString& ruta) { paginas_.insert(ruta, {{}, 200, 0, {}, true}); }

void DobleCentral::redirigir(const QString& ruta, const QByteArray& destino, int estado)
{
    redirecciones_.insert(ruta, {destino, estado});
}

void DobleCentral::soap(const QString& operacion, const QByteArray& respuesta, int estado)
{
    soap_.insert(operacion, {respuesta, estado, 0, "text/xml; charset=utf-8", false});
}

QByteArray DobleCentral::respuestaSoap(const QString& espacio, const QString& operacion,
                                       const QList<QPair<QString, QString>>& hijos)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    const QString sobre = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    w.writeStartDocument();
    w.writeNamespace(sobre, QStringLiteral("soap"));
    w.writeStartElement(sobre, QStringLiteral("Envelope"));
    w.writeStartElement(sobre, QStringLiteral("Body"));
    // The default namespace is declared on Body, so the response element and its children are
    // written unprefixed in espacio.
    w.writeDefaultNamespace(espacio);
    w.writeStartElement(espacio, operacion + QStringLiteral("Response"));
    for (const auto& [n, v] : hijos)
        w.writeTextElement(espacio, n, v);
    // writeEndDocument closes every open element, so Response, Body and Envelope need no explicit
    // end calls.
    w.writeEndDocument();
    return xml;
}

QByteArray DobleCentral::faultSoap(const QString& codigo, const QString& texto)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    const QString sobre = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    w.writeStartDocument();
    w.writeNamespace(sobre, QStringLiteral("soap"));
    w.writeStartElement(sobre, QStringLiteral("Envelope"));
    w.writeStartElement(sobre, QStringLiteral("Body"));
    w.writeStartElement(sobre, QStringLiteral("Fault"));
    w.writeTextElement(QStringLiteral("faultcode"), codigo);
    w.writeTextElement(QStringLiteral("faultstring"), texto);
    w.writeEndDocument();
    return xml;
}

QString DobleCentral::operacionDe(const QByteArray& envoltura)
{
    QXmlStreamReader r(envoltura);
    // Tracks element depth: Envelope is 1 and Body 2, so the first element at depth 3 names the
    // operation; for example, soap:Envelope, soap:Body, Sumar gives "Sumar".
    int nivel = 0;
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement) {
            if (++nivel == 3)
                return r.name().toString();
        } else if (r.isEndElement()) {
            --nivel;
        }
    }
    return {};
}

void DobleCentral::exigirProxy(const QString& usuario, const QString& clave)
{
    // For example, "u" and "p" give "Basic " followed by base64 of "u:p", that is "dTpw"; the
    // request header must match these bytes exactly.
    credencialesProxy_ = "Basic " + (usuario + u':' + clave).toUtf8().toBase64();
}

int DobleCentral::pendientes() const
{
    // A held request counts only while its socket is connected and retenidos_ holds the only
    // reference to its responder.
    int n = 0;
    for (const auto& r : retenidos_)
        if (r.socket && r.socket->state() == QAbstractSocket::ConnectedState && r.responder.use_count() == 1)
            ++n;
    return n;
}

bool DobleCentral::handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket)
{
    Recibido rec;
    switch (pedido.method()) {
    case QHttpServerRequest::Method::Get:
        rec.metodo = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        rec.metodo = "POST";
        break;
    default:
        rec.metodo = "OTRO";
        break;
    }
    const QUrl url = pedido.url();
    rec.ruta = url.path() + (url.hasQuery() ? u'?' + url.query(QUrl::FullyEncoded) : QString());
    rec.cabeceras = pedido.headers();
    rec.cuerpo = pedido.body();
    recibidos << rec;
    if (alRecibir)
        alRecibir(rec);

    // Shared so the delayed writer and the held list can keep the responder alive after this call
    // returns.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(pedido, socket));
    if (!credencialesProxy_.isEmpty() && rec.cabecera("Proxy-Authorization") != credencialesProxy_) {
        responder->write(QByteArray("Proxy authentication required"),
                         {{"Content-Type", "text/plain"}, {"Proxy-Authenticate", "Basic realm=\"proxy\""}},
                         Codigo::ProxyAuthenticationRequired);
        return true;
    }
    const QString operacion = rec.metodo == "POST" ? operacionDe(rec.cuerpo) : QString();
    // The redirect key is the path when that path names a redirect or a page, otherwise the POST's
    // SOAP operation; a GET has an empty operation.
    const auto redireccion = redirecciones_.constFind(
        redirecciones_.contains(rec.ruta) || paginas_.contains(rec.ruta) ? rec.ruta : operacion);
    if (redireccion != redirecciones_.constEnd()) {
        responder->write(QByteArray(),
                         {{"Content-Type", "text/plain"}, {"Location", redireccion->first}, {"Connection", "close"}},
                         static_cast<Codigo>(redireccion->second));
        return true;
    }
    Respuesta r;
    if (paginas_.contains(rec.ruta)) {
        r = paginas_.value(rec.ruta);
    } else if (rec.metodo == "POST" && rec.ruta.endsWith(QLatin1String(".asmx"))) {
        const auto it = soap_.constFind(operacionDe(rec.cuerpo));
        if (it == soap_.constEnd())
            r = {faultSoap(QStringLiteral("soap:Client"), QStringLiteral("Operación desconocida")), 500, 0,
                 "text/xml; charset=utf-8", false};
        else
            r = *it;
    } else {
        r = {"Not Found", 404, 0, "text/plain", false};
    }
    // The responder is held and never written, so the connection stays open until the client
    // leaves or the server is destroyed.
    if (r.nunca) {
        retenidos_.push_back({responder, socket});
        return true;
    }
    QPointer<QTcpSocket> vivo(socket);
    auto escribir = [responder, r, vivo] {
        // The client may have given up meanwhile.
        if (!vivo || vivo->state() != QAbstractSocket::ConnectedState)
            return;
        responder->write(r.cuerpo, r.tipo, static_cast<Codigo>(r.estado));
    };
    if (r.demoraMs > 0) {
        // The timer is parented to the server, so destroying the server first drops the pending
        // write; the QPointer check covers a socket that closed meanwhile.
        QTimer::singleShot(r.demoraMs, this, escribir);
    } else {
        escribir();
    }
    return true;
}

void DobleCentral::missingHandler(const QHttpServerRequest& pedido, QTcpSocket* socket)
{
    makeResponder(pedido, socket).write(Codigo::NotFound);
}

}  // namespace kez::prueba
