/*
 * Tests how answer data files are parsed and applied to the office's requests. leerRespuesta is
 * checked on its own against raw byte inputs. The Procesa functions are checked on CONFIRMO,
 * RECHAZO and CONTESTACION files for official requests (table ped) and personal ones (pedp).
 * Before each test, init builds a fresh store with a fixed clock, a recording mail object and
 * window callbacks that record report lines, printed images and confirmation reports. It also adds
 * official request 4711 in state "E" and personal request 815 with earlier answer fields. Each
 * test writes resp.dat (and resp.tif) into the store folder, calls one Procesa function and reads
 * the fields back through campo.
 */
#include "common/carpeta.h"
#include "common/reloj.h"
#include "exchange/respuestas.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "tests/support/almacen_temporal.h"

#include <QFile>
#include <QTest>

using namespace kez;
using namespace kez::prueba;

namespace {

// The fixed clock at reloj_ is set to this day at 09:30:05, so F_CON stamps equal kHoy and every
// expected report line starts with kInicio followed by two spaces.
const QDate kHoy(2026, 12, 12);
const QString kInicio = QStringLiteral("12/12/2026 09:30:05");
// The explicit length keeps the embedded null byte and the text after it. Stored images are
// compared byte for byte against this array.
const QByteArray kImagen("II*\0 imagen de la contestacion", 31);

// Prepends the section header with CRLF. The rows that test header spelling or its absence build
// their bytes by hand instead.
QByteArray resp(const QByteArray& cuerpo) { return "[DATA]\r\n" + cuerpo; }

}  // namespace

class TestRespuestas : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // Installed as the global clock in init and uninstalled in cleanup, so the dates and report
    // stamps written by the processing code are fixed.
    RelojFijo reloj_{QDateTime(kHoy, QTime(9, 30, 5))};
    // Non-owning: init moves the object into dm().correo. It stays valid until cleanup resets that
    // pointer.
    CorreoGrabador* correo = nullptr;
    // The CorreoGrabador is built over this object, so cleanup destroys dm().correo before
    // resetting mail.
    std::unique_ptr<TdmMail> mail;
    // reporte collects lines passed to agregarReporte, and impresos collects file names passed to
    // imprimirImagen. mostrado counts mostrarReporte calls, and informes keeps the C_PED current
    // in pedp at each imprimirContestacionP.
    QStringList reporte, impresos;
    int mostrado = 0;
    QList<qlonglong> informes;

    Tdm& dm() { return a->dm(); }
    QString ruta(const QString& n) { return a->ruta(n); }
    bool existe(const QString& n) { return QFile::exists(ruta(n)); }
    // prefijo reproduces the mail-program route, where a message's files carry its counter as a
    // prefix, e.g. "7resp.dat".
    void recibido(const QByteArray& dat, bool conImagen = false, const QString& prefijo = {})
    {
        escribirArchivo(ruta(prefijo + QStringLiteral("resp.dat")), dat);
        if (conImagen)
            escribirArchivo(ruta(prefijo + QStringLiteral("resp.tif")), kImagen);
    }
    // Refreshes first so rows written by the processing code are seen. A missing key returns a
    // marker string, so comparisons fail visibly instead of reading another row.
    QVariant campo(Dataset* d, qlonglong cped, const char* nombre)
    {
        d->refrescar();
        if (!d->buscarClave(cped))
            return QStringLiteral("<sin pedido>");
        return d->valor(QString::fromLatin1(nombre));
    }

