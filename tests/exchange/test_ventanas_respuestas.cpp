/*
 * Checks that processed answers from the central unit reach the printer and the activity report.
 * This is tested both when the windows are wired by hand through conectarVentanasRespuestas and
 * when the whole Aplicacion wires them. Each test runs on a temporary store with a clock fixed at
 * kHoy 10:00:00, so report lines carry a predictable time stamp. A recording mail object takes the
 * place of the mail sender, so the messages sent can be inspected. Answers are fed as resp.dat,
 * plus resp.tif for images, written into the store before each Procesa call, and printed output is
 * read back with the pdfinfo and pdftotext tools.
 */
#include "app/aplicacion.h"
#include "app/tfmenu.h"
#include "common/reloj.h"
#include "exchange/respuestas.h"
#include "exchange/ui/ventanas_respuestas.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "tests/support/almacen_temporal.h"
#include "windows/informes/rp_contes_priv.h"
#include "windows/oficial/tfped.h"
#include "windows/reporte/tfreporte.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace kez;
using namespace kez::prueba;

namespace {

const QDate kHoy(2026, 12, 12);

// Waits up to 60 s. A timeout or a nonzero exit gives an empty string, so callers see no match
// instead of an error.
QString ejecutar(const QString& programa, const QStringList& argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the number after "Pages:" in pdfinfo's output. It returns -1 when the tool fails or no
// such line appears.
int paginasPdf(const QString& pdf)
{
    const auto m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(ejecutar(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

class TestVentanasRespuestas : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    RelojFijo reloj_{QDateTime(kHoy, QTime(10, 0, 0))};
    // Non-owning pointer to the recorder owned by dm().correo; it is valid only between init and
    // cleanup.
    CorreoGrabador* correo = nullptr;
    std::unique_ptr<TdmMail> mail;

    Tdm& dm() { return a->dm(); }
    QString ruta(const QString& n) { return a->ruta(n); }

    // Official request 1, sent, with a valid card.
    void pedidoEnviado()
    {
        // Inserts complete official request 1 and posts it with PostAutorizado set. It then writes
        // a valid card where dm() expects the fingerprint file.
        QVERIFY(a->insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoHuella())));
    }

private Q_SLOTS:
    void init()
    {
        // The clock is installed before the store is created, so everything the store stamps uses
        // the fixed time.
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        mail = std::make_unique<TdmMail>(dm());
        // The recorder keeps its files in the store's folder, and ownership then passes to dm().
        auto c = std::make_unique<CorreoGrabador>(dm(), *mail);
        c->carpeta = a->carpeta();
        correo = c.get();
        dm().correo = std::move(c);
    }
    void cleanup()
    {
        // The recorder is dropped before mail because it was built over *mail. The store goes
        // next, and the clock is uninstalled last.
        a->dm().correo.reset();
        mail.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    // The answer image and the postal letter reach the printer; the report
    // lines reach the activity report, shown.
    void imprimeYReporta()
    {
        TFreporte reporte;
        TrpContesPriv carta(dm());
        QPrinter impresora(QPrinter::HighResolution);
        impresora.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = ruta(QStringLiteral("salida.pdf"));
        impresora.setOutputFileName(pdf);
        // Wires the local report, letter and printer into dm(). The last line of this test clears
        // that wiring before these locals are destroyed.
        conectarVentanasRespuestas(dm(), reporte, carta, nullptr, &impresora);
        pedidoEnviado();

        // c_est=T gives the "Recibido y en Trámite" report line.
        escribirArchivo(ruta(QStringLiteral("resp.dat")), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\n");
        QVERIFY(ProcesaConfirmo(dm()));
        QCOMPARE(reporte.lineas().last(), QStringLiteral("12/12/2026 10:00:00  Pedido Oficial 1 Recibido y en Trámite"));
        QVERIFY(reporte.isVisible());

        // Without c_est, and with a resp.tif present, the answer image is printed, which yields a
        // one-page PDF.
        escribirArchivo(ruta(QStringLiteral("resp.dat")), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nn_expe=900\r\n");
        QVERIFY(escribirFichaValida(ruta(QStringLiteral("resp.tif"))));
        QVERIFY(ProcesaContestacion(dm()));
        QCOMPARE(paginasPdf(pdf), 1);
        QVERIFY(QFile::exists(ruta(QStringLiteral("c1.12"))));

        // A personal answer by registered post, with the letter printed.
        QFile::remove(pdf);
        // Personal request 815 is inserted directly in state E, and pedp is refreshed so that it
        // sees the new row.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO pedp (C_PED, X_APE1, X_NOM1, C_REG, C_EST) "
                                                 "VALUES (815, 'NUNEZ', 'ANA', 12, 'E')")));
        dm().pedp->refrescar();
        // Turns on printing of the postal letter, so n_cert CERT-1 must appear in both the report
        // line and the printed text.
        dm().ImprimirConfP = true;
        escribirArchivo(ruta(QStringLiteral("resp.dat")),
                        "[DATA]\r\nc_ped=815\r\nc_reg=12\r\nn_expe=55\r\nc_est=C\r\nn_cert=CERT-1\r\nc_res=R\r\n");
        QVERIFY(ProcesaContestacionP(dm()));
        QCOMPARE(reporte.lineas().last(),
                 QStringLiteral("12/12/2026 10:00:00  Pedido Personal 815 Contestado por vía postal, carta "
                                "certificada número CERT-1"));
        const QString texto = ejecutar(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(texto.contains(QStringLiteral("CERT-1")), qPrintable(texto));
        QCOMPARE(a->dialogos().textos(), QStringList());
        dm().ventanasRespuestas = {};
    }

    // The program's own wiring: "&Enviar" sends; answers land in its report.
    void enElPrograma()
    {
        pedidoEnviado();
        Aplicacion programa(dm());
        auto* fped = programa.menu().findChild<TFped*>(QStringLiteral("Fped"));
        QVERIFY(fped);
        QVERIFY(fped->btEnv->isEnabled());
        // A click on "&Enviar" sends ped.dat and huella.tif through the recorder with no dialog,
        // and the request's C_EST becomes "E".
        fped->btEnv->click();
        QCOMPARE(a->dialogos().textos(), QStringList());
        QCOMPARE(correo->enviados.size(), 1);
        QCOMPARE(correo->enviados[0].adjuntos, (QStringList{QStringLiteral("ped.dat"), QStringLiteral("huella.tif")}));
        QVERIFY(correo->enviados[0].contenido.value(QStringLiteral("ped.dat")).startsWith("[DATA]\r\nc_ped=1\r\n"));
        dm().ped->refrescar();
        QCOMPARE(dm().ped->texto(QStringLiteral("C_EST")), QStringLiteral("E"));

        // c_est=R with x_obs produces the rejection line with the observations, in the report the
        // program itself created under its menu.
        escribirArchivo(ruta(QStringLiteral("resp.dat")), "[DATA]\r\nc_ped=1\r\nc_reg=12\r\nc_est=R\r\nx_obs=Ilegible\r\n");
        QVERIFY(ProcesaRechazo(dm()));
        auto* reporte = programa.menu().findChild<TFreporte*>();
        QVERIFY(reporte);
        QCOMPARE(reporte->lineas().last(),
                 QStringLiteral("12/12/2026 10:00:00  Pedido Oficial 1 Rechazado. Observaciones:Ilegible"));
        QVERIFY(reporte->isVisible());
    }
};

QTEST_MAIN(TestVentanasRespuestas)
#include "test_ventanas_respuestas.moc"
