/*
 * Runs the mail account for the exchange. It loads and saves the account settings through Tdm's
 * configuration, reads the inbox over one POP3 session kept in pop3_, and sends each message over
 * an SMTP session of its own. On the receiving side, GetTotMsgInbox (through ConnectPOP3) opens
 * the session, and listarTamanos caches each message's size by number in tamanos_. retirar then
 * downloads a whole message into a temporary file that removes itself, and GetMail,
 * SaveAttachToFile, SaveAllAttachToPath and ForwardMail hand that file to the mime functions.
 * DeleteMail ends the session with QUIT and empties the size cache, since numbering starts afresh.
 * Transfer progress comes from the transfer's callback and reaches the recEst_ window through
 * queued calls.
 */
#include "exchange/tdmmail.h"

#include "common/detalle_tecnico.h"
#include "common/reloj.h"
#include "exchange/curl_sesion.h"
#include "exchange/frecest.h"
#include "exchange/mime.h"
#include "store/tdm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kez {

namespace {

ModoTls leerTls(const QString& valor)
{
    // Case and surrounding spaces are ignored; for example " starttls " gives StartTls, while
    // "SSL" or an empty value gives no encryption.
    const QString v = valor.trimmed().toUpper();
    if (v == QLatin1String("TLS"))
        return ModoTls::Implicito;
    if (v == QLatin1String("STARTTLS"))
        return ModoTls::StartTls;
    return ModoTls::Ninguno;
}

QString textoTls(ModoTls m)
{
    switch (m) {
    case ModoTls::Implicito: return QStringLiteral("TLS");
    case ModoTls::StartTls: return QStringLiteral("STARTTLS");
    case ModoTls::Ninguno: break;
    }
    // No encryption is stored as "N", which leerTls reads back as Ninguno.
    return QStringLiteral("N");
}

int entero(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    // An empty or non-numeric value counts as 0.
    return ok ? v : 0;
}

// A raw message on disk for the time of one operation.
std::unique_ptr<QTemporaryFile> archivoTemporal()
{
    // QTemporaryFile replaces the XXXXXX with a unique part. With auto-removal, the file goes when
    // the owning pointer dies at the end of the calling operation.
    auto f = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kez-correo-XXXXXX.eml")));
    f->setAutoRemove(true);
    return f;
}

}  // namespace

TdmMail::TdmMail(Tdm& dm, QObject* parent)
    : QObject(parent), dm_(dm), pop3_(std::make_unique<SesionCurl>()), recEst_(std::make_unique<FRecEst>())
{
}

TdmMail::~TdmMail() = default;

QString TdmMail::fechaHora()
{
    const QDateTime ahora = Reloj::actual().ahora();
    // Day/month/year, a space, then hours:minutes:seconds.
    return ahora.toString(QStringLiteral("dd/MM/yyyy")) + u' ' + ahora.toString(QStringLiteral("HH:mm:ss"));
}

void TdmMail::log(const QString& linea)
{
    if (!cuenta.log)
        return;
    // A library's words ride on a line of their own in the texts; the log
    // keeps one line per operation.
    QString l = linea;
    // Only a carriage return standing right before the technical-detail prefix is turned into " -
    // "; other line breaks are kept.
    l.replace(QStringLiteral("\r") + prefijoDetalleTecnico(), QStringLiteral(" - ") + prefijoDetalleTecnico());
    dm_.EscribirLog(l);
}

namespace {
// err = texto, logged as a line of its own; false.
bool fallo(TdmMail& m, QString& err, const QString& texto)
{
    err = texto;
    // The text is also returned in `err`, so callers can pass it straight up.
    m.log(QStringLiteral("%1 - %2").arg(TdmMail::fechaHora(), texto));
    return false;
}
}  // namespace

