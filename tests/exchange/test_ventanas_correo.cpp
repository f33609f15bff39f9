/*
 * Exercises the mail windows (account settings, account check, new message and inbox) against
 * local mail servers started once for the whole run. Before each test the "oficina", "central" and
 * "reenvio" mailboxes are emptied and a fresh Oficina is created and pointed at those servers, so
 * no test sees another's mail. A test can call configurar again with overrides, such as a bad
 * password or port, to force a failure. Results are read from widget contents, the stored
 * configuration, the dialogs the Oficina records and the messages the servers hold.
 */
#include "common/dialogos.h"
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "exchange/ui/ventanas_correo.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTextBrowser>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace kez;
using namespace kez::prueba;

class TestVentanasCorreo : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    // srv lives for the whole run, while of is rebuilt in init and dropped in cleanup, so
    // configuration a test changes never carries over.
    std::unique_ptr<Oficina> of;

private Q_SLOTS:
    void initTestCase()
    {
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void init()
    {
        // Emptying the mailboxes first lets esperar counts and buzon().first() refer only to mail
        // delivered by the current test.
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        of = std::make_unique<Oficina>();
        QVERIFY(of->crear());
        of->configurar(*srv);
    }
    void cleanup() { of.reset(); }
    // Runs after the last cleanup, so the servers outlive every Oficina that was configured
    // against them.
    void cleanupTestCase() { srv.reset(); }

    // Letters typed into the port fields are not stored. "abc" and "x25" come back as 110 and 25,
    // the standard POP3 and SMTP ports.
    void configuracionPuertosConLetras()
    {
        TFConfigMail v(of->dm(), *of->mail);
        v.chkbOutlook->setChecked(false);
        v.POPPort->setText("abc");
        v.SMTPPort->setText("x25");
        v.Password->setText("nueva");
        v.Guardar();
        QCOMPARE(of->dm().LeerConfig("pop3Port"), QStringLiteral("110"));
        QCOMPARE(of->dm().LeerConfig("smtpPort"), QStringLiteral("25"));
        QCOMPARE(of->dm().LeerConfig("usaOutlook"), QStringLiteral("N"));
        // The password is kept enciphered, never in the clear.
        QVERIFY(!of->dm().LeerConfig("pop3PwdE").contains("nueva"));
        // The enciphered value still yields the typed password through ClaveCorreo.
        QCOMPARE(of->dm().ClaveCorreo(), QStringLiteral("nueva"));
    }

    // With the desktop-mailbox option checked, the settings pages hide and the POP server typed is
    // not saved: pop3Name keeps its earlier value while usaOutlook becomes "S".
    void configuracionBuzonDelEscritorio()
    {
        const QString antes = of->dm().LeerConfig("pop3Name");
        TFConfigMail v(of->dm(), *of->mail);
        v.chkbOutlook->setChecked(true);
        QVERIFY(v.paginas->isHidden());
        v.POPServer->setText("otro.servidor");
        v.Guardar();
        QCOMPARE(of->dm().LeerConfig("usaOutlook"), QStringLiteral("S"));
        QCOMPARE(of->dm().LeerConfig("pop3Name"), antes);
        // Shows that Guardar also updates the live mail object, not only the stored configuration.
        QVERIFY(of->correo().UsaOutlook);
    }

    void pruebaDeCuenta()
    {
        TFMailCheck v(*of->mail);
        // Each protocol step is logged into MChequeo. A passing SMTP step also delivers a test
        // message to "oficina".
        v.Chequear();
        QCOMPARE(v.MChequeo->toPlainText(), QStringLiteral("Chequeando POP3..\nVerificación exitosa\nChequeando SMTP..\n"
                                                           "Verificación exitosa"));
        QVERIFY(srv->esperar("oficina", 1));
        QVERIFY(srv->buzon("oficina").first().contains("Subject: Mensaje de Prueba sin uso del Outlook"));
        // With a bad password the second check fails at POP3. Because the log starts again with
        // "Chequeando POP3..", each Chequear replaces the earlier text rather than appending to
        // it.
        of->configurar(*srv, {{"clave", "mala"}});
        v.Chequear();
        QVERIFY(v.MChequeo->toPlainText().startsWith(
            QStringLiteral("Chequeando POP3..\nError al conectarse al POP3. Verifique configuración del POP3 y del "
                           "correo\nError ConnectPOP3: ")));
    }

    // A send that fails keeps the window open with what was typed; sent
    // once the server answers, it closes.
    void nuevoMensajeQueNoSale()
    {
        // SMTP on port 1 makes the first send fail.
        of->configurar(*srv, {{"smtpPort", "1"}});
        TFNewMail v(*of->mail);
        bool abiertaTrasFallo = false;
        QString texto;
        // The typing and clicks are queued to run inside Abrir. The checks after Abrir depend on
        // them, so Abrir keeps processing events until the dialog closes.
        QTimer::singleShot(0, [&] {
            v.edtTo->setText(QStringLiteral("central@kez.test"));
            v.edtSubject->setText(QStringLiteral("Consulta del juzgado"));
            v.MemoMsg->setPlainText(QStringLiteral("Texto escrito por el operador"));
            v.bbtnOkClick();
            abiertaTrasFallo = v.isVisible();
            texto = v.MemoMsg->toPlainText();
            // Restoring the working configuration between the two clicks lets the second send
            // succeed on the same window.
            of->configurar(*srv);
            v.bbtnOkClick();
            // reject is only a fallback so that Abrir returns if the window stayed open. A
            // successful send has already accepted it, as the result check below confirms.
            if (v.isVisible())
                v.reject();
        });
        v.Abrir();
        QVERIFY(abiertaTrasFallo);
        QCOMPARE(texto, QStringLiteral("Texto escrito por el operador"));
        const QStringList textos = of->dialogos().textos();
        // Exactly two dialogs are expected, one error for the failed try and one confirmation for
        // the successful one.
        QCOMPARE(textos.size(), 2);
        QVERIFY2(textos[0].startsWith(QStringLiteral("Error al enviar mensaje: ")), qPrintable(textos[0]));
        QCOMPARE(textos[1], QStringLiteral("Mensaje enviado"));
        QCOMPARE(v.result(), int(QDialog::Accepted));
        QVERIFY(srv->esperar("central", 1));
        QVERIFY(srv->buzon("central").first().contains("Texto escrito por el operador"));
    }

    // A server that is not there: the status line says so in Spanish; the
    // operation names and the library's words stay in its hint.
    void bandejaSinServidor()
    {
        // Listening on port 0 picks a free local port. Closing the listener leaves that port with
        // nothing behind it.
        QTcpServer cerrado;
        QVERIFY(cerrado.listen(QHostAddress::LocalHost, 0));
        const QString puerto = QString::number(cerrado.serverPort());
        cerrado.close();
        of->configurar(*srv, {{"pop3Port", puerto}});
        TFInboxMail v(of->dm(), *of->mail);
        v.CheckMailExecute();
        const QString visto = v.estado->text();
        QVERIFY2(visto.startsWith(QStringLiteral("ERROR:")), qPrintable(visto));
        QVERIFY2(visto.contains(QStringLiteral("No se pudo conectar con el servidor de correo 127.0.0.1:") + puerto),
                 qPrintable(visto));
        // None of the raw labels or library words may reach the visible status text. The next two
        // checks require them in the tooltip instead.
        for (const QString& crudo : {QStringLiteral("Detalle técnico"), QStringLiteral("Error ConnectPOP3"),
                                     QStringLiteral("Couldn't")})
            QVERIFY2(!visto.contains(crudo), qPrintable(visto));
        QVERIFY2(v.estado->toolTip().contains(QStringLiteral("Error ConnectPOP3: ")), qPrintable(v.estado->toolTip()));
        QVERIFY2(v.estado->toolTip().contains(QStringLiteral("Detalle técnico: ")), qPrintable(v.estado->toolTip()));
    }

    // Deleting message 3 of 5 leaves 4 with message 2 selected.
    void bandejaBorrar()
    {
        // Five messages, M1 to M5, in delivery order.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(srv->entregar("oficina", mensajeSimple(QStringLiteral("M%1").arg(i))));
        TFInboxMail v(of->dm(), *of->mail);
        v.CheckMailExecute();
        QCOMPARE(v.MailHeaders->rowCount(), 5);
        QCOMPARE(v.estado->text(), QStringLiteral("Total de mensajes en el servidor: 5"));
        // Row index 2 is the third message.
        v.MailHeaders->selectRow(2);
        // Queues the "Sí" answer to the confirmation that DeleteExecute asks for.
        of->dialogos().respuestas.push_back(Dialogos::Respuesta::Si);
        v.DeleteExecute();
        QCOMPARE(of->dialogos().mensajes.last().texto, QStringLiteral("¿Está seguro que desea eliminar este mensaje?"));
        QVERIFY(of->dialogos().mensajes.last().noPorDefecto);  // Enter never deletes
        QCOMPARE(v.MailHeaders->rowCount(), 4);
        // After row 2 of 5 is removed, the selection moves to the message numbered 2. The rows
        // below shift up, so M4 now sits at index 2.
        QCOMPARE(v.MailHeaders->item(v.MailHeaders->currentRow(), 0)->text(), QStringLiteral("2"));
        QCOMPARE(v.MailHeaders->item(2, 1)->text(), QStringLiteral("M4"));
    }

    void bandejaAdjuntos()
    {
        // The three attachments hit three branches: a .zip of a type that cannot be viewed, a
        // 50000-byte .txt that is too big for the Bloc de notas, and a .dat that is opened.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("VARIOS", {{"resp.zip", "PK"},
                                                                     {"notas.txt", QByteArray(50000, 'a')},
                                                                     {"resp.dat", "[DATA]\r\n"}})));
        TFInboxMail v(of->dm(), *of->mail);
        v.CheckMailExecute();
        v.MailHeaders->selectRow(0);
        v.RetrieveExecute();
        QVERIFY(!v.panelAdjuntos->isHidden());
        QCOMPARE(v.Adjuntos->rowCount(), 3);
        QVERIFY(v.cuerpo->toPlainText().contains("Respuesta."));
        auto& d = of->dialogos();
        v.Adjuntos->selectRow(0);
        v.OpenAttachExecute();
        QCOMPARE(d.textos().last(),
                 QStringLiteral("Desde esta aplicación, solo se pueden visualizar \radjuntos de tipo .dat .txt .tif"));
        // A refused type is not written to the store at all.
        QVERIFY(!QFile::exists(of->almacen.ruta("resp.zip")));
        v.Adjuntos->selectRow(1);
        v.OpenAttachExecute();
        QCOMPARE(d.textos().last(), QStringLiteral("El adjunto es demasiado grande para el Bloc de notas"));
        // The large .txt is still saved in full. abiertos being empty shows that neither it nor
        // the .zip was handed to a viewer.
        QCOMPARE(QFileInfo(of->almacen.ruta("notas.txt")).size(), 50000);
        QVERIFY(d.abiertos.isEmpty());
        v.Adjuntos->selectRow(2);
        v.OpenAttachExecute();
        // Only the .dat is opened, by its path in the store.
        QCOMPARE(d.abiertos, QStringList{of->almacen.ruta("resp.dat")});
    }

    void bandejaProcesar()
    {
        QVERIFY(srv->entregar("oficina", mensajeSimple("Hola")));
        TFInboxMail v(of->dm(), *of->mail);
        v.CheckMailExecute();
        v.MailHeaders->selectRow(0);
        // Processing the selected message removes it from the server, which leaves 0 messages, and
        // one message arrives in "reenvio".
        v.RecibirExecute();
        QCOMPARE(v.estado->text(), QStringLiteral("Total de mensajes en el servidor: 0"));
        QVERIFY(srv->esperar("reenvio", 1));
    }
};

QTEST_MAIN(TestVentanasCorreo)
#include "test_ventanas_correo.moc"
