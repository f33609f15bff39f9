#include "services/boleta.h"
#include "services/servicios_kez.h"
#include "services/talon.h"
#include "services/tramite_internet.h"
#include "tests/support/almacen_temporal.h"
#include "tests/support/doble_central.h"

#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;
using kez::prueba::DobleCentral;

using Campos = QList<QPair<QString, QVariant>>;
Q_DECLARE_METATYPE(Campos)

namespace {
const QString kFalla = QStringLiteral("<fault>");
// The service leaves its string results out (a null answer).
const QString kOmitido = QStringLiteral("<omitido>");
QString L(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// The retrieval of web-started requests, the slip check and the monthly
// sheet, headless with the scripted answerer, against the central unit's
// double.
class TestBoleta : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    std::unique_ptr<DobleCentral> doble;

    Tdm& dm() { return a->dm(); }
    DialogosGuion& dlg() { return a->dialogos(); }
    void sql(const QString& s)
    {
        QSqlQuery q(dm().db());
        QVERIFY2(q.exec(s), qPrintable(s));
    }
    int filas(const QString& tabla)
    {
        QSqlQuery q(dm().db());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + tabla);
        q.next();
        return q.value(0).toInt();
    }
    // What the slip service answers: a procedure number, or a fault.
    void boleta(const QString& pedido)
    {
        const QString op = L("GetPedidoByBoletaDoc");
        if (pedido == kFalla)
            doble->soap(op, DobleCentral::faultSoap(L("soap:Server"), L("Base no disponible")), 500);
        else
            doble->soap(op, DobleCentral::respuestaSoap(doble->base(), op, {{op + L("Result"), pedido}}));
    }
    void tramite(const QString& texto)
    {
        const QString op = L("GetPedidoByTram");
        if (texto == kFalla)
            doble->soap(op, DobleCentral::faultSoap(L("soap:Server"), L("Trámite bloqueado")), 500);
        else if (texto == kOmitido)
            doble->soap(op, DobleCentral::respuestaSoap(doble->base(), op, {}));
        else
            doble->soap(op, DobleCentral::respuestaSoap(doble->base(), op,
                                                        {{op + L("Result"), texto}, {L("errorDesc"), QString()}}));
    }
    QStringList operaciones() const
    {
        QStringList r;
        for (const auto& p : doble->recibidos)
            r << DobleCentral::operacionDe(p.cuerpo);
        return r;
    }
    // A personal request being inserted, with these values.
    void pedidoPersonal(const Campos& campos)
    {
        QVERIFY(dm().pedp->insertar());
        for (const auto& [c, v] : campos)
            QVERIFY2(dm().pedp->setValor(c, v), qPrintable(c));
    }

private Q_SLOTS:
    void init()
    {
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        doble = std::make_unique<DobleCentral>();
        QVERIFY(doble->escuchar());
        QVERIFY(dm().GuardarConfig(QLatin1String(kClaveRaizServicios), doble->base()));
        QVERIFY(dm().GuardarConfig(QLatin1String(kClaveEsperaHttp), L("5")));
        dlg().mensajes.clear();
    }
    void cleanup()
    {
        doble.reset();
        a.reset();
    }

