#pragma once
#include <QDateTime>
#include <QMap>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTemporaryFile;

#include <functional>
#include <memory>

namespace kez {

class Tdm;
class SesionCurl;
class FRecEst;
namespace mime {
struct Mensaje;
}

// mime::guardarAdjuntos on a worker thread, so the window keeps painting,
// and what it wrote synced to disk, so an answer's handler can rename the
// image into place instead of copying and syncing it mid-edit. The
// operator's "Cancelar" removes whatever it wrote (`cancelado` is set).
bool guardarAdjuntosAparte(const QString& archivo, const QString& carpeta, QStringList* guardados, QString& err,
                           const std::function<QString(const QString&)>& renombrar = {}, int intentos = 1,
                           bool* nombreRechazado = nullptr, bool* cancelado = nullptr);

// One header as the mail windows and the reception read it. `Priority` is
// 1 (highest) to 5 when read, 0 (highest) to 4 when sent.
struct THeaderMsg {
    QString MsgId;
    QString From;
    QString Recipients;
    QString Subject;
    int Priority = 0;
    QString CC;
    QString Bcc;
    QString Receipt;
};

// A row of the header list (`MsgHeaders`).
struct FilaCabecera {
    int Index = 0;
    QString Subject;
    QString From;
    int Priority = 3;
    QDateTime Date;
    qint64 Bytes = 0;
    QString UIDL;
    QString Recipients;
    QString CC;
    QString Receipt;
    QString Organization;
    QString MsgId;
    QString ContentType;
};

// A row of the attachment list of the last retrieved message.
struct FilaAdjunto {
    int index = 0;
    QString filename;
    QString ContentType;
};

// How a connection is secured: plain (the default of existing
// installations), TLS from the first byte, or STARTTLS after the greeting.
enum class ModoTls { Ninguno = 0, Implicito = 1, StartTls = 2 };

// The account settings in memory. The password is the POP3 account's;
// IMAP and SMTP authentication use the same one.
struct CuentaCorreo {
    QString pop3Host;
    int pop3Port = 0;
    QString pop3User;
    QString pop3Pass;
    QString smtpHost;
    int smtpPort = 0;
    QString smtpUser;
    QString smtpPass;
    int smtpAuth = 0;  // 0 none, 1 login (only over TLS)
    QString email;     // the office's own address
    QString emailFwd;  // receives unprocessable messages
    bool log = false;  // `LogOpeMail` = "S"
    // Beyond the classic settings.
    ModoTls pop3Tls = ModoTls::Ninguno;
    ModoTls smtpTls = ModoTls::Ninguno;
    ModoTls imapTls = ModoTls::Ninguno;
    QString archivoCA;  // an office's own certificate authority (PEM)
    bool smtpAutenticar = false;  // key `smtpAuth` = "S"
    QString imapHost;   // empty: the POP3 host
    int imapPort = 0;   // 0: 143, or 993 with implicit TLS
    QString imapUser;   // empty: the POP3 user
    qint64 maxBytesMensaje = 50LL * 1024 * 1024;

    QString imapHostEfectivo() const { return imapHost.trimmed().isEmpty() ? pop3Host : imapHost; }
    QString imapUserEfectivo() const { return imapUser.trimmed().isEmpty() ? pop3User : imapUser; }
    int imapPortEfectivo() const
    {
        return imapPort > 0 ? imapPort : (imapTls == ModoTls::Implicito ? 993 : 143);
    }
};

// The mail data module: the own account's POP3 and SMTP clients (libcurl),
// the header and attachment lists and the operations the reception and the
// mail windows use. Every network wait runs on a worker thread while this
// thread keeps processing events, so windows keep painting.
class TdmMail : public QObject {
    Q_OBJECT
public:
    explicit TdmMail(Tdm& dm, QObject* parent = nullptr);
    ~TdmMail() override;

    void LeerConfigCorreo();
    bool GuardarConfigCorreo();

    bool ConnectPOP3(QString& err);
    bool GetTotMsgInbox(int& total, QString& err);
    void GetHeadList(QString& err, QList<FilaCabecera>& lista);
    bool GetHeadMail(int indice, THeaderMsg& cabecera, QString& err);
    // Retrieves message `indice` on the open connection: text parts to
    // `cuerpo`, the attachment list to `adjuntos`.
    bool GetMail(int indice, QStringList& cuerpo, QList<FilaAdjunto>& adjuntos, QString& err);
    bool SaveAttachToFile(int indice, int parte, const QString& archivo, QString& err);
    bool SaveAllAttachToPath(int indice, const QString& carpeta, QString& err);
    bool DeleteMail(int indice, QString& err);
    bool ForwardMail(int indice, const QString& direccion, QString& err);
    bool SendMail(const THeaderMsg& cabecera, const QStringList& cuerpo, const QStringList& adjuntos,
                  QString& err);

    bool conectadoPOP3() const;
    // Closes the POP3 connection (QUIT: pending deletions become final).
    void desconectarPOP3();

    // Writes one line to the activity log when `LogOpeMail` is "S".
    void log(const QString& linea);
    // "dd/MM/yyyy" and the long time, as log lines and report lines start.
    static QString fechaHora();

    CuentaCorreo cuenta;
    QList<FilaCabecera> MsgHeaders;
    QList<FilaAdjunto> Attachments;
    // Read time-out (the connection is given up after this long silent).
    int TiempoEsperaMs = 60000;
    // Sizes for the progress window (0: no progress shown).
    qint64 TamEnviado = 0;
    qint64 TamRecibido = 0;
    Tdm& dm() const { return dm_; }

    // The progress window shared with the desktop mailbox pass.
    FRecEst& frecEst();
    // Sends a composed message file as it is.
    bool enviarArchivo(const QByteArray& remitente, const QList<QByteArray>& destinatarios,
                       const QString& archivo, QString& err);

private:
    bool listarTamanos(QString& err);
    bool leerCabecera(int indice, mime::Mensaje& m, QString& err);
    bool retirar(int indice, QTemporaryFile& archivo, QString& err);
    std::function<void(qint64)> progresoDesdeHilo(bool recibiendo);
    void inicioTransferencia(bool recibiendo);
    void progreso(int porcentaje, bool recibiendo);
    void finTransferencia();
    QMap<int, qint64> tamanos_;

    Tdm& dm_;
    std::unique_ptr<SesionCurl> pop3_;
    std::unique_ptr<FRecEst> recEst_;
};

}  // namespace kez
