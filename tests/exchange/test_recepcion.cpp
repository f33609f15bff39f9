/*
 * Drives the data module's reception pass against real mail servers, on both routes: the office's
 * own POP3 account and the IMAP desktop mailbox. init builds a fresh office whose official request
 * 4711 of office 12 is already sent (state E), and points the status bar, activity report, report
 * window and image printing at the member lists and counter, so each test can check them. Each
 * test delivers hand-made messages, runs RecibirCorreo one or more times, and checks the request
 * state, the stored image, the working files and what is left in each mailbox. cleanup removes
 * through the server whatever a test left in the IMAP inbox, so the next test starts from an empty
 * one.
 */
#include "common/dialogos.h"
#include "corte_conexion.h"
#include "exchange/buzon_imap.h"
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

using namespace kez;
using namespace kez::prueba;

namespace {

// The explicit length keeps the bytes after the embedded NUL, which the plain C-string constructor
// would drop.
const QByteArray kImagen("II*\0 imagen de la contestacion", 31);

// Builds the resp.dat body for a request of office 12 with file number 900. For example,
// resp(4711, "T") gives c_ped=4711 and c_est=T, and the state defaults to C.
QByteArray resp(int pedido, const char* estado = "C")
{
    return "[DATA]\r\nc_ped=" + QByteArray::number(pedido) + "\r\nc_reg=12\r\nn_expe=900\r\nc_est=" + estado + "\r\n";
}

// A large answer image (2.5 MB).
QByteArray imagenGrande()
{
    // Appends decimal numbers until the image reaches at least 2500 * 1024 = 2,560,000 bytes. The
    // content is the same on every call, which descargaIncompleta relies on when it builds the
    // message twice and compares the stored image with a fresh copy.
    QByteArray r = kImagen;
    for (int i = 0; r.size() < 2500 * 1024; ++i)
        r += QByteArray::number(i * 7919);
    return r;
}

// An answer of one attachment whose part headers are given whole: names in
// every form a sender may write them.
QByteArray conCabecerasDeParte(const QByteArray& asunto, const QByteArray& cabeceras, const QByteArray& datos)
{
    // Builds a multipart/mixed message by hand with boundary XyZ: a plain text part, then one
    // base64 part whose headers are exactly cabeceras. Filename forms that a helper might
    // normalize therefore reach the receiver as written.
    return "From: central@kez.test\r\nTo: oficina@kez.test\r\nSubject: " + asunto
           + "\r\nMessage-ID: <parte@kez.test>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\n"
             "--XyZ\r\nContent-Type: text/plain\r\n\r\nRespuesta.\r\n--XyZ\r\n"
           + cabeceras + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + datos.toBase64() + "\r\n--XyZ--\r\n";
}

// A control character other than the line breaks of the log's own lines.
bool conControles(const QString& s)
{
    // True for any C0 control other than CR and LF, and for DEL. An escaped name such as
    // resp\x07.dat passes, while a raw NUL or bell fails.
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\r' && c != u'\n') || c.unicode() == 0x7f;
    });
}

}  // namespace

