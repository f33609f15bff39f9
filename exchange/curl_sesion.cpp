#include "exchange/curl_sesion.h"

#include "common/espera.h"
#include "exchange/errores_correo.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace kez {

namespace {

// Per-transfer state shared by the callbacks. recibido counts bytes received, or bytes read from
// origen for uploads. excedido and errorEscritura tell ejecutar why a write callback returned 0.
struct Contexto {
    SesionCurl::Transferencia* t;
    const std::atomic<bool>* cortar = nullptr;
    qint64 recibido = 0;
    bool excedido = false;
    bool errorEscritura = false;
};

// Outside a transfer (curl_easy_cleanup sends QUIT or LOGOUT and reads the
// answer) the callbacks have no context and discard what comes.
size_t escribir(char* datos, size_t tam, size_t n, void* usuario)
{
    auto* c = static_cast<Contexto*>(usuario);
    if (!c)
        return tam * n;
    const qint64 bytes = static_cast<qint64>(tam * n);
    c->recibido += bytes;
    // With limite 1000, chunks of 600 and 500 bring recibido to 1100 on the second call, which
    // returns 0, so libcurl fails the transfer with a write error. A limite of -1 disables the
    // check.
    if (c->t->limite >= 0 && c->recibido > c->t->limite) {
        c->excedido = true;
        return 0;
    }
    // destino takes precedence over cuerpo, and with neither set the data is only counted. A short
    // write to destino aborts the transfer.
    if (c->t->destino) {
        if (c->t->destino->write(datos, bytes) != bytes) {
            c->errorEscritura = true;
            return 0;
        }
    } else if (c->t->cuerpo)
        c->t->cuerpo->append(datos, bytes);
    // progreso runs on the worker thread with the running total.
    if (c->t->progreso)
        c->t->progreso(c->recibido);
    return tam * n;
}

// Header callback: appends the server's response lines to respuestas when it is set, and otherwise
// discards them.
size_t respuesta(char* datos, size_t tam, size_t n, void* usuario)
{
    auto* c = static_cast<Contexto*>(usuario);
    if (c && c->t->respuestas)
        c->t->respuestas->append(datos, static_cast<qsizetype>(tam * n));
    return tam * n;
}

// Feeds the SMTP upload from origen. A read error aborts, and a read of 0 bytes ends the message.
size_t leer(char* datos, size_t tam, size_t n, void* usuario)
{
    auto* c = static_cast<Contexto*>(usuario);
    if (!c)
        return CURL_READFUNC_ABORT;
    const qint64 leidos = c->t->origen->read(datos, static_cast<qint64>(tam * n));
    if (leidos < 0)
        return CURL_READFUNC_ABORT;
    c->recibido += leidos;
    if (c->t->progreso)
        c->t->progreso(c->recibido);
    return static_cast<size_t>(leidos);
}

// The operator's "Cancelar" ends the transfer at libcurl's next call here.
int avance(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* c = static_cast<Contexto*>(usuario);
    // A nonzero return makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
    return c && c->cortar && c->cortar->load() ? 1 : 0;
}

}  // namespace

void enHiloAparte(const std::function<void()>& trabajo, const QString& que, const std::function<void()>& cortar)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or when called off the application's thread, the work runs
    // inline and cortar is never used.
    if (!app || QThread::currentThread() != app->thread()) {
        trabajo();
        return;
    }
    std::unique_ptr<QThread> hilo(QThread::create(trabajo));
    Espera espera(que.isEmpty() ? QStringLiteral("que termine el trabajo con el correo") : que);
    // finished is delivered on the calling thread and ends the wait; wait() then joins the thread,
    // so references captured by trabajo stay valid throughout.
    QObject::connect(hilo.get(), &QThread::finished, hilo.get(), [&espera] { espera.terminar(); });
    espera.alCortar = cortar;
    hilo->start();
    espera.ejecutar();
    hilo->wait();
}

SesionCurl::SesionCurl()
{
    // curl_global_init runs once per process, on the first session constructed, through the
    // static's one-time initialisation.
    static const bool iniciado = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)iniciado;
    h_ = curl_easy_init();
}

SesionCurl::~SesionCurl()
{
    cerrar();
    curl_easy_cleanup(h_);
    // The password bytes are overwritten before the buffer is released.
    std::fill(clave_.begin(), clave_.end(), '\0');
}

