#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kez {

// How the program reaches the central unit's web server.
struct AjustesHttp {
    // The proxy of the configuration; NoProxy when none.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // Use the workstation's own proxy settings instead (SOAP calls).
    bool proxyDelSistema = false;
    // The whole call's limit, from sending the request to the last byte of
    // the answer.
    int esperaMs = 30000;
    // Further certificate authorities the office trusts (PEM), besides the
    // system's; empty for none.
    QString archivoCA;
    qsizetype maxCuerpo = 8 * 1024 * 1024;
    // Where a failure's library text goes (the program's log); none when
    // empty.
    std::function<void(const QString& linea)> registrar;
};

struct RespuestaHttp {
    enum class Falla {
        Ninguna, Configuracion, Conexion, TiempoAgotado, Estado, Tamano, Certificado, Redireccion, Cancelada, Otra
    };
    Falla falla = Falla::Ninguna;
    QString error;    // Spanish text of the failure, for the operator
    QString detalle;  // the network library's own text, for the log
    int estado = 0;  // HTTP status, 0 when none came
    QByteArray cuerpo;
    QByteArray tipoContenido;
    bool ok() const { return falla == Falla::Ninguna; }
    // Whether the body is UTF-8 by the server's own word.
    bool cuerpoUtf8() const;
};

using CabecerasHttp = QList<QPair<QByteArray, QByteArray>>;

// Whether the user's input is refused now (a wait runs).
class BloqueoEntrada {
public:
    static bool activo();
};

// One blocking request at a time on the user-interface thread, through the
// program's wait (`Espera`): bounded by `esperaMs` as a whole, cancellable,
// and never redirected to another origin (scheme, host and port).
class ClienteHttp {
public:
    explicit ClienteHttp(AjustesHttp ajustes = {});
    ~ClienteHttp();

    RespuestaHttp get(const QUrl& url, const CabecerasHttp& cabeceras = {});
    RespuestaHttp post(const QUrl& url, const QByteArray& cuerpo, const CabecerasHttp& cabeceras = {});

    const AjustesHttp& ajustes() const { return ajustes_; }
    // What the operator is told is awaited; by default the answer of the
    // address's server.
    void setQue(const QString& que) { que_ = que; }

private:
    RespuestaHttp enviar(const QUrl& url, const QByteArray* cuerpo, const CabecerasHttp& cabeceras);
    RespuestaHttp esperar(QNetworkReply* r);

    AjustesHttp ajustes_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QString errorConfiguracion_;
    QString que_;
};

}  // namespace kez
