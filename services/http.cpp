/*
 * Makes blocking HTTP and HTTPS calls for the program and turns every outcome into a RespuestaHttp
 * that carries Spanish text for the operator and the library's text for the log. The constructor
 * sets the proxy and checks the extra certificate file once; an error found there makes every
 * later call fail. get and post both go through enviar, which validates the address and builds the
 * request. esperar then runs the program's Espera until the reply finishes, is cancelled or times
 * out. Meanwhile it watches the body size, the redirects and the certificate errors, and finally
 * maps the result to a Falla kind.
 */
#include "services/http.h"

#include "common/espera.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace kez {

namespace {

// The workstation's own proxy settings (on this system, the environment's
// proxy variables), asked for each address.
class FabricaDelSistema : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& q) override { return systemProxyForQuery(q); }
};

// Rounds milliseconds up to whole seconds. For example, 30000 gives "30" and 1500 gives "2".
QString segundos(int ms) { return QString::number((ms + 999) / 1000); }

QString donde(const QUrl& url)
{
    // The port is shown only when the address names one explicitly.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

int puertoDe(const QUrl& url)
{
    const QString esquema = url.scheme().toLower();
    return url.port(esquema == u"https" ? 443 : esquema == u"http" ? 80 : -1);
}

// What an error status means, in the operator's words.
QString textoEstadoHttp(int estado)
{
    switch (estado) {
    case 400: return QStringLiteral("no entendió el pedido");
    case 401:
    case 407: return QStringLiteral("pide un usuario y una contraseña");
    case 403: return QStringLiteral("no permite el acceso");
    case 404:
    case 410: return QStringLiteral("la página pedida no existe");
    case 408: return QStringLiteral("se cansó de esperar el pedido");
    case 500: return QStringLiteral("tuvo un error interno");
    case 502:
    case 503:
    case 504: return QStringLiteral("el servicio no está disponible por el momento");
    default: break;
    }
    // Statuses without a case of their own get a generic text: 500 and above is a server error,
    // anything lower a refusal.
    return estado >= 500 ? QStringLiteral("tuvo un error") : QStringLiteral("rechazó el pedido");
}

bool mismoOrigen(const QUrl& a, const QUrl& b)
{
    // Scheme and host compare without regard to letter case.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && puertoDe(a) == puertoDe(b);
}

}  // namespace

// True while any Espera is current.
bool BloqueoEntrada::activo() { return Espera::actual() != nullptr; }

bool RespuestaHttp::cuerpoUtf8() const
{
    // Spaces are removed before the search, so "text/xml; charset = UTF-8" counts as UTF-8.
    return tipoContenido.toLower().replace(' ', "").contains("charset=utf-8");
}

ClienteHttp::ClienteHttp(AjustesHttp ajustes)
    : ajustes_(std::move(ajustes)), nam_(std::make_unique<QNetworkAccessManager>())
{
    if (ajustes_.proxyDelSistema) {
        // The network access manager takes ownership of the factory.
        nam_->setProxyFactory(new FabricaDelSistema);
    } else {
        nam_->setProxy(ajustes_.proxy);
    }
    // An unreadable file, or one with no PEM certificate, is recorded here. enviar then refuses
    // every request with that text.
    if (!ajustes_.archivoCA.isEmpty()) {
        QFile f(ajustes_.archivoCA);
        if (!f.open(QIODevice::ReadOnly))
            errorConfiguracion_ = QStringLiteral("No se pudo leer el archivo de certificados %1: %2")
                                      .arg(ajustes_.archivoCA, f.errorString());
        else if (QSslCertificate::fromData(f.readAll(), QSsl::Pem).isEmpty())
            errorConfiguracion_ =
                QStringLiteral("El archivo %1 no contiene certificados en formato PEM.").arg(ajustes_.archivoCA);
    }
}

ClienteHttp::~ClienteHttp() = default;

RespuestaHttp ClienteHttp::get(const QUrl& url, const CabecerasHttp& cabeceras)
{
    return enviar(url, nullptr, cabeceras);
}

RespuestaHttp ClienteHttp::post(const QUrl& url, const QByteArray& cuerpo, const CabecerasHttp& cabeceras)
{
    return enviar(url, &cuerpo, cabeceras);
}