private Q_SLOTS:
    // Runs before every test, so each one starts from the same two requests and empty recorders.
    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        mail = std::make_unique<TdmMail>(dm());
        // carpeta points the recorder at the store folder, where the received files are written.
        auto c = std::make_unique<CorreoGrabador>(dm(), *mail);
        c->carpeta = a->carpeta();
        correo = c.get();
        dm().correo = std::move(c);
        reporte.clear();
        impresos.clear();
        informes.clear();
        mostrado = 0;
        auto& v = dm().ventanasRespuestas;
        v.agregarReporte = [this](const QString& l) { reporte << l; };
        v.mostrarReporte = [this] { ++mostrado; };
        // A QCOMPARE failure inside the lambda only leaves the lambda, but QTest still records it
        // against the running test.
        v.imprimirImagen = [this](const QString& archivo) {
            // Printed from the stored file, with the received image in it.
            QCOMPARE(leerArchivo(ruta(archivo)), kImagen);
            impresos << archivo;
        };
        // Records which personal request was current when the confirmation report was asked for.
        v.imprimirContestacionP = [this] { informes << dm().pedp->valor(QStringLiteral("C_PED")).toLongLong(); };
        // Official 4711 sent; personal 815 answered earlier.
        QVERIFY(a->insertarPedidoCompleto());
        // The flag gates the post. The processing tests later check that it ends up false.
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        // Renumbers the inserted row to 4711 and marks it sent in state "E". That "E" is the
        // baseline every test expects when an answer is not applied.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_PED = 4711, M_ENVIADO = 1, C_EST = 'E'")));
        // Old answer fields (F_CON, N_CERT, X_OBS, C_RECHAZO, C_RES) let contestacionPersonal tell
        // kept values from replaced ones.
        QVERIFY(ejecutarSql(
            dm(), QStringLiteral("INSERT INTO pedp (C_PED, X_APE1, X_NOM1, C_REG, C_EST, F_CON, N_CERT, X_OBS, "
                                 "C_RECHAZO, C_RES, N_EXPE) VALUES (815, 'NUNEZ', 'ANA', 12, 'C', '2026-11-01', "
                                 "'OLD', 'obs vieja', 'RZ', 'X', 10)")));
        // The datasets do not see rows changed by raw SQL until refreshed.
        dm().ped->refrescar();
        dm().pedp->refrescar();
    }
    // Teardown runs in reverse of construction: the recorder before the mail object it wraps, then
    // the store, then the clock.
    void cleanup()
    {
        a->dm().correo.reset();
        mail.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    void leerRespuesta_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cPed");
        QTest::addColumn<int>("cReg");
        QTest::addColumn<int>("nExpe");
        QTest::addColumn<QString>("cEst");
        QTest::addColumn<QString>("xObs");
        QTest::newRow("normal") << resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\nx_obs=bien\r\n")
                                << 4711 << 12 << 900 << "T" << "bien";
        // The section and keys match in any case, and blanks around keys and values are trimmed.
        // LF alone ends a line, and a missing n_expe or x_obs reads as 0 or empty.
        QTest::newRow("mayúsculas y blancos") << QByteArray("[data]\nC_PED = 4711 \n C_Reg=12\n  c_est =  T  \n")
                                              << 4711 << 12 << 0 << "T" << "";
        // A lone CR also ends a line.
        QTest::newRow("solo CR") << QByteArray("[DATA]\rc_ped=5\rc_reg=6\r") << 5 << 6 << 0 << "" << "";
        // Any non-digit, an empty value or an exponent gives 0, not a partial number.
        QTest::newRow("no números") << resp("c_ped=12a\r\nc_reg=\r\nn_expe=1e3\r\n") << 0 << 0 << 0 << "" << "";
        // An overflowing number gives 0, and a leading plus sign is accepted.
        QTest::newRow("desborde") << resp("c_ped=99999999999\r\nc_reg=+12\r\n") << 0 << 12 << 0 << "" << "";
        QTest::newRow("negativo") << resp("c_ped=-5\r\n") << -5 << 0 << 0 << "" << "";
        QTest::newRow("sin sección") << QByteArray("c_ped=4711\r\nc_reg=12\r\n") << 0 << 0 << 0 << "" << "";
        // Only keys inside DATA count. A later header closes it, so c_reg=3 under [X] is ignored.
        QTest::newRow("otra sección") << QByteArray("[OTRA]\r\nc_ped=1\r\n[DATA]\r\nc_ped=2\r\n[X]\r\nc_reg=3\r\n")
                                      << 2 << 0 << 0 << "" << "";
        // With a repeated key the first occurrence wins.
        QTest::newRow("clave repetida") << resp("c_ped=3\r\nc_ped=4\r\n") << 3 << 0 << 0 << "" << "";
        // Single and double quotes around a value are both stripped.
        QTest::newRow("comillas") << resp("x_obs=\"entre comillas\"\r\nc_est='R'\r\n") << 0 << 0 << 0 << "R"
                                  << "entre comillas";
        // Bytes outside ASCII are read as Windows-1252, as the expected text with euro sign and
        // curly quotes shows.
        QTest::newRow("windows-1252") << resp("x_obs=Direcci\xf3n \x80 \x93" "ok\x94\r\n") << 0 << 0 << 0 << ""
                                      << "Dirección € “ok”";
        // The line splits at its first '=', so later ones stay in the value.
        QTest::newRow("igual en el valor") << resp("x_obs=a=b\r\n") << 0 << 0 << 0 << "" << "a=b";
        // A line starting with ';' is a comment.
        QTest::newRow("comentario") << resp(";c_ped=1\r\n") << 0 << 0 << 0 << "" << "";
        QTest::newRow("vacío") << QByteArray() << 0 << 0 << 0 << "" << "";
        // Arbitrary bytes, embedded nulls included, yield only defaults.
        QTest::newRow("basura") << QByteArray("\0\xff[DATA\r\n=\r\n==x\r\n[\r\nc_ped", 25) << 0 << 0 << 0 << ""
                                << "";
        // A header missing its closing bracket still opens the DATA section.
        QTest::newRow("sección sin cerrar") << QByteArray("[DATA\r\nc_ped=8\r\n") << 8 << 0 << 0 << "" << "";
    }
    void leerRespuesta()
    {
        QFETCH(QByteArray, bytes);
        const DatosRespuesta r = kez::leerRespuesta(bytes);
        // QTEST compares each field against the named column of the current data row.
        QTEST(r.c_ped, "cPed");
        QTEST(r.c_reg, "cReg");
        QTEST(r.n_expe, "nExpe");
        QTEST(r.c_est, "cEst");
        QTEST(r.x_obs, "xObs");
    }

    // CONFIRMO: only "T" of this office's request changes it; the data file
    // goes in every case.
    void confirmo_data()
    {
        QTest::addColumn<QByteArray>("dat");
        QTest::addColumn<bool>("aplicado");
        QTest::newRow("en trámite") << resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\n") << true;
        QTest::newRow("contestado") << resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\nc_est=C\r\n") << false;
        QTest::newRow("otra oficina") << resp("c_ped=4711\r\nc_reg=13\r\nn_expe=900\r\nc_est=T\r\n") << false;
        QTest::newRow("sin oficina") << resp("c_ped=4711\r\nn_expe=900\r\nc_est=T\r\n") << false;
        // Zero and negative request numbers never match a stored request.
        QTest::newRow("número cero") << resp("c_ped=0\r\nc_reg=12\r\nc_est=T\r\n") << false;
        QTest::newRow("número negativo") << resp("c_ped=-4711\r\nc_reg=12\r\nc_est=T\r\n") << false;
        QTest::newRow("desconocido") << resp("c_ped=9999\r\nc_reg=12\r\nc_est=T\r\n") << false;
        // The state letter is case-sensitive, unlike the keys.
        QTest::newRow("letra en minúscula") << resp("c_ped=4711\r\nc_reg=12\r\nc_est=t\r\n") << false;
        QTest::newRow("basura") << QByteArray("\x01\x02garbage") << false;
    }
    void confirmo()
    {
        QFETCH(QByteArray, dat);
        QFETCH(bool, aplicado);
        recibido(dat);
        QCOMPARE(ProcesaConfirmo(dm()), aplicado);
        // The data file is deleted whether or not the CONFIRMO was applied.
        QVERIFY(!existe(QStringLiteral("resp.dat")));
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), aplicado ? QStringLiteral("T") : QStringLiteral("E"));
        // A refused CONFIRMO leaves N_EXPE null, not 0.
        QCOMPARE(campo(dm().ped, 4711, "N_EXPE"), aplicado ? QVariant(900LL) : QVariant());
        QCOMPARE(reporte, aplicado ? QStringList{kInicio + QStringLiteral("  Pedido Oficial 4711 Recibido y en Trámite")}
                                   : QStringList());
        QCOMPARE(mostrado, aplicado ? 1 : 0);
        QVERIFY(!dm().PostAutorizado);
        // No dialog is shown for an ignored answer.
        QCOMPARE(a->dialogos().textos(), QStringList());
    }

    void sinArchivoNoHaceNada()
    {
        // With no resp.dat, every processing function returns false and changes nothing.
        QVERIFY(!ProcesaConfirmo(dm()));
        QVERIFY(!ProcesaRechazo(dm()));
        QVERIFY(!ProcesaRechazoP(dm()));
        QVERIFY(!ProcesaContestacionP(dm()));
        QVERIFY(!ProcesaContestacion(dm()));
        // An official answer without its image leaves the data file.
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\n"));
        QVERIFY(!ProcesaContestacion(dm()));
        QVERIFY(existe(QStringLiteral("resp.dat")));
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("E"));
        QVERIFY(reporte.isEmpty() && impresos.isEmpty() && mostrado == 0);
    }

    void rechazoOficial()
    {
        // 240 letters plus the tail exceed 225 characters. X_RECHAZO keeps only the first 225,
        // while the report line carries the whole text.
        const QString largo = QString(240, u'x') + QStringLiteral(" ñandú fin");
        QByteArray dat = resp("c_ped=4711\r\nc_reg=12\r\nn_expe=901\r\nc_est=R\r\nx_obs=");
        // ñ and ú arrive as single Windows-1252 bytes and must come out as the characters in
        // largo.
        dat += QByteArray(240, 'x') + " \xf1" "and\xfa fin\r\n";
        recibido(dat);
        QVERIFY(ProcesaRechazo(dm()));
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("R"));
        QCOMPARE(campo(dm().ped, 4711, "X_RECHAZO").toString(), largo.left(225));
        QCOMPARE(campo(dm().ped, 4711, "N_EXPE"), QVariant(901LL));
        QCOMPARE(campo(dm().ped, 4711, "M_ENVIADO"), QVariant(true));
        QCOMPARE(campo(dm().ped, 4711, "M_CONTESTA"), QVariant(false));
        QCOMPARE(reporte, QStringList{kInicio + QStringLiteral("  Pedido Oficial 4711 Rechazado. Observaciones:") + largo});
        QVERIFY(!existe(QStringLiteral("resp.dat")));
        // A "T" under RECHAZO is not a rejection.
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nc_est=T\r\n"));
        QVERIFY(!ProcesaRechazo(dm()));
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("R"));
    }

    void rechazoPersonal()
    {
        // "%1" in the observations is kept literally in the field and the report, not treated as a
        // placeholder.
        recibido(resp("c_ped=815\r\nc_reg=12\r\nn_expe=77\r\nc_est=R\r\nx_obs=Falta pago %1\r\n"));
        QVERIFY(ProcesaRechazoP(dm()));
        QCOMPARE(campo(dm().pedp, 815, "C_EST").toString(), QStringLiteral("R"));
        QCOMPARE(campo(dm().pedp, 815, "X_RECHAZO").toString(), QStringLiteral("Falta pago %1"));
        QCOMPARE(campo(dm().pedp, 815, "N_EXPE"), QVariant(77LL));
        QCOMPARE(reporte, QStringList{kInicio + QStringLiteral("  Pedido Privado 815 Rechazado. Observaciones:Falta pago %1")});
        // The official table is another numbering.
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nc_est=R\r\n"));
        // 4711 exists only in ped, so the personal rejection finds no request.
        QVERIFY(!ProcesaRechazoP(dm()));
    }

    void contestacionOficial()
    {
        // An earlier answer image is replaced.
        escribirArchivo(ruta(QStringLiteral("c4711.12")), "vieja");
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nn_expe=902\r\nc_est=C\r\n"), true);
        QVERIFY(ProcesaContestacion(dm()));
        // The image is stored as "c" + request + "." + office, here c4711.12, and overwrites the
        // older file.
        QCOMPARE(leerArchivo(ruta(QStringLiteral("c4711.12"))), kImagen);
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("C"));
        QCOMPARE(campo(dm().ped, 4711, "M_CONTESTA"), QVariant(true));
        QCOMPARE(campo(dm().ped, 4711, "F_CON"), QVariant(kHoy));
        QCOMPARE(campo(dm().ped, 4711, "N_EXPE"), QVariant(902LL));
        // An official answer prints its image once and adds no report line.
        QCOMPARE(impresos, QStringList{QStringLiteral("c4711.12")});
        QVERIFY(reporte.isEmpty());
        QVERIFY(!existe(QStringLiteral("resp.dat")));
        QVERIFY(!existe(QStringLiteral("resp.tif")));
        QVERIFY(!dm().PostAutorizado);
    }

    void contestacionOficialDesconocida()
    {
        // Office 99 is not this office's 12, so nothing is stored under either name, yet both
        // received files are removed.
        recibido(resp("c_ped=4711\r\nc_reg=99\r\nn_expe=902\r\n"), true);
        QVERIFY(!ProcesaContestacion(dm()));
        QVERIFY(!existe(QStringLiteral("c4711.12")));
        QVERIFY(!existe(QStringLiteral("c4711.99")));
        QVERIFY(!existe(QStringLiteral("resp.dat")));
        QVERIFY(!existe(QStringLiteral("resp.tif")));
        QVERIFY(impresos.isEmpty());
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("E"));
    }

    void contestacionPersonal_data()
    {
        QTest::addColumn<QByteArray>("estado");
        QTest::addColumn<QByteArray>("resultado");
        QTest::addColumn<bool>("conImagen");
        QTest::addColumn<bool>("imprimirConf");
        QTest::addColumn<QString>("linea");  // empty: none
        QTest::newRow("contestado con imagen") << QByteArray("C") << QByteArray("") << true << false << "Contestado";
        QTest::newRow("contestado, informe") << QByteArray("C") << QByteArray("N") << true << true << "Contestado";
        // A postal result "R" without an image reports the certificate number, and the earlier
        // cp815.12 is deleted.
        QTest::newRow("por correo postal") << QByteArray("C") << QByteArray("R") << false << true
                                           << "Contestado por vía postal, carta certificada número CERT-1";
        QTest::newRow("postal con imagen") << QByteArray("C") << QByteArray("R") << true << false << "Contestado";
        // "T" never triggers the confirmation report, even with ImprimirConfP on: only "C" adds to
        // informes.
        QTest::newRow("en trámite tras contestado") << QByteArray("T") << QByteArray("N") << false << true
                                                    << "Recibido y en Trámite";
        QTest::newRow("en trámite con resultado postal") << QByteArray("T") << QByteArray("R") << false << false
                                                         << "Recibido y en Trámite";
        QTest::newRow("rechazado") << QByteArray("R") << QByteArray("") << false << false << "Rechazado";
        // An unknown letter adds no report line, but the report is still shown once.
        QTest::newRow("otra letra") << QByteArray("X") << QByteArray("") << true << false << "";
        QTest::newRow("sin letra") << QByteArray("") << QByteArray("") << false << false << "";
    }
    void contestacionPersonal()
    {
        QFETCH(QByteArray, estado);
        QFETCH(QByteArray, resultado);
        QFETCH(bool, conImagen);
        QFETCH(bool, imprimirConf);
        QFETCH(QString, linea);
        dm().ImprimirConfP = imprimirConf;
        // Seeded so a replaced image can be told from a kept one.
        escribirArchivo(ruta(QStringLiteral("cp815.12")), "anterior");
        recibido(resp("c_ped=815\r\nc_reg=12\r\nn_expe=55\r\nc_est=" + estado + "\r\nn_cert=CERT-1\r\nx_obs=nueva\r\n"
                      "c_rechazo=\r\nc_res=" + resultado + "\r\n"),
                 conImagen);
        QVERIFY(ProcesaContestacionP(dm()));
        Dataset* p = dm().pedp;
        QCOMPARE(campo(p, 815, "C_EST").toString(), QString::fromLatin1(estado));
        QCOMPARE(campo(p, 815, "N_EXPE"), QVariant(55LL));
        const bool tramite = estado == "T";
        // "T" keeps the answer fields; everything else takes them, empty ones too.
        QCOMPARE(campo(p, 815, "F_CON"), QVariant(tramite ? QDate(2026, 11, 1) : kHoy));
        QCOMPARE(campo(p, 815, "N_CERT").toString(), tramite ? QStringLiteral("OLD") : QStringLiteral("CERT-1"));
        QCOMPARE(campo(p, 815, "X_OBS").toString(), tramite ? QStringLiteral("obs vieja") : QStringLiteral("nueva"));
        // An empty c_rechazo is stored as null, not as an empty string.
        QCOMPARE(campo(p, 815, "C_RECHAZO"), tramite ? QVariant(QStringLiteral("RZ")) : QVariant());
        QCOMPARE(campo(p, 815, "C_RES").toString(), tramite ? QStringLiteral("X") : QString::fromLatin1(resultado));
        // The answer image: replaced when one came, gone for postal answers
        // without one; a "T" takes no answer and keeps it.
        const QByteArray imagen = leerArchivo(ruta(QStringLiteral("cp815.12")));
        if (conImagen)
            QCOMPARE(imagen, kImagen);
        else if (resultado == "R" && !tramite)
            QVERIFY(!existe(QStringLiteral("cp815.12")));
        else
            QCOMPARE(imagen, QByteArray("anterior"));
        QCOMPARE(impresos, conImagen ? QStringList{QStringLiteral("cp815.12")} : QStringList());
        // Personal answers report as "Pedido Personal", while the personal rejection above reports
        // as "Pedido Privado".
        QCOMPARE(reporte, linea.isEmpty() ? QStringList() : QStringList{kInicio + QStringLiteral("  Pedido Personal 815 ") + linea});
        QCOMPARE(informes, (imprimirConf && estado == "C") ? QList<qlonglong>{815} : QList<qlonglong>());
        QCOMPARE(mostrado, 1);
        QVERIFY(!existe(QStringLiteral("resp.dat")));
        QVERIFY(!existe(QStringLiteral("resp.tif")));
    }

    void rutaDelProgramaDeCorreo()
    {
        // The mail-program route reads the files of the message it took.
        correo->UsaOutlook = true;
        // The message counter 7 becomes the file-name prefix the route reads.
        dm().ContadorMensajes = 7;
        // Unprefixed files belong to another message and must survive, as the final existence
        // check shows.
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nc_est=T\r\n"));  // another message's, unprefixed
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nn_expe=903\r\n"), true, QStringLiteral("7"));
        QCOMPARE(nombreRecibido(dm(), QStringLiteral("resp.dat")), QStringLiteral("7resp.dat"));
        QVERIFY(ProcesaContestacion(dm()));
        QCOMPARE(campo(dm().ped, 4711, "N_EXPE"), QVariant(903LL));
        QVERIFY(!existe(QStringLiteral("7resp.dat")));
        QVERIFY(!existe(QStringLiteral("7resp.tif")));
        QVERIFY(existe(QStringLiteral("resp.dat")));
        QCOMPARE(leerArchivo(ruta(QStringLiteral("c4711.12"))), kImagen);
    }

    void nuncaSobreUnaEdicion()
    {
        // The operator's pending edit is neither stored nor lost.
        QVERIFY(dm().ped->buscarClave(4711LL));
        // The operator's row is left in edit mode with an unsaved value.
        QVERIFY(dm().ped->editar());
        dm().ped->setValor(QStringLiteral("X_OBS"), QStringLiteral("a medio escribir"));
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\n"));
        // Processing refuses while the row is being edited: it returns false and the edit stays
        // intact.
        QVERIFY(!ProcesaConfirmo(dm()));
        QVERIFY(dm().ped->enEdicion());
        QCOMPARE(dm().ped->texto(QStringLiteral("X_OBS")), QStringLiteral("a medio escribir"));
        dm().ped->cancelar();
        // After cancelling, the stored state is still "E", so the CONFIRMO was never applied.
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("E"));
    }

    void reglasQueRechazanElGrabado()
    {
        // A request the record rules refuse (an imported one without its
        // town): the rule's message, nothing changed, the data file kept.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET X_LOC = NULL WHERE C_PED = 4711")));
        recibido(resp("c_ped=4711\r\nc_reg=12\r\nn_expe=900\r\nc_est=T\r\n"));
        QVERIFY(!ProcesaConfirmo(dm()));
        // Exactly one dialog carries the rule's message, and resp.dat stays for a later pass.
        QCOMPARE(a->dialogos().textos().size(), 1);
        QVERIFY(existe(QStringLiteral("resp.dat")));
        QVERIFY(!dm().ped->enEdicion());
        QCOMPARE(campo(dm().ped, 4711, "C_EST").toString(), QStringLiteral("E"));
        QVERIFY(reporte.isEmpty());
        QVERIFY(!dm().PostAutorizado);
    }
};

// No GUI application is needed: every window is replaced by the callbacks set in init.
QTEST_GUILESS_MAIN(TestRespuestas)
#include "test_respuestas.moc"
