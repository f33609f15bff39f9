#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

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
    // An address that sends nothing for this long is given up.
    int esperaMs = 30000;
    // Further certificate authorities the office trusts (PEM), besides the
    // system's; empty for none.
    QString archivoCA;
    qsizetype maxCuerpo = 8 * 1024 * 1024;
};

struct RespuestaHttp {
    enum class Falla { Ninguna, Configuracion, Conexion, TiempoAgotado, Estado, Tamano, Certificado, Otra };
    Falla falla = Falla::Ninguna;
    QString error;  // Spanish text of the failure
    int estado = 0;  // HTTP status, 0 when none came
    QByteArray cuerpo;
    QByteArray tipoContenido;
    bool ok() const { return falla == Falla::Ninguna; }
    // Whether the body is UTF-8 by the server's own word.
    bool cuerpoUtf8() const;
};

using CabecerasHttp = QList<QPair<QByteArray, QByteArray>>;

// Refuses the user's input for its lifetime while the windows go on
// painting: a network wait on the one thread is then neither frozen nor
// re-entered by a click. Nested blocks count.
class BloqueoEntrada {
public:
    BloqueoEntrada();
    ~BloqueoEntrada();
    BloqueoEntrada(const BloqueoEntrada&) = delete;
    BloqueoEntrada& operator=(const BloqueoEntrada&) = delete;
    static bool activo();
};

// One blocking request at a time on the user-interface thread: the event
// loop runs (painting, timers) with the user's input refused.
class ClienteHttp {
public:
    explicit ClienteHttp(AjustesHttp ajustes = {});
    ~ClienteHttp();

    RespuestaHttp get(const QUrl& url, const CabecerasHttp& cabeceras = {});
    RespuestaHttp post(const QUrl& url, const QByteArray& cuerpo, const CabecerasHttp& cabeceras = {});

    const AjustesHttp& ajustes() const { return ajustes_; }

private:
    RespuestaHttp enviar(const QUrl& url, const QByteArray* cuerpo, const CabecerasHttp& cabeceras);
    RespuestaHttp esperar(QNetworkReply* r);

    AjustesHttp ajustes_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QString errorConfiguracion_;
};

}  // namespace kez