void TdmMail::LeerConfigCorreo()
{
    CuentaCorreo c;
    c.pop3Host = dm_.LeerConfig(QStringLiteral("pop3Name"));
    c.pop3Port = entero(dm_.LeerConfig(QStringLiteral("pop3Port")));
    c.pop3User = dm_.LeerConfig(QStringLiteral("pop3User"));
    // The password comes from ClaveCorreo, not from a plain configuration key.
    c.pop3Pass = dm_.ClaveCorreo();
    c.smtpHost = dm_.LeerConfig(QStringLiteral("smtpName"));
    c.smtpPort = entero(dm_.LeerConfig(QStringLiteral("smtpPort")));
    c.email = dm_.LeerConfig(QStringLiteral("userEmail"));
    c.emailFwd = dm_.LeerConfig(QStringLiteral("emailFwd"));
    c.log = dm_.LeerConfig(QStringLiteral("LogOpeMail")) == QLatin1String("S");
    c.pop3Tls = leerTls(dm_.LeerConfig(QStringLiteral("pop3Tls")));
    c.smtpTls = leerTls(dm_.LeerConfig(QStringLiteral("smtpTls")));
    c.imapTls = leerTls(dm_.LeerConfig(QStringLiteral("imapTls")));
    c.archivoCA = dm_.LeerConfig(QStringLiteral("correoCA"));
    c.smtpAutenticar = dm_.LeerConfig(QStringLiteral("smtpAuth")) == QLatin1String("S");
    c.imapHost = dm_.LeerConfig(QStringLiteral("imapName"));
    c.imapPort = entero(dm_.LeerConfig(QStringLiteral("imapPort")));
    c.imapUser = dm_.LeerConfig(QStringLiteral("imapUser"));
    const int mb = entero(dm_.LeerConfig(QStringLiteral("correoMaxMB")));
    // A missing, zero or negative size means 50 MB, that is 50 × 1024 × 1024 = 52428800 bytes.
    c.maxBytesMensaje = (mb > 0 ? mb : 50) * 1024LL * 1024LL;
    // Not stored: no SMTP login by these fields.
    c.smtpUser.clear();
    c.smtpPass.clear();
    c.smtpAuth = 0;
    // The whole account is replaced at once, after every field has been read.
    cuenta = c;
}

bool TdmMail::GuardarConfigCorreo()
{
    const CuentaCorreo& c = cuenta;
    // The saves stop at the first failure; keys saved before it keep their new values.
    const bool ok = dm_.GuardarConfig(QStringLiteral("pop3Name"), c.pop3Host)
                    && dm_.GuardarConfig(QStringLiteral("pop3Port"), QString::number(c.pop3Port))
                    && dm_.GuardarConfig(QStringLiteral("pop3User"), c.pop3User)
                    && dm_.GuardarClaveCorreo(c.pop3Pass)
                    && dm_.GuardarConfig(QStringLiteral("smtpName"), c.smtpHost)
                    && dm_.GuardarConfig(QStringLiteral("smtpPort"), QString::number(c.smtpPort))
                    && dm_.GuardarConfig(QStringLiteral("userEmail"), c.email)
                    && dm_.GuardarConfig(QStringLiteral("emailFwd"), c.emailFwd)
                    && dm_.GuardarConfig(QStringLiteral("pop3Tls"), textoTls(c.pop3Tls))
                    && dm_.GuardarConfig(QStringLiteral("smtpTls"), textoTls(c.smtpTls))
                    && dm_.GuardarConfig(QStringLiteral("imapTls"), textoTls(c.imapTls))
                    && dm_.GuardarConfig(QStringLiteral("correoCA"), c.archivoCA)
                    && dm_.GuardarConfig(QStringLiteral("smtpAuth"), c.smtpAutenticar ? QStringLiteral("S") : QStringLiteral("N"))
                    && dm_.GuardarConfig(QStringLiteral("imapName"), c.imapHost)
                    && dm_.GuardarConfig(QStringLiteral("imapPort"), c.imapPort > 0 ? QString::number(c.imapPort) : QString())
                    && dm_.GuardarConfig(QStringLiteral("imapUser"), c.imapUser)
                    && dm_.GuardarConfig(QStringLiteral("correoMaxMB"),
                                         QString::number(c.maxBytesMensaje / (1024 * 1024)));
    if (!ok)
        Dialogos::actual().mensaje(QStringLiteral("ERROR: Al guardar configuración de la cuenta de correo"));
    return ok;
}

// ------------------------------------------------------------------- POP3

namespace {
void prepararPop3(SesionCurl& s, const CuentaCorreo& c, int espera)
{
    s.configurar(SesionCurl::Protocolo::Pop3, c.pop3Host, c.pop3Port, c.pop3User, c.pop3Pass, c.pop3Tls,
                 c.archivoCA, espera);
}
}  // namespace

