/*
 * Tests the outgoing exchange data. datosPedido and datosPedidoP turn ped and pedp rows into
 * ped.dat text, [DATA] sections of key=value lines with CR LF and one byte per character, which is
 * compared byte for byte with the expected constants. EnviarPedido, EnviarPedidoP,
 * EnviarCorreccionP, EnviarGetEstado and enviar_conf send through a CorreoGrabador installed as
 * dm().correo. It records every attempt, with its attachments' bytes, and refuses when aceptar is
 * false. Answers to questions are queued in dlg().respuestas before the send. The network-info
 * helpers are checked both on fixed adapters and on this machine's.
 */
#include "common/carpeta.h"
#include "common/reloj.h"
#include "exchange/archivo_datos.h"
#include "exchange/datos_salida.h"
#include "exchange/info_red.h"
#include "tests/exchange/ayudas_intercambio.h"
#include "tests/support/almacen_temporal.h"

#include "imaging/reglas/reglas_imagen.h"

#include <QFile>
#include <QHostAddress>
#include <QTest>

#include <vector>

using namespace kez;
using namespace kez::prueba;

// Lets QList<AdaptadorRed> be used as a QTest data column in infoRed_data.
Q_DECLARE_METATYPE(QList<kez::AdaptadorRed>)

namespace {

const QDate kHoy(2026, 12, 12);
// The number kActualizarPed gives the official request; alias() attaches its aliases to it.
constexpr qlonglong kPed = 4711;
// The key that kInsertarPedp gives the personal request.
constexpr qlonglong kPedP = 815;

// The official request of the byte-exact cases: every kind of value.
const char* kActualizarPed =
    "UPDATE ped SET C_PED = 4711, C_SEXO = 'M', C_TDOC = 'DU', C_NAC = 1, C_PROV = 2, C_ORG = 2, "
    "F_PED = '2026-12-12', X_SEC = ?, X_DOM = 'Calle 8 Nro 1200', C_CODPOS = 1900, X_LOC = 'La Plata', "
    "X_DELITO = ?, N_PRONT = 987654, X_APE1 = 'PEREZ', X_APE2 = NULL, X_NOM1 = 'JUAN', X_NOM2 = 'CARLOS', "
    "X_NOM3 = NULL, F_NAC = '1980-03-05', N_EDAD = NULL, N_DOC = 12345678, C_PROVCI = 4, "
    "X_NOMPADR1 = 'PEDRO', X_NOMPADR2 = NULL, X_NOMPADR3 = NULL, X_APEMADR1 = 'GOMEZ', X_APEMADR2 = NULL, "
    "X_NOMMADR1 = 'ANA', X_NOMMADR2 = NULL, X_NOMMADR3 = NULL, M_ENVIADO = 0, M_CONTESTA = 0, X_OBS = ?, "
    "C_REG = 12, N_EXPE = NULL, F_CON = NULL, C_PRIOR = 1, N_CAUSA = '123/2026', C_EST = 'I', C_TDEL = 101, "
    "C_CARPED = 'C', c_clasder = '_____', c_clasizq = 'AB123', M_EXCART51 = 1, M_TOMA_TVR = 0, "
    "M_ESPECIAL = 0, M_MENOR = 0, X_RECHAZO = NULL, C_VERSION = '2.18b', N_REF = 12.5, C_PREFIJO = NULL, "
    "C_SUFIJO = 'B'";

// Dates become dd/MM/yyyy ('1980-03-05' gives f_nac=05/03/1980), 0 and 1 become False and True,
// and NULL becomes an empty value. Accented text becomes single Windows-1252 bytes ("–" gives
// \x96, "€" gives \x80). Names from other tables, x_expp and x_org, are added among the columns. A
// [SUPn] section follows for each alias of request 4711, with an empty c_prov where the alias has
// none.
const QByteArray kPedOficial = lineasCrLf({
    "[DATA]", "c_ped=4711", "c_sexo=M", "c_tdoc=DU", "c_nac=1", "c_prov=2", "c_org=2", "f_ped=12/12/2026",
    "x_sec=Secretar\xed" "a 2", "x_dom=Calle 8 Nro 1200", "c_codpos=1900", "x_loc=La Plata",
    "x_delito=Robo \x96 agravado", "n_pront=987654", "x_ape1=PEREZ", "x_ape2=", "x_nom1=JUAN",
    "x_nom2=CARLOS", "x_nom3=", "f_nac=05/03/1980", "n_edad=", "n_doc=12345678", "c_provci=4",
    "x_nompadr1=PEDRO", "x_nompadr2=", "x_nompadr3=", "x_apemadr1=GOMEZ", "x_apemadr2=", "x_nommadr1=ANA",
    "x_nommadr2=", "x_nommadr3=", "m_enviado=False", "m_contesta=False",
    "x_obs=Nota \"urgente\" 50% \x80 1.000", "c_reg=12", "n_expe=", "f_con=", "c_prior=1",
    "n_causa=123/2026", "c_est=I", "c_tdel=101", "c_carped=C", "x_expp=C\xf3rdoba", "c_clasder=_____",
    "c_clasizq=AB123", "m_especial=False", "m_menor=False", "x_rechazo=", "c_version=2.18b", "n_ref=12.5",
    "c_prefijo=", "c_sufijo=B", "m_exc_art51=True", "m_tomada_tvr=False",
    "x_org=Juzgado de Garant\xed" "as Nro 3",
    "[SUP1]", "c_ped=4711", "c_reg=12", "x_ape1=ALIAS", "x_ape2=", "x_nom1=UNO", "x_nom2=", "x_nom3=",
    "c_prov=2",
    "[SUP2]", "c_ped=4711", "c_reg=12", "x_ape1=OTRO", "x_ape2=B", "x_nom1=DOS", "x_nom2=C", "x_nom3=",
    "c_prov=",
});

// Two placeholders, bound in pedidoPersonal: X_APE1 (bound to "NUÑEZ") and C_EST.
const char* kInsertarPedp =
    "INSERT INTO pedp (C_PED, C_SEXO, C_TDOC, C_NAC, C_PROV_S, F_PED, X_DOM_S, C_CODPOS_S, X_LOC_S, X_APE1, "
    "X_NOM1, F_NAC, N_DOC, X_NOMPADR1, C_REG, C_EST, C_PRIOR, C_EXPP, C_TPED, N_RECIBO_E, C_BANCO, C_TRAM, "
    "C_LOGIN, c_clasder, c_clasizq, M_EXCART51, C_SEGUR, VERIF_ID, F_CAPTURA, C_VERSION) VALUES (815, 'F', "
    "'DU', 1, 2, '2026-12-01', 'Mitre 10', 1900, 'La Plata', ?, 'ANA', '1990-01-31', 30111222, 'LUIS', 12, "
    "?, 3, 'PF', 'P', 1234, 7, '6', 'admin', '_____', '_____', 0, 'AB12CD', 555, '01/12/2026 10:11:12', "
    "'2.18b')";

QByteArray pedPersonal(bool correccion, const QByteArray& estado = "I")
{
    QByteArray b = lineasCrLf({
        "[DATA]", "c_ped=815", "c_sexo=F", "c_tdoc=DU", "c_nac=1", "c_prov_s=2", "f_ped=01/12/2026",
        "x_dom_s=Mitre 10", "c_codpos_s=1900", "x_loc_s=La Plata", "x_ape1=NU\xd1" "EZ", "x_ape2=",
        "x_nom1=ANA", "x_nom2=", "x_nom3=", "f_nac=31/01/1990", "n_doc=30111222", "x_nompadr1=LUIS",
        "x_nompadr2=", "x_nompadr3=", "x_apemadr1=", "x_apemadr2=", "x_nommadr1=", "x_nommadr2=",
        "x_nommadr3=", "x_obs=", "c_reg=12", "n_expe=",
    });
    // The state letter goes in as given, between n_expe and c_rechazo.
    b += "c_est=" + estado + "\r\n";
    b += lineasCrLf({
        "c_rechazo=", "n_cert=", "c_prior=3", "f_con=", "c_expp=PF", "c_tped=P", "c_res=", "n_recibo_e=1234",
        "n_recibo_m=", "c_banco=7", "c_pedido=W", "x_nac=Argentina", "x_tdoc=D.N.I.",
        "x_expp=Polic\xed" "a Federal", "x_prior=5 Dias", "x_sexo=Femenino", "c_prefijo=", "c_sufijo=",
        "c_tram=6", "c_login=admin", "x_oape=", "c_clasder=_____", "c_clasizq=_____",
    });
    // The correction form adds this one line, which the first form does not have.
    if (correccion)
        b += "m_excart51=False\r\n";
    b += lineasCrLf({
        "x_rechazo=", "f_pago=", "c_pago=", "c_pago_domic=", "c_segur=AB12CD", "x_tram=Exento",
        "verif_id=555", "f_captura=01/12/2026 10:11:12", "c_version=2.18b",
    });
    // The state's name follows the state's letter.
    const QHash<QByteArray, QByteArray> nombres{{"I", "Ingresado"}, {"E", "Enviado"}, {"T", "En tr\xe1mite"},
                                                 {"C", "Contestado"}, {"R", "Rechazado"}, {"D", "Corregido"}};
    // The letter is mapped to its name, as "T" giving "x_est=En tr\xe1mite". A letter not in the
    // table leaves the value empty.
    b += "x_est=" + nombres.value(estado) + "\r\n";
    // The network lines equal kRed, so the expected bytes hold only when datosPedidoP is given
    // kRed.
    b += lineasCrLf({"m_exc_art51=False", "MAC=00:1A:2B:3C:4D:5E;52:54:00:12:34:56", "IP=10.0.0.5;192.168.1.20",
                     "Host=puesto1;puesto1"});
    return b;
}

const InfoRed kRed{QStringLiteral("00:1A:2B:3C:4D:5E;52:54:00:12:34:56"), QStringLiteral("10.0.0.5;192.168.1.20"),
                   QStringLiteral("puesto1;puesto1")};

}  // namespace

