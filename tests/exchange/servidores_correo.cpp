/*
 * Runs test mail servers from a shell script in a temporary folder on free loopback ports and
 * gives tests ways to feed and read them. When SMTP is wanted, the constructor also takes a file
 * lock that lets one run at a time use it. Any failure leaves listo_ false with a message in
 * error_. Messages go in over LMTP through entregar and are read back from the Maildir files on
 * disk by buzon, vaciar and esperar. The destructor stops the servers and releases the lock, and
 * the free functions build raw test messages.
 */
#include "servidores_correo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kez::prueba {

namespace {

QString script() { return QStringLiteral(KEZ_SOURCE_DIR "/tests/exchange/servidores/servidores.sh"); }

// Ports free now, never 2024 (taken on these machines).
QList<int> puertosLibres(int n)
{
    // Every listener stays open until n ports are found, so no port is handed out twice. All are
    // closed before returning, and a failed listen returns fewer than n.
    QList<int> r;
    QList<QTcpServer*> abiertos;
    while (r.size() < n) {
        auto* s = new QTcpServer;
        if (!s->listen(QHostAddress::LocalHost, 0)) {
            delete s;
            break;
        }
        if (s->serverPort() != 2024)
            r << s->serverPort();
        abiertos << s;
    }
    qDeleteAll(abiertos);
    return r;
}

bool leerLinea(QTcpSocket& s, QByteArray& linea)
{
    while (!s.canReadLine())
        if (!s.waitForReadyRead(5000))
            return false;
    linea = s.readLine();
    return true;
}

// Reads one (possibly multi-line) reply; true when it is 2xx/3xx.
bool respuesta(QTcpSocket& s, QByteArray* ultima = nullptr)
{
    QByteArray l;
    // A hyphen after the three-digit code marks a continuation line: "250-PIPELINING" reads on,
    // while "250 OK" ends the reply.
    do {
        if (!leerLinea(s, l))
            return false;
    } while (l.size() > 3 && l[3] == '-');
    if (ultima)
        *ultima = l;
    return l.startsWith('2') || l.startsWith('3');
}

}  // namespace

ServidoresCorreo::ServidoresCorreo(bool conSmtp)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    if (conSmtp) {
        // The lock file is shared by all runs, so only one run uses SMTP at a time. If the file
        // cannot be opened, the wait is skipped and no lock is held.
        lock_ = ::open("/tmp/kez-opensmtpd.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        // Bounded: a server left behind by a killed run would hold it forever.
        QElapsedTimer espera;
        espera.start();
        while (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            if (espera.elapsed() > 300000) {
                error_ = QStringLiteral("OpenSMTPD is busy (/tmp/kez-opensmtpd.lock held for 5 minutes)");
                return;
            }
            QThread::msleep(200);
        }
    }
    // Eight ports are taken even without SMTP; the last three are then left unused.
    const QList<int> p = puertosLibres(8);
    if (p.size() < 8) {
        error_ = QStringLiteral("no free ports");
        return;
    }
    pop3 = p[0], pop3s = p[1], imap = p[2], imaps = p[3], lmtp = p[4];
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POP3_PORT"), QString::number(pop3));
    env.insert(QStringLiteral("POP3S_PORT"), QString::number(pop3s));
    env.insert(QStringLiteral("IMAP_PORT"), QString::number(imap));
    env.insert(QStringLiteral("IMAPS_PORT"), QString::number(imaps));
    env.insert(QStringLiteral("LMTP_PORT"), QString::number(lmtp));
    if (conSmtp) {
        smtp = p[5], smtps = p[6], submission = p[7];
        smtp_ = smtp;
        env.insert(QStringLiteral("SMTP_PORT"), QString::number(smtp));
        env.insert(QStringLiteral("SMTPS_PORT"), QString::number(smtps));
        env.insert(QStringLiteral("SUBMISSION_PORT"), QString::number(submission));
    }
    QProcess proc;
    proc.setWorkingDirectory(QDir::tempPath());
    proc.setProcessEnvironment(env);
    // The script is run with "iniciar" and the temporary folder, taking its ports from the
    // environment. A crash or a non-zero exit leaves its stderr as the error.
    proc.start(QStringLiteral("bash"), {script(), QStringLiteral("iniciar"), dir_.path()});
    proc.waitForFinished(60000);
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(proc.readAllStandardError());
        return;
    }
    listo_ = true;
}

ServidoresCorreo::~ServidoresCorreo()
{
    QProcess proc;
    proc.setWorkingDirectory(QDir::tempPath());
    // Stopping is asked for even when starting failed. Afterwards the lock is released if it is
    // held.
    proc.start(QStringLiteral("bash"), {script(), QStringLiteral("detener"), dir_.path()});
    proc.waitForFinished(30000);
    if (lock_ >= 0) {
        ::flock(lock_, LOCK_UN);
        ::close(lock_);
    }
}

