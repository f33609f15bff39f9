#pragma once
#include "exchange/tdmmail.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

typedef void CURL;

namespace kez {

// Runs `trabajo` on a worker thread; on the application's thread the
// program's wait (`Espera`) runs meanwhile, telling the operator `que`.
// "Cancelar" calls `cortar` (nothing when empty), and the work is still
// awaited to its end: nothing of it outlives the call.
void enHiloAparte(const std::function<void()>& trabajo, const QString& que = {},
                  const std::function<void()>& cortar = {});

// One libcurl handle and its connection: consecutive transfers to the same
// server reuse the connection (a POP3 session stays open between commands).
// Each transfer runs on a worker thread while the calling thread keeps
// processing its events, so the windows keep painting.
class SesionCurl {
public:
    enum class Protocolo { Pop3, Smtp, Imap };
    SesionCurl();
    ~SesionCurl();
    SesionCurl(const SesionCurl&) = delete;
    SesionCurl& operator=(const SesionCurl&) = delete;

    // Host, port, account and TLS for the next transfers. A change of server
    // or account closes the open connection.
    void configurar(Protocolo protocolo, const QString& host, int puerto, const QString& usuario,
                    const QString& clave, ModoTls tls, const QString& archivoCA, int esperaMs);

    struct Transferencia {
        QString ruta;                 // after the server, e.g. "/1" or "/INBOX"
        QByteArray orden;             // custom command (empty: the URL's default)
        bool sinCuerpo = false;       // a command answered by one line
        QByteArray* cuerpo = nullptr; // data received
        class QIODevice* destino = nullptr;  // or written here
        qint64 limite = -1;           // data received beyond this fails the transfer
        QByteArray* respuestas = nullptr;  // the server's response lines
        // SMTP.
        QByteArray remitente;
        QList<QByteArray> destinatarios;
        class QIODevice* origen = nullptr;
        bool autenticar = false;      // SMTP AUTH with the account
        // Cerrar la conexión al terminar (sends QUIT).
        bool cerrar = false;
        std::function<void(qint64 hecho)> progreso;  // called on the worker thread
    };
    // Runs one transfer; false with the error text (without prefix).
    bool ejecutar(Transferencia& t, QString& err);

    bool conectado() const { return conectado_; }
    // Closes the connection (QUIT, when the server still listens).
    void cerrar();
    // Sends QUIT and waits for the server's acceptance (POP3: the
    // deletions are then final), then closes the connection.
    bool cerrarConQuit(QString& err);

private:
    CURL* h_ = nullptr;
    Protocolo protocolo_ = Protocolo::Pop3;
    QByteArray base_;
    QString servidor_;  // "host:puerto", for the operator's messages
    QByteArray clave_;
    bool conectado_ = false;
    bool excedido_ = false;
    std::atomic<bool> cortar_{false};
    bool nuevaConexion_ = false;
};

// The last line of a server's answer, for error texts (never the login).
QString ultimaRespuesta(const QByteArray& respuestas);

}  // namespace kez
