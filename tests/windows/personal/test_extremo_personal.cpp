// A personal request the whole way on real mail servers, as the counter
// clerk drives it through its window: entered with its stub, prints taken,
// sent, confirmed and answered by a central-unit double, the answer shown,
// the receipt and the answer report printed.
#include "common/reloj.h"
#include "exchange/datos_salida.h"
#include "exchange/mime.h"
#include "exchange/recepcion.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "store/ui/edicion_datos.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "tests/windows/informes/pdf_prueba.h"
#include "windows/informes/rp_compr.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/personal/tfpedp.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;
using namespace kez::prueba;
using B = NavegadorDatos::Boton;

namespace {
const QDate kHoy(2026, 12, 12);
QString C(const char* s) { return QString::fromUtf8(s); }
}  // namespace

class TestExtremoPersonal : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    RelojFijo reloj_{QDateTime(kHoy, QTime(11, 0, 0))};

    // The central unit's side: subject and attachments of the one message waiting.
    QMap<QString, QByteArray> recibidoPorCentral(QString* asunto)
    {
        if (!srv->esperar(C("central"), 1))
            return {};
        return adjuntosDelMensaje(srv->buzon(C("central")).first(), asunto);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Reloj::instalar(&reloj_);
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void cleanupTestCase()
    {
        srv.reset();
        Reloj::instalar(nullptr);
    }

    void pedidoPersonalDePuntaAPunta()
    {
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        Oficina of;
        QVERIFY(of.crear());
        of.configurar(*srv, {{"x_toregp", "central@kez.test"}});
        Tdm& dm = of.dm();
        dm.VersionPrograma = QStringLiteral("2.18b");
        dm.ModoBiometrico = true;
        dm.ChequearBoleta = false;
        dm.DocObligatoria = false;
        dm.ImprimirConfP = true;
        const QString carpeta = of.almacen.carpeta();

        TrpCompr comprobante(dm);
        TrpContesPriv carta(dm);
        QStringList vistas, impresas;
        dm.ventanasRespuestas.imprimirContestacionP = [&] {
            QString e;
            QVERIFY2(carta.ImprimirPdf(carpeta + C("contestacion.pdf"), &e), qPrintable(e));
        };
        dm.ventanasRespuestas.imprimirImagen = [&](const QString& archivo) { impresas << QFileInfo(archivo).fileName(); };

        VentanasPedidoPersonal v;
        v.EnviarPedidoP = [&dm] { EnviarPedidoP(dm); };
        v.EnviarCorreccionP = [&dm] { EnviarCorreccionP(dm); };
        v.rpCompr = [&] {
            QString e;
            QVERIFY2(comprobante.ImprimirPdf(carpeta + C("comprobante.pdf"), &e), qPrintable(e));
        };
        v.FVerImg = [&](const QString& archivo) { vistas << QString::fromLatin1(leerArchivo(archivo)); };
        v.LiveScan = [&] {
            if (!dm.pedp->enEdicion() && !dm.pedp->editar())
                return false;
            QFile f(carpeta + C("edit.zip"));
            f.open(QIODevice::WriteOnly);
            f.write("PK\x03\x04 diez dedos");
            return true;
        };
        v.FBioVerif = [](const QString&) { return std::optional<OperadorVerificado>({321, C("marta")}); };
        TFPedP w(dm, v);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Entered at the counter: "Agregar", the stub, the citizen, "Aceptar".
        w.nvPed->pulsar(B::Insertar);
        QVERIFY(dm.pedp->enEdicion());
        w.dbTalon->setFocus();
        QTest::keyClicks(w.dbTalon, C("01000012345"));
        QTest::keyClick(w.dbTalon, Qt::Key_Return);
        QCOMPARE(dm.pedp->texto(C("C_TRAM")), C("1"));
        QCOMPARE(dm.pedp->valor(C("C_PRIOR")).toInt(), 1);
        QTest::keyClicks(w.f_pago, C("10/12/2026"));
        QTest::keyClicks(w.x_ape1, C("o'brien"));
        QTest::keyClicks(w.x_nom1, C("ana  maria"));
        QTest::keyClicks(w.DBEdit4, C("28765432"));
        QTest::keyClicks(w.f_nac, C("01/02/1990"));
        for (const auto& [campo, valor] : {std::pair<const char*, QVariant>{"C_TDOC", "1"}, {"C_SEXO", "F"}, {"C_NAC", 1}})
            dm.pedp->setValor(C(campo), valor);
        w.nvPed->pulsar(B::Aceptar);
        QCOMPARE(of.dialogos().textos(), QStringList());
        QCOMPARE(dm.pedp->valor(C("C_PED")).toInt(), 1);
        QCOMPARE(dm.pedp->texto(C("X_NOM1")), C("ANA MARIA"));
        const QString codigo = dm.pedp->texto(C("C_SEGUR"));
        QCOMPARE(codigo.size(), 10);

        // The flat prints, confirmed by the operator.
        w.LiveScan1Click();
        QCOMPARE(of.dialogos().textos(),
                 QStringList{C("Las impresiones dactilares de la solicitud 1\rhan sido grabadas exitosamente!")});
        of.dialogos().mensajes.clear();
        QVERIFY(QFile::exists(carpeta + C("zp1.12")));

        // The receipt: its number and security code, printed and in bar codes.
        w.btImpCompClick();
        const QString texto = textoPdf(carpeta + C("comprobante.pdf"));
        QVERIFY2(texto.contains(codigo), qPrintable(texto));
        QVERIFY2(texto.contains(C("O'BRIEN")), qPrintable(texto));
        const QStringList codigos = codigosPdf(carpeta + C("comprobante.pdf"));
        QVERIFY2(codigos.contains(codigo), qPrintable(codigos.join(u',')));
        QVERIFY2(codigos.contains(C("1/12")), qPrintable(codigos.join(u',')));

        // "&Enviar".
        w.btEnvClick();
        QCOMPARE(of.dialogos().textos(), QStringList());
        QCOMPARE(dm.pedp->texto(C("C_EST")), C("E"));
        QString asunto;
        const auto adjuntos = recibidoPorCentral(&asunto);
        QCOMPARE(asunto, C("KEZ PEDIDO PERSONAL"));
        QCOMPARE(adjuntos.keys(), (QStringList{C("huella.zip"), C("ped.dat")}));
        const QString datos = QString::fromLatin1(adjuntos.value(C("ped.dat")));
        for (const char* linea : {"c_ped=1\r\n", "x_ape1=O'BRIEN\r\n", "n_doc=28765432\r\n", "c_pago=01000012345\r\n",
                                  "verif_id=321\r\n"})
            QVERIFY2(datos.contains(QString::fromLatin1(linea), Qt::CaseInsensitive), linea);
        QVERIFY(datos.contains(C("c_segur=") + codigo + C("\r\n"), Qt::CaseInsensitive));

        // In process, then answered with its image.
        QVERIFY(srv->entregar(C("oficina"), mensajeConAdjuntos(C("CONFIRMOP"),
                                                               {{C("resp.dat"), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\n"
                                                                                "n_expe=700\r\nc_est=T\r\n"}})));
        RecibirCorreo(dm);
        dm.pedp->refrescar();
        QCOMPARE(dm.pedp->texto(C("C_EST")), C("T"));
        QCOMPARE(dm.pedp->valor(C("N_EXPE")).toLongLong(), 700);
        QTemporaryDir dir;
        QVERIFY(escribirFichaValida(dir.filePath(C("r.tif"))));
        const QByteArray imagen = leerArchivo(dir.filePath(C("r.tif")));
        QVERIFY(srv->entregar(C("oficina"),
                              mensajeConAdjuntos(C("CONTESTACIONP"),
                                                 {{C("resp.dat"), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=701\r\n"
                                                                  "c_est=C\r\nc_res=P\r\n"},
                                                  {C("resp.tif"), imagen}})));
        RecibirCorreo(dm);
        dm.pedp->refrescar();
        QCOMPARE(dm.pedp->texto(C("C_EST")), C("C"));
        QCOMPARE(dm.pedp->valor(C("F_CON")).toDate(), kHoy);
        QCOMPARE(w.c_ped->text(), C("1"));
        QCOMPARE(leerArchivo(carpeta + C("cp1.12")), imagen);
        QCOMPARE(impresas, QStringList{C("cp1.12")});
        QCOMPARE(srv->buzon(C("oficina")).size(), 0);

        // "&Contestación" opens the answer image.
        w.btContesClick();
        QCOMPARE(vistas, QStringList{QString::fromLatin1(imagen)});
        // The answer report printed on arrival.
        const QString contestacion = textoPdf(carpeta + C("contestacion.pdf"));
        QVERIFY2(contestacion.contains(C("O'BRIEN")), qPrintable(contestacion));
        QVERIFY2(contestacion.contains(C("701")), qPrintable(contestacion));

        // Changed after the central unit took it: sent again as a correction.
        of.dialogos().respuestas.push_back(Dialogos::Respuesta::Si);
        w.nvPed->pulsar(B::Editar);
        QCOMPARE(dm.pedp->texto(C("C_EST")), C("D"));
        w.nvPed->pulsar(B::Aceptar);
        srv->vaciar(C("central"));
        w.btEnvClick();
        QCOMPARE(recibidoPorCentral(&asunto).keys(), QStringList{C("ped.dat")});
        QCOMPARE(asunto, C("CORRECCIONP"));
        dm.ventanasRespuestas = {};
        w.close();
    }
};

QTEST_MAIN(TestExtremoPersonal)
#include "test_extremo_personal.moc"