bool TdmMail::conectadoPOP3() const { return pop3_->conectado(); }

void TdmMail::desconectarPOP3()
{
    pop3_->cerrar();
    // The cached sizes belong to the closed session's numbering, so they go with it.
    tamanos_.clear();
}

bool TdmMail::ConnectPOP3(QString& err)
{
    err.clear();
    // Each connection starts a fresh session, even when one is already open.
    if (pop3_->conectado())
        desconectarPOP3();
    tamanos_.clear();
    prepararPop3(*pop3_, cuenta, TiempoEsperaMs);
    QByteArray respuestas;
    SesionCurl::Transferencia t;
    // NOOP with no body only proves that the server answers and the login holds; on failure the
    // session is closed.
    t.orden = "NOOP";
    t.sinCuerpo = true;
    t.respuestas = &respuestas;
    QString detalle;
    if (!pop3_->ejecutar(t, detalle)) {
        pop3_->cerrar();
        err = QStringLiteral("Error ConnectPOP3: ") + detalle;
        return false;
    }
    return true;
}

bool TdmMail::listarTamanos(QString& err)
{
    QByteArray lista;
    SesionCurl::Transferencia t;
    t.orden = "LIST";
    t.cuerpo = &lista;
    if (!pop3_->ejecutar(t, err))
        return false;
    tamanos_.clear();
    // Each LIST line is "number size"; for example "3 2048" stores 2048 under message 3. Lines
    // with fewer than two space-separated fields are skipped.
    for (const QByteArray& linea : lista.split('\n')) {
        const QList<QByteArray> campos = linea.trimmed().split(' ');
        if (campos.size() >= 2)
            tamanos_.insert(campos[0].toInt(), campos[1].toLongLong());
    }
    return true;
}

bool TdmMail::GetTotMsgInbox(int& total, QString& err)
{
    // Any failure leaves total at -1.
    total = -1;
    err.clear();
    // ConnectPOP3 always reconnects, so this call opens the session the later calls need and
    // empties tamanos_.
    if (!ConnectPOP3(err))
        return fallo(*this, err, QStringLiteral("Error GetTotMsgInbox: ") + err);
    QByteArray respuestas;
    SesionCurl::Transferencia t;
    t.orden = "STAT";
    t.sinCuerpo = true;
    t.respuestas = &respuestas;
    QString detalle;
    if (!pop3_->ejecutar(t, detalle))
        return fallo(*this, err, QStringLiteral("Error GetTotMsgInbox: ") + detalle);
    // A reply such as "+OK 3 4096" splits into "+OK", "3", …, which gives a total of 3.
    const QList<QByteArray> campos = ultimaRespuesta(respuestas).toLatin1().split(' ');
    bool ok = false;
    const int n = campos.value(1).toInt(&ok);
    if (campos.value(0) != "+OK" || !ok)
        return fallo(*this, err, QStringLiteral("Error GetTotMsgInbox: El servidor de correo dio una respuesta inesperada.")
                              + lineaDetalleTecnico(ultimaRespuesta(respuestas)));
    total = n;
    return true;
}

bool TdmMail::leerCabecera(int indice, mime::Mensaje& m, QString& err)
{
    if (!pop3_->conectado()) {
        err = QStringLiteral("No hay conexión con el servidor POP3");
        return false;
    }
    QByteArray crudo;
    SesionCurl::Transferencia t;
    // TOP with 0 lines fetches only the headers, held to at most 1 MB.
    t.orden = "TOP " + QByteArray::number(indice) + " 0";
    t.cuerpo = &crudo;
    t.limite = 1024 * 1024;
    if (!pop3_->ejecutar(t, err))
        return false;
    return mime::leerDatos(crudo, m, err);
}

