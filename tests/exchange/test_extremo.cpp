// An official request the whole way on real mail servers: entered, sent,
// read by a central-unit double, confirmed, answered with its image, the
// answer stored, reported and printed; an answer that cannot be applied
// stays in the mailbox.
#include "common/reloj.h"
#include "exchange/datos_salida.h"
#include "exchange/mime.h"
#include "exchange/ui/ventanas_respuestas.h"
#include "oficina_prueba.h"
#include "servidores_correo.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/reporte/tfreporte.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;
using namespace kez::prueba;

namespace {

// Fixed date for the whole run. The clock below is pinned to 11:00 on it, so the dates in the sent
// data, in the activity report line and in F_CON are all predictable.
const QDate kHoy(2026, 12, 12);

// What the office sends for a request entered with the fewest fields.
const QByteArray kPedDat = lineasCrLf({
    "[DATA]", "c_ped=1", "c_sexo=M", "c_tdoc=", "c_nac=1", "c_prov=1", "c_org=1", "f_ped=12/12/2026", "x_sec=",
    "x_dom=Av. Comodoro Py 2002", "c_codpos=1104", "x_loc=Buenos Aires", "x_delito=", "n_pront=", "x_ape1=PEREZ",
    "x_ape2=", "x_nom1=JUAN", "x_nom2=", "x_nom3=", "f_nac=", "n_edad=", "n_doc=", "c_provci=", "x_nompadr1=",
    "x_nompadr2=", "x_nompadr3=", "x_apemadr1=", "x_apemadr2=", "x_nommadr1=", "x_nommadr2=", "x_nommadr3=",
    "m_enviado=False", "m_contesta=False", "x_obs=", "c_reg=12", "n_expe=", "f_con=", "c_prior=1", "n_causa=",
    "c_est=I", "c_tdel=101", "c_carped=C", "x_expp=", "c_clasder=_____", "c_clasizq=_____", "m_especial=False",
    "m_menor=False", "x_rechazo=", "c_version=2.18b", "n_ref=", "c_prefijo=", "c_sufijo=", "m_exc_art51=False",
    "m_tomada_tvr=False", "x_org=Juzgado Federal en lo Criminal y Correccional Nro 1",
});

// Counts the pages of a PDF by running pdfinfo and reading its "Pages:" line. It returns -1 when
// the tool cannot start, does not finish within 60 seconds or prints no such line, so a failed
// count never equals an expected page count.
int paginasPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// Runs one end-to-end test per data row against the real servers. srv lives for the whole test
// case, while the office is rebuilt for each row.
class TestExtremo : public QObject {
    Q_OBJECT
    std::unique_ptr<ServidoresCorreo> srv;
    // Created fresh at the start of each row and reset at its end, so no row sees the database or
    // files of another.
    std::unique_ptr<Oficina> of;
    // Installed by address in initTestCase and removed in cleanupTestCase, so this member has to
    // stay alive for as long as it is installed.
    RelojFijo reloj_{QDateTime(kHoy, QTime(11, 0, 0))};

    Tdm& dm() { return of->dm(); }
    QString ruta(const QString& n) { return of->almacen.ruta(n); }
    // Refreshes the request before reading it, so the value is what the send or reception code
    // last wrote to the database, not a cached row.
    QVariant campo(const char* nombre)
    {
        dm().ped->refrescar();
        return dm().ped->valor(QString::fromLatin1(nombre));
    }
    // The central unit's side: the attachments of the one message waiting.
    QMap<QString, QByteArray> recibidoPorCentral(QString* asunto)
    {
        // Waits for exactly one message in the central mailbox. If none arrives it returns an
        // empty map, and the key comparisons that follow then fail.
        if (!srv->esperar(QStringLiteral("central"), 1))
            return {};
        return adjuntosDelMensaje(srv->buzon(QStringLiteral("central")).first(), asunto);
    }

    // One reception pass over the office mailbox. Each call tries again whatever an earlier pass
    // left there.
    void pasada() { RecibirCorreo(dm()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The clock is installed before the servers start, so every timestamp the test takes comes
        // from the fixed clock.
        Reloj::instalar(&reloj_);
        srv = std::make_unique<ServidoresCorreo>(true);
        QVERIFY2(srv->listo(), qPrintable(srv->error()));
    }
    void cleanupTestCase()
    {
        srv.reset();
        Reloj::instalar(nullptr);
    }

    void pedidoOficialDePuntaAPunta_data()
    {
        // "N" sends and receives through the office's own account and "S" through the desktop
        // mailbox. Both rows must give the same results.
        QTest::addColumn<QString>("usaOutlook");
        QTest::newRow("cuenta propia") << "N";
        QTest::newRow("buzón del escritorio") << "S";
    }
    void pedidoOficialDePuntaAPunta()
    {
        QFETCH(QString, usaOutlook);
        // Empties the three mailboxes so that the single-message wait and the mailbox counts below
        // see only this row's traffic.
        for (const char* u : {"oficina", "central", "reenvio"})
            srv->vaciar(QString::fromLatin1(u));
        of = std::make_unique<Oficina>();
        QVERIFY(of->crear());
        of->configurar(*srv, {{"x_toreg", "central@kez.test"}, {"usaOutlook", usaOutlook}});
        // Checks that the configuration took this row's route before anything is sent.
        QCOMPARE(dm().correo->UsaOutlook, usaOutlook == QLatin1String("S"));
        // The version ends up in c_version of the sent data, which kPedDat expects to be 2.18b.
        dm().VersionPrograma = QStringLiteral("2.18b");
        TFreporte reporte;
        TrpContesPriv carta(dm());
        QPrinter impresora(QPrinter::HighResolution);
        impresora.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = ruta(QStringLiteral("impreso.pdf"));
        impresora.setOutputFileName(pdf);
        // Wires the answer windows to the report, the letter and the PDF printer, so a printed
        // answer lands in impreso.pdf.
        conectarVentanasRespuestas(dm(), reporte, carta, nullptr, &impresora);

        // Entered through the record rules, with its card.
        QVERIFY(of->almacen.insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        // The card is written under the name the data module picks and read back, so the sent
        // attachment can be compared with it byte for byte.
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoHuella())));
        const QByteArray ficha = leerArchivo(ruta(dm().ArchivoHuella()));

