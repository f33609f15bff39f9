#include "services/http.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

namespace kez {

namespace {

class FiltroEntrada : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            // The window manager's close button; the program's own closes pass.
            return e->spontaneous();
        default:
            return false;
        }
    }
};

// The workstation's own proxy settings (on this system, the environment's
// proxy variables), asked for each address.
class FabricaDelSistema : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& q) override { return systemProxyForQuery(q); }
};

int nivelBloqueo = 0;
FiltroEntrada* filtro = nullptr;

QString segundos(int ms) { return QString::number((ms + 999) / 1000); }

}  // namespace

BloqueoEntrada::BloqueoEntrada()
{
    if (nivelBloqueo++ == 0 && QCoreApplication::instance()) {
        filtro = new FiltroEntrada;
        QCoreApplication::instance()->installEventFilter(filtro);
    }
}

BloqueoEntrada::~BloqueoEntrada()
{
    if (--nivelBloqueo == 0 && filtro) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(filtro);
        delete filtro;
        filtro = nullptr;
    }
}

bool BloqueoEntrada::activo() { return nivelBloqueo > 0; }

bool RespuestaHttp::cuerpoUtf8() const
{
    return tipoContenido.toLower().replace(' ', "").contains("charset=utf-8");
}

ClienteHttp::ClienteHttp(AjustesHttp ajustes)
    : ajustes_(std::move(ajustes)), nam_(std::make_unique<QNetworkAccessManager>())
{
    if (ajustes_.proxyDelSistema) {
        nam_->setProxyFactory(new FabricaDelSistema);
    } else {
        nam_->setProxy(ajustes_.proxy);
    }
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
    pedido.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    pedido.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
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
    std::unique_ptr<QNetworkReply> dueno(r);
    RespuestaHttp res;
    bool agotado = false, grande = false;
    QStringList erroresSsl;
    QEventLoop bucle;
    QTimer espera;
    espera.setSingleShot(true);
    espera.setInterval(ajustes_.esperaMs);
    QObject::connect(&espera, &QTimer::timeout, r, [&] {
        agotado = true;
        r->abort();
    });
    auto actividad = [&] { espera.start(); };
    QObject::connect(r, &QNetworkReply::uploadProgress, &espera, actividad);
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [&](qint64 recibido, qint64 total) {
        espera.start();
        if (recibido > ajustes_.maxCuerpo || total > ajustes_.maxCuerpo) {
            grande = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::sslErrors, r, [&](const QList<QSslError>& errores) {
        for (const QSslError& e : errores)
            erroresSsl << e.errorString();
    });
    QObject::connect(r, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    espera.start();
    if (!r->isFinished()) {
        BloqueoEntrada bloqueo;
        bucle.exec();
    }
    espera.stop();

    const QUrl url = r->url();
    const QString donde = url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
    res.estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    res.tipoContenido = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (!grande && !agotado)
        res.cuerpo = r->read(ajustes_.maxCuerpo + 1);
    if (res.cuerpo.size() > ajustes_.maxCuerpo)
        grande = true;
    using F = RespuestaHttp::Falla;
    if (grande) {
        res.falla = F::Tamano;
        res.error = QStringLiteral("La respuesta de %1 excede el tamaño máximo aceptado (%2 MB).")
                        .arg(donde)
                        .arg(ajustes_.maxCuerpo / (1024 * 1024));
        res.cuerpo.clear();
        return res;
    }
    if (agotado) {
        res.falla = F::TiempoAgotado;
        res.error = QStringLiteral("%1 no respondió en %2 segundos.").arg(donde, segundos(ajustes_.esperaMs));
        return res;
    }
    switch (r->error()) {
    case QNetworkReply::NoError:
        return res;
    case QNetworkReply::ConnectionRefusedError:
        res.falla = F::Conexion;
        res.error = QStringLiteral("%1 rechazó la conexión.").arg(donde);
        break;
    case QNetworkReply::HostNotFoundError:
        res.falla = F::Conexion;
        res.error = QStringLiteral("No se encontró el servidor %1.").arg(url.host());
        break;
    case QNetworkReply::RemoteHostClosedError:
        res.falla = F::Conexion;
        res.error = QStringLiteral("%1 cerró la conexión sin responder.").arg(donde);
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        res.falla = F::Conexion;
        res.error = QStringLiteral("No se pudo conectar con el proxy: %1").arg(r->errorString());
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        res.falla = F::Conexion;
        res.error = QStringLiteral("El proxy no aceptó el usuario y la contraseña configurados.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        res.falla = F::Certificado;
        res.error = QStringLiteral("No se pudo verificar la identidad de %1: %2")
                        .arg(donde, erroresSsl.isEmpty() ? r->errorString() : erroresSsl.join(QStringLiteral("; ")));
        break;
    default:
        if (res.estado >= 400) {
            res.falla = F::Estado;
            res.error = QStringLiteral("%1 respondió %2 %3")
                            .arg(donde)
                            .arg(res.estado)
                            .arg(QString::fromLatin1(
                                r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
            res.error = res.error.trimmed();
        } else {
            res.falla = F::Otra;
            res.error = r->errorString();
        }
        break;
    }
    return res;
}

}  // namespace kez