void TdmMail::GetHeadList(QString& err, QList<FilaCabecera>& lista)
{
    err.clear();
    MsgHeaders.clear();
    lista.clear();
    int total = 0;
    if (!GetTotMsgInbox(total, err)) {
        err = QStringLiteral("Error al conectarse al POP3: ") + err;
        return;
    }
    QString detalle;
    // A LIST failure is ignored; the sizes then stay empty, and each row's Bytes reads 0.
    listarTamanos(detalle);
    for (int i = 1; i <= total; ++i) {
        TamRecibido = 0;
        FilaCabecera fila;
        mime::Mensaje m;
        if (leerCabecera(i, m, detalle)) {
            fila = m.cabecera;
            fila.Bytes = tamanos_.value(i);
            fila.UIDL = QStringLiteral("n/a");
        } else
            fila.Subject = QStringLiteral("ERROR");
        fila.Index = i;
        MsgHeaders.append(fila);
    }
    lista = MsgHeaders;
}

bool TdmMail::GetHeadMail(int indice, THeaderMsg& cabecera, QString& err)
{
    err.clear();
    TamRecibido = 0;
    mime::Mensaje m;
    QString detalle;
    if (!leerCabecera(indice, m, detalle)) {
        err = QStringLiteral("Error GetHeadMail: ") + detalle;
        return false;
    }
    // The header is cleared first, so any field not copied below keeps its default.
    cabecera = {};
    cabecera.MsgId = m.cabecera.MsgId;
    cabecera.From = m.cabecera.From;
    cabecera.Subject = m.cabecera.Subject;
    cabecera.Recipients = m.cabecera.Recipients;
    cabecera.Priority = m.cabecera.Priority;
    cabecera.CC = m.cabecera.CC;
    cabecera.Bcc = m.bcc;
    cabecera.Receipt = m.cabecera.Receipt;
    return true;
}

bool TdmMail::retirar(int indice, QTemporaryFile& archivo, QString& err)
{
    if (!pop3_->conectado()) {
        err = QStringLiteral("Se ha perdido la conexión con el servidor");
        return false;
    }
    // Sizes are listed only when the cache is empty, for example after DeleteMail or a reconnect.
    if (tamanos_.isEmpty() && !listarTamanos(err))
        return false;
    // A number missing from the list gives -1. That passes the size check, and the completeness
    // check below is skipped.
    const qint64 tam = tamanos_.value(indice, -1);
    if (tam > cuenta.maxBytesMensaje) {
        err = QStringLiteral("El mensaje %1 tiene %2 bytes y supera el máximo permitido de %3 bytes; queda en el servidor")
                  .arg(indice)
                  .arg(tam)
                  .arg(cuenta.maxBytesMensaje);
        return false;
    }
    if (!archivo.open()) {
        err = QStringLiteral("No se puede crear un archivo temporal: ") + archivo.errorString();
        return false;
    }
    TamRecibido = tam;
    SesionCurl::Transferencia t;
    t.ruta = u'/' + QString::number(indice);
    t.destino = &archivo;
    // The server's size counts the lines as it stores them; a little slack.
    t.limite = cuenta.maxBytesMensaje + cuenta.maxBytesMensaje / 8 + 65536;
    // TamRecibido must be set before this call, since progresoDesdeHilo reads it to decide whether
    // to report progress.
    t.progreso = progresoDesdeHilo(true);
    inicioTransferencia(true);
    const bool ok = pop3_->ejecutar(t, err);
    finTransferencia();
    if (!ok)
        return false;
    if (!archivo.flush()) {
        err = QStringLiteral("No se puede escribir un archivo temporal: ") + archivo.errorString();
        return false;
    }
    // A connection that ends mid-message ends the transfer without an error:
    // less than the server's size is a message cut short.
    const qint64 llegado = archivo.size();
    archivo.close();
    // A short message drops the session and its size cache; the message is not deleted.
    if (tam >= 0 && llegado < tam) {
        desconectarPOP3();
        err = QStringLiteral("El mensaje %1 llegó incompleto (%2 de %3 bytes); queda en el servidor")
                  .arg(indice)
                  .arg(llegado)
                  .arg(tam);
        return false;
    }
    return true;
}