RespuestaHttp ClienteHttp::enviar(const QUrl& url, const QByteArray* cuerpo, const CabecerasHttp& cabeceras)
{
    RespuestaHttp res;
    // A configuration error is reported before the URL is even looked at.
    if (!errorConfiguracion_.isEmpty()) {
        res.falla = RespuestaHttp::Falla::Configuracion;
        res.error = errorConfiguracion_;
        return res;
    }
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (esquema != u"http" && esquema != u"https")) {
        res.falla = RespuestaHttp::Falla::Configuracion;
        res.error = QStringLiteral("La dirección \"%1\" no es una dirección http:// ni https:// válida.")
                        .arg(url.toString());
        return res;
    }
    QNetworkRequest pedido(url);
    for (const auto& [nombre, valor] : cabeceras)
        pedido.setRawHeader(nombre, valor);
    // AlwaysNetwork keeps any cached copy from answering for the server.
    pedido.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    pedido.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Each redirect is looked at: another origin would receive what was
    // meant for this one.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (esquema == u"https") {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!ajustes_.archivoCA.isEmpty())
            ssl.addCaCertificates(ajustes_.archivoCA, QSsl::Pem);
        pedido.setSslConfiguration(ssl);
    }
    QNetworkReply* r = cuerpo ? nam_->post(pedido, *cuerpo) : nam_->get(pedido);
    return esperar(r);
}

