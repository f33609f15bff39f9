#pragma once
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QHttpServerResponder;

namespace kez::prueba {

// The central unit's web server for tests, on a free loopback port: the
// .asp pages and the .asmx services answer what the test sets, and every
// request received is recorded as it came.
class DobleCentral : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Recibido {
        QByteArray metodo;
        QString ruta;  // path and query, as asked
        QList<QPair<QByteArray, QByteArray>> cabeceras;
        QByteArray cuerpo;
        QByteArray cabecera(const QByteArray& nombre) const;
    };

    explicit DobleCentral(QObject* parent = nullptr);
    ~DobleCentral() override;

    // Listens on 127.0.0.1; false when it cannot.
    bool escuchar();
    // Speaks TLS with this certificate and key (PEM files); before escuchar().
    bool usarTls(const QString& certificado, const QString& clave);
    quint16 puerto() const { return puerto_; }
    // "http://127.0.0.1:<port>/" (https when TLS is on).
    QString base() const;

    // A page: `ruta` is the path with its query ("/kez/GetEstReg.asp?reg=12").
    void pagina(const QString& ruta, const QByteArray& cuerpo, int estado = 200, int demoraMs = 0,
                const QByteArray& tipo = "text/html");
    // A page that never answers (the connection stays open).
    void nuncaResponde(const QString& ruta);
    // A page, or a SOAP operation when `ruta` names no page, answered with
    // a redirect to `destino`.
    void redirigir(const QString& ruta, const QByteArray& destino, int estado = 307);
    // Called for each request as it arrives, before it is answered (a test
    // acts "while the client waits").
    std::function<void(const Recibido&)> alRecibir;

    // The answer of a SOAP operation, whatever endpoint it is posted to.
    void soap(const QString& operacion, const QByteArray& respuesta, int estado = 200);
    // A response envelope holding `<operation>Response` with these children.
    static QByteArray respuestaSoap(const QString& espacio, const QString& operacion,
                                    const QList<QPair<QString, QString>>& hijos);
    static QByteArray faultSoap(const QString& codigo, const QString& texto);
    // The operation named by a request envelope's body (empty when none).
    static QString operacionDe(const QByteArray& envoltura);

    // Acts as an HTTP proxy that requires these credentials (Basic): without
    // them it answers 407; with them it serves its own pages.
    void exigirProxy(const QString& usuario, const QString& clave);

    QList<Recibido> recibidos;
    // Requests still waiting for their answer.
    int pendientes() const;

protected:
    bool handleRequest(const QHttpServerRequest& pedido, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& pedido, QTcpSocket* socket) override;

private:
    struct Respuesta {
        QByteArray cuerpo;
        int estado = 200;
        int demoraMs = 0;
        QByteArray tipo;
        bool nunca = false;
    };
    // Redirects by page path or SOAP operation: the Location and status.
    QHash<QString, QPair<QByteArray, int>> redirecciones_;
    QHash<QString, Respuesta> paginas_, soap_;
    struct Retenido {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    std::vector<Retenido> retenidos_;
    QByteArray credencialesProxy_;
    quint16 puerto_ = 0;
    bool tls_ = false;
};

}  // namespace kez::prueba