        // "&Enviar".
        EnviarPedido(dm());
        // An empty list of dialog texts means sending raised no error and asked nothing.
        QCOMPARE(of->dialogos().textos(), QStringList());
        QCOMPARE(campo("C_EST").toString(), QStringLiteral("E"));
        QString asunto;
        const auto adjuntos = recibidoPorCentral(&asunto);
        QCOMPARE(asunto, QStringLiteral("KEZ PEDIDO OFICIAL"));
        // QMap keys come out sorted, so huella.tif comes before ped.dat.
        QCOMPARE(adjuntos.keys(), (QStringList{QStringLiteral("huella.tif"), QStringLiteral("ped.dat")}));
        QCOMPARE(adjuntos.value(QStringLiteral("ped.dat")), kPedDat);
        QCOMPARE(adjuntos.value(QStringLiteral("huella.tif")), ficha);

        // CONFIRMO, taken by a reception pass.
        QVERIFY(srv->entregar(QStringLiteral("oficina"),
                              mensajeConAdjuntos(QStringLiteral("CONFIRMO"),
                                                 {{QStringLiteral("resp.dat"),
                                                   "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\n"}})));
        pasada();
        QCOMPARE(campo("C_EST").toString(), QStringLiteral("T"));
        QCOMPARE(campo("N_EXPE"), QVariant(900LL));
        // The report line carries the fixed clock's date and time.
        QVERIFY(reporte.lineas().contains(QStringLiteral("12/12/2026 11:00:00  Pedido Oficial 1 Recibido y en Trámite")));
        // An answer that was applied is removed from the server.
        QCOMPARE(srv->buzon(QStringLiteral("oficina")).size(), 0);

        // One that cannot be applied (another office's number) stays.
        QVERIFY(srv->entregar(QStringLiteral("oficina"),
                              mensajeConAdjuntos(QStringLiteral("CONFIRMO"),
                                                 {{QStringLiteral("resp.dat"),
                                                   "[DATA]\r\nc_ped=1\r\nc_reg=99\r\nn_expe=900\r\nc_est=T\r\n"}})));
        // Office 99 does not match the request's office 12, so this pass cannot apply the message
        // and it stays in the mailbox.
        pasada();
        QCOMPARE(srv->buzon(QStringLiteral("oficina")).size(), 1);

        // The answer with its image.
        QTemporaryDir dir;
        QVERIFY(escribirFichaValida(dir.filePath(QStringLiteral("r.tif"))));
        const QByteArray imagen = leerArchivo(dir.filePath(QStringLiteral("r.tif")));
        QVERIFY(srv->entregar(
            QStringLiteral("oficina"),
            mensajeConAdjuntos(QStringLiteral("CONTESTACION"),
                               {{QStringLiteral("resp.dat"), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=901\r\n"},
                                {QStringLiteral("resp.tif"), imagen}})));
        pasada();
        QCOMPARE(campo("C_EST").toString(), QStringLiteral("C"));
        QCOMPARE(campo("M_CONTESTA"), QVariant(true));
        QCOMPARE(campo("F_CON"), QVariant(kHoy));
        QCOMPARE(campo("N_EXPE"), QVariant(901LL));
        // The answer image is stored as c plus the request number plus the office number, here
        // c1.12.
        QCOMPARE(leerArchivo(ruta(QStringLiteral("c1.12"))), imagen);
        QCOMPARE(paginasPdf(pdf), 1);
        // The working files of the answer are gone once it has been applied.
        QVERIFY(!QFile::exists(ruta(QStringLiteral("resp.dat"))));
        QVERIFY(!QFile::exists(ruta(QStringLiteral("resp.tif"))));
        // Only the one that cannot be applied waits, tried at every pass.
        const auto quedan = srv->buzon(QStringLiteral("oficina"));
        QCOMPARE(quedan.size(), 1);
        QVERIFY(quedan.first().contains(
            QByteArray("[DATA]\r\nc_ped=1\r\nc_reg=99\r\nn_expe=900\r\nc_est=T\r\n").toBase64()));
        // Cleared before the office goes, so nothing in the data module still refers to the local
        // report, letter and printer.
        dm().ventanasRespuestas = {};
        of.reset();
    }
};

QTEST_MAIN(TestExtremo)
#include "test_extremo.moc"
