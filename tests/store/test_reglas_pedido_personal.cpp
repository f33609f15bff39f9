/*
 * Exercises the rules for personal requests (pedp): defaults, the first post, payment and slip
 * checks, image checks, deletes, and the send and answer checks ValidarEnvioP and
 * VerificaContestacionP. As in the official-request tests, each slot gets a fresh temporary store
 * with a fixed clock. completo() fills every field the send check needs, and aceptar() authorises
 * and posts. The data module's hooks (UsuarioActual, VentanaPedidoPVisible, ChequeoBoleta) and
 * flags (ModoBiometrico, EsDomiciliaria, ChequearBoleta) are replaced per test to drive one branch
 * at a time. Store settings written with GuardarConfig change the payment-date rules.
 */
#include "common/reloj.h"
#include "tests/support/almacen_temporal.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

const QDate kHoy(2026, 12, 12);
// Message for a birth date outside 16 to 99 years; shared by the date rows of validarEnvio.
const QString kEdadFecha =
    QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\rVerifique la fecha de nacimiento.");

// A failed open fails the test, but only returns from this helper.
void escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

// Latin-1 conversion, meant for the ASCII field names and values passed to it here.
QString C(const char* s) { return QString::fromLatin1(s); }

}  // namespace

class TestReglasPedidoPersonal : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    RelojFijo reloj_{QDateTime(kHoy, QTime(9, 0))};

    Tdm& dm() { return a->dm(); }
    // The personal-request dataset; every test works on it.
    Dataset* p() { return dm().pedp; }
    QStringList mensajes() { return a->dialogos().textos(); }
    bool aceptar()
    {
        dm().PostAutorizado = true;
        return p()->post();
    }
    // A new personal request with every field the send check asks for.
    void completo()
    {
        QVERIFY(p()->insertar());
        // Values are QVariants, so a char literal becomes a string and a plain number stays an
        // int.
        const std::pair<const char*, QVariant> valores[] = {
            {"C_TDOC", "1"},       {"C_SEXO", "M"},         {"C_NAC", 1},
            {"X_APE1", "GÓMEZ"},   {"X_NOM1", "JUAN"},      {"N_DOC", 20123456},
            {"F_NAC", QDate(1980, 5, 1)}, {"C_TRAM", "1"},  {"F_PAGO", kHoy.addDays(-3)},
            {"C_PAGO", "01234567890"},
        };
        for (const auto& [campo, valor] : valores)
            p()->setValor(C(campo), valor);
        // The accented surname is replaced with one the letters-only rule accepts, so the
        // completed request can be posted.
        p()->setValor(C("X_APE1"), C("GOMEZ"));
    }
    // Next number of the pedp sequence; used to show that a refused post took none.
    int numeroSiguiente() { return dm().SiguienteNumero(C("pedp")); }

