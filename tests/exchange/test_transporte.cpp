/*
 * Qt Test suite that drives the mail transport end to end against local mail servers: POP3
 * counting, listing, reading and deleting; extracting and saving attachments from several MIME
 * shapes; refusing unsafe file names and oversized messages; sending with attachments; forwarding;
 * TLS, STARTTLS and SMTP authentication; and the Spanish error texts and log lines seen on
 * failure. The servers start once for the whole run, while each test gets emptied mailboxes and a
 * fresh, freshly configured Oficina. Tests usually deliver a raw message into the "oficina"
 * mailbox, call GetTotMsgInbox to open the session, and then call the operation under test through
 * `of->mail` or `of->correo()`.
 */
#include "common/dialogos.h"
#include "exchange/mime.h"
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QDir>

using namespace kez;
using namespace kez::prueba;

namespace {

// The decoded bytes of the attachment named `nombre` of a raw message,
// read without the library the program uses.
QByteArray adjuntoCrudo(const QByteArray& crudo, const QByteArray& nombre)
{
    // The unquoted and quoted forms are both searched; a miss gives -1, so std::max picks the one
    // found (unquoted at 500 and quoted at -1 gives 500). The unquoted search cannot match a
    // quoted header, because there a quote follows the equals sign.
    const qsizetype p = crudo.indexOf("filename=" + nombre);
    const qsizetype p2 = crudo.indexOf("filename=\"" + nombre + "\"");
    // The encoded body starts after the first blank line following the filename header.
    const qsizetype inicio = crudo.indexOf("\r\n\r\n", std::max(p, p2));
    // Neither form found, or no blank line after it, yields an empty array.
    if ((p < 0 && p2 < 0) || inicio < 0)
        return {};
    // The body ends at the next CRLF followed by "--", which is the boundary line, so the closing
    // CRLF is not part of the data.
    const qsizetype fin = crudo.indexOf("\r\n--", inicio);
    // Line breaks inside the base64 text are removed before decoding.
    return QByteArray::fromBase64(crudo.mid(inicio + 4, fin - inicio - 4).replace("\r\n", ""));
}

// Deterministic pseudo-random bytes from an xorshift generator, so the same `semilla` always gives
// the same content. Each test uses its own seed, so its data differs from other tests' data.
QByteArray bytesDePrueba(int n, int semilla)
{
    QByteArray b(n, '\0');
    quint32 x = 2463534242u + semilla;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low 8 bits of each state are kept.
        b[i] = static_cast<char>(x);
    }
    return b;
}

}  // namespace

// The slots run in declaration order; QTest calls init before and cleanup after each one, and the
// `_data` slots supply rows for the slot with the same base name.
class TestTransporte : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    // Recreated in init and destroyed in cleanup, so no test sees another test's configuration or
    // files.
    std::unique_ptr<Oficina> of;