    void dividirEntradas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("entradas");
        QTest::newRow("dos") << "c_sexo=M|x_ape1=PEREZ|" << QStringList{"c_sexo=M", "x_ape1=PEREZ"};
        QTest::newRow("sin | final") << "c_sexo=M|x_ape1=PEREZ" << QStringList{"c_sexo=M"};
        QTest::newRow("vacío") << "" << QStringList{};
        QTest::newRow("sin |") << "c_sexo=M" << QStringList{};
        QTest::newRow("entrada vacía") << "a=1||b=2|" << QStringList{"a=1", "", "b=2"};
        QTest::newRow("= en el valor") << "x_direc_solic=CALLE A=B 12|" << QStringList{"x_direc_solic=CALLE A=B 12"};
    }
    void dividirEntradas()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, entradas);
        QCOMPARE(DividirEntradas(texto), entradas);
        // The value is what follows the first "=".
        const EntradasTramite e(DividirEntradas(L("x_direc_solic=CALLE A=B 12|X_APE1=GOMEZ|x_ape1=OTRO|")));
        QCOMPARE(e.valor(L("x_direc_solic")), L("CALLE A=B 12"));
        QCOMPARE(e.valor(L("x_ape1")), L("GOMEZ"));
    }

    // The retrieval: what the operator typed, what the central unit
    // answered, and either the new record's fields or the one message.
    void recuperar_data()
    {
        QTest::addColumn<QString>("boletaEscrita");
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("pedido");   // GetPedidoByBoletaDoc's result
        QTest::addColumn<QString>("datos");    // GetPedidoByTramResult
        QTest::addColumn<int>("llamadas");
        QTest::addColumn<QString>("mensaje");  // the start of the one message; empty: retrieved
        QTest::addColumn<Campos>("campos");

        const QString b = L("AB123456789");
        const QString dos = L("c_sexo=M|x_ape1=PEREZ|");
        QTest::newRow("boleta vacía") << "   " << "20123456" << "5001" << dos << 0
                                      << "Debe indicar el código de boleta " << Campos{};
        QTest::newRow("boleta de 10") << "AB12345678" << "20123456" << "5001" << dos << 0
                                      << "El código de boleta debe contener 11 caracteres" << Campos{};
        QTest::newRow("boleta de 12") << "AB1234567890" << "20123456" << "5001" << dos << 0
                                      << "El código de boleta debe contener 11 caracteres" << Campos{};
        QTest::newRow("documento con letras") << b << "20A23456" << "5001" << dos << 0
                                              << "Debe indicar el número de documento (Debe ser del tipo numérico)"
                                              << Campos{};
        QTest::newRow("documento vacío") << b << "" << "5001" << dos << 0 << "Debe indicar el número de documento"
                                         << Campos{};
        QTest::newRow("documento de 11 cifras") << b << "20123456789" << "5001" << dos << 0
                                                << "El número de documento 20123456789 es demasiado largo: KEZ "
                                                   "Central acepta hasta 2147483647."
                                                << Campos{};
        QTest::newRow("documento negativo") << b << "-5" << "5001" << dos << 0
                                            << "Debe indicar el número de documento" << Campos{};
        QTest::newRow("sin trámite") << b << "20123456" << "0" << dos << 1
                                     << "No se pudo recuperar ningún código de trámite con los datos indicados"
                                     << Campos{};
        QTest::newRow("falla la boleta") << b << "20123456" << kFalla << dos << 1
                                         << "ERROR al intentar obtener el código del trámite." << Campos{};
        QTest::newRow("falla el trámite") << b << "20123456" << "5001" << kFalla << 2
                                          << "ERROR al intentar obtener los datos del trámite." << Campos{};
        QTest::newRow("dos entradas") << b << "20123456" << "5001" << dos << 2 << ""
                                      << Campos{{"C_SEXO", "M"}, {"X_APE1", "PEREZ"}, {"C_PAGO", b}};
        QTest::newRow("boleta con blancos") << "  " + b + "  " << " 20123456 " << "5001" << dos << 2 << ""
                                            << Campos{{"C_PAGO", b}};
        QTest::newRow("sin | final") << b << "20123456" << "5001" << "c_sexo=M|x_ape1=PEREZ" << 2
                                     << "No se pudo recuperar ningún trámite con los datos indicados" << Campos{};
        QTest::newRow("respuesta vacía") << b << "20123456" << "5001" << "" << 2
                                         << "No se pudo recuperar ningún trámite con los datos indicados" << Campos{};
        QTest::newRow("respuesta omitida") << b << "20123456" << "5001" << kOmitido << 2
                                           << "No se pudo recuperar ningún trámite con los datos indicados"
                                           << Campos{};
        QTest::newRow("solo nombres desconocidos")
            << b << "20123456" << "5001" << "c_zona=4|x_otro=ABC|c_pedido=5001|" << 2
            << "No se pudo recuperar ningún trámite con los datos indicados" << Campos{};
        QTest::newRow("desconocidos ignorados")
            << b << "20123456" << "5001" << "c_zona=4|c_sexo=F|x_nom1=ANA|c_est=A|" << 2 << ""
            << Campos{{"C_SEXO", "F"}, {"X_NOM1", "ANA"}};
        QTest::newRow("valores vacíos no cuentan") << b << "20123456" << "5001" << "c_sexo=|x_ape1=PEREZ|" << 2
                                                   << "No se pudo recuperar ningún trámite" << Campos{};
        QTest::newRow("entrada sin =") << b << "20123456" << "5001" << "c_sexo=M|PEREZ GOMEZ|x_ape1=PEREZ|" << 2
                                       << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                          "la entrada \"PEREZ GOMEZ\""
                                       << Campos{};
        QTest::newRow("apellido largo") << b << "20123456" << "5001" << "c_sexo=M|x_ape1=PEREZ DE LA FUENTE|" << 2
                                        << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                           "el dato x_ape1 (\"PEREZ DE LA FUENTE\") tiene 18 caracteres y el campo "
                                           "admite 15"
                                        << Campos{};
        QTest::newRow("sexo largo") << b << "20123456" << "5001" << "c_sexo=MA|x_ape1=PEREZ|" << 2
                                    << "Los datos del trámite recibidos de KEZ Central no son válidos:\rel dato c_sexo"
                                    << Campos{};
        QTest::newRow("fecha que no es fecha") << b << "20123456" << "5001" << "x_ape1=PEREZ|f_nac=31/02/1980|" << 2
                                               << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                                  "el dato f_nac (\"31/02/1980\") no es una fecha"
                                               << Campos{};
        QTest::newRow("fecha con texto") << b << "20123456" << "5001" << "x_ape1=PEREZ|f_nac=ayer|" << 2
                                         << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                            "el dato f_nac"
                                         << Campos{};
        QTest::newRow("documento que no cabe") << b << "20123456" << "5001" << "x_ape1=PEREZ|n_doc=123456789|" << 2
                                               << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                                  "el dato n_doc (\"123456789\") no cabe en el campo"
                                               << Campos{};
        QTest::newRow("documento con letras de la central")
            << b << "20123456" << "5001" << "x_ape1=PEREZ|n_doc=20.123.456|" << 2
            << "Los datos del trámite recibidos de KEZ Central no son válidos:\rel dato n_doc" << Campos{};
        QTest::newRow("nacionalidad que no cabe") << b << "20123456" << "5001" << "x_ape1=PEREZ|c_pais=12345|" << 2
                                                  << "Los datos del trámite recibidos de KEZ Central no son válidos:\r"
                                                     "el dato c_pais"
                                                  << Campos{};
        QTest::newRow("todo el mapeo")
            << b << "20123456" << "5001"
            << "c_pedido=5001|c_tdoc=2|c_expp=BA|c_sexo=F|c_pais=2|x_ape1=GOMEZ|x_ape2=LOPEZ|x_oape=DIAZ|"
               "x_nom1=ANA|x_nom2=MARIA|x_nom3=LUZ|n_doc=20123456|f_nac=05/03/1980 00:00:00|x_nom1p=JUAN|"
               "x_nom2p=JOSE|x_nom3p=LUIS|x_ape1m=LOPEZ|x_ape2m=RUIZ|x_nom1m=EVA|x_nom2m=ROSA|x_nom3m=LIA|"
               "x_direc_solic=AV. SIEMPRE VIVA 742|x_loc=SPRINGFIELD|c_prov_solic=3|c_codpos_solic=1425|"
               "c_boleta_web=AB123456789|"
            << 2 << ""
            << Campos{{"C_TDOC", "LE"}, {"C_EXPP", "BA"}, {"C_SEXO", "F"}, {"C_NAC", 2}, {"X_APE1", "GOMEZ"},
                      {"X_APE2", "LOPEZ"}, {"X_OAPE", "DIAZ"}, {"X_NOM1", "ANA"}, {"X_NOM2", "MARIA"},
                      {"X_NOM3", "LUZ"}, {"N_DOC", 20123456}, {"F_NAC", QDate(1980, 3, 5)},
                      {"X_NOMPADR1", "JUAN"}, {"X_NOMPADR2", "JOSE"}, {"X_NOMPADR3", "LUIS"},
                      {"X_APEMADR1", "LOPEZ"}, {"X_APEMADR2", "RUIZ"}, {"X_NOMMADR1", "EVA"},
                      {"X_NOMMADR2", "ROSA"}, {"X_NOMMADR3", "LIA"}, {"X_DOM_S", "AV. SIEMPRE VIVA 742"},
                      {"X_LOC_S", "SPRINGFIELD"}, {"C_PROV_S", 3}, {"C_CODPOS_S", 1425}, {"C_PAGO", b}};
        QTest::newRow("fecha ISO") << b << "20123456" << "5001" << "x_ape1=PEREZ|f_nac=1980-03-05T00:00:00|" << 2
                                   << "" << Campos{{"F_NAC", QDate(1980, 3, 5)}};
        QTest::newRow("tipo de documento desconocido") << b << "20123456" << "5001" << "x_ape1=PEREZ|c_tdoc=99|"
                                                       << 2 << "" << Campos{{"C_TDOC", QVariant()}};
    }
    void recuperar()
    {
        QFETCH(QString, boletaEscrita);
        QFETCH(QString, documento);
        QFETCH(QString, pedido);
        QFETCH(QString, datos);
        QFETCH(int, llamadas);
        QFETCH(QString, mensaje);
        QFETCH(Campos, campos);
        boleta(pedido);
        tramite(datos);
        const int antes = filas(L("pedp"));
        QStringList talones;
        const bool ok = RecuperarTramite(dm(), boletaEscrita, documento,
                                         [&](const QString& t) { talones << t; });
        QCOMPARE(operaciones().size(), llamadas);
        QCOMPARE(dlg().nivelReloj, 0);
        Dataset& p = *dm().pedp;
        if (mensaje.isEmpty()) {
            QVERIFY2(ok, qPrintable(dlg().textos().join(u'\n')));
            QVERIFY(dlg().mensajes.isEmpty());
            QCOMPARE(p.estado(), Dataset::Estado::Insertando);
            QCOMPARE(talones, QStringList{L("AB123456789")});
            for (const auto& [c, v] : campos)
                QVERIFY2(p.valor(c) == v, qPrintable(c + L(": ") + p.valor(c).toString()));
            // The procedure was asked as the central unit expects.
            const QByteArray cuerpo = doble->recibidos.at(1).cuerpo;
            QVERIFY(cuerpo.contains("c_tped>I<"));
            QVERIFY(cuerpo.contains("c_pedido>5001<"));
            QVERIFY(cuerpo.contains("n_doc>20123456<"));
            QVERIFY(doble->recibidos.at(0).cuerpo.contains("c_boleta>AB123456789<"));
            p.cancelar();
        } else {
            QVERIFY(!ok);
            QCOMPARE(dlg().mensajes.size(), 1);
            QVERIFY2(dlg().mensajes.first().texto.startsWith(mensaje), qPrintable(dlg().mensajes.first().texto));
            QVERIFY(talones.isEmpty());
            QVERIFY(!p.enEdicion());
        }
        QCOMPARE(filas(L("pedp")), antes);
    }

    // The central unit's document code matches the local one whatever its
    // letter case.
    void tipoDocumentoSinMayusculas()
    {
        sql(L("INSERT INTO tdoc (C_TDOC, X_TDOC, c_export) VALUES ('EX', 'Extranjero', 'ext')"));
        boleta(L("5001"));
        tramite(L("x_ape1=PEREZ|c_tdoc=EXT|"));
        QVERIFY(RecuperarTramite(dm(), L("AB123456789"), L("20123456"), {}));
        QCOMPARE(dm().pedp->texto(L("C_TDOC")), L("EX"));
        dm().pedp->cancelar();
    }

    // The record rules' defaults win over the procedure's data (two more
    // defaults on top of the program's own).
    void valoresPorDefectoGanan()
    {
        auto reglas = dm().pedp->alNuevoRegistro;
        QVERIFY(reglas);
        dm().pedp->alNuevoRegistro = [reglas](Dataset& d) {
            reglas(d);
            d.setValor(QStringLiteral("C_NAC"), 1);
            d.setValor(QStringLiteral("X_LOC_S"), QStringLiteral("LA PLATA"));
        };
        boleta(L("5001"));
        tramite(L("x_ape1=PEREZ|c_pais=2|x_loc=QUILMES|"));
        QVERIFY(RecuperarTramite(dm(), L("AB123456789"), L("20123456"), {}));
        QCOMPARE(dm().pedp->valor(L("C_NAC")).toInt(), 1);
        QCOMPARE(dm().pedp->texto(L("X_LOC_S")), L("LA PLATA"));
        QCOMPARE(dm().pedp->texto(L("X_APE1")), L("PEREZ"));
        QCOMPARE(dm().pedp->valor(L("C_REG")).toInt(), 12);
        dm().pedp->cancelar();
    }

    // Nothing pushes aside a request the operator is editing, and nothing
    // starts while a reception runs.
    void pedidoEnEdicionOCorreoOcupado()
    {
        boleta(L("5001"));
        tramite(L("c_sexo=M|x_ape1=PEREZ|"));
        pedidoPersonal({{"X_APE1", "TECLEADO"}});
        QVERIFY(!RecuperarTramite(dm(), L("AB123456789"), L("20123456"), {}));
        QCOMPARE(dm().pedp->texto(L("X_APE1")), L("TECLEADO"));
        QVERIFY2(dlg().mensajes.value(0).texto.startsWith(L("Hay un pedido personal en edición")),
                 qPrintable(dlg().textos().join(u'|')));
        dm().pedp->cancelar();
        dm().CorreoLibre = false;
        QVERIFY(!RecuperarTramite(dm(), L("AB123456789"), L("20123456"), {}));
        QVERIFY(doble->recibidos.isEmpty());
        dm().CorreoLibre = true;
    }

    void compararBoleta_data()
    {
        QTest::addColumn<QString>("pago");
        QTest::addColumn<QString>("ape1");
        QTest::addColumn<QString>("nom1");
        QTest::addColumn<int>("doc");
        QTest::addColumn<QDate>("nac");
        QTest::addColumn<bool>("igual");
        const QDate n(1980, 3, 5);
        QTest::newRow("igual") << "AB123456789" << "PEREZ" << "ANA" << 20123456 << n << true;
        QTest::newRow("apellido prefijo") << "AB123456789" << "PER" << "ANA" << 20123456 << n << true;
        QTest::newRow("con blancos") << "AB123456789" << " PEREZ " << "ANA " << 20123456 << n << true;
        QTest::newRow("apellido distinto") << "AB123456789" << "LOPEZ" << "ANA" << 20123456 << n << false;
        QTest::newRow("apellido vacío") << "AB123456789" << "" << "ANA" << 20123456 << n << false;
        QTest::newRow("nombre vacío") << "AB123456789" << "PEREZ" << "" << 20123456 << n << false;
        QTest::newRow("nombre en minúsculas") << "AB123456789" << "PEREZ" << "ana" << 20123456 << n << false;
        QTest::newRow("otro documento") << "AB123456789" << "PEREZ" << "ANA" << 20123457 << n << false;
        QTest::newRow("otra fecha") << "AB123456789" << "PEREZ" << "ANA" << 20123456 << n.addDays(1) << false;
        QTest::newRow("sin boleta") << "  " << "GOMEZ" << "X" << 1 << n << true;
    }
    void compararBoleta()
    {
        QFETCH(QString, pago);
        QFETCH(QString, ape1);
        QFETCH(QString, nom1);
        QFETCH(int, doc);
        QFETCH(QDate, nac);
        QFETCH(bool, igual);
        boleta(L("5001"));
        tramite(L("x_ape1=PEREZ GOMEZ|x_nom1=ANA MARIA|n_doc=20123456|f_nac=05/03/1980|"));
        QString m;
        QCOMPARE(DecodificarBoleta(dm(), L("AB123456789"), 20123456, &m), 1);
        QCOMPARE(CompararBoleta(dm(), pago, ape1, nom1, doc, nac), igual);
        // An empty slip table agrees with anything.
        QVERIFY(dm().abrirPedBol());
        QVERIFY(CompararBoleta(dm(), pago, L("GOMEZ"), L("X"), 1, nac));
    }

    // The slip's data in the memory table: every field by its kind, the
    // lookups, and one row only.
    void decodificarLlenaPedBol()
    {
        boleta(L("5001"));
        tramite(L("c_pedido=5001|c_tdoc=1|c_sexo=F|c_pais=2|x_ape1=PEREZ|n_doc=20123456|f_nac=05/03/1980|"
                  "v_monto_e=150,50|m_tramvirtual=True|c_boleta_web=AB123456789|c_zona=9|"));
        QString m;
        QCOMPARE(DecodificarBoleta(dm(), L("AB123456789"), 20123456, &m), 1);
        QVERIFY(m.isEmpty());
        Dataset& b = *dm().PedBol;
        QCOMPARE(b.contarRegistros(), 1);
        QCOMPARE(b.valor(L("c_pedido")).toLongLong(), 5001);
        QCOMPARE(b.valor(L("f_nac")).toDate(), QDate(1980, 3, 5));
        QCOMPARE(b.valor(L("v_monto_e")).toDouble(), 150.5);
        QCOMPARE(b.valor(L("m_tramvirtual")).toBool(), true);
        QCOMPARE(b.texto(L("x_sexo")), L("Femenino"));
        QCOMPARE(b.texto(L("x_nac")), L("Bolivia"));
        QCOMPARE(b.texto(L("x_tdoc")), L("D.N.I."));
        QCOMPARE(dlg().nivelReloj, 0);
        // The next check starts from an empty table.
        tramite(L("x_ape1=GOMEZ|x_nom1=LUIS|"));
        QCOMPARE(DecodificarBoleta(dm(), L("AB123456789"), 20123456, &m), 1);
        QCOMPARE(b.contarRegistros(), 1);
        QCOMPARE(b.texto(L("x_ape1")), L("GOMEZ"));
        QVERIFY(b.esNulo(L("n_doc")));
        // It is no table of the store's file.
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(L("SELECT COUNT(*) FROM main.sqlite_master WHERE name = 'pedbol'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // The slip check before sending, on the current personal request.
    void chequeo_data()
    {
        QTest::addColumn<bool>("chequear");
        QTest::addColumn<QString>("pago");
        QTest::addColumn<QString>("pedido");
        QTest::addColumn<QString>("datos");
        QTest::addColumn<int>("respuesta");  // the operator's answer to the question, or -1
        QTest::addColumn<bool>("comparacion");  // what the comparison window answers
        QTest::addColumn<int>("llamadas");
        QTest::addColumn<QStringList>("mensajes");
        QTest::addColumn<bool>("comparado");
        QTest::addColumn<bool>("sigue");

        const QString igual = L("x_ape1=PEREZ GOMEZ|x_nom1=ANA|n_doc=20123456|f_nac=05/03/1980|");
        const QString distinto = L("x_ape1=GOMEZ|x_nom1=ANA|n_doc=20123456|f_nac=05/03/1980|");
        const QString pregunta = L("El Documento del Pedido no corresponde con la Boleta ó Boleta Inexistente.\r"
                                   "¿Desea cancelar el envío del pedido?");
        const QString error = L("ERROR: Al intentar verificar los datos con la boleta.\rMensaje: ");
        const int si = int(Dialogos::Respuesta::Si), no = int(Dialogos::Respuesta::No);
        QTest::newRow("desactivado") << false << "AB123456789" << "5001" << distinto << -1 << false << 0
                                     << QStringList{} << false << true;
        QTest::newRow("sin boleta") << true << "   " << "5001" << distinto << -1 << false << 0 << QStringList{}
                                    << false << true;
        QTest::newRow("coincide") << true << "AB123456789" << "5001" << igual << -1 << false << 2 << QStringList{}
                                  << false << true;
        QTest::newRow("difiere, continúa") << true << "AB123456789" << "5001" << distinto << -1 << true << 2
                                           << QStringList{} << true << true;
        QTest::newRow("difiere, cancela") << true << "AB123456789" << "5001" << distinto << -1 << false << 2
                                          << QStringList{} << true << false;
        QTest::newRow("boleta inexistente, cancela") << true << "AB123456789" << "0" << igual << si << false << 1
                                                     << QStringList{pregunta} << false << false;
        QTest::newRow("boleta inexistente, envía") << true << "AB123456789" << "0" << igual << no << false << 1
                                                   << QStringList{pregunta} << false << true;
        QTest::newRow("falla la boleta") << true << "AB123456789" << kFalla << igual << -1 << false << 1
                                         << QStringList{error + "Error al intentar obtener el código de la boleta."}
                                         << false << true;
        QTest::newRow("falla el trámite") << true << "AB123456789" << "5001" << kFalla << -1 << false << 2
                                          << QStringList{"Error al solicitar los datos de la boleta.", error}
                                          << false << true;
        QTest::newRow("respuesta vacía")
            << true << "AB123456789" << "5001" << "x" << -1 << false << 2
            << QStringList{"Error: La respuesta a la solicitud de datos de la boleta esta vacia.", error} << false
            << true;
        QTest::newRow("respuesta omitida")
            << true << "AB123456789" << "5001" << kOmitido << -1 << false << 2
            << QStringList{"Error: La respuesta a la solicitud de datos de la boleta esta vacia.", error} << false
            << true;
        QTest::newRow("una entrada") << true << "AB123456789" << "5001" << "x_ape1=PEREZ|x_nom1=ANA" << -1 << false
                                     << 2 << QStringList{error} << false << true;
        QTest::newRow("dato que no cabe")
            << true << "AB123456789" << "5001" << "x_ape1=PEREZ GOMEZ DE LA FUENTE|x_nom1=ANA|" << -1 << false << 2
            << QStringList{error + "Error al decodificar datos de la boleta\rel dato x_ape1 (\"PEREZ GOMEZ DE LA "
                                   "FUENTE\") tiene 24 caracteres y el campo admite 15"}
            << false << true;
        QTest::newRow("entrada sin =")
            << true << "AB123456789" << "5001" << "x_ape1=PEREZ|x_nom1=ANA|basura|" << -1 << false << 2
            << QStringList{error + "Error al decodificar datos de la boleta\rla entrada \"basura\" no tiene la forma "
                                   "nombre=valor"}
            << false << true;
    }
    void chequeo()
    {
        QFETCH(bool, chequear);
        QFETCH(QString, pago);
        QFETCH(QString, pedido);
        QFETCH(QString, datos);
        QFETCH(int, respuesta);
        QFETCH(bool, comparacion);
        QFETCH(int, llamadas);
        QFETCH(QStringList, mensajes);
        QFETCH(bool, comparado);
        QFETCH(bool, sigue);
        boleta(pedido);
        tramite(datos);
        dm().ChequearBoleta = chequear;
        pedidoPersonal({{"X_APE1", "PEREZ"}, {"X_NOM1", "ANA"}, {"N_DOC", 20123456},
                        {"F_NAC", QDate(1980, 3, 5)}, {"C_PAGO", pago}, {"C_REG", 12}});
        if (respuesta >= 0)
            dlg().respuestas.push_back(Dialogos::Respuesta(respuesta));
        int veces = 0;
        VentanasBoleta v;
        v.MostrarComparacion = [&](const QString& p, const QVariant& reg, const QVariant&) {
            ++veces;
            [&] {
                QCOMPARE(p, pago);
                QCOMPARE(reg.toInt(), 12);
            }();
            return comparacion;
        };
        QCOMPARE(ChequeoBoletaPedido(dm(), v), sigue);
        QCOMPARE(operaciones().size(), llamadas);
        QCOMPARE(dlg().textos(), mensajes);
        QCOMPARE(veces, comparado ? 1 : 0);
        QCOMPARE(dlg().nivelReloj, 0);
        if (!dlg().mensajes.isEmpty() && dlg().mensajes.first().texto == mensajes.value(0)
            && mensajes.value(0).startsWith(L("El Documento")))
            QCOMPARE(dlg().mensajes.first().titulo.isEmpty() ? Dialogos::tituloDe(dlg().mensajes.first().tipo)
                                                              : dlg().mensajes.first().titulo,
                     L("Advertencia"));
        // The check leaves the request as it was.
        QCOMPARE(dm().pedp->estado(), Dataset::Estado::Insertando);
        QCOMPARE(dm().pedp->texto(L("X_APE1")), L("PEREZ"));
        dm().pedp->cancelar();
    }

    // The slip check acts on the request it started on: a reception that
    // moves the dataset during the calls does not make it compare, show or
    // send another; one that changes the request stops the send.
    void chequeoConservaElPedido_data()
    {
        QTest::addColumn<bool>("cambiaElPedido");
        QTest::newRow("se mueve a otro pedido") << false;
        QTest::newRow("el pedido cambia") << true;
    }
    void chequeoConservaElPedido()
    {
        QFETCH(bool, cambiaElPedido);
        boleta(L("5001"));
        tramite(L("x_ape1=PEREZ GOMEZ|x_nom1=ANA|n_doc=20123456|f_nac=05/03/1980|"));
        dm().ChequearBoleta = true;
        auto guardar = [&](const char* ape, int doc) {
            pedidoPersonal({{"C_TDOC", "1"}, {"C_SEXO", "F"}, {"C_NAC", 1}, {"X_APE1", L(ape)}, {"X_NOM1", "ANA"},
                            {"N_DOC", doc}, {"F_NAC", QDate(1980, 3, 5)}, {"C_TRAM", "1"},
                            {"C_PAGO", "AB123456789"}});
            dm().PostAutorizado = true;
            QVERIFY2(dm().pedp->post(), qPrintable(dm().pedp->ultimoError()));
            dm().PostAutorizado = false;
        };
        guardar("LOPEZ", 30999888);
        const qint64 otro = dm().pedp->rowid();
        guardar("PEREZ", 20123456);
        const qint64 propio = dm().pedp->rowid();
        const QVariant numero = dm().pedp->valor(L("C_PED"));
        dlg().mensajes.clear();
        // What a reception applying an answer does: it moves to the answered
        // request, and may change this one.
        doble->alRecibir = [&](const DobleCentral::Recibido& r) {
            if (DobleCentral::operacionDe(r.cuerpo) != L("GetPedidoByTram"))
                return;
            Dataset& p = *dm().pedp;
            if (cambiaElPedido) {
                p.editar();
                p.setValor(L("C_EST"), L("R"));
                dm().PostAutorizado = true;
                p.post();
                dm().PostAutorizado = false;
            }
            p.irARegistro(otro);
        };
        int comparaciones = 0;
        VentanasBoleta v;
        v.MostrarComparacion = [&](const QString&, const QVariant&, const QVariant&) {
            ++comparaciones;
            return true;
        };
        const bool sigue = ChequeoBoletaPedido(dm(), v);
        QCOMPARE(operaciones().size(), 2);
        QCOMPARE(comparaciones, 0);
        QCOMPARE(dm().pedp->rowid(), propio);
        QCOMPARE(dm().pedp->valor(L("C_PED")), numero);
        if (!cambiaElPedido) {
            QVERIFY(sigue);
            QCOMPARE(dlg().textos(), QStringList());
            return;
        }
        QVERIFY(!sigue);
        QCOMPARE(dlg().textos().size(), 1);
        QVERIFY2(dlg().textos().first().startsWith(QStringLiteral("El pedido %1 cambió mientras se esperaba")
                                                       .arg(numero.toString())),
                 qPrintable(dlg().textos().first()));
        QCOMPARE(dm().pedp->texto(L("C_EST")), L("R"));
    }

    // A slip whose payment date the service leaves out has none: no date,
    // no message.
    void fechaDePagoOmitida()
    {
        doble->soap(L("GetFechaByBoleta"), DobleCentral::respuestaSoap(doble->base(), L("GetFechaByBoleta"), {}));
        QDate fecha(2000, 1, 1);
        QVERIFY(!ObtenerFechaPago(dm(), L("AB123456789"), &fecha));
        QCOMPARE(fecha, QDate(2000, 1, 1));
        QCOMPARE(dlg().textos(), QStringList());
        QCOMPARE(operaciones(), QStringList{L("GetFechaByBoleta")});
    }

    // The monthly sheet: the month and year typed, the address opened.
    void informeMensual_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QString>("anio");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("regional");
        QTest::addColumn<bool>("cierra");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("abierta");
        const QStringList urls{"", "  http://kez.central/web/  ", "http://otra/"};
        QTest::newRow("mes 13") << "13" << "2026" << urls << "12" << false << "ERROR: Número de mes incorrecto"
                                << "";
        QTest::newRow("mes 0") << "0" << "2026" << urls << "12" << false << "ERROR: Número de mes incorrecto" << "";
        QTest::newRow("mes vacío") << " " << "2026" << urls << "12" << false << "ERROR: Número de mes incorrecto"
                                   << "";
        QTest::newRow("año 1999") << "12" << "1999" << urls << "12" << false << "ERROR: Número de año incorrecto"
                                  << "";
        QTest::newRow("año 2101") << "1" << "2101" << urls << "12" << false << "ERROR: Número de año incorrecto"
                                  << "";
        QTest::newRow("primera dirección") << " 3 " << "2026" << urls << "12" << true << ""
                                           << "http://kez.central/web/PlanillaInfMensual/Default.aspx?"
                                              "c_regkez=12&month=3&year=2026";
        QTest::newRow("código codificado") << "12" << "2100" << urls << "1 2&x=#" << true << ""
                                           << "http://kez.central/web/PlanillaInfMensual/Default.aspx?"
                                              "c_regkez=1%202%26x%3D%23&month=12&year=2100";
        QTest::newRow("tabla url vacía") << "1" << "2000" << QStringList{} << "12" << true
                                         << "ERROR: No se pudo obtener el listado mensual. Verifique la "
                                            "configuración de la URL"
                                         << "";
        QTest::newRow("solo blancos") << "1" << "2000" << QStringList{" ", ""} << "12" << true
                                      << "ERROR: No se pudo obtener el listado mensual. Verifique la "
                                         "configuración de la URL"
                                      << "";
    }
    void informeMensual()
    {
        QFETCH(QString, mes);
        QFETCH(QString, anio);
        QFETCH(QStringList, urls);
        QFETCH(QString, regional);
        QFETCH(bool, cierra);
        QFETCH(QString, mensaje);
        QFETCH(QString, abierta);
        dm().url->cerrar();
        sql(L("DELETE FROM url"));
        for (int i = 0; i < urls.size(); ++i) {
            QSqlQuery q(dm().db());
            q.prepare(L("INSERT INTO url (N_PRIOR, X_URL) VALUES (?, ?)"));
            q.addBindValue(i + 1);
            q.addBindValue(urls.at(i));
            QVERIFY(q.exec());
        }
        QVERIFY(dm().GuardarConfig(L("c_regp"), regional));
        QCOMPARE(AbrirInformeMensual(dm(), mes, anio), cierra);
        QCOMPARE(dlg().textos(), mensaje.isEmpty() ? QStringList{} : QStringList{mensaje});
        QCOMPARE(dlg().abiertos, abierta.isEmpty() ? QStringList{} : QStringList{abierta});
    }
};

QTEST_GUILESS_MAIN(TestBoleta)
#include "test_boleta.moc"
