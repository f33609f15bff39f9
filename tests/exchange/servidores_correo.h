#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace kez::prueba {

// Dovecot (POP3, IMAP, LMTP) and, on request, OpenSMTPD relaying to it, on
// free loopback ports, started by tests/exchange/servidores/servidores.sh
// and stopped by process id when the object goes. Accounts: oficina,
// central and reenvio, at kez.test.
class ServidoresCorreo {
public:
    // `conSmtp`: also OpenSMTPD (one instance per machine: this waits for a
    // machine-wide lock, held until the object goes).
    explicit ServidoresCorreo(bool conSmtp = false);
    ~ServidoresCorreo();
    bool listo() const { return listo_; }
    QString error() const { return error_; }
    bool conSmtp() const { return smtp_ > 0; }

    int pop3 = 0, pop3s = 0, imap = 0, imaps = 0, lmtp = 0, smtp = 0, smtps = 0, submission = 0;
    QString carpeta() const { return dir_.path(); }
    // The PEM certificate the servers present (self-signed).
    QString certificado() const { return dir_.path() + QStringLiteral("/cert.pem"); }

    // Delivers a raw message straight into a mailbox (LMTP); CR LF lines.
    bool entregar(const QString& usuario, const QByteArray& crudo, QString* err = nullptr) const;
    // The messages in a mailbox's folders as files (new and cur), by name.
    QList<QByteArray> buzon(const QString& usuario, const QString& carpeta = {}) const;
    // Empties every folder of a mailbox.
    void vaciar(const QString& usuario) const;
    // Waits (polling) until a mailbox holds `n` messages; false on time-out.
    bool esperar(const QString& usuario, int n, int msMax = 10000, const QString& carpeta = {}) const;

private:
    QTemporaryDir dir_;
    int lock_ = -1;
    int smtp_ = 0;
    bool listo_ = false;
    QString error_;
};

// A raw message of the tests: headers and body, CR LF.
QByteArray mensajeSimple(const QString& asunto, const QString& cuerpo = QStringLiteral("texto"),
                         const QString& de = QStringLiteral("central@kez.test"));
// A multipart/mixed message with the given attachments (name, bytes), base64.
QByteArray mensajeConAdjuntos(const QString& asunto, const QList<QPair<QString, QByteArray>>& adjuntos,
                              const QString& de = QStringLiteral("central@kez.test"));

}  // namespace kez::prueba
