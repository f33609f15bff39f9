#include "common/espera.h"
#include "exchange/curl_sesion.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace kez;

// Mail transfers wait through the program's wait: "Cancelar" ends one that
// a silent server would hold, and the session opens a new connection after.
class TestEsperaCorreo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cancelarUnServidorMudo()
    {
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        VistaEsperaGuion vista;
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);
        // Accepts and never greets.
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> conexiones;
        connect(&mudo, &QTcpServer::newConnection, &mudo, [&] {
            while (QTcpSocket* s = mudo.nextPendingConnection())
                conexiones << s;
            reloj.avanzar(Espera::kMostrarTrasMs);
        });
        SesionCurl sesion;
        sesion.configurar(SesionCurl::Protocolo::Pop3, QStringLiteral("127.0.0.1"), mudo.serverPort(),
                          QStringLiteral("kez"), QStringLiteral("clave"), ModoTls::Ninguno, {}, 120000);
        SesionCurl::Transferencia t;
        t.orden = "STAT";
        t.sinCuerpo = true;
        QString err;
        QVERIFY(!sesion.ejecutar(t, err));
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        QCOMPARE(err, QStringLiteral("Se canceló la espera del servidor de correo 127.0.0.1:%1.").arg(mudo.serverPort()));
        QCOMPARE(vista.mostradas, QStringList{QStringLiteral("al servidor de correo 127.0.0.1:%1").arg(mudo.serverPort())});
        QVERIFY(!sesion.conectado());
        QVERIFY(!Espera::enCurso());
    }
};

QTEST_GUILESS_MAIN(TestEsperaCorreo)
#include "test_espera_correo.moc"
