/*
 * Exercises the rules the data module applies to official requests (ped), their aliases (sup) and
 * bodies (org) against a temporary store, with a fixed clock. Each test slot gets a fresh
 * AlmacenTemporal from init(), which installs the clock first so that defaults such as F_PED see
 * 2026-12-12. The tests fill a request with completo(), post it through aceptar(), and then check
 * three things: the scripted dialog texts, the numbered files in the store folder, and the rows
 * read back through SQL. SQL triggers that abort are used to make inserts, deletes and sequence
 * updates fail after the rules have passed.
 */
#include "common/reloj.h"
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// Fixed "today" for the clock; date rows below are built as day offsets from it.
const QDate kHoy(2026, 12, 12);

// Writes a working copy or numbered file into the store folder. A failed open records the test
// failure, but QVERIFY returns from this helper only, so the calling test goes on.
void escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

// Returns a marker instead of an empty array for a missing file, so a comparison against the
// expected contents fails visibly rather than matching an empty file.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no existe>");
}

// Runs a raw statement on the data module's own connection. The tests use it to add or drop the
// SQLite triggers that make a write fail, and to change a row behind the dataset's back.
bool sql(Tdm& dm, const QString& sentencia)
{
    QSqlQuery q(dm.db());
    return q.exec(sentencia);
}

// Answers like the scripted one, and notes at each message whether the data
// module would let a reception start.
class DialogosQueMiran : public DialogosGuion {
public:
    // Keeps a reference only, so the Tdm must outlive this object; the one test that uses it
    // creates it on the stack from dm().
    explicit DialogosQueMiran(Tdm& dm) : dm_(dm) {}
    void mensaje(const QString& texto, Tipo tipo, const QString& titulo) override
    {
        // The state is sampled before the scripted answer is given, i.e. while the message would
        // be on screen.
        edicionEnCurso << dm_.EdicionEnCurso();
        DialogosGuion::mensaje(texto, tipo, titulo);
    }
    // One entry per message, in the order the messages were shown.
    QList<bool> edicionEnCurso;

private:
    Tdm& dm_;
};

}  // namespace

class TestReglasPedido : public QObject {
    Q_OBJECT

    std::unique_ptr<AlmacenTemporal> a;
    // Noon-free fixed time, 09:00 on kHoy; installed in init() and removed in cleanup().
    RelojFijo reloj_{QDateTime(kHoy, QTime(9, 0))};

    Tdm& dm() { return a->dm(); }
    QStringList mensajes() { return a->dialogos().textos(); }

    // Inserts a request with every required field filled; later tests null or change single fields
    // of it.
    void completo() { QVERIFY(a->insertarPedidoCompleto()); }
    // The post authorisation flag must be raised before every post; grabarSinAutorizacion shows
    // that a post without it is refused with a message and that a successful post lowers it again.
    bool aceptar()
    {
        dm().PostAutorizado = true;
        return dm().ped->post();
    }

private Q_SLOTS:
    void init()
    {
        // The clock goes in before the store is built, so anything the store or the data module
        // dates at creation already sees the fixed time.
        Reloj::instalar(&reloj_);
        a = std::make_unique<AlmacenTemporal>();
        QVERIFY(a->crearTdm());
        // Posted requests copy this into C_VERSION, which grabarSinAutorizacion checks.
        dm().VersionPrograma = QStringLiteral("2.18b");
    }
    void cleanup()
    {
        // The store is destroyed while the fixed clock is still installed; only then is the clock
        // unhooked.
        a.reset();
        Reloj::instalar(nullptr);
    }