bool ServidoresCorreo::entregar(const QString& usuario, const QByteArray& crudo, QString* err) const
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, lmtp);
    QByteArray ultima;
    auto falla = [&](const char* paso) {
        if (err)
            *err = QString::fromLatin1(paso) + QStringLiteral(": ") + QString::fromLatin1(ultima);
        return false;
    };
    // Each step reads one reply. A failure reports the step's name and the last complete reply
    // line, which is still empty if the greeting never came.
    if (!s.waitForConnected(5000) || !respuesta(s, &ultima))
        return falla("connect");
    s.write("LHLO kez.test\r\n");
    if (!respuesta(s, &ultima))
        return falla("LHLO");
    s.write("MAIL FROM:<central@kez.test>\r\n");
    if (!respuesta(s, &ultima))
        return falla("MAIL");
    s.write("RCPT TO:<" + usuario.toUtf8() + "@kez.test>\r\n");
    if (!respuesta(s, &ultima))
        return falla("RCPT");
    s.write("DATA\r\n");
    if (!respuesta(s, &ultima))
        return falla("DATA");
    QByteArray datos = crudo;
    // The data must end in CR LF so that the terminating dot starts a line of its own.
    if (!datos.endsWith("\r\n"))
        datos += "\r\n";
    // Dot-stuffing.
    if (datos.startsWith('.'))
        datos.prepend('.');
    // E.g. "a\r\n.b" goes out as "a\r\n..b", so a line that starts with a dot is not taken for the
    // end of the data.
    datos.replace("\r\n.", "\r\n..");
    s.write(datos);
    s.write(".\r\n");
    if (!respuesta(s, &ultima))
        return falla("end of DATA");
    s.write("QUIT\r\n");
    // The answer to QUIT is not awaited; only the write itself gets up to two seconds.
    s.waitForBytesWritten(2000);
    return true;
}

QList<QByteArray> ServidoresCorreo::buzon(const QString& usuario, const QString& carpeta) const
{
    QList<QByteArray> r;
    // An empty carpeta means the inbox; otherwise Maildir's dot folder is used, e.g. "Enviados"
    // gives ".Enviados/". Messages come from new first, then cur, each sorted by file name.
    const QString base = dir_.path() + QStringLiteral("/mail/") + usuario + QStringLiteral("/Maildir/")
                         + (carpeta.isEmpty() ? QString() : u'.' + carpeta + u'/');
    for (const char* sub : {"new", "cur"}) {
        QDir d(base + QString::fromLatin1(sub));
        for (const QString& f : d.entryList(QDir::Files, QDir::Name)) {
            QFile a(d.filePath(f));
            // Maildir keeps LF lines; the wire had CR LF.
            if (a.open(QIODevice::ReadOnly))
                r << a.readAll().replace("\r\n", "\n").replace("\n", "\r\n");
        }
    }
    return r;
}

void ServidoresCorreo::vaciar(const QString& usuario) const
{
    const QString base = dir_.path() + QStringLiteral("/mail/") + usuario + QStringLiteral("/Maildir/");
    QStringList carpetas{base};
    // The inbox and every dot folder are emptied, new and cur only; the folders themselves remain.
    for (const QString& c : QDir(base).entryList({QStringLiteral(".*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        carpetas << base + c + u'/';
    for (const QString& c : carpetas)
        for (const char* sub : {"new", "cur"}) {
            QDir d(c + QString::fromLatin1(sub));
            for (const QString& f : d.entryList(QDir::Files))
                d.remove(f);
        }
}

bool ServidoresCorreo::esperar(const QString& usuario, int n, int msMax, const QString& carpeta) const
{
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms and returns true as soon as the folder holds at least n messages, or false
    // after msMax milliseconds.
    while (t.elapsed() < msMax) {
        if (buzon(usuario, carpeta).size() >= n)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QByteArray mensajeSimple(const QString& asunto, const QString& cuerpo, const QString& de)
{
    // The static counter gives each message built in the process its own Message-ID.
    static int n = 0;
    return "From: " + de.toUtf8() + "\r\nTo: oficina@kez.test\r\nSubject: " + asunto.toUtf8()
           + "\r\nMessage-ID: <prueba" + QByteArray::number(++n) + "@kez.test>\r\n"
           + "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           + cuerpo.toUtf8() + "\r\n";
}

QByteArray mensajeConAdjuntos(const QString& asunto, const QList<QPair<QString, QByteArray>>& adjuntos,
                              const QString& de)
{
    static int n = 0;
    // Uses a fixed boundary. The first part is a short text body, followed by one base64 part per
    // attachment, wrapped at 76 characters as MIME requires.
    QByteArray m = "From: " + de.toUtf8() + "\r\nTo: oficina@kez.test\r\nSubject: " + asunto.toUtf8()
                   + "\r\nMessage-ID: <adjuntos" + QByteArray::number(++n) + "@kez.test>\r\n"
                   + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\n"
                   + "--XyZ\r\nContent-Type: text/plain\r\n\r\nRespuesta.\r\n";
    for (const auto& a : adjuntos) {
        m += "--XyZ\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\""
             + a.first.toUtf8() + "\"\r\n\r\n";
        const QByteArray b64 = a.second.toBase64();
        for (qsizetype i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
    }
    // The closing delimiter, with its trailing hyphens, ends the multipart body.
    m += "--XyZ--\r\n";
    return m;
}

}  // namespace kez::prueba