bool TdmMail::GetMail(int indice, QStringList& cuerpo, QList<FilaAdjunto>& adjuntos, QString& err)
{
    // The lists are emptied first, so a failure leaves them empty.
    Attachments.clear();
    cuerpo.clear();
    adjuntos.clear();
    err.clear();
    auto archivo = archivoTemporal();
    if (!retirar(indice, *archivo, err))
        return false;
    mime::Mensaje m;
    if (!mime::leerArchivo(archivo->fileName(), m, err))
        return false;
    cuerpo = m.cuerpo;
    Attachments = m.adjuntos;
    adjuntos = Attachments;
    // The log line is written only when the message was read.
    log(QStringLiteral("%1 - From: %2 - Tema: %3 - MailIndex: %4 - GetMail Result: %5 ")
            .arg(fechaHora(), m.cabecera.From, m.cabecera.Subject)
            .arg(indice)
            .arg(QStringLiteral("True")));
    return true;
}

bool TdmMail::SaveAttachToFile(int indice, int parte, const QString& archivo, QString& err)
{
    err.clear();
    if (archivo.trimmed().isEmpty()) {
        err = QStringLiteral("Error: El nombre del archivo destino no puede ser vacio");
        return false;
    }
    if (!pop3_->conectado()) {
        err = QStringLiteral("Error: Se ha perdido la conexión con el servidor. Vuelva a consultar los mensajes.");
        return false;
    }
    auto crudo = archivoTemporal();
    if (!retirar(indice, *crudo, err))
        return false;
    // An existing target is removed before the part is written; the result of the removal is not
    // checked.
    if (QFileInfo::exists(archivo))
        QFile::remove(archivo);
    return mime::guardarParte(crudo->fileName(), parte, archivo, err);
}

bool guardarAdjuntosAparte(const QString& archivo, const QString& carpeta, QStringList* guardados, QString& err,
                           const std::function<QString(const QString&)>& renombrar, int intentos,
                           bool* nombreRechazado, bool* cancelado)
{
    // Runs the attachment extraction and an fsync of each written file in enHiloAparte, whose
    // cancel callback sets `cortado`. The out-parameters are filled only after that run.
    bool ok = false;
    bool rechazado = false;
    QStringList escritos;
    QString e;
    std::atomic<bool> cortado{false};
    enHiloAparte(
        [&] {
        ok = mime::guardarAdjuntos(archivo, carpeta, &escritos, e, renombrar, intentos, &rechazado);
        for (const QString& ruta : escritos) {
            // The loop stops at the first failed fsync or at a cancel.
            if (!ok || cortado)
                break;
            // Each written file is reopened and fsync'd so its contents reach the disk; a failure
            // records the path and strerror of errno.
            const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
            ok = fd >= 0 && ::fsync(fd) == 0;
            if (!ok)
                e = QStringLiteral("Error SaveToFile:%1 - %2").arg(ruta, QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0)
                ::close(fd);
        }
        },
        QStringLiteral("que se graben en el disco los adjuntos del mensaje"), [&cortado] { cortado = true; });
    // Cancelled: what was written goes, so no answer is applied half-saved.
    if (cortado) {
        ok = false;
        for (const QString& ruta : escritos)
            QFile::remove(ruta);
        escritos.clear();
        e = QStringLiteral("Se canceló la grabación de los adjuntos del mensaje: no quedó grabado ninguno.");
    }
    if (nombreRechazado)
        *nombreRechazado = rechazado;
    if (cancelado)
        *cancelado = cortado;
    if (guardados)
        *guardados << escritos;
    // `err` is always overwritten, with the extraction's or fsync's text, or the cancel notice.
    err = e;
    return ok;
}

bool TdmMail::SaveAllAttachToPath(int indice, const QString& carpeta, QString& err)
{
    err.clear();
    auto crudo = archivoTemporal();
    QString detalle;
    if (!retirar(indice, *crudo, detalle)) {
        err = QStringLiteral("ERROR SaveAllAttachToPath: Error RetrieveMail:%1 - %2").arg(indice).arg(detalle);
        return false;
    }
    if (!guardarAdjuntosAparte(crudo->fileName(), carpeta, nullptr, detalle)) {
        err = QStringLiteral("ERROR SaveAllAttachToPath: ") + detalle;
        return false;
    }
    return true;
}