    void valoresDeUnPedidoNuevo()
    {
        // Defaults of a fresh insert: not sent, dated today, C_REG 12, state "I", type "C", a
        // five-underscore classification and no number until the post.
        QVERIFY(dm().ped->insertar());
        Dataset* p = dm().ped;
        QCOMPARE(p->valor(QStringLiteral("M_ENVIADO")), QVariant(false));
        QCOMPARE(p->valor(QStringLiteral("F_PED")).toDate(), kHoy);
        QCOMPARE(p->valor(QStringLiteral("C_REG")).toInt(), 12);
        QCOMPARE(p->texto(QStringLiteral("C_EST")), QStringLiteral("I"));
        QCOMPARE(p->texto(QStringLiteral("C_CARPED")), QStringLiteral("C"));
        QCOMPARE(p->texto(QStringLiteral("c_clasder")), QStringLiteral("_____"));
        QVERIFY(p->esNulo(QStringLiteral("C_PED")));
        // Choosing the body copies its address.
        p->setValor(QStringLiteral("C_ORG"), 2);
        QCOMPARE(p->texto(QStringLiteral("X_DOM")), QStringLiteral("Calle 8 Nro 1200"));
        QCOMPARE(p->texto(QStringLiteral("X_LOC")), QStringLiteral("La Plata"));
        QCOMPARE(p->valor(QStringLiteral("C_PROV")).toInt(), 2);
        QCOMPARE(p->valor(QStringLiteral("C_CODPOS")).toInt(), 1900);
        // A body code with no matching body clears the copied address instead of leaving the old
        // one.
        p->setValor(QStringLiteral("C_ORG"), 99);
        QVERIFY(p->esNulo(QStringLiteral("X_DOM")));
        // Leaves the dataset browsing so the test ends with no edit open.
        p->cancelar();
    }

