#include "common/dialogos.h"
#include "exchange/buzon_imap.h"
#include "exchange/tdmmail.h"
#include "exchange/tsmime.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"

#include <QFile>
#include <QTest>

using namespace kez;
using namespace kez::prueba;

namespace {

const QByteArray kImagen("II*\0 imagen de la contestacion", 31);

QByteArray resp(int pedido, const char* estado = "C")
{
    return "[DATA]\r\nc_ped=" + QByteArray::number(pedido) + "\r\nc_reg=12\r\nn_expe=900\r\nc_est=" + estado + "\r\n";
}

}  // namespace

class TestRecepcion : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    std::unique_ptr<Oficina> of;
    QStringList estados, reporte, impresos;
    int mostrado = 0;

    Tdm& dm() { return of->dm(); }
    QString estadoPedido(qlonglong c)
    {
        dm().ped->refrescar();
        return dm().ped->buscarClave(c) ? dm().ped->valor(QStringLiteral("C_EST")).toString() : QStringLiteral("-");
    }
    int enServidor()
    {
        int n = 0;
        QString err;
        of->mail->GetTotMsgInbox(n, err);
        of->mail->desconectarPOP3();
        return n;
    }
    void usarBuzon(int maximo = 1)
    {
        of->configurar(*srv, {{"usaOutlook", "S"}});
        QVERIFY(of->correo().OutlookListo);
        dm().MaxContestaciones = maximo;
        conectarPantalla();
    }
    void conectarPantalla()
    {
        of->correo().pantalla.MostrarEstado = [this](const QString& t) { estados << t; };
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
        of->configurar(*srv);
        estados.clear();
        reporte.clear();
        impresos.clear();
        mostrado = 0;
        conectarPantalla();
        auto& v = dm().ventanasRespuestas;
        v.agregarReporte = [this](const QString& l) { reporte << l; };
        v.mostrarReporte = [this] { ++mostrado; };
        v.imprimirImagen = [this](const QString& a) { impresos << a; };
        // Official request 4711 of office 12, sent.
        QVERIFY(of->almacen.insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        dm().PostAutorizado = false;
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_PED = 4711, C_REG = 12, M_ENVIADO = 1, C_EST = 'E'")));
        dm().ped->refrescar();
    }
    void cleanup() { of.reset(); }
    void cleanupTestCase() { srv.reset(); }

    void buzonVacio()
    {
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
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 1 - No procesados: 1 - Reenviados: 1 "));
        QVERIFY(estados.contains(QStringLiteral("Procesando mensajes de correo...(Procesados: 1 -  No Procesados: 0 - "
                                                "Reenviados: 0) - Total en el servidor: 2")));
        QCOMPARE(estadoPedido(4711), QStringLiteral("C"));
        QVERIFY(QFile::exists(of->almacen.ruta("c4711.12")));
        QCOMPARE(impresos, QStringList{QStringLiteral("c4711.12")});
        QCOMPARE(enServidor(), 1);
        QVERIFY(srv->esperar("reenvio", 1));
        QVERIFY(srv->buzon("reenvio").first().contains("Subject: Consulta de un vecino (REENVIO KEZ REGIONAL)"));
        QCOMPARE(reporte.size(), 1);
        QVERIFY2(reporte[0].contains(QStringLiteral(
                     " - Error al procesar correo: Error RecibirMsgIndyToKez: No se pudo procesar el mensaje en la base "
                     "KEZ: ERROR ProcesaMsgIndyToKEZ: Error al procesar pedido oficial contestado - MsgId: <adjuntos")),
                 qPrintable(reporte[0]));
        QCOMPARE(mostrado, 1);
        // The one left is tried again, and fails again, at the next pass.
        dm().RecibirCorreo();
        QCOMPARE(estados.last(), QStringLiteral("Total mensajes de correo: Procesados: 0 - No procesados: 1 - Reenviados: 0 "));
    }

    void asuntoEnMinusculasSeReenvia()
    {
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
        QCOMPARE(enServidor(), 0);
    }

    // The pass waits while a request is open for editing, and while another
    // pass or a mail window holds the mailbox.
    void guardas()
    {
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        QVERIFY(dm().ped->editar());
        dm().RecibirCorreo();
        QVERIFY(estados.isEmpty());
        dm().ped->cancelar();
        dm().CorreoLibre = false;
        dm().RecibirCorreo();
        QVERIFY(estados.isEmpty());
        dm().CorreoLibre = true;
        dm().RecibirCorreo();
        QCOMPARE(estadoPedido(4711), QStringLiteral("T"));
    }

    void faltaConfiguracion()
    {
        of->configurar(*srv, {{"pop3Name", ""}, {"pop3Port", "x"}, {"emailFwd", ""}, {"clave", ""}});
        conectarPantalla();
        dm().RecibirCorreo();
        QCOMPARE(of->dialogos().textos().last(),
                 QStringLiteral("Falta configurar datos del correo: \rServidor Pop3\rPuerto Pop3\rContraseña Usuario"
                                "\rCuenta de reenvío"));
        QVERIFY(estados.isEmpty());
    }

    void servidorCaido()
    {
        of->configurar(*srv, {{"pop3Port", "1"}});
        conectarPantalla();
        dm().RecibirCorreo();
        QVERIFY2(estados.last().startsWith(QStringLiteral(
                     "Error al procesar mensajes de correo: Error GetTotMsgInbox: Error ConnectPOP3: ")),
                 qPrintable(estados.last()));
        QVERIFY(dm().CorreoLibre);
    }

    // ---------------------------------------------------------- IMAP route

    void buzonLimitePorPasada()
    {
        usarBuzon(2);
        int llamadas = 0;
        of->correo().manejadores.ProcesaConfirmo = [&](Tdm&) {
            ++llamadas;
            return true;
        };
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
        QVERIFY(QFile::exists(of->almacen.ruta("1resp.dat")));
        QVERIFY(QFile::exists(of->almacen.ruta("2resp.dat")));
        dm().RecibirCorreo();
        QCOMPARE(llamadas, 4);
        dm().RecibirCorreo();
        dm().RecibirCorreo();
        QCOMPARE(llamadas, 5);
        QCOMPARE(dm().ContadorMensajes, 5);
        // Only the operator's own read one is left, and no longer listed.
        QVERIFY(of->correo().buzon()->elementos(lista, err));
        QCOMPARE(lista.size(), 0);
        QCOMPARE(srv->buzon("oficina").size(), 1);
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 5);
    }

    // The mailbox stays open between passes; what arrived meanwhile is
    // taken by the very next pass.
    void buzonEntregadoEntrePasadas()
    {
        usarBuzon();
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
        usarBuzon(100);
        int llamadas = 0;
        of->correo().manejadores.ProcesaConfirmo = [&](Tdm&) {
            ++llamadas;
            return true;
        };
        for (int i = 0; i < 60; ++i)
            QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        QByteArray grande = kImagen;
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
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONTESTACION", {{"RESP.DAT", resp(4711)}, {"RESP.TIFF", kImagen}})));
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
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 0);
    }

    void buzonRechazoFallido()
    {
        usarBuzon();
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("RECHAZO", {{"resp.dat", resp(9999, "R")}})));
        dm().RecibirCorreo();
        QVERIFY(of->dialogos().textos().contains(QStringLiteral("ERROR: No se pudo procesar un rechazo")));
    }

    void buzonNombrePeligroso()
    {
        usarBuzon();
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
        QVERIFY(srv->entregar("oficina+Trash", mensajeSimple("Carta propia del operador")));
        QVERIFY(srv->entregar("oficina", mensajeConAdjuntos("CONFIRMO", {{"resp.dat", resp(4711, "T")}})));
        dm().RecibirCorreo();
        QCOMPARE(srv->buzon("oficina", "Trash").size(), 2);
        QVERIFY(of->correo().VaciarEliminados());
        const auto quedan = srv->buzon("oficina", "Trash");
        QCOMPARE(quedan.size(), 1);
        QVERIFY(quedan[0].contains("Carta propia del operador"));
    }
};

QTEST_MAIN(TestRecepcion)
#include "test_recepcion.moc"