RespuestaHttp ClienteHttp::esperar(QNetworkReply* r)
{
    // The reply is owned here and deleted on return, together with the connections that use it as
    // context.
    std::unique_ptr<QNetworkReply> dueno(r);
    RespuestaHttp res;
    const QUrl url = r->url();
    const QString lugar = donde(url);
    bool grande = false, cortada = false;
    qint64 recibidos = 0;
    QUrl redirigida;
    QStringList erroresSsl;
    Espera espera(que_.isEmpty() ? QStringLiteral("la respuesta de %1").arg(lugar) : que_, ajustes_.esperaMs);
    espera.alCortar = [&] {
        cortada = true;
        r->abort();
    };
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&](qint64 recibido, qint64 total) {
        recibidos = recibido;
        // The total may be -1 when unknown. An announced size over the limit aborts at the first
        // progress report; for example, a 9 MiB length against the default 8 MiB.
        if (recibido > ajustes_.maxCuerpo || total > ajustes_.maxCuerpo) {
            grande = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::redirected, r, [&](const QUrl& destino) {
        // Relative targets are resolved against the first address, and each hop is compared with
        // that address.
        const QUrl absoluta = url.resolved(destino);
        if (mismoOrigen(url, absoluta)) {
            Q_EMIT r->redirectAllowed();
            return;
        }
        redirigida = absoluta;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::sslErrors, r, [&](const QList<QSslError>& errores) {
        // The errors are only collected, never ignored, so the handshake fails and the texts
        // become the detail.
        for (const QSslError& e : errores)
            erroresSsl << e.errorString();
    });
    QObject::connect(r, &QNetworkReply::finished, r, [&] { espera.terminar(); });
    // A reply that finished before the connections were made would otherwise keep the wait running
    // until it timed out.
    if (r->isFinished())
        espera.terminar();
    const Espera::Fin fin = espera.ejecutar();

    res.estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    res.tipoContenido = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!grande && !cortada && redirigida.isEmpty())
        res.cuerpo = r->read(ajustes_.maxCuerpo + 1);
    if (res.cuerpo.size() > ajustes_.maxCuerpo)
        grande = true;
    using F = RespuestaHttp::Falla;
    // Every failure clears the body; the lambda returns a copy of res.
    auto falla = [&](F f, const QString& texto) {
        res.falla = f;
        res.error = texto;
        res.cuerpo.clear();
        return res;
    };
    // The checks run in this order: size first, then cancellation, timeout and a refused redirect,
    // and only then the library's error code.
    if (grande)
        return falla(F::Tamano, QStringLiteral("La respuesta de %1 excede el tamaño máximo aceptado (%2 MB).")
                                    .arg(lugar)
                                    .arg(ajustes_.maxCuerpo / (1024 * 1024)));
    if (fin == Espera::Fin::Cancelada)
        return falla(F::Cancelada, QStringLiteral("Se canceló la espera de %1.").arg(lugar));
    if (fin == Espera::Fin::Vencida)
        return falla(F::TiempoAgotado, recibidos > 0 ? QStringLiteral("%1 no terminó de responder en %2 segundos.")
                                                           .arg(lugar, segundos(ajustes_.esperaMs))
                                                     : QStringLiteral("%1 no respondió en %2 segundos.")
                                                           .arg(lugar, segundos(ajustes_.esperaMs)));
    if (!redirigida.isEmpty())
        return falla(F::Redireccion,
                     QStringLiteral("%1 quiso redirigir el pedido a otro servidor (%2); no se siguió la redirección.")
                         .arg(lugar, redirigida.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                                         | QUrl::RemoveUserInfo)
                                         .toString()));
    if (r->error() == QNetworkReply::NoError)
        return res;
    res.detalle = r->errorString();
    // Declared only after the early returns, so only the failures below reach the log. Its
    // destructor runs after the return value is built, so it logs the final error and detail.
    struct Registro {
        const AjustesHttp& a;
        const RespuestaHttp& r;
        ~Registro()
        {
            if (a.registrar && !r.ok())
                a.registrar(r.error + QStringLiteral(" [") + r.detalle + u']');
        }
    } registro{ajustes_, res};
    switch (r->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return falla(F::Conexion, QStringLiteral("%1 rechazó la conexión.").arg(lugar));
    case QNetworkReply::HostNotFoundError:
        return falla(F::Conexion, QStringLiteral("No se encontró el servidor %1.").arg(url.host()));
    case QNetworkReply::RemoteHostClosedError:
        return falla(F::Conexion, QStringLiteral("%1 cerró la conexión sin responder.").arg(lugar));
    case QNetworkReply::TimeoutError:
        return falla(F::Conexion, QStringLiteral("La conexión con %1 no respondió a tiempo.").arg(lugar));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return falla(F::Conexion, QStringLiteral("No hay conexión de red para llegar a %1.").arg(lugar));
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return falla(F::Conexion, QStringLiteral("No se pudo conectar con el proxy para llegar a %1.").arg(lugar));
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return falla(F::Conexion, QStringLiteral("El proxy no aceptó el usuario y la contraseña configurados."));
    case QNetworkReply::SslHandshakeFailedError:
        if (!erroresSsl.isEmpty())
            res.detalle = erroresSsl.join(QStringLiteral("; "));
        return falla(F::Certificado,
                     QStringLiteral("No se pudo verificar la identidad de %1: su certificado no es de confianza o no "
                                    "corresponde a esa dirección.")
                         .arg(lugar));
    case QNetworkReply::TooManyRedirectsError:
        return falla(F::Redireccion, QStringLiteral("%1 redirigió el pedido demasiadas veces.").arg(lugar));
    case QNetworkReply::InsecureRedirectError:
        return falla(F::Redireccion,
                     QStringLiteral("%1 quiso redirigir el pedido a una dirección no segura; no se siguió la "
                                    "redirección.")
                         .arg(lugar));
    default:
        break;
    }
    // Library errors not listed above fall through here when the server sent an error status. For
    // example, 404 gives "la página pedida no existe", and the detail "HTTP 404 Not Found - …"
    // keeps the reason phrase. The body is kept on this path.
    if (res.estado >= 400) {
        // The server's own words (its reason phrase) are for the log only.
        res.error = QStringLiteral("%1 respondió con el error HTTP %2: %3.").arg(lugar).arg(res.estado).arg(
            textoEstadoHttp(res.estado));
        res.detalle = QStringLiteral("HTTP %1 %2 - %3")
                          .arg(res.estado)
                          .arg(QString::fromLatin1(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())
                                   .trimmed(),
                               res.detalle);
        res.falla = F::Estado;
        // A copy: moving it out would leave the log line empty.
        return RespuestaHttp(res);
    }
    // Any remaining library error, with no error status, counts as an unreadable answer.
    return falla(F::Otra, QStringLiteral("La respuesta de %1 no se pudo leer (llegó incompleta o dañada).").arg(lugar));
}

}  // namespace kez