    void grabarSinAutorizacion()
    {
        completo();
        // Without PostAutorizado the post stops and asks the user to confirm with the navigator,
        // and the record stays in insert mode.
        QVERIFY(!dm().ped->post());
        QCOMPARE(mensajes(), QStringList{QStringLiteral(
                                 "Se han modificado los datos de este registro.\rPresione en el navegador el "
                                 "tilde para grabar\ro la equis para cancelar.")});
        QCOMPARE(dm().ped->estado(), Dataset::Estado::Insertando);
        // The authorisation is used once.
        QVERIFY(aceptar());
        QVERIFY(!dm().PostAutorizado);
        // The first request in an empty store gets number 1.
        QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), 1);
        QCOMPARE(dm().ped->texto(QStringLiteral("C_VERSION")), QStringLiteral("2.18b"));
    }

    // Each row names one field that completo() fills and the label that the refusal message must
    // quote.
    void camposRequeridos_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("c_org") << "C_ORG" << "Fuero, Competencia y Nro";
        QTest::newRow("x_dom") << "X_DOM" << "Calle y Nro";
        QTest::newRow("x_loc") << "X_LOC" << "Localidad";
        QTest::newRow("c_prov") << "C_PROV" << "Provincia";
        QTest::newRow("c_nac") << "C_NAC" << "Nacionalidad";
        QTest::newRow("c_sexo") << "C_SEXO" << "Sexo";
        QTest::newRow("c_codpos") << "C_CODPOS" << "Código Postal";
        QTest::newRow("f_ped") << "F_PED" << "Fecha";
        QTest::newRow("x_ape1") << "X_APE1" << "Apellido";
        QTest::newRow("x_nom1") << "X_NOM1" << "Nombre";
        QTest::newRow("c_prior") << "C_PRIOR" << "Prioridad";
        QTest::newRow("c_tdel") << "C_TDEL" << "Delito";
    }
    void camposRequeridos()
    {
        QFETCH(QString, campo);
        QFETCH(QString, etiqueta);
        completo();
        // Only the one field is nulled, so exactly one message is expected.
        dm().ped->setNulo(campo);
        QVERIFY(!aceptar());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Debe completar el campo \"%1\"").arg(etiqueta)});
        QCOMPARE(a->dialogos().mensajes.first().titulo, QStringLiteral("Advertencia"));
        QCOMPARE(dm().ped->estado(), Dataset::Estado::Insertando);
        // A refused post must not consume a sequence number: the next number is still 1.
        QCOMPARE(dm().SiguienteNumero(QStringLiteral("ped")), 1);  // no number was used
    }

    // C_TDEL is required on insert only; after the first post, editing and clearing it is accepted
    // with no message.
    void delitoSoloParaPedidosNuevos()
    {
        completo();
        QVERIFY(aceptar());
        QVERIFY(dm().ped->editar());
        dm().ped->setNulo(QStringLiteral("C_TDEL"));
        QVERIFY(aceptar());
        QVERIFY(mensajes().isEmpty());
    }

    // Ages are tested at the day boundaries. The rows expect whole 365-day spans rather than
    // calendar years: 5840 days back (16*365) passes, while 5839 days back is refused unless
    // M_MENOR is set. 36500 days back (100*365) is refused.
    void edades_data()
    {
        QTest::addColumn<QDate>("nacimiento");
        QTest::addColumn<QVariant>("edadPresunta");
        QTest::addColumn<bool>("menor");
        QTest::addColumn<QString>("mensaje");
        const QString porFecha = QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\rVerifique la fecha de nacimiento.");
        const QString porEdad = QStringLiteral("El causante debe tener entre 16 y 99 años de edad.\rVerifique la edad presunta.");
        const QString mil900 = QStringLiteral("La Fecha de Nacimiento debe ser mayor a 1900");
        QTest::newRow("16 años justos") << kHoy.addDays(-16 * 365) << QVariant() << false << QString();
        QTest::newRow("un día menos") << kHoy.addDays(-16 * 365 + 1) << QVariant() << false << porFecha;
        QTest::newRow("un día menos, menor") << kHoy.addDays(-16 * 365 + 1) << QVariant() << true << QString();
        // The 1900 limit wins even for a minor: a date in 1899 gets its own message.
        QTest::newRow("1899 aun menor") << QDate(1899, 12, 31) << QVariant() << true << mil900;
        QTest::newRow("cien años") << kHoy.addDays(-100 * 365) << QVariant() << false << porFecha;
        QTest::newRow("edad 15") << QDate() << QVariant(15) << false << porEdad;
        QTest::newRow("edad 15 menor") << QDate() << QVariant(15) << true << QString();
        QTest::newRow("edad 16") << QDate() << QVariant(16) << false << QString();
        QTest::newRow("edad 99") << QDate() << QVariant(99) << false << QString();
        // An estimated age of 100 is refused even with M_MENOR, so the minor flag only lifts the
        // lower bound.
        QTest::newRow("edad 100") << QDate() << QVariant(100) << true << porEdad;
    }
    void edades()
    {
        QFETCH(QDate, nacimiento);
        QFETCH(QVariant, edadPresunta);
        QFETCH(bool, menor);
        QFETCH(QString, mensaje);
        completo();
        // Rows with an invalid date leave F_NAC as completo() set it and test only the estimated
        // age.
        if (nacimiento.isValid())
            dm().ped->setValor(QStringLiteral("F_NAC"), nacimiento);
        dm().ped->setValor(QStringLiteral("N_EDAD"), edadPresunta);
        dm().ped->setValor(QStringLiteral("M_MENOR"), menor);
        QCOMPARE(aceptar(), mensaje.isEmpty());
        QCOMPARE(mensajes(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
    }

    // An empty "guardado" means the post must be refused. Otherwise it is the stored text: runs of
    // blanks are collapsed and the ends trimmed.
    void nombres_data()
    {
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("guardado");   // empty: refused
        QTest::newRow("blancos") << "  DE  LA   CRUZ " << "DE LA CRUZ";
        QTest::newRow("apóstrofo") << "O'HIGGINS" << "O'HIGGINS";
        QTest::newRow("eñe") << "MUÑOZ" << "MUÑOZ";
        // Accented vowels, lower case and hyphens are refused, while Ñ and the apostrophe are
        // kept.
        QTest::newRow("acento") << "GÓMEZ" << "";
        QTest::newRow("minúscula") << "Gomez" << "";
        QTest::newRow("guion") << "PEREZ-LOPEZ" << "";
    }
    void nombres()
    {
        QFETCH(QString, escrito);
        QFETCH(QString, guardado);
        completo();
        dm().ped->setValor(QStringLiteral("X_NOMMADR3"), escrito);
        QCOMPARE(aceptar(), !guardado.isEmpty());
        if (guardado.isEmpty())
            QCOMPARE(mensajes(), QStringList{escrito.trimmed() + QStringLiteral(
                                                 " contiene caracteres que no son válidos\r"
                                                 "Sólo se acepta A .. Z, Ñ y el apóstrofe")});
        else
            QCOMPARE(dm().ped->texto(QStringLiteral("X_NOMMADR3")), guardado);
    }

    // On a successful post, edit.zip becomes z1.12 and docu.tif becomes d1.12 for request 1, and
    // the working copies are removed.
    void copiasDeTrabajoPasanALosArchivosDelPedido()
    {
        completo();
        escribir(a->ruta(QStringLiteral("edit.zip")), "dedos");
        escribir(a->ruta(QStringLiteral("docu.tif")), "documentos");
        QVERIFY(aceptar());
        QCOMPARE(leer(a->ruta(QStringLiteral("z1.12"))), QByteArray("dedos"));
        QCOMPARE(leer(a->ruta(QStringLiteral("d1.12"))), QByteArray("documentos"));
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("edit.zip"))));
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("docu.tif"))));
        // Editing starts clean: left-over copies go.
        escribir(a->ruta(QStringLiteral("edit.zip")), "resto");
        QVERIFY(dm().ped->editar());
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("edit.zip"))));
        dm().ped->cancelar();
    }

    // With C_CARPED "N" the fingerprint copy is not checked: a non-TIFF edit.tif is accepted,
    // discarded, and never becomes h1.12.
    void nominativoNoMiraLaFicha()
    {
        completo();
        dm().ped->setValor(QStringLiteral("C_CARPED"), QStringLiteral("N"));
        escribir(a->ruta(QStringLiteral("edit.tif")), "no es un TIFF");
        QVERIFY(aceptar());
        QVERIFY(mensajes().isEmpty());
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("h1.12"))));
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("edit.tif"))));
    }

    void fichaRechazadaConservaLasCopias()
    {
        completo();
        // With the default C_CARPED "C" the fingerprint copy must be a TIFF, so this post is
        // refused.
        escribir(a->ruta(QStringLiteral("edit.tif")), "BM no es un TIFF");
        escribir(a->ruta(QStringLiteral("docu.tif")), "documentos");
        QVERIFY(!aceptar());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("La huella debe guardarse en formato TIFF")});
        // A refused post leaves both working copies in place for another try.
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("edit.tif"))));
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("docu.tif"))));
        // Either no number was assigned or, if one was, no documents file was written under it.
        QVERIFY(dm().ped->esNulo(QStringLiteral("C_PED")) || !QFile::exists(a->ruta(QStringLiteral("d1.12"))));
        QCOMPARE(dm().SiguienteNumero(QStringLiteral("ped")), 1);
    }

    void borrarQuitaLosArchivosSalvoDocumentos()
    {
        completo();
        QVERIFY(aceptar());
        // Fakes all four numbered files of request 1 after it has been saved.
        for (const char* f : {"h1.12", "z1.12", "c1.12", "d1.12"})
            escribir(a->ruta(QString::fromLatin1(f)), "x");
        // The first delete gets a scripted No and must keep the record and its files; the second,
        // with no scripted answer left, goes ahead.
        a->dialogos().respuestas.push_back(Dialogos::Respuesta::No);
        QVERIFY(!dm().ped->borrar());
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("h1.12"))));
        QVERIFY(dm().ped->borrar());
        QCOMPARE(mensajes(), (QStringList{"¿Está seguro que desea eliminar este registro?",
                                          "¿Está seguro que desea eliminar este registro?"}));
        for (const char* f : {"h1.12", "z1.12", "c1.12"})
            QVERIFY(!QFile::exists(a->ruta(QString::fromLatin1(f))));
        // Documents (d1.12) survive a delete, while the other three files go.
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("d1.12"))));
        QCOMPARE(dm().ped->contarRegistros(), 0);
    }

    // A number is given back when its post does not commit: files already
    // named by it would go to the next request.
    void archivosHuerfanosNoPasanAlPedidoNuevo()
    {
        // Files already named for number 1 before the request exists stand for leftovers from an
        // earlier, uncommitted request.
        for (const char* f : {"h1.12", "z1.12", "c1.12", "d1.12"})
            escribir(a->ruta(QString::fromLatin1(f)), "de otro ciudadano");
        completo();
        escribir(a->ruta(QStringLiteral("edit.zip")), "dedos");
        QVERIFY(aceptar());
        QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), 1);
        QCOMPARE(leer(a->ruta(QStringLiteral("z1.12"))), QByteArray("dedos"));
        for (const char* f : {"h1.12", "c1.12", "d1.12"})
            QVERIFY2(!QFile::exists(a->ruta(QString::fromLatin1(f))), f);
        // All four leftovers are moved into the huerfanos folder: three are gone from their names,
        // and z1.12 now holds the new prints.
        QCOMPARE(QDir(a->ruta(QStringLiteral("huerfanos"))).entryList(QDir::Files).size(), 4);
    }

    void commitFallidoConservaLasCopias()
    {
        completo();
        escribir(a->ruta(QStringLiteral("edit.zip")), "dedos");
        escribir(a->ruta(QStringLiteral("docu.tif")), "documentos");
        // The row cannot be written (a full disk, say): the post fails after its rules.
        QVERIFY(sql(dm(), QStringLiteral("CREATE TRIGGER lleno BEFORE INSERT ON ped BEGIN "
                                         "SELECT RAISE(ABORT, 'disco lleno'); END")));
        QVERIFY(!aceptar());
        // A failure from the database is not flagged as a refusal by the rules, and the record
        // stays in edit mode.
        QVERIFY(!dm().ped->rechazadoPorEvento());
        QVERIFY(dm().ped->enEdicion());
        QCOMPARE(leer(a->ruta(QStringLiteral("edit.zip"))), QByteArray("dedos"));
        QCOMPARE(leer(a->ruta(QStringLiteral("docu.tif"))), QByteArray("documentos"));
        // No numbered file exists yet, so nothing was moved before the commit.
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("z1.12"))));
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("d1.12"))));
        QVERIFY(sql(dm(), QStringLiteral("DROP TRIGGER lleno")));
        // Once the trigger is gone, the same insert commits. It gets number 1, which shows the
        // number taken by the failed attempt was given back.
        QVERIFY(aceptar());
        QCOMPARE(dm().ped->valor(QStringLiteral("C_PED")).toInt(), 1);
        QCOMPARE(leer(a->ruta(QStringLiteral("z1.12"))), QByteArray("dedos"));
        QCOMPARE(leer(a->ruta(QStringLiteral("d1.12"))), QByteArray("documentos"));
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("edit.zip"))));
    }

    void blobNoSeVaciaPorUnDedosTifSuelto()
    {
        completo();
        QVERIFY(aceptar());
        // Stores a fingerprint blob directly. refrescar() is needed so that the dataset sees the
        // new value before editing.
        QVERIFY(sql(dm(), QStringLiteral("UPDATE ped SET B_HUELLA = x'49492a00' WHERE C_PED = 1")));
        dm().ped->refrescar();
        // dedos.tif is not one of the working copies this post takes, so it must not replace or
        // empty the stored blob.
        escribir(a->ruta(QStringLiteral("dedos.tif")), "suelto");
        QVERIFY(dm().ped->editar());
        dm().ped->setValor(QStringLiteral("X_NOM2"), QStringLiteral("LUIS"));
        QVERIFY(aceptar());
        QSqlQuery q(dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT B_HUELLA FROM ped WHERE C_PED = 1")) && q.next());
        QCOMPARE(q.value(0).toByteArray(), QByteArray::fromHex("49492a00"));
    }

    void numeroQueNoSeGuardaAvisa()
    {
        completo();
        // Here the failure is on the sequence table. The sequence update is part of the post, and
        // its failure is reported with the object name and the database's error text appended.
        QVERIFY(sql(dm(), QStringLiteral("CREATE TRIGGER lleno BEFORE UPDATE ON sec BEGIN "
                                         "SELECT RAISE(ABORT, 'disco lleno'); END")));
        QVERIFY(!aceptar());
        QVERIFY(dm().ped->enEdicion());
        // The one message is the sequence error; the record stays in edit mode.
        QCOMPARE(mensajes().size(), 1);
        QVERIFY2(mensajes().first().startsWith(
                     QStringLiteral("No se pudo guardar el número de secuencia del objeto \"ped\": ")),
                 qPrintable(mensajes().first()));
    }

    void borrarQuitaSusSupuestosEnLaMismaTransaccion()
    {
        completo();
        QVERIFY(aceptar());
        completo();
        QVERIFY(aceptar());
        // Each request gets one alias, so the counts below can tell the two apart.
        for (int pedido : {1, 2}) {
            QVERIFY(dm().ped->buscarClave(pedido));
            QVERIFY(dm().sup->insertar());
            dm().sup->setValor(QStringLiteral("X_APE1"), QStringLiteral("ALIAS"));
            dm().sup->setValor(QStringLiteral("X_NOM1"), QStringLiteral("UNO"));
            QVERIFY(dm().sup->post());
        }
        escribir(a->ruta(QStringLiteral("h1.12")), "ficha");
        // Counts the aliases of one request, or returns -1 if the query gives no row.
        auto supuestosDe = [&](int pedido) {
            QSqlQuery q(dm().db());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM sup WHERE C_PED = %1").arg(pedido));
            return q.next() ? q.value(0).toInt() : -1;
        };
        // A delete that fails keeps the request, its aliases and its files.
        QVERIFY(sql(dm(), QStringLiteral("CREATE TRIGGER lleno BEFORE DELETE ON ped BEGIN "
                                         "SELECT RAISE(ABORT, 'disco lleno'); END")));
        QVERIFY(dm().ped->buscarClave(1));
        QVERIFY(!dm().ped->borrar());
        QCOMPARE(supuestosDe(1), 1);
        QVERIFY(QFile::exists(a->ruta(QStringLiteral("h1.12"))));
        QVERIFY(sql(dm(), QStringLiteral("DROP TRIGGER lleno")));
        QVERIFY(dm().ped->buscarClave(1));
        QVERIFY(dm().ped->borrar());
        // The retried delete takes request 1's alias and its file, and leaves request 2's alias
        // alone.
        QCOMPARE(supuestosDe(1), 0);
        QCOMPARE(supuestosDe(2), 1);
        QVERIFY(!QFile::exists(a->ruta(QStringLiteral("h1.12"))));
    }

    // While the rules of a post show a message, its transaction is open: a
    // reception must not start (and the record is still being edited).
    void nadaEscribeMientrasLasReglasHablan()
    {
        // Local on the stack, so it must be uninstalled before the function returns.
        DialogosQueMiran mira(dm());
        Dialogos::instalar(&mira);
        QVERIFY(!dm().EdicionEnCurso());
        QVERIFY(dm().ped->insertar());
        QVERIFY(dm().EdicionEnCurso());
        dm().PostAutorizado = true;
        // Fails for missing fields; its message is recorded while the edit is still in course.
        QVERIFY(!dm().ped->post());  // a required field missing
        QVERIFY(dm().EdicionEnCurso());
        dm().ped->cancelar();
        QVERIFY(!dm().EdicionEnCurso());
        completo();
        QVERIFY(aceptar());
        QVERIFY(!dm().EdicionEnCurso());
        // An alias's rules talk while the request itself is only browsed.
        QVERIFY(dm().sup->insertar());
        // An empty alias fails on its required surname; this is the second recorded message.
        QVERIFY(!dm().sup->post());
        dm().sup->cancelar();
        QVERIFY(!dm().EdicionEnCurso());
        // A delete's question comes before its transaction, not inside it.
        mira.respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!dm().ped->borrar());
        // The store's own dialogs go back before mira is destroyed, so nothing later shows a
        // message through a dead object.
        Dialogos::instalar(&a->dialogos());
        // Two entries, one for each failed post, and both saw an edit in course.
        QCOMPARE(mira.edicionEnCurso, (QList<bool>{true, true}));
    }

    void supuestos()
    {
        completo();
        // Aliases cannot be added while their request has no number yet.
        QVERIFY(!dm().sup->insertar());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Debe grabar el pedido antes de ingresar Supuestos")});
        a->dialogos().mensajes.clear();
        QVERIFY(aceptar());
        Dataset* s = dm().sup;
        QVERIFY(s->insertar());
        // The new alias takes the request's number from the current request row.
        QCOMPARE(s->valor(QStringLiteral("C_PED")).toInt(), 1);
        // Each failed alias post adds one message, in the order listed below: missing surname,
        // missing name, then lower case.
        QVERIFY(!s->post());
        s->setValor(QStringLiteral("X_APE1"), QStringLiteral("GOMEZ"));
        QVERIFY(!s->post());
        s->setValor(QStringLiteral("X_NOM1"), QStringLiteral("ana"));
        QVERIFY(!s->post());
        s->setValor(QStringLiteral("X_NOM1"), QStringLiteral(" ANA  MARIA "));
        QVERIFY(s->post());  // no post authorisation asked
        QCOMPARE(mensajes(), (QStringList{"Debe completar el primer apellido", "Debe completar el primer nombre",
                                          "ana contiene caracteres que no son válidos\rSólo se acepta A .. Z, Ñ y el apóstrofe"}));
        // Alias names are normalised the same way as request names.
        QCOMPARE(s->texto(QStringLiteral("X_NOM1")), QStringLiteral("ANA MARIA"));
        QCOMPARE(s->valor(QStringLiteral("C_REG")).toInt(), 12);
        QCOMPARE(s->valor(QStringLiteral("C_PROV")).toInt(), 1);  // the body's province
    }

    void organismos()
    {
        Dataset* o = dm().org;
        QVERIFY(o->insertar());
        o->setValor(QStringLiteral("X_ORG"), QStringLiteral("Juzgado Nuevo"));
        dm().PostAutorizado = true;
        // Bodies need the authorisation too. The first refusal is for the missing address.
        QVERIFY(!o->post());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("Debe completar el campo \"Domicilio\"")});
        o->setValor(QStringLiteral("X_DOM"), QStringLiteral("Calle 1"));
        o->setValor(QStringLiteral("X_LOC"), QStringLiteral("Salta"));
        o->setValor(QStringLiteral("C_PROV"), 17);
        o->setValor(QStringLiteral("C_CODPOS"), 4400);
        // Raised again before the second post rather than assuming it survived the refused one.
        dm().PostAutorizado = true;
        QVERIFY(o->post());
        // The store already holds three bodies, so the new one is number 4.
        QCOMPARE(o->valor(QStringLiteral("C_ORG")).toInt(), 4);
        a->dialogos().respuestas.push_back(Dialogos::Respuesta::No);
        QVERIFY(!o->borrar());
        QVERIFY(o->borrar());
    }

    // A body that requests name is not deleted: they would drop out of the
    // lists that join requests with their body.
    void organismoEnUsoNoSeBorra()
    {
        // Two saved requests, both with the body that completo() assigns.
        for (int i = 0; i < 2; ++i) {
            completo();
            QVERIFY(aceptar());
        }
        QVERIFY(dm().org->buscarClave(1));
        QVERIFY(!dm().org->borrar());
        // The count of requests using the body is quoted, and the record stays (it can still be
        // found).
        QCOMPARE(mensajes(), QStringList{QStringLiteral("No se puede eliminar el organismo: lo usan 2 pedidos oficiales.")});
        QVERIFY(dm().org->buscarClave(1));
        // One nobody uses: the usual question, then it goes.
        a->dialogos().mensajes.clear();
        QVERIFY(dm().org->buscarClave(2));
        QVERIFY(dm().org->borrar());
        QCOMPARE(mensajes(), QStringList{QStringLiteral("¿Está seguro que desea eliminar este registro?")});
        // Once deleted, body 2 can no longer be found by its key.
        QVERIFY(!dm().org->buscarClave(2));
    }
};

QTEST_GUILESS_MAIN(TestReglasPedido)
#include "test_reglas_pedido.moc"