bool TdmMail::DeleteMail(int indice, QString& err)
{
    err.clear();
    if (!pop3_->conectado()) {
        err = QStringLiteral("Error DeleteMail: No hay conexión con el servidor POP3");
        return false;
    }
    SesionCurl::Transferencia t;
    // DELE only marks the message; the QUIT below makes the deletion final.
    t.orden = "DELE " + QByteArray::number(indice);
    t.sinCuerpo = true;
    QString detalle;
    if (!pop3_->ejecutar(t, detalle)) {
        // A failed DELE drops the session and the size cache.
        desconectarPOP3();
        return fallo(*this, err, QStringLiteral("Error DeleteMail: Error Delete MsgIdx:%1 - %2").arg(indice).arg(detalle));
    }
    // QUIT makes the deletion final; the rest are numbered afresh.
    if (!pop3_->cerrarConQuit(detalle)) {
        // The cache is cleared either way, because the numbering no longer holds.
        tamanos_.clear();
        return fallo(*this, err, QStringLiteral("Error DeleteMail: ") + detalle);
    }
    tamanos_.clear();
    return true;
}

bool TdmMail::ForwardMail(int indice, const QString& direccion, QString& err)
{
    err.clear();
    auto crudo = archivoTemporal();
    QString detalle;
    if (!retirar(indice, *crudo, detalle))
        return fallo(*this, err, QStringLiteral("Error ForwardMail: Error ForwardMail:%1 - %2").arg(indice).arg(detalle));
    // The file is opened and closed only to create a name on disk for mime::reenvio to write into.
    auto compuesto = archivoTemporal();
    if (!compuesto->open())
        return fallo(*this, err, QStringLiteral("Error ForwardMail: No se pudo crear un archivo temporal.")
                              + lineaDetalleTecnico(compuesto->errorString()));
    compuesto->close();
    if (!mime::reenvio(crudo->fileName(), direccion, compuesto->fileName(), detalle)
        || !enviarArchivo(mime::direcciones(cuenta.email).value(0), mime::direcciones(direccion), compuesto->fileName(), detalle)) {
        return fallo(*this, err, QStringLiteral("Error ForwardMail: ") + detalle);
    }
    return true;
}

bool TdmMail::SendMail(const THeaderMsg& cabecera, const QStringList& cuerpo, const QStringList& adjuntos,
                       QString& err)
{
    err.clear();
    QElapsedTimer reloj;
    reloj.start();
    QString texto = cuerpo.join(QStringLiteral("\r\n"));
    // Only the first '.' of the body is replaced by a space. For example, "Pedido 12. Ver" becomes
    // "Pedido 12  Ver".
    const int punto = texto.indexOf(u'.');
    if (punto >= 0)
        texto[punto] = u' ';
    // A blank From falls back to the account's address.
    const QString remitente = cabecera.From.trimmed().isEmpty() ? cuenta.email : cabecera.From;
    QString detalle;
    bool ok = false;
    auto compuesto = archivoTemporal();
    if (!compuesto->open())
        detalle = QStringLiteral("No se pudo crear un archivo temporal.") + lineaDetalleTecnico(compuesto->errorString());
    else {
        compuesto->close();
        // To, CC and Bcc together make the envelope's recipient list.
        QList<QByteArray> destinatarios = mime::direcciones(cabecera.Recipients);
        destinatarios += mime::direcciones(cabecera.CC);
        destinatarios += mime::direcciones(cabecera.Bcc);
        const QList<QByteArray> origen = mime::direcciones(remitente);
        if (destinatarios.isEmpty())
            detalle = QStringLiteral("El mensaje no tiene destinatarios");
        else if (mime::componer(cabecera, remitente, texto, adjuntos, compuesto->fileName(), detalle))
            ok = enviarArchivo(origen.value(0), destinatarios, compuesto->fileName(), detalle);
    }
    if (!ok)
        err = QStringLiteral("Error SendMail: ") + detalle;
    // The log keeps the body without CRLF, on success and on failure. The time is in seconds with
    // two decimals, so 1534 ms gives "1.53".
    QString sinSaltos = texto;
    sinSaltos.remove(QStringLiteral("\r\n"));
    log(QStringLiteral("%1 - To: %2 - Tema: %3 - SendMail Result: %4 - Tiempo: %5 seg - Texto: %6")
            .arg(fechaHora(), cabecera.Recipients, cabecera.Subject,
                 ok ? QStringLiteral("True") : QStringLiteral("False"),
                 QString::number(reloj.elapsed() / 1000.0, 'f', 2), sinSaltos));
    return ok;
}