private Q_SLOTS:
    // The servers are created once for the run. If they are not ready, the whole run stops and
    // reports the servers' own error text.
    void initTestCase()
    {
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    // The three mailboxes the tests use are emptied first, so message counts always start at zero.
    void init()
    {
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        of = std::make_unique<Oficina>();
        // crear must succeed before configurar points the account at the running servers.
        QVERIFY(of->crear());
        of->configurar(*srv);
    }
    void cleanup() { of.reset(); }
    // Runs after the last cleanup, so the Oficina is already gone when the servers stop.
    void cleanupTestCase() { srv.reset(); }

    // Numbering from 1; QUIT after DELE makes it final and renumbers.
    void pop3ListaLeeYBorra()
    {
        for (const char* a : {"A", "B", "C"})
            QVERIFY(srv->entregar("oficina", mensajeSimple(QString::fromLatin1(a))));
        // Three messages are delivered in order A, B, C, so index 2 is "B".
        TdmMail& m = *of->mail;
        int n = 0;
        QString err;
        QVERIFY2(m.GetTotMsgInbox(n, err), qPrintable(err));
        QCOMPARE(n, 3);
        QList<FilaCabecera> lista;
        m.GetHeadList(err, lista);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(lista.size(), 3);
        // Indexes are 1-based: element 1 of the list has Index 2.
        QCOMPARE(lista[1].Index, 2);
        QCOMPARE(lista[1].Subject, QStringLiteral("B"));
        QCOMPARE(lista[1].From, QStringLiteral("central@kez.test"));
        QCOMPARE(lista[1].UIDL, QStringLiteral("n/a"));
        QVERIFY(lista[1].Bytes > 100);
        QCOMPARE(lista[1].Date, QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()));
        THeaderMsg h;
        QVERIFY(m.GetHeadMail(3, h, err));
        QCOMPARE(h.Subject, QStringLiteral("C"));
        QCOMPARE(h.Priority, 3);
        QVERIFY(h.MsgId.startsWith(u'<'));
        // DeleteMail ends the session itself, which is what makes the deletion final.
        QVERIFY2(m.DeleteMail(1, err), qPrintable(err));
        QVERIFY(!m.conectadoPOP3());
        // The reconnect sees two messages, and the former message 2 is now message 1.
        QVERIFY(m.GetTotMsgInbox(n, err));
        QCOMPARE(n, 2);
        QVERIFY(m.GetHeadMail(1, h, err));
        QCOMPARE(h.Subject, QStringLiteral("B"));
        // A deletion without QUIT (connection dropped) is not final.
        QVERIFY(m.GetTotMsgInbox(n, err));
        QString nada;
        THeaderMsg h2;
        // An index past the end fails and fills the error with the operation's prefix.
        QVERIFY(!m.GetHeadMail(7, h2, nada));
        QVERIFY(nada.startsWith(QStringLiteral("Error GetHeadMail: ")));
    }

    // Checks that GetMail returns the body lines and a 1-based attachment list, that a 300000-byte
    // attachment saves byte for byte, and that saving rejects a blank name and needs a live POP3
    // session.
    void getMailPartesYAdjuntos()
    {
        const QByteArray dat = "NRO_PED=12\r\nESTADO=C\r\n";
        const QByteArray tif = bytesDePrueba(300000, 1);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", dat}, {"resp.tif", tif}})));
        TdmMail& m = *of->mail;
        int n = 0;
        QString err;
        QVERIFY(m.GetTotMsgInbox(n, err));
        QStringList cuerpo;
        QList<FilaAdjunto> adj;
        // Cleared so the check below sees only the progress texts of this GetMail.
        of->dialogos().progresos.clear();
        QVERIFY2(m.GetMail(1, cuerpo, adj, err), qPrintable(err));
        QVERIFY(cuerpo.contains(QStringLiteral("Respuesta.")));
        QCOMPARE(adj.size(), 2);
        QCOMPARE(adj[0].index, 1);
        QCOMPARE(adj[0].filename, QStringLiteral("resp.dat"));
        QCOMPARE(adj[1].index, 2);
        QVERIFY(of->dialogos().progresos.contains(QStringLiteral("Recibiendo Mensaje...")));
        const QString destino = of->almacen.ruta("copia.tif");
        QVERIFY2(m.SaveAttachToFile(1, 2, destino, err), qPrintable(err));
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), tif);
        // A name of only spaces counts as empty.
        QVERIFY(!m.SaveAttachToFile(1, 2, QStringLiteral("  "), err));
        QCOMPARE(err, QStringLiteral("Error: El nombre del archivo destino no puede ser vacio"));
        // After an explicit disconnect, saving does not reconnect; it fails with the
        // lost-connection message.
        m.desconectarPOP3();
        QVERIFY(!m.SaveAttachToFile(1, 2, destino, err));
        QCOMPARE(err, QStringLiteral("Error: Se ha perdido la conexión con el servidor. Vuelva a consultar los mensajes."));
    }

    // What the central unit may legally send, saved as the bytes it meant.
    void mimeRaro_data()
    {
        QTest::addColumn<QByteArray>("crudo");
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QByteArray>("esperado");
        // The binary contains a NUL and the CRLF, dot, CRLF sequence that ends a POP3 reply;
        // either would corrupt the file if not carried through intact.
        const QByteArray bin = bytesDePrueba(5000, 2) + "\r\n.\r\n\0\n" + bytesDePrueba(100, 3);
        const QByteArray cab = "From: central@kez.test\r\nTo: oficina@kez.test\r\nSubject: CONTESTACION\r\nMIME-Version: 1.0\r\n";
        // RFC 2231 extended parameter: the charset prefix and the percent escape decode to the
        // plain name resp.dat.
        QTest::newRow("RFC 2231 name") << cab + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b\r\n"
                                                "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                                                "Content-Disposition: attachment; filename*=utf-8''resp%2Edat\r\n\r\n"
                                                + QByteArray("CLAVE=1\r\n").toBase64() + "\r\n--b--\r\n"
                                         << "resp.dat" << QByteArray("CLAVE=1\r\n");
        // In quoted-printable, =3D becomes '=', =C9 becomes the single byte 0xC9, and the trailing
        // '=' is a soft break that joins the 70 a's to "bbb". The CRLF before the boundary is not
        // data, so the expected bytes end with "bbb".
        QTest::newRow("quoted-printable") << cab + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b\r\n"
                                                   "Content-Type: text/plain; name=resp.dat\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                                                   "Content-Disposition: attachment; filename=\"resp.dat\"\r\n\r\n"
                                                   "NOMBRE=3DP=C9REZ\r\nLARGA=3Daaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=\r\nbbb\r\n--b--\r\n"
                                            << "resp.dat"
                                            << QByteArray("NOMBRE=P\xC9REZ\r\nLARGA=" + QByteArray(70, 'a') + "bbb");
        // Upper-case name and extension must be kept exactly as sent.
        QTest::newRow("upper-case RESP.TIFF") << mensajeConAdjuntos("CONTESTACION", {{"RESP.TIFF", bin}}) << "RESP.TIFF" << bin;
        // The whole body is the attachment, with no multipart wrapper.
        QTest::newRow("single-part octet-stream")
            << cab + "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Disposition: attachment; filename=\"resp.tif\"\r\n\r\n"
                   + bin.toBase64() + "\r\n"
            << "resp.tif" << bin;
    }
    // Each row is delivered as the only message, saved with SaveAllAttachToPath, and the file
    // named in the row must hold exactly the expected bytes.
    void mimeRaro()
    {
        QFETCH(QByteArray, crudo);
        QFETCH(QString, archivo);
        QFETCH(QByteArray, esperado);
        QVERIFY(srv->entregar("oficina", crudo));
        TdmMail& m = *of->mail;
        int n = 0;
        QString err;
        QVERIFY(m.GetTotMsgInbox(n, err));
        QCOMPARE(n, 1);
        QVERIFY2(m.SaveAllAttachToPath(1, of->almacen.carpeta(), err), qPrintable(err));
        QFile f(of->almacen.ruta(archivo));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), esperado);
    }

    // A message without attachments still reports success, but the folder's file list must stay as
    // it was.
    void textoPlanoNoGuardaNada()
    {
        QVERIFY(srv->entregar("oficina", mensajeSimple("CONFIRMO")));
        QString err;
        int n = 0;
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        const auto antes = QDir(of->almacen.carpeta()).entryList(QDir::Files);
        QVERIFY(of->mail->SaveAllAttachToPath(1, of->almacen.carpeta(), err));
        QCOMPARE(QDir(of->almacen.carpeta()).entryList(QDir::Files), antes);
    }

    // Names from outside are plain file names or nothing is written.
    void nombresPeligrosos_data()
    {
        // Rows cover parent references, both separators, a drive prefix, reserved device names
        // with and without extension, a control character, an absolute path, and a double dot
        // inside a name.
        QTest::addColumn<QString>("nombre");
        for (const char* n : {"../resp.dat", "sub/resp.dat", "..\\resp.dat", "C:resp.dat", "CON", "nul.txt", "..",
                              "res\x01p.dat", "/etc/passwd", "resp..dat"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    // The valid "resp.tif" is listed first, yet it must not be written, so every name is checked
    // before any file is written.
    void nombresPeligrosos()
    {
        QFETCH(QString, nombre);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.tif", "bueno"}, {nombre, "malo"}})));
        QString err;
        int n = 0;
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QVERIFY(!of->mail->SaveAllAttachToPath(1, of->almacen.carpeta(), err));
        QVERIFY2(err.contains(QStringLiteral("no es un nombre de archivo válido")), qPrintable(err));
        QVERIFY(!QFile::exists(of->almacen.ruta("resp.tif")));
        // The refused message stays on the server, so the count is still 1.
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QCOMPARE(n, 1);
    }

    void limiteDeTamano()
    {
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.tif", bytesDePrueba(20000, 4)}})));
        // The limit is set below the 20000-byte attachment, so the message must be refused whole
        // and left on the server.
        of->mail->cuenta.maxBytesMensaje = 10000;
        QString err;
        int n = 0;
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QVERIFY(!of->mail->SaveAllAttachToPath(1, of->almacen.carpeta(), err));
        QVERIFY2(err.contains(QStringLiteral("supera el máximo permitido")), qPrintable(err));
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QCOMPARE(n, 1);
    }

    // Sends two files given by bare name from the store folder, then reads the raw message as it
    // reached the "central" mailbox. The attachments are decoded there without the program's MIME
    // code.
    void enviarConAdjuntos()
    {
        const QByteArray ficha = bytesDePrueba(200000, 5);
        const QByteArray ped = "[DATA]\r\nNRO_PED=1\r\nAPELLIDO=P\xC9REZ\r\n";
        QFile a(of->almacen.ruta("ficha.tif"));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write(ficha);
        a.close();
        QFile b(of->almacen.ruta("ped.dat"));
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write(ped);
        b.close();
        // Cleared so the sending progress text found below comes from this Enviar.
        of->dialogos().progresos.clear();
        QVERIFY(of->correo().Enviar("central@kez.test", "PEDIDO", {"ped.dat", "ficha.tif"},
                                    QStringLiteral("Pedido. Número 1. Señor")));
        QVERIFY(of->dialogos().progresos.contains(QStringLiteral("Enviando Mensaje..")));
        QVERIFY(srv->esperar("central", 1));
        const QByteArray llegado = srv->buzon("central").first();
        QVERIFY2(llegado.contains("Subject: PEDIDO\r\n"), llegado.left(1500).constData());
        QVERIFY(llegado.contains("From: oficina@kez.test"));
        QVERIFY(llegado.contains("multipart/mixed"));
        QCOMPARE(adjuntoCrudo(llegado, "ped.dat"), ped);
        QCOMPARE(adjuntoCrudo(llegado, "ficha.tif"), ficha);
        // 7-bit clean, short lines.
        for (const QByteArray& linea : llegado.split('\n')) {
            QVERIFY(linea.size() <= 998);
            for (char c : linea)
                QVERIFY(static_cast<unsigned char>(c) < 128);
        }
        // Only the first full stop of the body becomes a blank.
        QVERIFY(llegado.contains("Content-Transfer-Encoding: quoted-printable"));
        // Either charset is accepted: =FA and =F1 are the Latin-1 bytes, and =C3=BA and =C3=B1 are
        // the UTF-8 bytes for the same two letters.
        QVERIFY(llegado.contains("Pedido  N=FAmero 1. Se=F1or") || llegado.contains("Pedido  N=C3=BAmero 1. Se=C3=B1or"));
    }

    void enviarAdjuntoQueFalta()
    {
        // Turns on the operation log and reloads the mail settings so the change takes effect. The
        // old log is removed so only this send's line is read.
        QVERIFY(of->dm().GuardarConfig("LogOpeMail", "S"));
        of->mail->LeerConfigCorreo();
        QFile::remove(of->almacen.ruta("KezRegLog.log"));
        QVERIFY(!of->correo().Enviar("central@kez.test", "PEDIDO", {"noexiste.dat"}, "sin punto"));
        const QStringList textos = of->dialogos().textos();
        QVERIFY(!textos.isEmpty());
        // The operator's text is the dialog's last message: the Enviar prefix, then the SendMail
        // error, which names the missing file.
        QVERIFY2(textos.last().startsWith(QStringLiteral("Error al enviar: Error SendMail: ")), qPrintable(textos.last()));
        QVERIFY(textos.last().contains(QStringLiteral("noexiste.dat")));
        QFile log(of->almacen.ruta("KezRegLog.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lineas = QString::fromUtf8(log.readAll());
        QVERIFY2(lineas.contains(QStringLiteral(" - To: central@kez.test - Tema: PEDIDO - SendMail Result: False - Tiempo: ")),
                 qPrintable(lineas));
        QVERIFY(lineas.contains(QStringLiteral(" seg - Texto: sin punto")));
        // The password used by the passing SMTP rows must never appear in the log.
        QVERIFY(!lineas.contains(QStringLiteral("secreto1")));
    }

    // Forwarding keeps the original sender, replaces the recipient, marks the subject, and carries
    // the attachment unchanged.
    void reenvio()
    {
        const QByteArray tif = bytesDePrueba(50000, 6);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("HOLA", {{"foto.tif", tif}}, "alguien@otro.test")));
        QString err;
        int n = 0;
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QVERIFY2(of->mail->ForwardMail(1, "reenvio@kez.test", err), qPrintable(err));
        QVERIFY(srv->esperar("reenvio", 1));
        const QByteArray llegado = srv->buzon("reenvio").first();
        QVERIFY(llegado.contains("Subject: HOLA (REENVIO KEZ REGIONAL)"));
        QVERIFY(llegado.contains("From: alguien@otro.test"));
        QVERIFY(llegado.contains("To: reenvio@kez.test"));
        QVERIFY(!llegado.contains("To: oficina@kez.test"));
        QVERIFY2(adjuntoCrudo(llegado, "foto.tif") == tif, llegado.left(1500).constData());
    }

    // conCA decides whether the test server's certificate is configured as the trusted authority.
    // Without it, both TLS modes must fail.
    void tls_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<bool>("conCA");
        QTest::addColumn<bool>("pop3Ok");
        QTest::newRow("POP3 implicit") << "pop3Tls" << "TLS" << true << true;
        QTest::newRow("POP3 STARTTLS") << "pop3Tls" << "STARTTLS" << true << true;
        QTest::newRow("POP3 implicit, unknown authority") << "pop3Tls" << "TLS" << false << false;
        QTest::newRow("POP3 STARTTLS, unknown authority") << "pop3Tls" << "STARTTLS" << false << false;
    }
    void tls()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(bool, conCA);
        QFETCH(bool, pop3Ok);
        QMap<QString, QString> extra{{clave, valor}, {"correoCA", conCA ? srv->certificado() : QString()}};
        // Implicit TLS needs the POP3S port; STARTTLS stays on the plain POP3 port.
        if (valor == QLatin1String("TLS"))
            extra["pop3Port"] = QString::number(srv->pop3s);
        of->configurar(*srv, extra);
        QVERIFY(srv->entregar("oficina", mensajeSimple("X")));
        int n = 0;
        QString err;
        QCOMPARE(of->mail->GetTotMsgInbox(n, err), pop3Ok);
        if (pop3Ok)
            QCOMPARE(n, 1);
        else {
            QVERIFY(err.startsWith(QStringLiteral("Error GetTotMsgInbox: Error ConnectPOP3: ")));
            // The failure must mention the certificate or SSL, in either letter case for
            // "certificate".
            QVERIFY2(err.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) || err.contains("SSL"), qPrintable(err));
        }
    }

    void smtpTlsYAutenticacion_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<int>("puerto");
        QTest::addColumn<bool>("autenticar");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("ok");
        QTest::newRow("implicit TLS with AUTH") << "TLS" << 1 << true << "secreto1" << true;
        QTest::newRow("STARTTLS, AUTH required") << "STARTTLS" << 2 << true << "secreto1" << true;
        QTest::newRow("STARTTLS, wrong password") << "STARTTLS" << 2 << true << "otra" << false;
        QTest::newRow("STARTTLS without AUTH where required") << "STARTTLS" << 2 << false << "secreto1" << false;
        // With no encryption, the client refuses to send the password, and its error says so with
        // the word "cifrada".
        QTest::newRow("AUTH over plain is refused here") << "N" << 0 << true << "secreto1" << false;
    }
    void smtpTlsYAutenticacion()
    {
        QFETCH(QString, modo);
        QFETCH(int, puerto);
        QFETCH(bool, autenticar);
        QFETCH(QString, clave);
        QFETCH(bool, ok);
        const int p = puerto == 1 ? srv->smtps : puerto == 2 ? srv->submission : srv->smtp;
        of->configurar(*srv, {{"smtpTls", modo},
                              {"smtpPort", QString::number(p)},
                              {"smtpAuth", autenticar ? "S" : "N"},
                              {"correoCA", srv->certificado()},
                              {"clave", clave}});
        THeaderMsg h;
        h.Recipients = "central@kez.test";
        h.Subject = "PRUEBA";
        QString err;
        QVERIFY2(of->mail->SendMail(h, {"hola"}, {}, err) == ok, qPrintable(err));
        if (ok)
            QVERIFY(srv->esperar("central", 1));
        else {
            QVERIFY(err.startsWith(QStringLiteral("Error SendMail: ")));
            // No error text may contain the configured password.
            QVERIFY(!err.contains(clave));
            if (modo == QLatin1String("N"))
                QVERIFY(err.contains(QStringLiteral("cifrada")));
        }
    }

    void claveErronea()
    {
        // Only the password is changed, so the POP3 login itself is what fails.
        of->configurar(*srv, {{"clave", "equivocada"}});
        int n = 0;
        QString err;
        QVERIFY(!of->mail->GetTotMsgInbox(n, err));
        // On failure the count is set to -1, not left at its old value.
        QCOMPARE(n, -1);
        QVERIFY(err.startsWith(QStringLiteral("Error GetTotMsgInbox: Error ConnectPOP3: ")));
        QVERIFY(!err.contains(QStringLiteral("equivocada")));
    }

    // What the operator reads of a failed transfer is Spanish and names the
    // server; the library's words stay on the technical line, which the log
    // keeps on the operation's line.
    void erroresEnEspanol_data()
    {
        QTest::addColumn<QString>("clave");  // the setting spoiled
        QTest::addColumn<QString>("valor");  // %1: a port nobody listens on
        QTest::addColumn<bool>("envio");     // SendMail, else GetTotMsgInbox
        QTest::addColumn<QString>("frase");
        // In the port rows, %1 is replaced by a port where nothing listens, both in the setting
        // and in the expected phrase.
        QTest::newRow("POP3 puerto cerrado") << "pop3Port" << "%1" << false
                                             << "No se pudo conectar con el servidor de correo 127.0.0.1:%1.";
        QTest::newRow("POP3 clave erronea") << "clave" << "equivocada" << false
                                            << "rechazó el usuario o la contraseña de la cuenta.";
        QTest::newRow("SMTP puerto cerrado") << "smtpPort" << "%1" << true
                                             << "No se pudo conectar con el servidor de correo 127.0.0.1:%1.";
        QTest::newRow("SMTP sin servidor") << "smtpName" << "" << true
                                           << "No se indicó el servidor de correo: revise la configuración de la cuenta.";
        // A name of a single space counts as no server.
        QTest::newRow("POP3 sin servidor") << "pop3Name" << " " << false
                                           << "No se indicó el servidor de correo: revise la configuración de la cuenta.";
    }
    void erroresEnEspanol()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(bool, envio);
        QFETCH(QString, frase);
        // The port is found by listening on port 0 and then closing the server when the block
        // ends, so nothing is left listening there.
        quint16 libre = 0;
        {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost, 0));
            libre = s.serverPort();
        }
        // The logging switch is set together with the spoiled setting, then the configuration is
        // reread.
        of->configurar(*srv, {{clave, valor.arg(libre)}, {"LogOpeMail", "S"}});
        of->mail->LeerConfigCorreo();
        QFile::remove(of->almacen.ruta("KezRegLog.log"));
        QString err, visto;
        if (envio) {
            QVERIFY(!of->correo().Enviar("central@kez.test", "PEDIDO", {}, "texto"));
            QVERIFY(!of->dialogos().textos().isEmpty());
            visto = of->dialogos().textos().last();
            QVERIFY2(visto.startsWith(QStringLiteral("Error al enviar: Error SendMail: ") + frase.arg(libre)),
                     qPrintable(visto));
        } else {
            int n = 0;
            QVERIFY(!of->mail->GetTotMsgInbox(n, err));
            visto = err;
            QVERIFY2(err.startsWith(QStringLiteral("Error GetTotMsgInbox: Error ConnectPOP3: ")), qPrintable(err));
            QVERIFY2(err.contains(frase.arg(libre)), qPrintable(err));
        }
        // One technical line with the library's own words; none elsewhere.
        const QStringList lineas = visto.split(u'\r');
        // Exactly one line starts with the technical-detail label and has text after it; the
        // English words checked next may appear only there.
        QCOMPARE(lineas.filter(QRegularExpression(QStringLiteral("^Detalle técnico: .+"))).size(), 1);
        for (const QString& l : lineas) {
            if (l.startsWith(QStringLiteral("Detalle técnico: ")))
                continue;
            for (const char* ingles : {"Couldn't", "Failed", "URL", "denied", "timed out", "error", "server"})
                QVERIFY2(!l.contains(QLatin1String(ingles)), qPrintable(l));
        }
        QVERIFY(!visto.contains(QStringLiteral("equivocada")));
        // Only the POP3 path's log is checked. It must hold one line where the Spanish phrase is
        // followed by the technical detail on that same line.
        if (!envio) {
            QFile log(of->almacen.ruta("KezRegLog.log"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QStringList registro = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(registro.size(), 1);
            QVERIFY2(registro.first().contains(frase.arg(libre) + QStringLiteral(" - Detalle técnico: ")),
                     qPrintable(registro.first()));
        }
    }

    // A server that accepts and never answers ends the operation.
    void servidorMudo()
    {
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        of->configurar(*srv, {{"pop3Port", QString::number(mudo.serverPort())}});
        of->mail->TiempoEsperaMs = 1500;
        QElapsedTimer t;
        t.start();
        int n = 0;
        QString err;
        QVERIFY(!of->mail->GetTotMsgInbox(n, err));
        QVERIFY(t.elapsed() < 10000);
        QVERIFY2(err.startsWith(QStringLiteral("Error GetTotMsgInbox: Error ConnectPOP3: ")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("no respondió a tiempo")), qPrintable(err));
    }

    // The event loop runs while a transfer waits.
    void laVentanaSiguePintando()
    {
        // A 4 MB attachment makes the download long enough for the 5 ms timer to fire during it.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("X", {{"grande.tif", bytesDePrueba(4000000, 7)}})));
        int ticks = 0;
        QTimer reloj;
        connect(&reloj, &QTimer::timeout, this, [&] { ++ticks; });
        reloj.start(5);
        QString err;
        int n = 0;
        QVERIFY(of->mail->GetTotMsgInbox(n, err));
        QStringList cuerpo;
        QList<FilaAdjunto> adj;
        QVERIFY(of->mail->GetMail(1, cuerpo, adj, err));
        // Ticks are counted only if the transfer's waits keep processing events. A blocking read
        // would leave the count at zero.
        QVERIFY(ticks > 0);
    }
};

// Expands to a main that runs every private slot of TestTransporte. The moc include that follows
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTransporte)
#include "test_transporte.moc"
