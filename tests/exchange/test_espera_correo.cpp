/*
 * Checks that mail work runs through the program's wait and that "Cancelar" ends it, using a
 * manual clock and a scripted view that cancels as soon as it is shown. The first test points a
 * POP3 session at a local server that accepts but never greets. The server's accept handler
 * advances the clock to the show threshold, so the wait appears and is cancelled while the
 * transfer is blocked. The second test saves a message's attachments, once untouched and once with
 * the cancel landing mid-work, and checks which files remain. Both tests uninstall the clock and
 * view right after the call under test, before comparing results.
 */
#include "common/espera.h"
#include "exchange/curl_sesion.h"
#include "exchange/mime.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

// Mail transfers wait through the program's wait: "Cancelar" ends one that
// a silent server would hold, and the session opens a new connection after.
class TestEsperaCorreo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cancelarUnServidorMudo()
    {
        // The wait reaches Espera::kMostrarTrasMs only when the test calls avanzar on this clock,
        // not when real time passes.
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        VistaEsperaGuion vista;
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);
        // Accepts and never greets.
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> conexiones;
        // The handler runs on this thread, so it can only fire while ejecutar is handling events
        // during its wait. Keeping the sockets in the list holds the connections open without a
        // greeting.
        connect(&mudo, &QTcpServer::newConnection, &mudo, [&] {
            while (QTcpSocket* s = mudo.nextPendingConnection())
                conexiones << s;
            // Advancing by exactly the show delay makes the wait appear while the session is still
            // waiting for a greeting that never comes.
            reloj.avanzar(Espera::kMostrarTrasMs);
        });
        SesionCurl sesion;
        sesion.configurar(SesionCurl::Protocolo::Pop3, QStringLiteral("127.0.0.1"), mudo.serverPort(),
                          QStringLiteral("kez"), QStringLiteral("clave"), ModoTls::Ninguno, {}, 120000);
        SesionCurl::Transferencia t;
        t.orden = "STAT";
        t.sinCuerpo = true;
        QString err;
        // A cancelled transfer reports failure and fills err.
        QVERIFY(!sesion.ejecutar(t, err));
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        // The error names the host and port of the wait that was cancelled, and only one wait was
        // shown.
        QCOMPARE(err, QStringLiteral("Se canceló la espera del servidor de correo 127.0.0.1:%1.").arg(mudo.serverPort()));
        QCOMPARE(vista.mostradas, QStringList{QStringLiteral("al servidor de correo 127.0.0.1:%1").arg(mudo.serverPort())});
        // After the cancel the session is no longer connected, so its next transfer has to open a
        // new connection.
        QVERIFY(!sesion.conectado());
        QVERIFY(!Espera::enCurso());
    }

    // Saving a message's attachments is a wait of its own: "Cancelar" takes
    // back every file of the message, and the error says so.
    void cancelarLaGrabacionDeAdjuntos_data()
    {
        QTest::addColumn<bool>("cancelar");
        QTest::newRow("sin cancelar") << false;
        QTest::newRow("cancelada") << true;
    }
    void cancelarLaGrabacionDeAdjuntos()
    {
        QFETCH(bool, cancelar);
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        QSemaphore seguir;
        // After the scripted view has shown (and, with cancelarAlMostrar, cancelled) the wait, the
        // view releases the semaphore so the worker blocked in renombrar can go on.
        struct Vista : VistaEsperaGuion {
            QSemaphore* seguir = nullptr;
            void mostrar(Espera& e) override
            {
                VistaEsperaGuion::mostrar(e);
                seguir->release();
            }
        } vista;
        vista.seguir = &seguir;
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);

        QTemporaryDir dir;
        const QString origen = dir.filePath(QStringLiteral("origen/"));
        const QString destino = dir.filePath(QStringLiteral("destino/"));
        QVERIFY(QDir().mkpath(origen) && QDir().mkpath(destino));
        QStringList adjuntos;
        // Two 64 KiB attachments, each filled with a different byte: 'd' for resp.dat and 't' for
        // resp.tif.
        for (const char* nombre : {"resp.dat", "resp.tif"}) {
            QFile f(origen + QString::fromLatin1(nombre));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(64 * 1024, nombre[5]));
            adjuntos << f.fileName();
        }
        // A file that does not belong to the message must survive a cancel. The rollback may
        // remove only what this message wrote.
        QFile ajeno(destino + QStringLiteral("otro.dat"));
        QVERIFY(ajeno.open(QIODevice::WriteOnly) && ajeno.write("de antes") == 8);
        ajeno.close();
        THeaderMsg cabecera;
        cabecera.Recipients = QStringLiteral("oficina@kez.test");
        cabecera.Subject = QStringLiteral("CONTESTACION");
        const QString crudo = dir.filePath(QStringLiteral("mensaje.eml"));
        QString err;
        QVERIFY2(mime::componer(cabecera, QStringLiteral("central@kez.test"), QStringLiteral("x"), adjuntos, crudo, err),
                 qPrintable(err));

        // The worker holds on its first name until the wait has shown (and,
        // when asked, been cancelled): the cut lands mid-work.
        bool primero = true;
        // Each attachment is saved as "1" plus its name, so "resp.dat" becomes "1resp.dat". On the
        // first name in the cancel row, the clock advance is queued to the main thread and the
        // worker blocks until the view has shown.
        const auto renombrar = [&](const QString& nombre) {
            if (cancelar && primero) {
                primero = false;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&reloj] { reloj.avanzar(Espera::kMostrarTrasMs); },
                    Qt::QueuedConnection);
                seguir.acquire();
            }
            return QStringLiteral("1") + nombre;
        };
        QStringList guardados;
        bool cancelado = false;
        const bool ok = guardarAdjuntosAparte(crudo, destino, &guardados, err, renombrar, 1, nullptr, &cancelado);
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        QVERIFY(!Espera::enCurso());
        QDir d(destino);
        const QStringList quedan = d.entryList(QDir::Files, QDir::Name);
        // Without a cancel the clock never moves, so no wait is shown and both renamed files sit
        // beside the untouched one.
        if (!cancelar) {
            QVERIFY2(ok, qPrintable(err));
            QVERIFY(!cancelado);
            QCOMPARE(quedan, (QStringList{QStringLiteral("1resp.dat"), QStringLiteral("1resp.tif"),
                                          QStringLiteral("otro.dat")}));
            QCOMPARE(guardados.size(), 2);
            QCOMPARE(vista.mostradas, QStringList());
            return;
        }
        // After a cancel, none of the message's files remain, guardados is empty, and only the
        // file from before is left.
        QVERIFY(!ok);
        QVERIFY(cancelado);
        QCOMPARE(err, QStringLiteral("Se canceló la grabación de los adjuntos del mensaje: no quedó grabado ninguno."));
        QCOMPARE(vista.mostradas, QStringList{QStringLiteral("que se graben en el disco los adjuntos del mensaje")});
        QCOMPARE(quedan, QStringList{QStringLiteral("otro.dat")});
        QCOMPARE(guardados, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestEsperaCorreo)
#include "test_espera_correo.moc"