class TestDatosSalida : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // The same day as kHoy, at 09:00.
    RelojFijo reloj_{QDateTime(kHoy, QTime(9, 0))};
    // Not owned: dm().correo owns the recorder, and this pointer is kept so tests can read
    // enviados and set aceptar.
    CorreoGrabador* correo = nullptr;
    // The recorder is built on this object, so it must outlive the recorder; cleanup destroys the
    // two in that order.
    std::unique_ptr<TdmMail> mail;

    Tdm& dm() { return a->dm(); }
    DialogosGuion& dlg() { return a->dialogos(); }
    QString ruta(const QString& n) { return a->ruta(n); }
    bool existe(const QString& n) { return QFile::exists(ruta(n)); }

    // An official request stored through the rules, then given the values of
    // the byte-exact case.
    void pedidoOficial()
    {
        // The request is stored first through the rules with an authorized post. Then
        // kActualizarPed overwrites every column by the number it was given, including the number
        // itself, which becomes 4711.
        QVERIFY(a->insertarPedidoCompleto());
        dm().PostAutorizado = true;
        QVERIFY(dm().ped->post());
        const qlonglong n = dm().ped->valor(QStringLiteral("C_PED")).toLongLong();
        // The three texts with accents, an en dash, quotes and a euro sign go in as bound values,
        // not in the SQL text.
        QVERIFY(ejecutarSql(dm(), QString::fromLatin1(kActualizarPed) + QStringLiteral(" WHERE C_PED = ?"),
                            {QStringLiteral("Secretaría 2"), QStringLiteral("Robo – agravado"),
                             QStringLiteral("Nota \"urgente\" 50% € 1.000"), n}));
        // The dataset is moved back onto the request under its new number.
        QVERIFY(dm().ped->buscarClave(kPed));
    }
    void alias()
    {
        QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_NOM1, C_PROV) "
                                                 "VALUES (4711, 12, 'ALIAS', 'UNO', 2)")));
        QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_APE2, X_NOM1, X_NOM2) "
                                                 "VALUES (4711, 12, 'OTRO', 'B', 'DOS', 'C')")));
        // Another request's alias never travels.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1, X_NOM1) "
                                                 "VALUES (4712, 12, 'AJENO', 'X')")));
        dm().sup->refrescar();
    }
    void pedidoPersonal(const QString& estado = QStringLiteral("I"))
    {
        QVERIFY(ejecutarSql(dm(), QString::fromLatin1(kInsertarPedp), {QStringLiteral("NUÑEZ"), estado}));
        dm().pedp->refrescar();
        QVERIFY(dm().pedp->buscarClave(kPedP));
    }
    // Refreshes before reading, so the value is what the send wrote to the database, not the
    // cursor's older copy.
    QVariant campo(Dataset* d, const char* nombre)
    {
        d->refrescar();
        return d->valor(QString::fromLatin1(nombre));
    }
    // A request ready to send: no exception, a valid card.
    void listoParaEnviar()
    {
        pedidoOficial();
        // With M_EXCART51 0, the art. 51 check does not ask for a scanned document.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET M_EXCART51 = 0 WHERE C_PED = 4711")));
        dm().ped->refrescar();
        // A valid card at the official card path; enviarPedidoRechazado shows a missing or bad
        // card stops the send.
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoHuella())));
    }