void SesionCurl::configurar(Protocolo protocolo, const QString& host, int puerto, const QString& usuario,
                            const QString& clave, ModoTls tls, const QString& archivoCA, int esperaMs)
{
    const char* esquema = nullptr;
    const bool implicito = tls == ModoTls::Implicito;
    switch (protocolo) {
    case Protocolo::Pop3: esquema = implicito ? "pop3s" : "pop3"; break;
    case Protocolo::Smtp: esquema = implicito ? "smtps" : "smtp"; break;
    case Protocolo::Imap: esquema = implicito ? "imaps" : "imap"; break;
    }
    QString h = host.trimmed();
    if (h.contains(u':') && !h.startsWith(u'['))
        h = u'[' + h + u']';
    const QByteArray base = QByteArray(esquema) + "://" + QUrl::toPercentEncoding(h, "[]:") + ':'
                            + QByteArray::number(puerto);
    const QByteArray nuevaClave = clave.toUtf8();
    // A change of base or password closes the open connection first; a change of user name alone
    // does not.
    if (base != base_ || nuevaClave != clave_)
        cerrar();
    protocolo_ = protocolo;
    base_ = base;
    servidor_ = h.isEmpty() ? QString() : h + u':' + QString::number(puerto);
    std::fill(clave_.begin(), clave_.end(), '\0');
    clave_ = nuevaClave;

    // libcurl copies string options, so the temporary UTF-8 buffers may be released right after
    // each call.
    curl_easy_setopt(h_, CURLOPT_USERNAME, usuario.toUtf8().constData());
    curl_easy_setopt(h_, CURLOPT_PASSWORD, clave_.constData());
    curl_easy_setopt(h_, CURLOPT_USE_SSL, tls == ModoTls::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
    curl_easy_setopt(h_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!archivoCA.trimmed().isEmpty())
        curl_easy_setopt(h_, CURLOPT_CAINFO, archivoCA.toLocal8Bit().constData());
    else
        curl_easy_setopt(h_, CURLOPT_CAINFO, nullptr);
    // One timeout in whole seconds, at least 1: esperaMs 2500 gives 2, and 500 gives 1. The
    // low-speed pair aborts after that many seconds below 1 byte per second.
    const long segundos = std::max(1, esperaMs / 1000);
    curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT, segundos);
    curl_easy_setopt(h_, CURLOPT_SERVER_RESPONSE_TIMEOUT, segundos);
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, segundos);
    // Keeps libcurl from using signals, since perform runs on a worker thread.
    curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
    // Restricts the handle to the six mail schemes.
    curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "pop3,pop3s,smtp,smtps,imap,imaps");
}

