#include "common/espera.h"
#include "common/reloj.h"
#include "exchange/consultas_central.h"
#include "exchange/estado_central.h"
#include "services/http.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"
#include "tests/support/servidor_crudo.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using kez::prueba::DobleCentral;

namespace {

// Binds an ephemeral loopback port only to learn its number; the server is destroyed on return, so
// a later connection to that port is normally refused.
quint16 puertoCerrado()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

}  // namespace

class TestConsultasCentral : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<DobleCentral> doble;
    // Every header written to the state area carries this fixed time, as "12/12/2026 10:00:00".
    RelojFijo reloj_{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};
    // The time-outs of the queries are measured on this clock, so a limit passes only when a test
    // hook advances it, however slow the machine is.
    RelojEsperaManual relojEspera_;

    Tdm& dm() { return a->dm(); }
    QStringList area() { return AreaEstadoCentral::de(dm()).lineas(); }
    QStringList mensajes() { return a->dialogos().textos(); }

    // Binds the values positionally, in list order. It returns isActive() rather than exec()'s
    // result, so a failed statement gives false and the QVERIFY around the call fails, after the
    // error has been logged.
    bool sql(const QString& s, const QVariantList& p = {})
    {
        QSqlQuery q(dm().db());
        q.prepare(s);
        for (const auto& v : p)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << s << q.lastError().text();
        return q.isActive();
    }
    // The base addresses, in priority order (given out of order on purpose).
    void urls(const QStringList& bases)
    {
        // Rows go in from last to first, so the order of insertion never matches the priority. For
        // {A, B}, B is inserted first with N_PRIOR 2, then A with N_PRIOR 1.
        QVERIFY(sql(QStringLiteral("DELETE FROM url")));
        for (int i = bases.size() - 1; i >= 0; --i)
            QVERIFY(sql(QStringLiteral("INSERT INTO url (N_PRIOR, X_URL) VALUES (?, ?)"), {i + 1, bases[i]}));
        // Closes the url dataset, so the next query rereads the table instead of using the rows it
        // had before.
        dm().url->cerrar();
    }
    // The same path as kez(), but on a closed port, so a connection to it is refused.
    QString cerrada() { return QStringLiteral("http://127.0.0.1:%1/kez/").arg(puertoCerrado()); }
    QString kez() { return doble->base() + QStringLiteral("kez/"); }
    void oficial(int numero, const QString& estado)
    {
        // The request goes in through the post path with PostAutorizado set, then its number and
        // state are overwritten by rowid. This gives a known C_PED that the listings can name.
        QVERIFY(a->insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        QVERIFY(sql(QStringLiteral("UPDATE ped SET C_PED = ?, C_EST = ? WHERE rowid = ?"),
                    {numero, estado, dm().ped->rowid()}));
        dm().FlushBuffers(dm().ped);
    }
    QString estadoOficial(int numero)
    {
        QSqlQuery q(dm().db());
        q.prepare(QStringLiteral("SELECT C_EST FROM ped WHERE C_PED = ?"));
        q.addBindValue(numero);
        // Gives an empty string both when the query fails and when no row has that number.
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

private Q_SLOTS:
    void init()
    {
        // The clocks are installed before the store is created, so everything the store builds
        // sees the fixed time and the manual wait clock.
        Reloj::instalar(&reloj_);
        // A fresh manual clock, so ms() starts at zero in each test.
        relojEspera_ = RelojEsperaManual();
        RelojEspera::instalar(&relojEspera_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        // A one-second limit. The error texts checked below show it as "en 1 segundos".
        QVERIFY(dm().GuardarConfig(QStringLiteral("http_espera"), QStringLiteral("1")));
    }
    void cleanup()
    {
        // The server and the store go first, then the clock hooks and the wait view are
        // uninstalled, so no later test sees pointers to this test's objects.
        doble.reset();
        a.reset();
        Reloj::instalar(nullptr);
        RelojEspera::instalar(nullptr);
        Espera::instalarVista(nullptr);
    }

    // ObtenerUrl moves on to the next row whatever the first one does wrong.
    void pasoALaSiguienteDireccion_data()
    {
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QString>("error");
        QTest::newRow("rechaza") << "rechaza" << "rechazó la conexión.";
        QTest::newRow("nunca responde") << "nunca" << "no respondió en 1 segundos.";
        QTest::newRow("gotea") << "goteo" << "no terminó de responder en 1 segundos.";
        QTest::newRow("redirige a otro servidor") << "redirige" << "no se siguió la redirección.";
        QTest::newRow("error 404") << "404" << "respondió con el error HTTP 404: la página pedida no existe.";
        QTest::newRow("cuerpo vacío") << "vacío" << "devolvió una respuesta vacía.";
        QTest::newRow("cuerpo de 50 MB") << "enorme" << "excede el tamaño máximo aceptado (8 MB).";
    }
    void pasoALaSiguienteDireccion()
    {
        QFETCH(QString, falla);
        QFETCH(QString, error);
        DobleCentral primero;
        QVERIFY(primero.escuchar());
        prueba::ServidorCrudo lento;
        const QString ruta = QStringLiteral("GetEstReg.asp?reg=12");
        QString base1 = primero.base() + QStringLiteral("a/");
        // Time passes only when the test says so: no limit depends on how
        // fast the machine sends or reads a body.
        if (falla == u"rechaza") {
            // A closed port: the connection is refused at once.
            base1 = cerrada();
        } else if (falla == u"nunca") {
            primero.nuncaResponde(QStringLiteral("/a/") + ruta);
            // When the request arrives, the wait clock jumps by exactly the one-second limit, so
            // the limit expires without any real waiting.
            primero.alRecibir = [this](const DobleCentral::Recibido&) { relojEspera_.avanzar(1000); };
        } else if (falla == u"goteo") {
            QVERIFY(lento.escuchar());
            lento.respuesta = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
            lento.goteo = QByteArray(100000, '1');
            // The declared length is never reached: each dripped chunk adds 300 ms to the wait
            // clock, so the limit passes after a few chunks.
            lento.alGotear = [this] { relojEspera_.avanzar(300); };
            base1 = lento.base() + QStringLiteral("a/");
        } else if (falla == u"redirige") {
            // Redirects to the second row's own page. Since recibidos must hold exactly one
            // request, the redirect was not followed, and the second row was reached as a row of
            // its own.
            primero.redirigir(QStringLiteral("/a/") + ruta, (doble->base() + QStringLiteral("kez/") + ruta).toUtf8(),
                              302);
        }
        else if (falla == u"vacío")
            primero.pagina(QStringLiteral("/a/") + ruta, QByteArray());
        else if (falla == u"enorme")
            primero.pagina(QStringLiteral("/a/") + ruta, QByteArray(50 * 1024 * 1024, '1'));
        // The second row always answers, so the first half of each row checks that the first row's
        // failure is passed over.
        doble->pagina(QStringLiteral("/kez/") + ruta, "1234;T|567\r\n");
        urls({base1, kez()});

        ConsultasCentral c(dm());
        QString cuerpo, err;
        QVERIFY(c.ObtenerUrl(ruta, &cuerpo, &err));
        QCOMPARE(cuerpo, QStringLiteral("1234;T|567\r\n"));
        QCOMPARE(err, QString());
        QCOMPARE(doble->recibidos.size(), 1);
        // The drip row gives up only after the clock has gone past the full second.
        if (falla == u"goteo")
            QVERIFY(relojEspera_.ms() >= 1000);

        // With the second row gone the first row's failure is the answer.
        urls({base1});
        QVERIFY(!c.ObtenerUrl(ruta, &cuerpo, &err));
        // Only the start and the end of the error are fixed; the address between them depends on
        // the port.
        QVERIFY2(err.startsWith(QStringLiteral("No hay respuesta en la dirección especificada:\r")), qPrintable(err));
        QVERIFY2(err.endsWith(error), qPrintable(err));
        QCOMPARE(cuerpo, QString());
    }

    // "Cancelar" ends the query: the next address is not tried.
    void cancelarNoPasaALaSiguiente()
    {
        DobleCentral primero;
        QVERIFY(primero.escuchar());
        primero.nuncaResponde(QStringLiteral("/a/x.asp"));
        // Advancing by kMostrarTrasMs on arrival makes the wait show its view. The scripted view
        // cancels as soon as it is shown.
        primero.alRecibir = [this](const DobleCentral::Recibido&) { relojEspera_.avanzar(Espera::kMostrarTrasMs); };
        doble->pagina(QStringLiteral("/kez/x.asp"), "ok");
        urls({primero.base() + QStringLiteral("a/"), kez()});
        VistaEsperaGuion vista;
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);
        ConsultasCentral c(dm());
        QString cuerpo, err;
        QVERIFY(!c.ObtenerUrl(QStringLiteral("x.asp"), &cuerpo, &err));
        // The error names the host and port of the row that was cancelled. An empty recibidos
        // shows the second row was never asked.
        QCOMPARE(err, QStringLiteral("Se canceló la espera de 127.0.0.1:%1.").arg(primero.puerto()));
        QVERIFY(doble->recibidos.isEmpty());
        QCOMPARE(vista.mostradas.size(), 1);
    }

    // A reception tick during the wait for the state listings does not run
    // inside it: it runs once, after, when nothing waits.
    void recepcionDiferida()
    {
        // The listing answers after a delay, which keeps a wait running while the reception timer
        // fires.
        doble->pagina(QStringLiteral("/kez/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS", 200, 100);
        QVERIFY(dm().GuardarConfig(QStringLiteral("c_reg"), QStringLiteral("12")));
        QVERIFY(dm().GuardarConfig(QStringLiteral("c_regp"), QStringLiteral("0")));
        urls({kez()});
        int pasadas = 0;
        bool dentro = false;
        // Counts the reception passes and records whether any of them ran while a wait was in
        // progress.
        dm().RecibirCorreo = [&] {
            ++pasadas;
            dentro = dentro || Espera::enCurso();
        };
        doble->alRecibir = [this](const DobleCentral::Recibido&) {
            // Starting the timer at 1 ms from inside the request makes it fire during the wait.
            dm().timerRecepcion.setInterval(1);
            dm().timerRecepcion.start();
        };
        ConsultasCentral c(dm());
        c.EstadoWeb();
        QCOMPARE(pasadas, 0);
        // A long interval, so after the held tick has run once, no second pass comes while
        // QTRY_COMPARE polls.
        dm().timerRecepcion.setInterval(60000);
        QTRY_COMPARE(pasadas, 1);
        QVERIFY(!dentro);
        dm().timerRecepcion.stop();
    }

    // Measured with real elapsed time, not the manual clock. It passes only if a refused
    // connection is reported at once and the next row is tried at once.
    void falloRapidoAnteRechazo()
    {
        doble->pagina(QStringLiteral("/kez/x.asp"), "ok");
        urls({cerrada(), cerrada(), kez()});
        // A long time-out: waiting it out on either refused row could not go unseen.
        QVERIFY(dm().GuardarConfig(QStringLiteral("http_espera"), QStringLiteral("20")));
        ConsultasCentral c(dm());
        QString cuerpo, err;
        QElapsedTimer t;
        t.start();
        QVERIFY(c.ObtenerUrl(QStringLiteral("x.asp"), &cuerpo, &err));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    }

    void cabecerasDelPedido()
    {
        doble->pagina(QStringLiteral("/kez/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS");
        urls({kez()});
        ConsultasCentral c(dm());
        QString cuerpo, err;
        QVERIFY(c.ObtenerUrl(QStringLiteral("GetEstReg.asp?reg=12"), &cuerpo, &err));
        const auto& r = doble->recibidos.first();
        QCOMPARE(r.metodo, QByteArray("GET"));
        QCOMPARE(r.cabecera("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
        QCOMPARE(r.cabecera("Accept"), QByteArray("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
        QCOMPARE(r.cabecera("Pragma"), QByteArray("no-cache"));
        QCOMPARE(r.cabecera("Cache-Control"), QByteArray("no-cache"));
    }

    void sinTablaUrl()
    {
        // Dropping the table and closing the dataset makes the reopen in ObtenerUrl fail. The
        // error then names url.dbf.
        QVERIFY(sql(QStringLiteral("DROP TABLE url")));
        dm().url->cerrar();
        ConsultasCentral c(dm());
        QString cuerpo, err;
        QVERIFY(!c.ObtenerUrl(QStringLiteral("x.asp"), &cuerpo, &err));
        QCOMPARE(err, QStringLiteral("ERROR: No se pudo abrir la tabla url.dbf"));
    }

    // The button's path: both listings, the reports, the local updates.
    void estadoWeb()
    {
        // Official request 1234 starts in state E; the listing moves it to T.
        oficial(1234, QStringLiteral("E"));
        QVERIFY(sql(QStringLiteral("INSERT INTO pedp (C_PED, C_REG, C_EST) VALUES (10, 12, 'E')")));
        dm().FlushBuffers(dm().pedp);
        // The official listing answers after 600 ms. That window is where the ticks below are
        // counted.
        doble->pagina(QStringLiteral("/kez/GetEstReg.asp?reg=12"), "1234;T|567\r\n", 200, 600);
        // "10;C|50" sets pedp row 10 to C_EST C and N_EXPE 50, as checked at the end.
        doble->pagina(QStringLiteral("/kez/GetEstRegp.asp?reg=12"), "10;C|50");
        urls({kez()});
        ConsultasCentral c(dm());
        QStringList estados;
        c.alCambiarEstado = [&](const QString& s) { estados << s; };
        // A line from before; EstadoWeb must clear it.
        AreaEstadoCentral::de(dm()).agregar(QStringLiteral("anterior"));

        // While the first answer is awaited: mail is held, timers run, input is refused.
        bool correoDuranteEspera = true, bloqueado = false;
        int tics = 0;
        QTimer tic;
        tic.setInterval(10);
        // Each tick checks whether the mail flag is held and whether input is blocked.
        // correoDuranteEspera starts true and turns false on the first tick that sees the mail
        // held.
        QObject::connect(&tic, &QTimer::timeout, [&] {
            ++tics;
            if (!dm().CorreoLibre)
                correoDuranteEspera = false;
            bloqueado = bloqueado || BloqueoEntrada::activo();
        });
        tic.start();
        c.EstadoWeb();
        tic.stop();

        QVERIFY(!correoDuranteEspera);
        QVERIFY(bloqueado);
        // A frozen wait lets no tick through during the 600 ms; a painting one lets dozens.
        QVERIFY2(tics >= 5, qPrintable(QString::number(tics)));
        // The mail flag and the input block are both released once the query returns.
        QVERIFY(dm().CorreoLibre);
        QVERIFY(!BloqueoEntrada::activo());
        QCOMPARE(estados, (QStringList{
                              "Obteniendo el estado de los pedidos oficiales vía Web, por favor espere...",
                              "Obteniendo el estado de los pedidos personales vía Web, por favor espere...",
                              "Listo",
                          }));
        const QStringList l = area();
        QVERIFY(!l.contains(QStringLiteral("anterior")));
        QCOMPARE(l.first(), QStringLiteral("Estado de pedidos oficiales en KEZ Central al 12/12/2026 10:00:00"));
        QVERIFY(l.contains(QStringLiteral("Estado de pedidos personales en KEZ Central al 12/12/2026 10:00:00")));
        QCOMPARE(estadoOficial(1234), QStringLiteral("T"));
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT C_EST, N_EXPE FROM pedp WHERE C_PED = 10")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("C"));
        QCOMPARE(q.value(1).toInt(), 50);
        QCOMPARE(a->dialogos().nivelReloj, 0);
    }

    void estadoWebConCorreoOcupado()
    {
        urls({kez()});
        ConsultasCentral c(dm());
        // Mail busy: EstadoWeb warns and stops before any request, and it leaves the flag as it
        // found it.
        dm().CorreoLibre = false;
        c.EstadoWeb();
        QCOMPARE(mensajes(),
                 QStringList{"Advertencia: Se están recibiendo mensajes. \rVuelva a intentar en unos instantes."});
        QVERIFY(doble->recibidos.isEmpty());
        QVERIFY(!dm().CorreoLibre);
    }

    void estadoWebSinRespuesta()
    {
        urls({cerrada()});
        // Only the official listing is expected in the area here: two lines, its error header and
        // the message.
        QVERIFY(dm().GuardarConfig(QStringLiteral("c_regp"), QStringLiteral("0")));
        oficial(1, QStringLiteral("E"));
        ConsultasCentral c(dm());
        c.EstadoWeb();
        const QStringList l = area();
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0], QStringLiteral("Error al obtener el estado de los pedidos oficiales vía Web: "));
        QVERIFY(l[1].startsWith(QStringLiteral("Mensaje: No hay respuesta en la dirección especificada:\r127.0.0.1:")));
        QCOMPARE(c.estado(), QStringLiteral("Error al obtener el estado de los pedidos oficiales vía Web..."));
        // On failure the local state is left as it was, and the mail flag is released.
        QCOMPARE(estadoOficial(1), QStringLiteral("E"));
        QVERIFY(dm().CorreoLibre);
    }

    void resultadosWeb()
    {
        QVERIFY(sql(QStringLiteral("INSERT INTO pedp (C_PED, C_REG, C_EST) VALUES (88, 12, 'E')")));
        dm().FlushBuffers(dm().pedp);
        // "88;C|910,P" sets pedp row 88 to C_EST C, N_EXPE 910 and C_RES P.
        doble->pagina(QStringLiteral("/kez/GetEstResP.asp?reg=12"), "88;C|910,P\r\n");
        urls({kez()});
        ConsultasCentral c(dm());
        dm().CorreoLibre = false;  // the results query does not look at it
        c.ResultadosWeb();
        QCOMPARE(area().first(), QStringLiteral("Resultado de pedidos personales en KEZ Central al 12/12/2026 10:00:00"));
        QCOMPARE(c.estado(), QStringLiteral("Listo"));
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT C_EST, C_RES, N_EXPE FROM pedp WHERE C_PED = 88")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("C"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("P"));
        QCOMPARE(q.value(2).toInt(), 910);

        // The same object with an unreachable row: the area then starts with the error header.
        urls({cerrada()});
        c.ResultadosWeb();
        QCOMPARE(area().first(), QStringLiteral("Error al obtener el resultado de los pedidos personales vía Web:"));
        QCOMPARE(c.estado(), QStringLiteral("Error al obtener el resultado de los pedidos personales vía Web..."));
    }

    void korvat_data()
    {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("titulo");
        // Only the ESTADO and OFICINA lines are kept, in order, joined by "\r"; the OTRO line is
        // dropped.
        QTest::newRow("informado") << QByteArray("ESTADO=En juzgado\r\nOTRO=x\r\nOFICINA=Mesa 3\r\n") << 200
                                   << "ESTADO=En juzgado\rOFICINA=Mesa 3" << "Estado en Korvat";
        // Without an OFICINA line the query counts as not reported.
        QTest::newRow("sin oficina") << QByteArray("ESTADO=En juzgado\r\n") << 200
                                     << "Error: Kez Central no ha informado el estado en Korvat" << "Error";
        QTest::newRow("no hay página") << QByteArray() << 404
                                       << "Error en la comunicación con Kez Central.\rMensaje: No hay respuesta en la "
                                          "dirección especificada:\r127.0.0.1:"
                                       << "Error";
    }
    void korvat()
    {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, estado);
        QFETCH(QString, mensaje);
        QFETCH(QString, titulo);
        if (estado == 200)
            doble->pagina(QStringLiteral("/kez/EstadoKorvat.asp?tram=U567&pedkez=1234&regkez=12"), cuerpo);
        urls({kez()});
        ConsultasCentral c(dm());
        c.ConsultaKorvat(1234, 567, 12, QStringLiteral("U"));
        QCOMPARE(doble->recibidos.size(), 1);
        QCOMPARE(doble->recibidos.first().ruta, QStringLiteral("/kez/EstadoKorvat.asp?tram=U567&pedkez=1234&regkez=12"));
        QCOMPARE(a->dialogos().mensajes.size(), 1);
        QVERIFY2(a->dialogos().mensajes.first().texto.startsWith(mensaje), qPrintable(a->dialogos().mensajes.first().texto));
        const auto& m = a->dialogos().mensajes.first();
        // A message with no title of its own is compared by its type's default title.
        QCOMPARE(m.titulo.isEmpty() ? Dialogos::tituloDe(m.tipo) : m.titulo, titulo);
        // No region or no case number: nothing is asked.
        c.ConsultaKorvat(1234, 0, 12, QStringLiteral("U"));
        c.ConsultaKorvat(1234, 567, 0, QStringLiteral("W"));
        // The count is still one, so neither call with a zero sent a request.
        QCOMPARE(doble->recibidos.size(), 1);
    }

    // The state queries go through the configured proxy with its user and
    // the password of the secret store.
    void proxy()
    {
        DobleCentral proxy;
        QVERIFY(proxy.escuchar());
        proxy.exigirProxy(QStringLiteral("usuario"), QStringLiteral("secreto1"));
        proxy.pagina(QStringLiteral("/kez/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS");
        QVERIFY(dm().GuardarConfig(QStringLiteral("http_proxy"), QStringLiteral("127.0.0.1")));
        QVERIFY(dm().GuardarConfig(QStringLiteral("http_port"), QString::number(proxy.puerto())));
        QVERIFY(dm().GuardarConfig(QStringLiteral("proxy_user"), QStringLiteral("usuario")));
        // The password goes to the secret store, not to the configuration.
        QVERIFY(dm().GuardarClaveProxy(QStringLiteral("usuario"), QStringLiteral("secreto1")));
        urls({kez()});
        {
            ConsultasCentral c(dm());
            QVERIFY(mensajes().isEmpty());
            QString cuerpo, err;
            QVERIFY2(c.ObtenerUrl(QStringLiteral("GetEstReg.asp?reg=12"), &cuerpo, &err), qPrintable(err));
            QCOMPARE(cuerpo, QStringLiteral("NO_HAY_PEDIDOS"));
            QVERIFY(doble->recibidos.isEmpty());
            // Basic authentication: "Basic " followed by base64 of "usuario:secreto1".
            QCOMPARE(proxy.recibidos.last().cabecera("Proxy-Authorization"),
                     QByteArray("Basic ") + QByteArray("usuario:secreto1").toBase64());
        }
        // A wrong password is refused by the proxy and never shown.
        QVERIFY(dm().GuardarClaveProxy(QStringLiteral("usuario"), QStringLiteral("otra22")));
        {
            ConsultasCentral c(dm());
            QString cuerpo, err;
            QVERIFY(!c.ObtenerUrl(QStringLiteral("GetEstReg.asp?reg=12"), &cuerpo, &err));
            QVERIFY2(err.endsWith(QStringLiteral("El proxy no aceptó el usuario y la contraseña configurados.")),
                     qPrintable(err));
            // The refused password appears nowhere in the error shown.
            QVERIFY(!err.contains(QStringLiteral("otra22")));
        }
        // A password that cannot be read (another user name) is asked for again.
        QVERIFY(dm().GuardarConfig(QStringLiteral("proxy_user"), QStringLiteral("otro")));
        // Building the object with a user whose password cannot be read asks for the credentials
        // again at once, before any query.
        ConsultasCentral c(dm());
        QCOMPARE(mensajes(), QStringList{"Por favor vuelva a poner el usuario y contraseña del proxy.\n\r"
                                         "Para esto vaya a Utilidades | Configuración | Proxy"});
    }

    void https()
    {
        DobleCentral seguro;
        // A certificate that the default checks do not accept. The first query must fail
        // verification.
        QVERIFY(seguro.usarTls(QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.pem"),
                               QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.key")));
        QVERIFY(seguro.escuchar());
        // No /kez/ prefix here: the row is the base address itself.
        seguro.pagina(QStringLiteral("/GetEstReg.asp?reg=12"), "NO_HAY_PEDIDOS");
        urls({seguro.base()});
        QString cuerpo, err;
        {
            ConsultasCentral c(dm());
            QVERIFY(!c.ObtenerUrl(QStringLiteral("GetEstReg.asp?reg=12"), &cuerpo, &err));
            QVERIFY2(err.contains(QStringLiteral("No se pudo verificar la identidad de 127.0.0.1:")), qPrintable(err));
        }
        // Naming the same certificate as the trusted authority lets a new ConsultasCentral accept
        // the server.
        QVERIFY(dm().GuardarConfig(QStringLiteral("https_ca"), QStringLiteral(KEZ_FIXTURES_DIR "/tls/central.pem")));
        ConsultasCentral c(dm());
        QVERIFY2(c.ObtenerUrl(QStringLiteral("GetEstReg.asp?reg=12"), &cuerpo, &err), qPrintable(err));
        QCOMPARE(cuerpo, QStringLiteral("NO_HAY_PEDIDOS"));
    }
};

QTEST_GUILESS_MAIN(TestConsultasCentral)
#include "test_consultas_central.moc"