private Q_SLOTS:
    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        mail = std::make_unique<TdmMail>(dm());
        // The recorder writes into the store's folder, where the tests look for ped.dat and the
        // working prints.
        auto c = std::make_unique<CorreoGrabador>(dm(), *mail);
        c->carpeta = a->carpeta();
        correo = c.get();
        dm().correo = std::move(c);
    }
    void cleanup()
    {
        // The recorder goes first, since it was built on dm() and on mail.
        a->dm().correo.reset();
        mail.reset();
        a.reset();
        Reloj::instalar(nullptr);
    }

    void pedDatOficialByteAByte()
    {
        pedidoOficial();
        alias();
        QString error;
        const auto datos = datosPedido(dm(), &error);
        QVERIFY2(datos, qPrintable(error));
        QCOMPARE(*datos, kPedOficial);
        // The aliases' cursor is where it was.
        QCOMPARE(dm().sup->valor(QStringLiteral("X_APE1")).toString(), QStringLiteral("ALIAS"));
    }

    void pedDatOficialSinOrganismoNiAlias()
    {
        pedidoOficial();
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_ORG = 99, M_EXCART51 = NULL, "
                                                 "M_TOMA_TVR = 1 WHERE C_PED = 4711")));
        dm().ped->refrescar();
        const auto datos = datosPedido(dm(), nullptr);
        QVERIFY(datos);
        // Organism 99 keeps its code, but no x_org line is written for it.
        QVERIFY(datos->contains("\r\nc_org=99\r\n"));
        // A NULL M_EXCART51 becomes an empty m_exc_art51 value, and M_TOMA_TVR 1 becomes
        // m_tomada_tvr=True. Both are always the last two lines.
        QVERIFY(datos->endsWith("c_sufijo=B\r\nm_exc_art51=\r\nm_tomada_tvr=True\r\n"));
        QVERIFY(!datos->contains("x_org="));
        QVERIFY(!datos->contains("[SUP"));
        // The column names m_excart51 and m_toma_tvr never appear; only the renamed keys do. The
        // blob columns never appear either.
        QVERIFY(!datos->contains("m_excart51"));
        QVERIFY(!datos->contains("m_toma_tvr="));
        QVERIFY(!datos->contains("b_huella"));
        QVERIFY(!datos->contains("b_resp"));
    }

    void valoresQueNoPuedenViajar_data()
    {
        QTest::addColumn<QString>("columna");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("clave");
        // Ł has no single-byte code in the text's encoding, so the value cannot be written.
        QTest::newRow("fuera del código") << "X_OBS" << "Łódź" << "x_obs";
        QTest::newRow("emoji") << "X_DELITO" << "robo 🚗" << "x_delito";
        // An embedded CR LF would create a false c_reg=99 line, so the value is refused.
        QTest::newRow("salto de línea") << "X_OBS" << "uno\r\nc_reg=99" << "x_obs";
        // An empty column means the value goes into the organism table, and the error names x_org.
        QTest::newRow("organismo") << "" << "Juzgado Łask" << "x_org";
    }
    void valoresQueNoPuedenViajar()
    {
        QFETCH(QString, columna);
        QFETCH(QString, valor);
        QFETCH(QString, clave);
        listoParaEnviar();
        if (columna.isEmpty())
            QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE org SET X_ORG = ? WHERE C_ORG = 2"), {valor}));
        else
            QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET %1 = ? WHERE C_PED = 4711").arg(columna),
                                {valor}));
        dm().ped->refrescar();
        QString error;
        QVERIFY(!datosPedido(dm(), &error));
        // The error quotes the key of the field that cannot travel.
        QVERIFY2(error.contains(u'"' + clave + u'"'), qPrintable(error));
        // The send stops with that message, before anything is written or sent.
        EnviarPedido(dm());
        // The send shows exactly the error datosPedido gives.
        QCOMPARE(dlg().textos().last(), error);
        QVERIFY(correo->enviados.isEmpty());
        QVERIFY(!existe(QStringLiteral("ped.dat")));
        // Nothing was marked: the request is still unsent.
        QCOMPARE(campo(dm().ped, "M_ENVIADO"), QVariant(false));
    }

    void textoFlotante_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("entero") << 12345678.0 << "12345678";
        // Zero and negative zero both give "0".
        QTest::newRow("cero") << 0.0 << "0";
        QTest::newRow("cero negativo") << -0.0 << "0";
        QTest::newRow("negativo") << -42.0 << "-42";
        QTest::newRow("fracción") << 12.5 << "12.5";
        // Up to 15 significant digits are written in full.
        QTest::newRow("15 cifras") << 123456789012345.0 << "123456789012345";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; at 15 digits it rounds to 0.3.
        QTest::newRow("redondeo a 15") << 0.1 + 0.2 << "0.3";
        // Large and small values use an upper-case E, with no plus sign and no padded exponent.
        QTest::newRow("grande") << 1e20 << "1E20";
        QTest::newRow("pequeño") << 1.5e-7 << "1.5E-7";
    }
    void textoFlotante()
    {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        QCOMPARE(kez::textoFlotante(valor), texto);
    }

    void pedDatPersonalYCorreccion()
    {
        pedidoPersonal();
        // The same row built twice: the correction form differs only by the added m_excart51 line.
        QCOMPARE(*datosPedidoP(dm(), kRed, false, nullptr), pedPersonal(false));
        QCOMPARE(*datosPedidoP(dm(), kRed, true, nullptr), pedPersonal(true));
    }

    void confYGetEstado()
    {
        // The confirmation is fixed text, with spaces around the "=".
        QCOMPARE(datosConfirmacion(), QByteArray("[DATA]\r\nm_conf = true\r\n"));
        QVERIFY(EscribirGetEstado(dm()));
        QCOMPARE(leerArchivo(ruta(QStringLiteral("GetEstado.DAT"))), QByteArray("[DATA]\r\nc_reg=12\r\nc_regp=12\r\n"));
        dm().GuardarConfig(QStringLiteral("c_regp"), QStringLiteral("12a"));
        dm().GuardarConfig(QStringLiteral("c_reg"), QString());
        // "12a" is not a number and the empty c_reg is no number either, so both are written as 0.
        QCOMPARE(datosGetEstado(dm()), QByteArray("[DATA]\r\nc_reg=0\r\nc_regp=0\r\n"));
    }

    void peticionDeEstado()
    {
        QString error;
        QVERIFY(EnviarGetEstado(dm(), &error));
        QCOMPARE(correo->enviados.size(), 1);
        const auto& m = correo->enviados[0];
        QCOMPARE(m.destinatario, QStringLiteral("central@kez.localhost"));
        QCOMPARE(m.asunto, QStringLiteral("GETESTADO"));
        QCOMPARE(m.adjuntos, QStringList{QStringLiteral("GetEstado.DAT")});
        QCOMPARE(m.contenido.value(QStringLiteral("GetEstado.DAT")), QByteArray("[DATA]\r\nc_reg=12\r\nc_regp=12\r\n"));
        // GetEstado.DAT is removed after sending, whether the send succeeds or is refused.
        QVERIFY(!existe(QStringLiteral("GetEstado.DAT")));
        correo->aceptar = false;
        QVERIFY(!EnviarGetEstado(dm(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!existe(QStringLiteral("GetEstado.DAT")));
    }

    void enviarConfirmacion()
    {
        // A refusal is set, but the attempt is still recorded, and no message of its own is shown.
        correo->aceptar = false;
        const int antes = dlg().mensajes.size();
        enviar_conf(dm());
        QCOMPARE(correo->enviados.size(), 1);
        const auto& m = correo->enviados[0];
        QCOMPARE(m.destinatario, QStringLiteral("central@kez.localhost"));
        QCOMPARE(m.asunto, QStringLiteral("KEZ CONFIRMACION PERSONAL"));
        QCOMPARE(m.adjuntos, QStringList{QStringLiteral("conf.dat")});
        QCOMPARE(m.contenido.value(QStringLiteral("conf.dat")), QByteArray("[DATA]\r\nm_conf = true\r\n"));
        QCOMPARE(dlg().mensajes.size(), antes);  // no message of its own, whatever the outcome
    }

    void infoRed_data()
    {
        QTest::addColumn<QList<AdaptadorRed>>("adaptadores");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("host");
        QTest::newRow("ninguno") << QList<AdaptadorRed>{} << "" << "" << "";
        // Each list keeps the adapters' order, joined with ";".
        QTest::newRow("dos") << QList<AdaptadorRed>{{"00:1A:2B:3C:4D:5E", "10.0.0.5", "puesto1"},
                                                    {"52:54:00:12:34:56", "192.168.1.20", "puesto1"}}
                             << "00:1A:2B:3C:4D:5E;52:54:00:12:34:56" << "10.0.0.5;192.168.1.20"
                             << "puesto1;puesto1";
        // An empty first value leaves its list empty: no ";" before the next.
        QTest::newRow("sin MAC el primero") << QList<AdaptadorRed>{{"", "10.8.0.2", "puesto1"},
                                                                   {"52:54:00:12:34:56", "10.0.0.5", "puesto1"}}
                                            << "52:54:00:12:34:56" << "10.8.0.2;10.0.0.5" << "puesto1;puesto1";
    }
    void infoRed()
    {
        QFETCH(QList<AdaptadorRed>, adaptadores);
        const InfoRed r = unirInfoRed(adaptadores);
        QTEST(r.mac, "mac");
        QTEST(r.ip, "ip");
        QTEST(r.host, "host");
    }

    void infoRedDeEstePuesto()
    {
        // Only non-loopback IPv4 adapters with a host name are listed.
        const auto lista = adaptadoresRed();
        for (const AdaptadorRed& ad : lista) {
            QVERIFY(!ad.ip.startsWith(QStringLiteral("127.")));
            QVERIFY(QHostAddress(ad.ip).protocol() == QAbstractSocket::IPv4Protocol);
            QVERIFY(!ad.host.isEmpty());
        }
        const InfoRed r = GetNetworkInfo();
        // One IP per adapter: the number of ";" plus one, or zero when the list is empty.
        QCOMPARE(r.ip.isEmpty() ? 0 : r.ip.count(u';') + 1, lista.size());
    }

    // The official request's checks, in order; each stops before writing.
    void enviarPedidoRechazado_data()
    {
        QTest::addColumn<QString>("preparar");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("en edición") << "editar" << "Antes de poder enviar el pedido\rdebe terminar de ingresar la información del mismo";
        // "vacio" skips listoParaEnviar, so there is no request to send.
        QTest::newRow("sin número") << "vacio" << "Pedido inválido";
        QTest::newRow("art. 51 sin oficio") << "UPDATE ped SET M_EXCART51 = 1"
                                            << "Si el pedido de informes se realiza con \rexcepción al art.51, debe "
                                               "escanear el \roficio en la sección Documentación";
        QTest::newRow("especial sin oficio") << "UPDATE ped SET M_ESPECIAL = 1"
                                             << "Si el pedido de informes es especial, debe \rescanear el oficio en "
                                                "la sección Documentación";
        QTest::newRow("sin huellas") << "sinficha" << "Debe ingresar las impresiones dactilares";
        QTest::newRow("ficha inválida") << "fichamala" << "La huella digitalizada debe tener por lo menos 5 cm. de alto";
        QTest::newRow("contestado") << "UPDATE ped SET M_CONTESTA = 1"
                                    << "¡Este pedido ya fue contestado!\rNo puede volver a enviarlo";
        QTest::newRow("ya enviado, no") << "UPDATE ped SET M_ENVIADO = 1"
                                        << "Este pedido ya fue enviado\r¿Está seguro que desea volver a enviarlo?";
    }
    void enviarPedidoRechazado()
    {
        QFETCH(QString, preparar);
        QFETCH(QString, mensaje);
        // Each row prepares a ready request and then breaks one thing, so only that check can
        // fail.
        if (preparar != QLatin1String("vacio"))
            listoParaEnviar();
        if (preparar.startsWith(QLatin1String("UPDATE")))
            QVERIFY(ejecutarSql(dm(), preparar + QStringLiteral(" WHERE C_PED = 4711")));
        dm().ped->refrescar();
        if (preparar == QLatin1String("editar"))
            QVERIFY(dm().ped->editar());
        if (preparar == QLatin1String("sinficha"))
            QFile::remove(ruta(dm().ArchivoHuella()));
        if (preparar == QLatin1String("fichamala")) {
            // A card image whose height the rules refuse, as the expected message says.
            std::vector<std::uint8_t> p(1200 * 300, 9);
            QVERIFY(escribirTiffJpeg({p.data(), 1200, 300, 1200}, ruta(dm().ArchivoHuella()), 75, 300));
        }
        // A No is queued for every row; only the "ya enviado" row asks, and it is refused by that
        // answer.
        dlg().respuestas.push_back(Dialogos::Respuesta::No);
        EnviarPedido(dm());
        QCOMPARE(dlg().textos().last(), mensaje);
        QVERIFY(correo->enviados.isEmpty());
        QVERIFY(!existe(QStringLiteral("ped.dat")));
        QVERIFY(!existe(QStringLiteral("huella.tif")));
        // Leaves no edit open when the store is destroyed.
        if (dm().ped->enEdicion())
            dm().ped->cancelar();
    }

    void enviarPedidoAdjuntos_data()
    {
        QTest::addColumn<QString>("carped");
        QTest::addColumn<bool>("ficha");
        QTest::addColumn<bool>("dedos");
        QTest::addColumn<bool>("documentos");
        QTest::addColumn<QStringList>("adjuntos");
        const QString ped = QStringLiteral("ped.dat"), tif = QStringLiteral("huella.tif"),
                      zip = QStringLiteral("huella.zip"), docu = QStringLiteral("docu.tif");
        QTest::newRow("ficha") << "C" << true << false << false << QStringList{ped, tif};
        // When the finger prints zip is present it is sent instead of the card, which does not
        // travel.
        QTest::newRow("ficha y dedos") << "C" << true << true << false << QStringList{ped, zip};
        QTest::newRow("dedos y oficio") << "C" << false << true << true << QStringList{ped, zip, docu};
        // A nominative request ("N") sends no prints, even with a card present.
        QTest::newRow("nominativo") << "N" << true << false << false << QStringList{ped};
        QTest::newRow("nominativo con oficio") << "N" << false << false << true << QStringList{ped, docu};
    }
    void enviarPedidoAdjuntos()
    {
        QFETCH(QString, carped);
        QFETCH(bool, ficha);
        QFETCH(bool, dedos);
        QFETCH(bool, documentos);
        QFETCH(QStringList, adjuntos);
        listoParaEnviar();
        alias();
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_CARPED = ? WHERE C_PED = 4711"), {carped}));
        dm().ped->refrescar();
        const QByteArray bytesFicha = leerArchivo(ruta(dm().ArchivoHuella()));
        if (!ficha)
            QFile::remove(ruta(dm().ArchivoHuella()));
        if (dedos)
            escribirArchivo(ruta(dm().ArchivoDedos()), "PK zip de dedos");
        if (documentos)
            QVERIFY(escribirFichaValida(ruta(dm().ArchivoDocumentos())));
        EnviarPedido(dm());
        QCOMPARE(dlg().textos(), QStringList());
        QCOMPARE(correo->enviados.size(), 1);
        const auto& m = correo->enviados[0];
        QCOMPARE(m.destinatario, QStringLiteral("central@kez.localhost"));
        QCOMPARE(m.asunto, QStringLiteral("KEZ PEDIDO OFICIAL"));
        QCOMPARE(m.cuerpo, QString());
        QCOMPARE(m.adjuntos, adjuntos);
        // The data reflect the request as it was before marking: m_enviado stays False,
        // m_exc_art51 follows the 0 set by listoParaEnviar, and c_carped is this row's value.
        QByteArray esperado = kPedOficial;
        esperado.replace("m_exc_art51=True", "m_exc_art51=False");
        esperado.replace("c_carped=C", "c_carped=" + carped.toLatin1());
        QCOMPARE(m.contenido.value(QStringLiteral("ped.dat")), esperado);
        if (adjuntos.contains(QStringLiteral("huella.tif")))
            QCOMPARE(m.contenido.value(QStringLiteral("huella.tif")), bytesFicha);
        if (adjuntos.contains(QStringLiteral("huella.zip")))
            QCOMPARE(m.contenido.value(QStringLiteral("huella.zip")), QByteArray("PK zip de dedos"));
        // Marked sent; the working prints gone, ped.dat left.
        QCOMPARE(campo(dm().ped, "M_ENVIADO"), QVariant(true));
        QCOMPARE(campo(dm().ped, "C_EST"), QVariant(QStringLiteral("E")));
        QVERIFY(!existe(QStringLiteral("huella.tif")));
        QVERIFY(!existe(QStringLiteral("huella.zip")));
        QVERIFY(existe(QStringLiteral("ped.dat")));
        // The post authorization is withdrawn after the send marks the request.
        QVERIFY(!dm().PostAutorizado);
    }

    void reenvioYFalloDelTransporte()
    {
        listoParaEnviar();
        // Already sent and in state T, so the send asks before sending again.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET M_ENVIADO = 1, C_EST = 'T' WHERE C_PED = 4711")));
        dm().ped->refrescar();
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoDocumentos())));
        // Yes to the question; the transport refuses.
        correo->aceptar = false;
        dlg().respuestas.push_back(Dialogos::Respuesta::Si);
        EnviarPedido(dm());
        QCOMPARE(correo->enviados.size(), 1);
        QVERIFY(correo->enviados[0].adjuntos.contains(QStringLiteral("docu.tif")));
        // No copy is left for the next start to take for a crash.
        QVERIFY(!existe(QStringLiteral("docu.tif")));
        // The resend's data say m_enviado=True, since they are built from the row as it stands.
        QVERIFY(correo->enviados[0].contenido.value(QStringLiteral("ped.dat")).contains("\r\nm_enviado=True\r\n"));
        QCOMPARE(dlg().textos().last(), QStringLiteral("No se pudo enviar el pedido"));
        // A refused transport leaves the state as it was.
        QCOMPARE(campo(dm().ped, "C_EST"), QVariant(QStringLiteral("T")));
        QVERIFY(!existe(QStringLiteral("huella.tif")));
        // Again, accepted.
        correo->aceptar = true;
        dlg().respuestas.push_back(Dialogos::Respuesta::Si);
        EnviarPedido(dm());
        QCOMPARE(campo(dm().ped, "C_EST"), QVariant(QStringLiteral("E")));
    }

    void fichaDeRegistroAntiguo()
    {
        // A card kept in the record's blob travels as huella.tif.
        listoParaEnviar();
        const QByteArray ficha = leerArchivo(ruta(dm().ArchivoHuella()));
        QFile::remove(ruta(dm().ArchivoHuella()));
        // With no card file, the card stored in B_HUELLA is what travels.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET B_HUELLA = ? WHERE C_PED = 4711"), {ficha}));
        dm().ped->refrescar();
        EnviarPedido(dm());
        QCOMPARE(correo->enviados.size(), 1);
        QCOMPARE(correo->enviados[0].contenido.value(QStringLiteral("huella.tif")), ficha);
        QCOMPARE(campo(dm().ped, "M_ENVIADO"), QVariant(true));
    }

    void enviarPedidoPersonal_data()
    {
        QTest::addColumn<QString>("estado");
        // 0 means no answer is queued, because the row asks no question.
        QTest::addColumn<int>("respuesta");  // to the question, if any
        QTest::addColumn<QString>("mensaje");  // last message; empty: none
        QTest::addColumn<bool>("enviado");
        QTest::newRow("ingresado") << "I" << 0 << "" << true;
        QTest::newRow("enviado, sí") << "E" << int(Dialogos::Respuesta::Si)
                                     << "Este pedido ya fue enviado\r¿Está seguro que desea volver a enviarlo?" << true;
        QTest::newRow("en trámite, no") << "T" << int(Dialogos::Respuesta::No)
                                        << "Este pedido fue recibido por KEZ Regional\ry se encuentra en trámite.\r"
                                           "¿Está seguro que desea volver a enviarlo?"
                                        << false;
        QTest::newRow("rechazado, sí") << "R" << int(Dialogos::Respuesta::Si)
                                       << "Este pedido fue rechazado\r¿Está seguro que desea volver a enviarlo?" << true;
        QTest::newRow("contestado") << "C" << 0
                                    << "Este pedido ya fue contestado por KEZ Central\rNo se puede volver a enviarlo"
                                    << false;
    }
    void enviarPedidoPersonal()
    {
        QFETCH(QString, estado);
        QFETCH(int, respuesta);
        QFETCH(QString, mensaje);
        QFETCH(bool, enviado);
        // Documents are not required here, so only the card and the zip decide the attachments.
        dm().DocObligatoria = false;
        pedidoPersonal(estado);
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoHuellaP())));
        escribirArchivo(ruta(dm().ArchivoDedosP()), "PK dedos");
        if (respuesta)
            dlg().respuestas.push_back(Dialogos::Respuesta(respuesta));
        EnviarPedidoP(dm());
        // value() gives an empty string when no message was shown, so an empty expected message
        // means none.
        QCOMPARE(dlg().textos().value(dlg().textos().size() - 1), mensaje);
        QCOMPARE(correo->enviados.size(), enviado ? 1 : 0);
        QCOMPARE(campo(dm().pedp, "C_EST").toString(), enviado ? QStringLiteral("E") : estado);
        if (!enviado)
            return;
        const auto& m = correo->enviados[0];
        QCOMPARE(m.asunto, QStringLiteral("KEZ PEDIDO PERSONAL"));
        // Card and zipped prints: the zip only; no documents.
        QCOMPARE(m.adjuntos, (QStringList{QStringLiteral("ped.dat"), QStringLiteral("huella.zip")}));
        const QByteArray ped = m.contenido.value(QStringLiteral("ped.dat"));
        const QByteArray sinRed = pedPersonal(false, estado.toLatin1());
        // Everything before the network lines must match the expected bytes; the network lines
        // come from this machine's live adapters.
        QCOMPARE(ped.left(ped.indexOf("MAC=")), sinRed.left(sinRed.indexOf("MAC=")));
        const InfoRed red = GetNetworkInfo();
        QVERIFY(ped.endsWith("MAC=" + red.mac.toLatin1() + "\r\nIP=" + red.ip.toLatin1() + "\r\nHost="
                             + red.host.toLatin1() + "\r\n"));
        QVERIFY(!existe(QStringLiteral("huella.tif")));
        QVERIFY(!existe(QStringLiteral("huella.zip")));
    }

    void personalDocumentos()
    {
        pedidoPersonal();
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoHuellaP())));
        // Mandatory and missing.
        EnviarPedidoP(dm());
        QCOMPARE(dlg().textos().last(), QStringLiteral("Debe digitalizar la documentación del pedido"));
        // Mandatory and not a document image: the rule's message, then ours.
        escribirArchivo(ruta(dm().ArchivoDocumentosP()), "texto");
        EnviarPedidoP(dm());
        QCOMPARE(dlg().textos().last(), QStringLiteral("La documentación no está escaneada en el formato correcto"));
        QVERIFY(correo->enviados.isEmpty());
        // A good one travels third.
        QVERIFY(escribirFichaValida(ruta(dm().ArchivoDocumentosP())));
        EnviarPedidoP(dm());
        QCOMPARE(correo->enviados.size(), 1);
        QCOMPARE(correo->enviados[0].adjuntos, (QStringList{QStringLiteral("ped.dat"), QStringLiteral("huella.tif"),
                                                            QStringLiteral("docu.tif")}));
        // No prints at all.
        QFile::remove(ruta(dm().ArchivoHuellaP()));
        EnviarPedidoP(dm());
        QCOMPARE(dlg().textos().last(), QStringLiteral("Debe ingresar las impresiones dactilares"));
    }

    void correccionPersonal()
    {
        pedidoPersonal(QStringLiteral("D"));
        correo->aceptar = false;
        EnviarCorreccionP(dm());
        QCOMPARE(dlg().textos().last(), QStringLiteral("No se pudo enviar el pedido"));
        // The first attempt is refused: the state stays D, but the attempt is recorded, so a
        // second send makes two.
        QCOMPARE(campo(dm().pedp, "C_EST").toString(), QStringLiteral("D"));
        correo->aceptar = true;
        EnviarCorreccionP(dm());
        QCOMPARE(correo->enviados.size(), 2);
        const auto& m = correo->enviados[1];
        QCOMPARE(m.asunto, QStringLiteral("CORRECCIONP"));
        QCOMPARE(m.destinatario, QStringLiteral("central@kez.localhost"));
        QCOMPARE(m.adjuntos, QStringList{QStringLiteral("ped.dat")});
        const QByteArray ped = m.contenido.value(QStringLiteral("ped.dat"));
        // The correction form carries both the m_excart51 and the m_exc_art51 keys.
        QVERIFY(ped.contains("\r\nm_excart51=False\r\n"));
        QVERIFY(ped.contains("\r\nm_exc_art51=False\r\nMAC="));
        QCOMPARE(campo(dm().pedp, "C_EST").toString(), QStringLiteral("E"));
    }

    // What the sent mark's post would refuse is checked before mailing:
    // nothing leaves that stays unsent here.
    void envioQueNoSePuedeMarcarNoSale()
    {
        listoParaEnviar();
        // A NULL nationality, which the post that marks the request sent would refuse.
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE ped SET C_NAC = NULL WHERE C_PED = 4711")));
        dm().ped->refrescar();
        EnviarPedido(dm());
        QCOMPARE(correo->enviados.size(), 0);
        QCOMPARE(dlg().textos(), QStringList{QStringLiteral("Debe completar el campo \"Nacionalidad\"")});
        // The check runs before mailing, so nothing was sent and the state is still I.
        QCOMPARE(campo(dm().ped, "C_EST"), QVariant(QStringLiteral("I")));

        // A personal request of a home-delivery office without its payment code.
        pedidoPersonal();
        QVERIFY(ejecutarSql(dm(), QStringLiteral("UPDATE pedp SET C_TRAM = '1', F_PAGO = '2026-11-30', "
                                                 "C_PAGO_DOMIC = NULL WHERE C_PED = 815")));
        dm().pedp->refrescar();
        QVERIFY(dm().pedp->buscarClave(kPedP));
        dm().EsDomiciliaria = true;
        // Cleared so that only ValidarEnvioP's own message is compared.
        dlg().mensajes.clear();
        QVERIFY(!dm().ValidarEnvioP());
        QCOMPARE(dlg().textos(), QStringList{QStringLiteral("ERROR: En los pedidos domiciliarios que no sean exentos, "
                                                           "se debe cargar el código del pago domiciliario")});
    }
};

QTEST_GUILESS_MAIN(TestDatosSalida)
#include "test_datos_salida.moc"