class TestRecepcion : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    std::unique_ptr<Oficina> of;
    // Filled by the hooks that init connects and cleared in init, so each test sees only its own
    // texts.
    QStringList estados, reporte, impresos;
    int mostrado = 0;

    Tdm& dm() { return of->dm(); }
    // Refreshes, then looks up the key. It returns "-" when the request is missing, so a missing
    // row is never mistaken for an empty state.
    QString estadoPedido(qlonglong c)
    {
        dm().ped->refrescar();
        return dm().ped->buscarClave(c) ? dm().ped->valor(QStringLiteral("C_EST")).toString() : QStringLiteral("-");
    }
    int enServidor()
    {
        int n = 0;
        QString err;
        // Counts the messages on the POP3 account and closes that connection straight after the
        // count.
        of->mail->GetTotMsgInbox(n, err);
        of->mail->desconectarPOP3();
        return n;
    }
    // Switches to the IMAP route, requires it to be ready, and sets how many answers one pass may
    // take (1 by default).
    void usarBuzon(int maximo = 1)
    {
        of->configurar(*srv, {{"usaOutlook", "S"}});
        QVERIFY(of->correo().OutlookListo);
        dm().MaxContestaciones = maximo;
        conectarPantalla();
    }
    void conectarPantalla()
    {
        // Set again after every configurar call in this file, so status texts keep being captured
        // after each reconfiguration.
        of->correo().pantalla.MostrarEstado = [this](const QString& t) { estados << t; };
    }
    // The route of the row: the desktop mailbox (IMAP) or the own account.
    void usarRuta(bool buzon, QMap<QString, QString> extra = {})
    {
        // The route flag is forced from buzon and overrides any usaOutlook entry in extra.
        extra.insert(QStringLiteral("usaOutlook"), buzon ? QStringLiteral("S") : QStringLiteral("N"));
        of->configurar(*srv, extra);
        QCOMPARE(of->correo().OutlookListo, buzon);
        conectarPantalla();
    }
    // The working answer files in the program folder, whatever their case.
    QStringList recibidos()
    {
        // The leading wildcard also catches the numbered working copies of a pass, such as
        // 1resp.dat.
        return QDir(of->almacen.carpeta())
            .entryList({QStringLiteral("*resp.*"), QStringLiteral("*estofi.dat"), QStringLiteral("*estpriv.dat")},
                       QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void init()
    {
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        of = std::make_unique<Oficina>();
        QVERIFY(of->crear());
        // The default configuration: the office's own account.
        of->configurar(*srv);
        estados.clear();
        reporte.clear();
        impresos.clear();
        mostrado = 0;
        conectarPantalla();
        // Answer windows are replaced by hooks that only record, so the tests can count reports,
        // window showings and printed images.
        auto& v = dm().ventanasRespuestas;
        v.agregarReporte = [this](const QString& l) { reporte << l; };
        v.mostrarReporte = [this] { ++mostrado; };
        v.imprimirImagen = [this](const QString& a) { impresos << a; };
        // Official request 4711 of office 12, sent.
        QVERIFY(of->almacen.insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        // Turned off again after the insert, so only this setup posts with it on.
        dm().PostAutorizado = false;
        // Forces the key 4711, office 12, the sent flag and state E directly in SQL, outside the
        // record rules.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_PED = 4711, C_REG = 12, M_ENVIADO = 1, C_EST = 'E'")));
        dm().ped->refrescar();
    }
    void cleanup()
    {
        // What a test left unread leaves through the server: emptied behind
        // its back, a message delivered in the same second would find the
        // old one still in its index.
        of->mail->cuenta.imapPort = srv->imap;
        BuzonImap buzon(*of->mail);
        QList<BuzonImap::Elemento> lista;
        QString err;
        // Deletes every listed element. Errors are ignored, because this is only best-effort
        // clearing between tests.
        if (buzon.elementos(lista, err))
            for (const BuzonImap::Elemento& e : lista)
                buzon.eliminar(e.uid, err);
        buzon.vaciarMovidos(err);
        of.reset();
    }
    void cleanupTestCase() { srv.reset(); }

    void buzonVacio()
    {
        // With nothing waiting, the pass still shows its opening and closing texts, frees the mail
        // again and brings nivelReloj back to 0.
        dm().RecibirCorreo();
        QCOMPARE(estados.first(), QStringLiteral("Procesando mensajes de correo..."));
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 0 - No procesados: 0 - Reenviados: 0 "));
        QVERIFY(dm().CorreoLibre);
        QCOMPARE(of->dialogos().nivelReloj, 0);
    }

    // A known answer, an unknown subject, an answer for no local request.
    void tresMensajes()
    {
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(4711)}, {"resp.tif", kImagen}})));
        QVERIFY(srv->entregar("oficina", mensajeSimple("Consulta de un vecino")));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(9999)}, {"resp.tif", kImagen}})));
        dm().RecibirCorreo();
        // Processed 1 is request 4711, not processed 1 is the answer for 9999, and forwarded 1 is
        // the unknown subject.
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 1 - No procesados: 1 - Reenviados: 1 "));
        // One of the running status texts, with the counts so far and the server total it reports.
        QVERIFY(estados.contains(QStringLiteral("Procesando mensajes de correo...(Procesados: 1 -  No Procesados: 0 - "
                                                "Reenviados: 0) - Total en el servidor: 2")));
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QVERIFY(QFile::exists(of->almacen.ruta("c4711.12")));
        QCOMPARE(impresos, QStringList{QStringLiteral("c4711.12")});
        // Only the answer that could not be applied is left on the server.
        QCOMPARE(enServidor(), 1);
        QVERIFY(srv->esperar("reenvio", 1));
        // The forwarded copy keeps its subject with the forwarding mark appended.
        QVERIFY(srv->buzon("reenvio").first().contains("Subject: Consulta de un vecino (REENVIO KEZ REGIONAL)"));
        QCOMPARE(reporte.size(), 1);
        QVERIFY2(reporte[0].contains(QStringLiteral(
                     " - Error al procesar correo: Error RecibirMsgIndyToKez: No se pudo procesar el mensaje en la base "
                     "KEZ: ERROR ProcesaMsgIndyToKEZ: Error al procesar pedido oficial contestado - MsgId: <adjuntos")),
                 qPrintable(reporte[0]));
        // The report window is shown once for the pass, however many lines it got.
        QCOMPARE(mostrado, 1);
        // The one left is tried again, and fails again, at the next pass.
        dm().RecibirCorreo();
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 0 - No procesados: 1 - Reenviados: 0 "));
    }

    void asuntoEnMinusculasSeReenvia()
    {
        // The subject is matched with its case, so a lowercase confirmo is not taken as an answer:
        // it is forwarded and the request stays E.
        QVERIFY(srv->entregar("oficina", mensajeSimple("confirmo")));
        dm().RecibirCorreo();
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 0 - No procesados: 0 - Reenviados: 1 "));
        QCOMPARE(estadoPedido(4711), QStringLiteral("E"));
    }

    void confirmoYRechazo_data()
    {
        QTest::addColumn<QString>("asunto");
        QTest::addColumn<QString>("estado");
        QTest::newRow("CONFIRMO") << "CONFIRMO" << "T";
        QTest::newRow("RECHAZO") << "RECHAZO" << "R";
    }
    void confirmoYRechazo()
    {
        QFETCH(QString, asunto);
        QFETCH(QString, estado);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos(asunto, {{"resp.dat", resp(4711, qPrintable(estado))}})));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), estado);
        // Applied answers are deleted from the POP3 account.
        QCOMPARE(enServidor(), 0);
    }

    // The pass waits while a request is open for editing, and while another
    // pass or a mail window holds the mailbox.
    void guardas()
    {
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        // While the request is in edit mode the pass does not start at all, so no status text
        // appears.
        QVERIFY(dm().ped->editar());
        dm().RecibirCorreo();
        QVERIFY(estados.isEmpty());
        dm().ped->cancelar();
        // The same happens while the mail is held by someone else.
        dm().CorreoLibre = false;
        dm().RecibirCorreo();
        QVERIFY(estados.isEmpty());
        dm().CorreoLibre = true;
        dm().RecibirCorreo();
        // Once both guards are released, the waiting confirmation is applied.
        QCOMPARE(estadoPedido(4711), QStringLiteral("T"));
    }

    void faltaConfiguracion()
    {
        // Empty names, and a port "x" that is not a number, are listed as missing. The dialog
        // joins the names with \r, and the pass never starts.
        of->configurar(*srv, {{"pop3Name", ""}, {"pop3Port", "x"}, {"emailFwd", ""}, {"clave", ""}});
        conectarPantalla();
        dm().RecibirCorreo();
        QCOMPARE(of->dialogos().textos().last(),
                 QStringLiteral("Falta configurar datos del correo: \rServidor Pop3\rPuerto Pop3\rContraseña Usuario"
                                "\rCuenta de reenvío"));
        QVERIFY(estados.isEmpty());
    }

    // The timer's passes find the account unset on every tick: the status
    // bar and the activity report say it once, and no box comes up; the
    // command asked for still shows its box.
    void faltaConfiguracionEnElTemporizador()
    {
        of->configurar(*srv, {{"pop3Name", ""}, {"emailFwd", ""}});
        conectarPantalla();
        const qsizetype cajas = of->dialogos().mensajes.size();
        int tics = 0;
        QObject::connect(&dm().timerRecepcion, &QTimer::timeout, &dm(), [&tics] { ++tics; });
        // An interval of 0 makes the timer fire on every turn of the event loop. QTRY_VERIFY spins
        // the loop until at least four passes have ticked.
        dm().timerRecepcion.start(0);
        QTRY_VERIFY(tics >= 4);
        dm().timerRecepcion.stop();
        const QString aviso =
            QStringLiteral("Falta configurar datos del correo: Servidor Pop3, Cuenta de reenvío");
        // At least four passes saw the same missing setting, yet it was shown once, joined with ",
        // " rather than the dialog's \r.
        QCOMPARE(estados, QStringList{aviso});
        QCOMPARE(reporte.size(), 1);
        QVERIFY2(reporte[0].endsWith(QStringLiteral(" - ") + aviso), qPrintable(reporte[0]));
        // The timer's passes opened no message box.
        QCOMPARE(of->dialogos().mensajes.size(), cajas);

        // A pass asked for directly still shows its box, and it adds no second report line.
        dm().RecibirCorreo();
        QCOMPARE(of->dialogos().textos().last(),
                 QStringLiteral("Falta configurar datos del correo: \rServidor Pop3\rCuenta de reenvío"));
        QCOMPARE(reporte.size(), 1);
    }

    void servidorCaido()
    {
        // A POP3 port where connecting fails: the error chain reaches the status bar, and
        // CorreoLibre is back to true afterwards.
        of->configurar(*srv, {{"pop3Port", "1"}});
        conectarPantalla();
        dm().RecibirCorreo();
        QVERIFY2(estados.last().startsWith(QStringLiteral(
                     "Error al procesar mensajes de correo: Error GetTotMsgInbox: Error ConnectPOP3: ")),
                 qPrintable(estados.last()));
        QVERIFY(dm().CorreoLibre);
    }

    // A download cut short (the connection closed at a chosen byte of the
    // retrieval's answer, by a relay in front of the real server) or a
    // message without its closing boundary is a failure of that message:
    // nothing saved, nothing applied, left in the mailbox. The next pass
    // takes it whole.
    void descargaIncompleta_data()
    {
        QTest::addColumn<bool>("buzon");
        QTest::addColumn<qint64>("corte");  // bytes of the answer let through; -1: not cut
        QTest::addColumn<bool>("sinCierre");
        // Full size of the message as built. The cuts fall 200 bytes in (inside the headers), at
        // half, and 100 bytes before the end.
        const qint64 largo =
            mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(4711)}, {"resp.tif", imagenGrande()}}).size();
        for (bool buzon : {false, true}) {
            const char* r = buzon ? "buzón" : "cuenta propia";
            QTest::addRow("%s, en la cabecera", r) << buzon << qint64(200) << false;
            QTest::addRow("%s, a mitad de la imagen", r) << buzon << largo / 2 << false;
            QTest::addRow("%s, al final de la imagen", r) << buzon << largo - 100 << false;
            QTest::addRow("%s, sin límite de cierre", r) << buzon << qint64(-1) << true;
        }
    }
    void descargaIncompleta()
    {
        QFETCH(bool, buzon);
        QFETCH(qint64, corte);
        QFETCH(bool, sinCierre);
        // A relay placed in front of the real server of this row's route.
        CorteConexion corta(buzon ? srv->imap : srv->pop3);
        QVERIFY(corta.puerto() > 0);
        usarRuta(buzon, {{buzon ? QStringLiteral("imapPort") : QStringLiteral("pop3Port"), QString::number(corta.puerto())}});
        const QByteArray imagen = imagenGrande();
        QByteArray m = mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(4711)}, {"resp.tif", imagen}});
        // Drops the closing boundary line, as built with boundary XyZ, so the body never ends.
        if (sinCierre)
            m.chop(QByteArray("--XyZ--\r\n").size());
        QVERIFY(srv->entregar("oficina", m));
        // The relay is armed on the retrieval command of the route: BODY[] for the IMAP fetch,
        // RETR for POP3.
        if (corte >= 0)
            corta.armar(buzon ? "BODY[]" : "RETR ", corte);
        dm().RecibirCorreo();
        // Checks that the relay really cut, and only in the rows that armed it.
        QCOMPARE(corta.cortado(), corte >= 0);
        QCOMPARE(estadoPedido(4711), QStringLiteral("E"));
        QVERIFY(!QFile::exists(of->almacen.ruta("c4711.12")));
        QCOMPARE(recibidos(), QStringList());
        QCOMPARE(impresos, QStringList());
        QCOMPARE(reporte.size(), 1);
        // The "llegó incompleto" wording is required only on the own account; on the IMAP route a
        // single report line is enough.
        if (sinCierre)
            QVERIFY2(reporte[0].contains(QStringLiteral("no tiene su límite de cierre")), qPrintable(reporte[0]));
        else if (!buzon)
            QVERIFY2(reporte[0].contains(QStringLiteral("llegó incompleto")), qPrintable(reporte[0]));
        QCOMPARE(srv->buzon("oficina").size(), 1);
        if (!buzon)
            QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 0 - No procesados: 1 - Reenviados: 0 "));
        // A message without its closing boundary stays broken, so there is nothing to retry.
        if (sinCierre)
            return;
        // The relay cuts only once, so this pass downloads the whole message and applies it.
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QVERIFY(leerArchivo(of->almacen.ruta("c4711.12")) == imagen);
        QCOMPARE(srv->buzon("oficina").size(), 0);
    }

    // Subjects read the same on both routes: folded (the IMAP server sends
    // them as literals), encoded, both.
    void asuntosPlegadosYCodificados_data()
    {
        QTest::addColumn<bool>("buzon");
        QTest::addColumn<QString>("configurado");  // x_msgexp
        QTest::addColumn<QByteArray>("asunto");    // as the header carries it
        // Each case pairs the configured x_msgexp with the raw header value. A leading CRLF plus
        // space folds the value onto the next line.
        const struct {
            const char* nombre;
            const char* configurado;
            const char* asunto;
        } casos[] = {
            {"plegado", "CONTESTACION", "\r\n CONTESTACION"},
            {"largo y plegado", "CONTESTACION DE PEDIDO OFICIAL KEZ", "CONTESTACION DE PEDIDO\r\n OFICIAL KEZ"},
            {"codificado Q", "CONTESTACION", "=?utf-8?Q?CONTESTACION?="},
            {"codificado B y plegado", "CONTESTACION", "\r\n =?ISO-8859-1?B?Q09OVEVTVEFDSU9O?="},
            {"con acento", "CONTESTACIÓN", "=?ISO-8859-1?Q?CONTESTACI=D3N?="},
        };
        for (bool buzon : {false, true})
            for (const auto& c : casos)
                QTest::addRow("%s, %s", buzon ? "buzón" : "cuenta propia", c.nombre)
                    << buzon << QString::fromUtf8(c.configurado) << QByteArray(c.asunto);
    }
    void asuntosPlegadosYCodificados()
    {
        QFETCH(bool, buzon);
        QFETCH(QString, configurado);
        QFETCH(QByteArray, asunto);
        usarRuta(buzon, {{QStringLiteral("x_msgexp"), configurado}});
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos(QString::fromLatin1(asunto),
                                                            {{"resp.dat", resp(4711)}, {"resp.tif", kImagen}})));
        dm().RecibirCorreo();
        // Read as the configured subject: no report, nothing forwarded, the answer applied.
        QCOMPARE(reporte, QStringList());
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QCOMPARE(leerArchivo(of->almacen.ruta("c4711.12")), kImagen);
        QCOMPARE(srv->buzon("oficina").size(), 0);
        QCOMPARE(srv->buzon("reenvio").size(), 0);
    }

    // File names compare without regard to case on both routes.
    void nombresEnMayusculas_data()
    {
        QTest::addColumn<bool>("buzon");
        QTest::newRow("cuenta propia") << false;
        QTest::newRow("buzón") << true;
    }
    void nombresEnMayusculas()
    {
        QFETCH(bool, buzon);
        usarRuta(buzon);
        // Upper and mixed case names must still be recognized as resp.dat and resp.tif.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"RESP.DAT", resp(4711)}, {"Resp.Tif", kImagen}})));
        dm().RecibirCorreo();
        QCOMPARE(reporte, QStringList());
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QCOMPARE(leerArchivo(of->almacen.ruta("c4711.12")), kImagen);
        QCOMPARE(recibidos(), QStringList());
        QCOMPARE(srv->buzon("oficina").size(), 0);
    }

    // Names a hostile sender may write: a NUL that would cut the name where
    // a plain one ends, a bell. Refused on both routes, and shown escaped
    // in the activity report and the log.
    void nombresHostiles_data()
    {
        QTest::addColumn<bool>("buzon");
        QTest::addColumn<QByteArray>("cabeceras");
        QTest::addColumn<QString>("escapado");
        const struct {
            const char* nombre;
            QByteArray cabeceras;
            const char* escapado;
        } casos[] = {
            {"nulo RFC 2231", "Content-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename*=utf-8''resp.dat%00.tif", "resp.dat\\x00"},
            {"nulo en una continuación", "Content-Type: application/octet-stream; name*0*=utf-8''resp.dat;\r\n"
                                         " name*1*=%00.tif", "resp.dat\\x00"},
            {"campana", "Content-Type: application/octet-stream\r\n"
                        "Content-Disposition: attachment; filename=\"resp\a.dat\"", "resp\\x07.dat"},
        };
        for (bool buzon : {false, true})
            for (const auto& c : casos)
                QTest::addRow("%s, %s", buzon ? "buzón" : "cuenta propia", c.nombre)
                    << buzon << c.cabeceras << QString::fromLatin1(c.escapado);
    }
    void nombresHostiles()
    {
        QFETCH(bool, buzon);
        QFETCH(QByteArray, cabeceras);
        QFETCH(QString, escapado);
        // LogOpeMail turns the log on. The old log file is removed so only this pass's lines are
        // checked.
        usarRuta(buzon, {{QStringLiteral("LogOpeMail"), QStringLiteral("S")}});
        QFile::remove(of->almacen.ruta("KezRegLog.log"));
        QVERIFY(srv->entregar("oficina", conCabecerasDeParte("CONFIRMO", cabeceras, resp(4711, "T"))));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("E"));
        QCOMPARE(recibidos(), QStringList());
        QCOMPARE(srv->buzon("oficina").size(), 1);
        QCOMPARE(reporte.size(), 1);
        QVERIFY2(reporte[0].contains(QStringLiteral("no es un nombre de archivo válido")), qPrintable(reporte[0]));
        QVERIFY2(reporte[0].contains(escapado), qPrintable(reporte[0]));
        QVERIFY(!conControles(reporte[0]));
        const QString log = QString::fromUtf8(leerArchivo(of->almacen.ruta("KezRegLog.log")));
        // The escaped name is looked for in the log only on the own account, while the absence of
        // control characters is checked on both routes.
        if (!buzon)
            QVERIFY2(log.contains(escapado), qPrintable(log));
        QVERIFY2(!conControles(log), qPrintable(log));
    }

    // A personal "T" that carries the postal result keeps the answer image
    // stored by an earlier answer.
    void enTramiteGuardaLaImagenAnterior()
    {
        // A personal request 815 in state C, whose stored image is cp815.12.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO pedp (C_PED, X_APE1, X_NOM1, C_REG, C_EST, C_RES) "
                                                 "VALUES (815, 'NUNEZ', 'ANA', 12, 'C', 'N')")));
        escribirArchivo(of->almacen.ruta("cp815.12"), kImagen);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMOP", {{"resp.dat", "[DATA]\r\nc_ped=815\r\nc_reg=12\r\n"
                                                                                      "n_expe=70\r\nc_est=T\r\nc_res=R\r\n"}})));
        dm().RecibirCorreo();
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 1 - No procesados: 0 - Reenviados: 0 "));
        dm().pedp->refrescar();
        QVERIFY(dm().pedp->buscarClave(815LL));
        QCOMPARE(dm().pedp->valor(QStringLiteral("C_EST")).toString(), QStringLiteral("T"));
        // The stored image file is unchanged after the "T".
        QCOMPARE(leerArchivo(of->almacen.ruta("cp815.12")), kImagen);
    }

    // ---------------------------------------------------------- IMAP route

    // A failing answer does not stop the route: failures do not count
    // towards the limit of a pass, and what failed in an earlier pass waits
    // behind the newer answers.
    void buzonFalloNoDetieneLaRuta()
    {
        usarBuzon(1);
        int confirmados = 0;
        // Counts calls and succeeds without touching the database, so the same confirmation can be
        // applied any number of times.
        of->correo().manejadores.ProcesaConfirmo = [&](Tdm&) {
            ++confirmados;
            return true;
        };
        // The oldest message is one that cannot be applied, followed by two confirmations.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(9999)}, {"resp.tif", kImagen}})));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        dm().RecibirCorreo();
        // With a limit of 1, the failure did not use up the pass: one confirmation was still
        // applied, and one line was reported.
        QCOMPARE(confirmados, 1);
        QCOMPARE(reporte.size(), 1);
        // The newer answer first; the failed one is not tried again.
        dm().RecibirCorreo();
        QCOMPARE(confirmados, 2);
        QCOMPARE(reporte.size(), 1);
        // Alone, it is tried at every pass, and stays unread.
        dm().RecibirCorreo();
        QCOMPARE(confirmados, 2);
        QCOMPARE(reporte.size(), 2);
        QCOMPARE(srv->buzon("oficina").size(), 1);
        // The two applied answers were moved to the Trash folder.
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 2);
        QList<BuzonImap::Elemento> lista;
        QString err;
        QVERIFY(of->correo().buzon()->elementos(lista, err));
        QCOMPARE(lista.size(), 1);
        QVERIFY(lista[0].noLeido);
        // Once it can be applied, it is.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_PED = 9999")));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(9999), QStringLiteral("C"));
        QCOMPARE(srv->buzon("oficina").size(), 0);
    }

    void buzonLimitePorPasada()
    {
        usarBuzon(2);
        int llamadas = 0;
        of->correo().manejadores.ProcesaConfirmo = [&](Tdm&) {
            ++llamadas;
            return true;
        };
        // Five confirmations, then a CONFIRMO with no attachments, which the operator marks as
        // read.
        for (int i = 0; i < 5; ++i)
            QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        QVERIFY(srv->entregar("oficina", mensajeSimple("CONFIRMO")));
        QList<BuzonImap::Elemento> lista;
        QString err;
        QVERIFY(of->correo().buzon()->elementos(lista, err));
        QCOMPARE(lista.size(), 6);
        // The operator has read the last one already.
        QVERIFY(of->correo().buzon()->marcarLeido(lista.last().uid, true, err));
        dm().RecibirCorreo();
        QCOMPARE(llamadas, 2);
        // Working files are numbered by the message's place within the pass.
        QVERIFY(QFile::exists(of->almacen.ruta("1resp.dat")));
        QVERIFY(QFile::exists(of->almacen.ruta("2resp.dat")));
        dm().RecibirCorreo();
        QCOMPARE(llamadas, 4);
        dm().RecibirCorreo();
        dm().RecibirCorreo();
        // 2 + 2 + 1 = 5 calls, and the fourth pass finds nothing new.
        QCOMPARE(llamadas, 5);
        QCOMPARE(dm().ContadorMensajes, 5);
        // Only the operator's own read one is left, and no longer listed.
        QVERIFY(of->correo().buzon()->elementos(lista, err));
        QCOMPARE(lista.size(), 0);
        QCOMPARE(srv->buzon("oficina").size(), 1);
        // The read message stays in the inbox, and the five applied ones are in Trash.
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 5);
    }

    // The mailbox stays open between passes; what arrived meanwhile is
    // taken by the very next pass.
    void buzonEntregadoEntrePasadas()
    {
        usarBuzon();
        // The first pass opens the mailbox while nothing is waiting.
        dm().RecibirCorreo();
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("T"));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("RECHAZO", {{"resp.dat", resp(4711, "R")}})));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("R"));
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 2);
    }

    // Many answers waiting and a large image (their lines once passed
    // libcurl's limit on response lines).
    void buzonMuchosYGrandes()
    {
        // A limit above the 61 messages, so one pass takes them all.
        usarBuzon(100);
        int llamadas = 0;
        of->correo().manejadores.ProcesaConfirmo = [&](Tdm&) {
            ++llamadas;
            return true;
        };
        for (int i = 0; i < 60; ++i)
            QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        QByteArray grande = kImagen;
        // At least 1200 * 1024 = 1,228,800 bytes.
        for (int i = 0; grande.size() < 1200 * 1024; ++i)
            grande += QByteArray::number(i * 7919);
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(4711)}, {"resp.tif", grande}})));
        dm().RecibirCorreo();
        QCOMPARE(reporte, QStringList());
        QCOMPARE(llamadas, 60);
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QCOMPARE(leerArchivo(of->almacen.ruta("c4711.12")), grande);
        QCOMPARE(srv->buzon("oficina").size(), 0);
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 61);
        QVERIFY(of->correo().VaciarEliminados());
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 0);
    }

    void buzonRespTiff()
    {
        usarBuzon();
        // A four-letter TIFF extension is accepted for the image.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"RESP.DAT", resp(4711)}, {"RESP.TIFF", kImagen}})));
        // The counter starts at a nonzero value, and the answer must still be applied.
        dm().ContadorMensajes = 6;
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QCOMPARE(leerArchivo(of->almacen.ruta("c4711.12")), kImagen);
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 1);
    }

    // A failing handler leaves its message unread in the inbox, reported.
    void buzonManejadorFallido()
    {
        usarBuzon();
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"resp.dat", resp(9999)}, {"resp.tif", kImagen}})));
        dm().RecibirCorreo();
        QCOMPARE(reporte.size(), 1);
        QVERIFY(reporte[0].contains(QStringLiteral(" - Error al procesar correo: ")));
        QList<BuzonImap::Elemento> lista;
        QString err;
        QVERIFY(of->correo().buzon()->elementos(lista, err));
        QCOMPARE(lista.size(), 1);
        QVERIFY(lista[0].noLeido);
        // Nothing was moved to Trash.
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 0);
    }

    void buzonRechazoFallido()
    {
        usarBuzon();
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("RECHAZO", {{"resp.dat", resp(9999, "R")}})));
        dm().RecibirCorreo();
        // A rejection that cannot be applied raises its own dialog.
        QVERIFY(of->dialogos().textos().contains(QStringLiteral("ERROR: No se pudo procesar un rechazo")));
    }

    void buzonNombrePeligroso()
    {
        usarBuzon();
        // A name that climbs out of the folder is refused, and nothing is written one level up.
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"../resp.dat", resp(4711, "T")}})));
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("E"));
        QCOMPARE(reporte.size(), 1);
        QVERIFY(reporte[0].contains(QStringLiteral("no es un nombre de archivo válido")));
        QVERIFY(!QFile::exists(of->almacen.ruta("../1resp.dat")));
        QCOMPARE(srv->buzon("oficina").size(), 1);
    }

    // Only what the program moved to the deleted items goes at the end.
    void vaciarEliminados()
    {
        usarBuzon();
        // Delivered straight into the Trash folder, as the operator's own letter.
        QVERIFY(srv->entregar("oficina+Trash", mensajeSimple("Carta propia del operador")));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        dm().RecibirCorreo();
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 2);
        // Only the message the program moved there is removed.
        QVERIFY(of->correo().VaciarEliminados());
        const auto quedan = srv->buzon("oficina", "Trash");
        QCOMPARE(quedan.size(), 1);
        QVERIFY(quedan[0].contains("Carta propia del operador"));
    }
};

QTEST_MAIN(TestRecepcion)
#include "test_recepcion.moc"