private Q_SLOTS:
    void init()
    {
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        dm().VersionPrograma = QStringLiteral("2.18b");
        // Off by default so ValidarEnvioP never calls ChequeoBoleta unless chequeoDeBoleta turns
        // it on.
        dm().ChequearBoleta = false;
    }
    void cleanup()
    {
        a.reset();
        Reloj::instalar(nullptr);
    }

    void valoresDeUnPedidoNuevo()
    {
        QVERIFY(p()->insertar());
        QCOMPARE(p()->valor(C("F_PED")).toDate(), kHoy);
        QCOMPARE(p()->valor(C("C_REG")).toInt(), 12);
        // Unlike an official request, a new personal one has no birth date and no state until it
        // is posted.
        QVERIFY(p()->esNulo(C("F_NAC")));
        QCOMPARE(p()->valor(C("M_EXCART51")), QVariant(false));
        QCOMPARE(p()->texto(C("c_clasder")), C("_____"));
        QCOMPARE(p()->texto(C("c_clasizq")), C("_____"));
        QVERIFY(p()->esNulo(C("C_PED")));
        QVERIFY(p()->esNulo(C("C_EST")));
        // The procedure type gives its priority.
        p()->setValor(C("C_TRAM"), C("6"));
        // Procedure 6 sets priority 3, and procedure 9 clears it rather than keeping the old
        // value.
        QCOMPARE(p()->valor(C("C_PRIOR")).toInt(), 3);
        p()->setValor(C("C_TRAM"), C("9"));
        QVERIFY(p()->esNulo(C("C_PRIOR")));
        p()->cancelar();
    }

    void primerGrabado()
    {
        // The login stored on the first post comes from this hook.
        dm().UsuarioActual = [] { return QStringLiteral("ana"); };
        completo();
        p()->setValor(C("X_APE1"), C("  DE  LA   CRUZ "));
        p()->setValor(C("X_NOMMADR3"), C(" ROSA  MARIA"));
        // Without authorisation only the confirmation message is shown.
        QVERIFY(!p()->post());
        QCOMPARE(mensajes().size(), 1);
        QVERIFY(mensajes().first().startsWith(QStringLiteral("Se han modificado los datos de este registro.")));
        QVERIFY(aceptar());
        QVERIFY(!dm().PostAutorizado);
        QCOMPARE(p()->valor(C("C_PED")).toInt(), 1);
        QCOMPARE(p()->texto(C("C_EST")), C("I"));
        QCOMPARE(p()->texto(C("C_VERSION")), C("2.18b"));
        QCOMPARE(p()->texto(C("C_LOGIN")), C("ana"));
        QCOMPARE(p()->texto(C("X_APE1")), C("DE LA CRUZ"));
        QCOMPARE(p()->texto(C("X_NOMMADR3")), C("ROSA MARIA"));
        const QString codigo = p()->texto(C("C_SEGUR"));
        // The security code is exactly ten uppercase hexadecimal digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{10}$")).match(codigo).hasMatch(), qPrintable(codigo));
        // The code stays; in biometric mode the operator is the window's.
        dm().ModoBiometrico = true;
        // ModoBiometrico is set before editing, so this second post keeps the C_LOGIN typed in the
        // window rather than the hook's user.
        QVERIFY(p()->editar());
        p()->setValor(C("C_LOGIN"), C("huella"));
        QVERIFY(aceptar());
        // The code is set once and kept by later posts, as is the number.
        QCOMPARE(p()->texto(C("C_SEGUR")), codigo);
        QCOMPARE(p()->texto(C("C_LOGIN")), C("huella"));
        QCOMPARE(p()->valor(C("C_PED")).toInt(), 1);
        // c_pedido follows N_EXPE: "W" alone with no file number, and "W1234" as soon as N_EXPE is
        // set to 1234, before any post.
        QCOMPARE(p()->texto(C("c_pedido")), C("W"));
        QVERIFY(p()->editar());
        p()->setValor(C("N_EXPE"), 1234);
        QCOMPARE(p()->texto(C("c_pedido")), C("W1234"));
        p()->cancelar();
    }

    void correccionBorraLaFechaDeContestacion()
    {
        completo();
        QVERIFY(aceptar());
        QVERIFY(p()->editar());
        p()->setValor(C("F_CON"), kHoy);
        // Moving the state to D on a saved request clears the answer date on post.
        p()->setValor(C("C_EST"), C("D"));
        QVERIFY(aceptar());
        QVERIFY(p()->esNulo(C("F_CON")));
    }

    void pagoDomiciliario_data()
    {
        QTest::addColumn<bool>("domiciliaria");
        QTest::addColumn<QString>("tramite");
        QTest::addColumn<QString>("pagoDomic");
        QTest::addColumn<bool>("graba");
        // Columns: domicile mode, procedure type, domicile payment code to enter (empty: none),
        // and whether the post goes through.
        QTest::newRow("sin domicilio") << false << "1" << "" << true;
        QTest::newRow("domiciliaria sin código") << true << "1" << "" << false;
        // A code of blanks only counts as missing.
        QTest::newRow("domiciliaria código en blanco") << true << "1" << "   " << false;
        QTest::newRow("domiciliaria con código") << true << "1" << "D123" << true;
        // Procedure 6 is exempt and needs no domicile code.
        QTest::newRow("domiciliaria exento") << true << "6" << "" << true;
    }
    void pagoDomiciliario()
    {
        QFETCH(bool, domiciliaria);
        QFETCH(QString, tramite);
        QFETCH(QString, pagoDomic);
        QFETCH(bool, graba);
        dm().EsDomiciliaria = domiciliaria;
        completo();
        // The ordinary payment code is cleared, so only the domicile code can satisfy the rule.
        p()->setValor(C("C_PAGO"), QString());
        p()->setValor(C("C_TRAM"), tramite);
        if (!pagoDomic.isEmpty())
            p()->setValor(C("C_PAGO_DOMIC"), pagoDomic);
        // Checked before the authorisation: shown even for an unconfirmed post.
        if (!graba) {
            QVERIFY(!p()->post());
            QCOMPARE(mensajes(), QStringList{QStringLiteral("ERROR: En los pedidos domiciliarios que no sean exentos, "
                                                            "se debe cargar el código del pago domiciliario")});
            // The refusal takes no number.
            QCOMPARE(numeroSiguiente(), 1);
            return;
        }
        QVERIFY(aceptar());
        QVERIFY(mensajes().isEmpty());
    }

    // A slip paid for another procedure: refused from the visible window
    // before any number is taken or working copy moved.
    void boletaDeOtroTramite()
    {
        bool visible = true;
        // Captures the local flag by reference, so setting it later changes what the hook returns.
        dm().VentanaPedidoPVisible = [&visible] { return visible; };
        completo();
        // The rows show a slip starting 03 refused for procedure 2, and one starting 02 accepted.
        p()->setValor(C("C_PAGO"), C("03000000001"));
        p()->setValor(C("C_TRAM"), C("2"));
        escribir(a->ruta(C("edit.zip")), "dedos");
        QVERIFY(!aceptar());
        QCOMPARE(mensajes(),
                 QStringList{QStringLiteral("ERROR: El tipo de trámite no corresponde con el tipo indicado en la Boleta")});
        QCOMPARE(p()->estado(), Dataset::Estado::Insertando);
        QVERIFY(p()->esNulo(C("C_PED")));
        // The prints copy is neither moved nor deleted by the refused post.
        QVERIFY(QFile::exists(a->ruta(C("edit.zip"))));
        QVERIFY(!QFile::exists(a->ruta(C("zp1.12"))));
        QCOMPARE(numeroSiguiente(), 1);
        // Corrected, it takes the number and keeps its prints.
        p()->setValor(C("C_PAGO"), C("02000000001"));
        p()->setValor(C("C_TRAM"), C("2"));
        QVERIFY(aceptar());
        QCOMPARE(p()->valor(C("C_PED")).toInt(), 2);
        // On the successful post the prints are moved to the file named for the number.
        QVERIFY(QFile::exists(a->ruta(C("zp2.12"))));
        QVERIFY(!QFile::exists(a->ruta(C("edit.zip"))));
        // Posts made while the window is hidden do not look at the slip.
        visible = false;
        QVERIFY(p()->editar());
        p()->setValor(C("C_PAGO"), C("09000000001"));
        // With the window hidden, a slip that matches no procedure posts anyway.
        QVERIFY(aceptar());
    }

    void imagenesRechazadasNoGastanNumero()
    {
        completo();
        // A documents copy that is not a TIFF is refused before a number is taken, and the copy is
        // left in place.
        escribir(a->ruta(C("docu.tif")), "no es un TIFF");
        QVERIFY(!aceptar());
        QCOMPARE(mensajes().size(), 1);
        QVERIFY(QFile::exists(a->ruta(C("docu.tif"))));
        QCOMPARE(numeroSiguiente(), 1);
    }

    void borrar()
    {
        completo();
        QVERIFY(aceptar());
        // Personal requests use hp, zp, cp and dp names for number 1.
        for (const char* f : {"hp1.12", "zp1.12", "cp1.12", "dp1.12"})
            escribir(a->ruta(C(f)), "x");
        a->dialogos().respuestas.push_back(Dialogos::Respuesta::No);
        QVERIFY(!p()->borrar());
        QVERIFY(QFile::exists(a->ruta(C("hp1.12"))));
        QVERIFY(p()->borrar());
        QCOMPARE(a->dialogos().mensajes.last().texto, QStringLiteral("¿Está seguro que desea eliminar este registro?"));
        // The confirmation goes out under the title "Confirmar".
        QCOMPARE(a->dialogos().mensajes.last().titulo, C("Confirmar"));
        for (const char* f : {"hp1.12", "zp1.12", "cp1.12"})
            QVERIFY2(!QFile::exists(a->ruta(C(f))), f);
        // As with official requests, the documents file outlives the delete.
        QVERIFY(QFile::exists(a->ruta(C("dp1.12"))));
    }

    // The "campo" column encodes the change. A "6+" prefix first sets procedure 6; the text after
    // the last "+" names the field that receives "valor" (an empty QVariant clears it); an empty
    // name changes nothing. An empty "mensaje" means the request may be sent.
    void validarEnvio_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QString>("mensaje");  // empty: may be sent
        const QString exentos = QStringLiteral("Los exentos deben tener prioridad 5 Dias.");
        const QString posterior = QStringLiteral("ERROR: La fecha de pago debe ser anterior a la fecha del pedido");
        const QString antiguo = QStringLiteral("ERROR: La fecha de pago no debe tener más de 365 días");
        QTest::newRow("completo") << "" << QVariant() << "";
        // Procedure 6 sets priority 3 by itself, which exempt requests need.
        QTest::newRow("exento prioridad 3") << "6+" << QVariant() << "";
        QTest::newRow("exento prioridad 1") << "6+C_PRIOR" << QVariant(1) << exentos;
        QTest::newRow("exento sin prioridad") << "6+C_PRIOR" << QVariant() << exentos;
        QTest::newRow("no exento prioridad 2") << "C_PRIOR" << QVariant(2) << "";
        QTest::newRow("nacido en 1899") << "F_NAC" << QVariant(QDate(1899, 12, 31))
                                        << "La Fecha de Nacimiento debe ser mayor a 1900";
        QTest::newRow("16 años justos") << "F_NAC" << QVariant(kHoy.addDays(-16 * 365)) << "";
        QTest::newRow("un día menos de 16") << "F_NAC" << QVariant(kHoy.addDays(-16 * 365 + 1)) << kEdadFecha;
        // 36499 days back is still 99 whole 365-day spans, while 36500 is 100.
        QTest::newRow("99 años") << "F_NAC" << QVariant(kHoy.addDays(-100 * 365 + 1)) << "";
        QTest::newRow("100 años") << "F_NAC" << QVariant(kHoy.addDays(-100 * 365)) << kEdadFecha;
        QTest::newRow("sin tipo de documento") << "C_TDOC" << QVariant() << "Debe completar el campo \"Tipo de Documento\"";
        QTest::newRow("sin documento") << "N_DOC" << QVariant() << "Debe completar el campo \"Número de Documento\"";
        QTest::newRow("sin nacimiento") << "F_NAC" << QVariant() << "Debe completar el campo \"Fecha de Nacimiento\"";
        QTest::newRow("sin trámite") << "C_TRAM" << QVariant() << "Debe completar el campo \"Tipo de Trámite\"";
        QTest::newRow("sin fecha de pago") << "F_PAGO" << QVariant() << "Debe completar el campo \"Fecha de Pago\"";
        // Exempt requests need no payment date.
        QTest::newRow("exento sin fecha de pago") << "6+F_PAGO" << QVariant() << "";
        QTest::newRow("pago el mismo día") << "F_PAGO" << QVariant(kHoy) << "";
        QTest::newRow("pago al día siguiente") << "F_PAGO" << QVariant(kHoy.addDays(1)) << posterior;
        QTest::newRow("pago hace 365 días") << "F_PAGO" << QVariant(kHoy.addDays(-365)) << "";
        // Payment may be at most 365 days before the request: 365 days back passes and 366 is
        // refused.
        QTest::newRow("pago hace 366 días") << "F_PAGO" << QVariant(kHoy.addDays(-366)) << antiguo;
        QTest::newRow("nombre con minúscula") << "X_NOM3" << QVariant("José")
                                             << "José contiene caracteres que no son válidos\r"
                                                "Sólo se acepta A .. Z, Ñ y el apóstrofe";
        QTest::newRow("apóstrofo") << "X_APE2" << QVariant("D'ANGELO") << "";
    }
    void validarEnvio()
    {
        QFETCH(QString, campo);
        QFETCH(QVariant, valor);
        QFETCH(QString, mensaje);
        completo();
        // Saved first and then edited, so the check runs on a numbered request being edited.
        QVERIFY(aceptar());
        QVERIFY(p()->editar());
        if (campo.startsWith(QStringLiteral("6+")))
            p()->setValor(C("C_TRAM"), C("6"));
        // section(u'+', -1) takes the part after the last "+", for example "6+C_PRIOR" gives
        // "C_PRIOR", and "6+" gives an empty name.
        const QString c = campo.section(u'+', -1);
        if (!c.isEmpty())
            p()->setValor(c, valor);
        // Changing C_TRAM can recompute the priority, so the priority is set back and only the
        // missing procedure is reported.
        if (c == QLatin1String("C_TRAM"))  // the priority stays
            p()->setValor(C("C_PRIOR"), 1);
        // ValidarEnvioP shows at most one message, the one in the row.
        QCOMPARE(dm().ValidarEnvioP(), mensaje.isEmpty());
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        p()->cancelar();
    }

    // dias_fpago sets the payment-date limit. Text that is not a number leaves the 365-day limit,
    // so 366 days back is still refused with that figure.
    void diasDePagoConfigurados_data()
    {
        QTest::addColumn<QString>("dias");
        QTest::addColumn<int>("antes");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("30, justo") << "30" << 30 << "";
        QTest::newRow("30, uno más") << "30" << 31 << "ERROR: La fecha de pago no debe tener más de 30 días";
        QTest::newRow("no es número") << "treinta" << 366 << "ERROR: La fecha de pago no debe tener más de 365 días";
    }
    void diasDePagoConfigurados()
    {
        QFETCH(QString, dias);
        QFETCH(int, antes);
        QFETCH(QString, mensaje);
        QVERIFY(dm().GuardarConfig(C("dias_fpago"), dias));
        completo();
        p()->setValor(C("F_PAGO"), kHoy.addDays(-antes));
        QCOMPARE(dm().ValidarEnvioP(), mensaje.isEmpty());
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
    }

    void sinObligacionDeFechaDePago()
    {
        // m_fecpago set to N removes the need for a payment date.
        QVERIFY(dm().GuardarConfig(C("m_fecpago"), C("N")));
        completo();
        p()->setNulo(C("F_PAGO"));
        QVERIFY(dm().ValidarEnvioP());
    }

    // The slip check is asked only with ChequearBoleta, a slip and a document.
    void chequeoDeBoleta_data()
    {
        QTest::addColumn<bool>("chequear");
        QTest::addColumn<QString>("pago");
        QTest::addColumn<bool>("respuesta");
        // "llamadas" is how many times the hook must be called, 0 or 1.
        QTest::addColumn<int>("llamadas");
        QTest::addColumn<bool>("envia");
        QTest::newRow("de acuerdo") << true << "01234567890" << true << 1 << true;
        QTest::newRow("cancelado") << true << "01234567890" << false << 1 << false;
        QTest::newRow("sin chequeo") << false << "01234567890" << false << 0 << true;
        // A slip of blanks counts as no slip, so the hook is not called.
        QTest::newRow("sin boleta") << true << "   " << false << 0 << true;
    }
    void chequeoDeBoleta()
    {
        QFETCH(bool, chequear);
        QFETCH(QString, pago);
        QFETCH(bool, respuesta);
        QFETCH(int, llamadas);
        QFETCH(bool, envia);
        int n = 0;
        dm().ChequearBoleta = chequear;
        // Counts calls and answers as the row says. When the hook is called, its answer decides
        // the result.
        dm().ChequeoBoleta = [&] {
            ++n;
            return respuesta;
        };
        completo();
        p()->setValor(C("C_PAGO"), pago);
        QCOMPARE(dm().ValidarEnvioP(), envia);
        QCOMPARE(n, llamadas);
    }

    void verificaContestacion_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("hay");
        QTest::newRow("C") << "C" << true;
        QTest::newRow("R") << "R" << true;
        QTest::newRow("T") << "T" << false;
        QTest::newRow("E") << "E" << false;
    }
    // States C and R count as answered or rejected. Any other state fails with a message.
    void verificaContestacion()
    {
        QFETCH(QString, estado);
        QFETCH(bool, hay);
        completo();
        p()->setValor(C("C_EST"), estado);
        QCOMPARE(dm().VerificaContestacionP(), hay);
        QCOMPARE(mensajes(), hay ? QStringList() : QStringList{QStringLiteral("El pedido no ha sido contestado o rechazado")});
    }
};

QTEST_GUILESS_MAIN(TestReglasPedidoPersonal)
#include "test_reglas_pedido_personal.moc"