bool TdmMail::enviarArchivo(const QByteArray& remitente, const QList<QByteArray>& destinatarios,
                            const QString& archivo, QString& err)
{
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("No se puede leer el archivo %1.").arg(archivo) + lineaDetalleTecnico(f.errorString());
        return false;
    }
    if (destinatarios.isEmpty()) {
        err = QStringLiteral("El mensaje no tiene destinatarios");
        return false;
    }
    const bool autenticar = cuenta.smtpAutenticar;
    // Authentication over an unencrypted connection is refused before any connection is made.
    if (autenticar && cuenta.smtpTls == ModoTls::Ninguno) {
        err = QStringLiteral("La autenticación SMTP sólo se usa sobre una conexión cifrada (TLS o STARTTLS)");
        return false;
    }
    // The SMTP connection lives for one message.
    SesionCurl smtp;
    // The SMTP login uses the POP3 user and password; the smtpUser and smtpPass fields are not
    // used here.
    smtp.configurar(SesionCurl::Protocolo::Smtp, cuenta.smtpHost, cuenta.smtpPort, cuenta.pop3User,
                    cuenta.pop3Pass, cuenta.smtpTls, cuenta.archivoCA, TiempoEsperaMs);
    // TamEnviado must be set before progresoDesdeHilo reads it; it is reset to 0 once the transfer
    // ends.
    TamEnviado = f.size();
    SesionCurl::Transferencia t;
    t.remitente = '<' + remitente + '>';
    for (const QByteArray& d : destinatarios)
        t.destinatarios << '<' + d + '>';
    t.origen = &f;
    t.autenticar = autenticar;
    t.cerrar = true;
    t.progreso = progresoDesdeHilo(false);
    inicioTransferencia(false);
    const bool ok = smtp.ejecutar(t, err);
    finTransferencia();
    TamEnviado = 0;
    return ok;
}

// --------------------------------------------------------------- progress

std::function<void(qint64)> TdmMail::progresoDesdeHilo(bool recibiendo)
{
    // With no known size, an empty function is returned, and inicioTransferencia shows no window
    // either.
    const qint64 total = recibiendo ? TamRecibido : TamEnviado;
    if (total <= 0)
        return {};
    // The last percentage is shared between calls so that a repeated value queues nothing. For
    // example, with a total of 2000, 500 bytes give 25, and 510 give 25 again, which is skipped.
    auto ultimo = std::make_shared<std::atomic<int>>(-1);
    QPointer<TdmMail> yo(this);
    return [yo, total, ultimo, recibiendo](qint64 hecho) {
        // The percentage is capped at 100 because more can arrive than the listed size, within the
        // slack allowed in retirar.
        const int pct = static_cast<int>(std::min<qint64>(100, hecho * 100 / total));
        if (ultimo->exchange(pct) == pct)
            return;
        // The update is queued to this object's thread; the QPointer is checked again there,
        // because the object may be gone by the time the call runs.
        QMetaObject::invokeMethod(
            yo.data(),
            [yo, pct, recibiendo] {
                if (yo)
                    yo->progreso(pct, recibiendo);
            },
            Qt::QueuedConnection);
    };
}

void TdmMail::inicioTransferencia(bool recibiendo)
{
    if ((recibiendo ? TamRecibido : TamEnviado) <= 0)
        return;
    recEst_->Caption = recibiendo ? QStringLiteral("Recibiendo Mensaje...") : QStringLiteral("Enviando Mensaje..");
    recEst_->mostrar();
}

void TdmMail::progreso(int porcentaje, bool recibiendo)
{
    // The window is shown here if inicioTransferencia has not shown it.
    if (!recEst_->visible()) {
        recEst_->Caption = recibiendo ? QStringLiteral("Recibiendo Mensaje...") : QStringLiteral("Enviando Mensaje..");
        recEst_->mostrar();
    }
    recEst_->setProg(porcentaje);
}

void TdmMail::finTransferencia()
{
    // The window is hidden only when it is visible, so a transfer that never showed it changes
    // nothing.
    if (recEst_->visible())
        recEst_->ocultar();
}

FRecEst& TdmMail::frecEst() { return *recEst_; }

}  // namespace kez