bool SesionCurl::ejecutar(Transferencia& t, QString& err)
{
    // c lives in this frame; each callback-data option pointing at it is cleared again after the
    // transfer.
    Contexto c{&t, &cortar_};
    cortar_ = false;
    // After a cancel, one transfer forces a fresh connection, and the flag then clears.
    curl_easy_setopt(h_, CURLOPT_FRESH_CONNECT, nuevaConexion_ ? 1L : 0L);
    nuevaConexion_ = false;
    // An empty ruta becomes "/".
    const QByteArray url = base_ + (t.ruta.isEmpty() ? QByteArray("/") : t.ruta.toUtf8());
    curl_easy_setopt(h_, CURLOPT_URL, url.constData());
    // An empty orden resets the request to the URL's default command.
    curl_easy_setopt(h_, CURLOPT_CUSTOMREQUEST, t.orden.isEmpty() ? nullptr : t.orden.constData());
    curl_easy_setopt(h_, CURLOPT_NOBODY, t.sinCuerpo ? 1L : 0L);
    curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &escribir);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &c);
    curl_easy_setopt(h_, CURLOPT_HEADERFUNCTION, &respuesta);
    curl_easy_setopt(h_, CURLOPT_HEADERDATA, &c);
    curl_easy_setopt(h_, CURLOPT_FORBID_REUSE, t.cerrar ? 1L : 0L);
    curl_easy_setopt(h_, CURLOPT_XFERINFOFUNCTION, &avance);
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, &c);
    curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);

    curl_slist* rcpt = nullptr;
    if (protocolo_ == Protocolo::Smtp) {
        for (const QByteArray& d : t.destinatarios)
            rcpt = curl_slist_append(rcpt, d.constData());
        curl_easy_setopt(h_, CURLOPT_MAIL_FROM, t.remitente.constData());
        curl_easy_setopt(h_, CURLOPT_MAIL_RCPT, rcpt);
        // UPLOAD is on only when origen is given.
        curl_easy_setopt(h_, CURLOPT_UPLOAD, t.origen ? 1L : 0L);
        curl_easy_setopt(h_, CURLOPT_READFUNCTION, &leer);
        curl_easy_setopt(h_, CURLOPT_READDATA, &c);
        // The cleared credentials stay cleared on the handle until configurar sets them again.
        if (!t.autenticar) {
            // No AUTH: libcurl logs in whenever a user name is set.
            curl_easy_setopt(h_, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(h_, CURLOPT_PASSWORD, nullptr);
        }
    }
    char textoError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, textoError);

    CURLcode rc = CURLE_OK;
    // The text after "://", that is host:port, used in the wait and cancel messages.
    const QString servidor = QString::fromUtf8(base_.mid(base_.indexOf("://") + 3));
    enHiloAparte([&] { rc = curl_easy_perform(h_); },
                 QStringLiteral("al servidor de correo %1").arg(servidor), [this] { cortar_ = true; });

    // The handle keeps its connection, and closing it later reads the
    // server's farewell: nothing may point into this frame any more.
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(h_, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(h_, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);

    // conectado_ is true only if libcurl still holds an open socket and the transfer did not ask
    // to close it.
    curl_socket_t activo = CURL_SOCKET_BAD;
    curl_easy_getinfo(h_, CURLINFO_ACTIVESOCKET, &activo);
    conectado_ = !t.cerrar && activo != CURL_SOCKET_BAD;
    if (rc == CURLE_OK)
        return true;
    // Only an abort while cortar_ is set counts as a cancel; any other failure falls to the checks
    // below.
    if (rc == CURLE_ABORTED_BY_CALLBACK && cortar_) {
        // Cut mid-command: the connection's state is unknown, the next
        // transfer opens another.
        conectado_ = false;
        nuevaConexion_ = true;
        err = QStringLiteral("Se canceló la espera del servidor de correo %1.").arg(servidor);
    } else if (c.excedido)
        err = QStringLiteral("El mensaje supera el tamaño máximo permitido (%1 bytes)").arg(t.limite);
    else if (c.errorEscritura)
        err = QStringLiteral("No se pudo escribir en el disco: %1").arg(t.destino->errorString());
    else {
        // libcurl's generic text is extended with the error buffer's detail when that adds
        // something; textoErrorCorreo then frames it with servidor_.
        QString libreria = QString::fromUtf8(curl_easy_strerror(rc));
        const QString detalle = QString::fromUtf8(textoError).trimmed();
        if (!detalle.isEmpty() && detalle != libreria)
            libreria += QStringLiteral(": ") + detalle;
        err = textoErrorCorreo(rc, servidor_, libreria);
    }
    return false;
}

void SesionCurl::cerrar()
{
    if (!h_)
        return;
    // A fresh handle drops the connection cache; cleanup sends QUIT.
    CURL* viejo = h_;
    // The new handle carries none of the options configurar set, so configurar must run again
    // before the next ejecutar.
    enHiloAparte([viejo] { curl_easy_cleanup(viejo); }, QStringLiteral("que el servidor de correo cierre la sesión"));
    h_ = curl_easy_init();
    conectado_ = false;
}

// Sends QUIT with no body and without connection reuse. cerrar runs even when QUIT fails, and the
// result reports only QUIT's outcome.
bool SesionCurl::cerrarConQuit(QString& err)
{
    Transferencia t;
    t.orden = "QUIT";
    t.sinCuerpo = true;
    t.cerrar = true;
    const bool ok = ejecutar(t, err);
    cerrar();
    return ok;
}

QString ultimaRespuesta(const QByteArray& respuestas)
{
    // For example, "+OK a\r\n-ERR b\r\n" gives "-ERR b", and empty input gives an empty string.
    const QList<QByteArray> lineas = respuestas.trimmed().split('\n');
    return lineas.isEmpty() ? QString() : QString::fromUtf8(lineas.last().trimmed());
}

}  // namespace kez
