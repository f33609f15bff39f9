/*
 * Checks the files kept beside each request and the purge of old requests. Helpers write raw rows
 * and dummy files into a temporary store, the tests call the data module and the purge, and then
 * they compare the surviving rows and file names. A fixed clock is installed before every test, so
 * the age of an answer is counted from one known day. The purge test writes its rows with plain
 * SQL while the data module is closed, then reopens it before purging.
 */
#include "common/reloj.h"
#include "store/archivos_pedido.h"
#include "store/purga.h"
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

// Writes the given bytes, "x" by default, to a file and replaces any earlier content. A QVERIFY
// failure here returns only from this helper, so the calling test goes on after the failure is
// recorded.
void escribir(const QString& ruta, const QByteArray& datos = "x")
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(datos);
}

// Records reach the table straight: the purge selects by the stored values.
void pedido(AlmacenTemporal& a, const QString& tabla, int numero, int oficina, const QString& estado,
            bool contestado, int diasDesdeLaContestacion)
{
    // A negative day count stores NULL, which means never answered. Otherwise the answer date is
    // the fixed clock's day minus that many days, as a quoted ISO date; 15 gives a date exactly
    // fifteen days back.
    const QString fCon = diasDesdeLaContestacion < 0
                             ? QStringLiteral("NULL")
                             : u'\'' + QDate(2026, 12, 12).addDays(-diasDesdeLaContestacion).toString(Qt::ISODate) + u'\'';
    // Any table name other than "ped" writes to pedp. That insert has no M_CONTESTA column, so the
    // answered flag is dropped for pedp rows.
    const QString sql = tabla == QLatin1String("ped")
                            ? QStringLiteral("INSERT INTO ped (C_PED, C_REG, C_EST, M_CONTESTA, F_CON) VALUES (%1, %2, '%3', %4, %5)")
                                  .arg(numero).arg(oficina).arg(estado).arg(contestado ? 1 : 0).arg(fCon)
                            : QStringLiteral("INSERT INTO pedp (C_PED, C_REG, C_EST, F_CON) VALUES (%1, %2, '%3', %4)")
                                  .arg(numero).arg(oficina).arg(estado).arg(fCon);
    QVERIFY(a.sql(sql));
}

// Lists only the plain files whose names start with the prefixes used by request files, so the
// store's own files are left out of the comparison.
QStringList archivos(const AlmacenTemporal& a)
{
    QStringList r = QDir(a.carpeta()).entryList({QStringLiteral("h*"), QStringLiteral("z*"), QStringLiteral("c*"),
                                                  QStringLiteral("d*")},
                                                 QDir::Files);
    r.removeAll(QStringLiteral("kez.clave"));
    return r;
}

// Records every step the purge reports, in order, so a test can check the last step or the whole
// sequence.
class ProgresoAnotado : public Progreso {
public:
    void avanzar(int p) override { pasos << p; }
    QList<int> pasos;
};

}  // namespace

class TestArchivosPedido : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets the fixed clock; cleanup removes it so no later test sees it.
    void init() { Reloj::instalar(&reloj_); }
    void cleanup() { Reloj::instalar(nullptr); }

    void nombres()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.ped->insertar());
        QCOMPARE(dm.ArchivoHuella(), QString());  // unnumbered: no files
        // A request with a number but a null office still gets no file names: both fields are
        // needed.
        dm.ped->setNulo(QStringLiteral("C_REG"));
        dm.ped->setValor(QStringLiteral("C_PED"), 125);
        QCOMPARE(dm.ArchivoHuella(), QString());
        dm.ped->setValor(QStringLiteral("C_REG"), 3);
        // Each name is a one-letter prefix followed by number, a dot and office, so request 125 of
        // office 3 gives h125.3.
        QCOMPARE((QStringList{dm.ArchivoHuella(), dm.ArchivoDedos(), dm.ArchivoContestacion(),
                              dm.ArchivoDocumentos()}),
                 (QStringList{"h125.3", "z125.3", "c125.3", "d125.3"}));
        QVERIFY(dm.pedp->insertar());
        dm.pedp->setValor(QStringLiteral("C_PED"), 125);
        dm.pedp->setValor(QStringLiteral("C_REG"), 7);
        // Requests in pedp put an extra "p" after the prefix, which keeps their files apart from
        // ped's for the same number and office.
        QCOMPARE((QStringList{dm.ArchivoHuellaP(), dm.ArchivoDedosP(), dm.ArchivoContestacionP(),
                              dm.ArchivoDocumentosP()}),
                 (QStringList{"hp125.7", "zp125.7", "cp125.7", "dp125.7"}));
        dm.ped->cancelar();
        dm.pedp->cancelar();
        // The link is not opened for real: the dialog stub only records it in its list of opened
        // items.
        QVERIFY(dm.AbrirConAsociado(QStringLiteral("http://127.0.0.1/informe")));
        QCOMPARE(a.dialogos().abiertos, QStringList{QStringLiteral("http://127.0.0.1/informe")});
    }

    void reemplazoSeguro()
    {
        AlmacenTemporal a;
        escribir(a.ruta(QStringLiteral("edit.tif")), "nuevo");
        escribir(a.ruta(QStringLiteral("h1.3")), "viejo");
        // On success the target holds the source's bytes and the source file is gone, so the call
        // moves the file rather than copying it.
        QVERIFY(reemplazarArchivo(QStringLiteral("edit.tif"), QStringLiteral("h1.3")));
        QFile f(a.ruta(QStringLiteral("h1.3")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("nuevo"));
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("edit.tif"))));
        // A missing source changes nothing.
        QString error;
        QVERIFY(!reemplazarArchivo(QStringLiteral("edit.tif"), QStringLiteral("h1.3"), &error));
        QVERIFY(error.contains(QStringLiteral("edit.tif")));
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("h1.3"))));
        // A target that cannot be written keeps the old file and the source.
        escribir(a.ruta(QStringLiteral("edit.tif")), "otro");
        QVERIFY(QDir().mkpath(a.ruta(QStringLiteral("sololectura"))));
        escribir(a.ruta(QStringLiteral("sololectura/h2.3")), "viejo");
        // The folder keeps read and search rights but loses write rights for its owner, so its
        // file cannot be replaced.
        QFile::setPermissions(a.ruta(QStringLiteral("sololectura")), QFile::ReadOwner | QFile::ExeOwner);
        if (::geteuid() != 0) {  // root writes anywhere
            QVERIFY(!reemplazarArchivo(QStringLiteral("edit.tif"), a.ruta(QStringLiteral("sololectura/h2.3"))));
            QVERIFY(QFile::exists(a.ruta(QStringLiteral("edit.tif"))));
        }
        // Write rights are given back so the temporary folder can be removed afterwards.
        QFile::setPermissions(a.ruta(QStringLiteral("sololectura")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void purgaPorFechaYEstado_data()
    {
        QTest::addColumn<QString>("durGuarda");
        QTest::addColumn<QStringList>("quedan");
        QTest::addColumn<QStringList>("archivosQuedan");
        // Requests 1, 3 and 5 survive with a 15-day keep time: 1 was answered exactly 15 days ago,
        // 3 is still open and 5 was rejected.
        const QStringList siempre = {"1", "3", "5"};
        QTest::newRow("15") << "15" << siempre << QStringList{"c1.12", "d1.12", "d2.12", "h3.12", "dp5.12"};
        // A keep time that does not read as a number, whether letters or empty, acts as 15 days.
        QTest::newRow("abc como 15") << "abc" << siempre << QStringList{"c1.12", "d1.12", "d2.12", "h3.12", "dp5.12"};
        QTest::newRow("vacío como 15") << "" << siempre << QStringList{"c1.12", "d1.12", "d2.12", "h3.12", "dp5.12"};
        // With 10 days, request 1, answered 15 days ago, goes too; its answer file c1.12 goes with
        // it but d1.12 stays.
        QTest::newRow("10") << "10" << QStringList{"3", "5"} << QStringList{"d1.12", "d2.12", "h3.12", "dp5.12"};
    }
    void purgaPorFechaYEstado()
    {
        QFETCH(QString, durGuarda);
        QFETCH(QStringList, quedan);
        QFETCH(QStringList, archivosQuedan);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        // The setting is stored through the data module, which is then closed so the raw inserts
        // below reach the file directly.
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("dur_guarda"), durGuarda));
        a.cerrarTdm();
        pedido(a, QStringLiteral("ped"), 1, 12, QStringLiteral("C"), true, 15);   // stays at 15 days
        pedido(a, QStringLiteral("ped"), 2, 12, QStringLiteral("C"), true, 16);   // goes
        pedido(a, QStringLiteral("ped"), 3, 12, QStringLiteral("E"), false, -1);  // sent, never answered
        pedido(a, QStringLiteral("pedp"), 4, 12, QStringLiteral("C"), false, 16); // goes with all four files
        pedido(a, QStringLiteral("pedp"), 5, 12, QStringLiteral("R"), false, 400); // rejected stays
        // An alias row for request 2, which the purge deletes; the last check proves the alias
        // survives.
        QVERIFY(a.sql(QStringLiteral("INSERT INTO sup (C_PED, C_REG, X_APE1) VALUES (2, 12, 'ALIAS')")));
        // For ped request 2 the d file is expected to survive the purge while h, z and c go; for
        // pedp request 4 all four files go.
        for (const char* f : {"c1.12", "d1.12", "h2.12", "z2.12", "c2.12", "d2.12", "h3.12", "hp4.12",
                              "zp4.12", "cp4.12", "dp4.12", "dp5.12"})
            escribir(a.ruta(QString::fromLatin1(f)));
        // The module is reopened only after the rows and files exist, so the purge sees them.
        QVERIFY(a.crearTdm());
        ProgresoAnotado progreso;
        QVERIFY(Purgar(a.dm(), progreso));
        // Whatever the intermediate steps were, a finished purge reports 100 last.
        QCOMPARE(progreso.pasos.last(), 100);
        QSqlQuery q(a.dm().db());
        QStringList restantes;
        QVERIFY(q.exec(QStringLiteral("SELECT C_PED FROM ped UNION ALL SELECT C_PED FROM pedp ORDER BY 1")));
        while (q.next())
            restantes << q.value(0).toString();
        QCOMPARE(restantes, quedan);
        // Both lists are sorted because the directory listing order is not part of what is being
        // checked.
        QStringList esperados = archivosQuedan;
        esperados.sort();
        QStringList hallados = archivos(a);
        hallados.sort();
        QCOMPARE(hallados, esperados);
        // The aliases of a purged request stay.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sup")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void purgaSinNadaQueBorrarNoEmpaqueta()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        ProgresoAnotado progreso;
        QVERIFY(Purgar(a.dm(), progreso));
        // With nothing to delete, the three steps still run and report 16, 48 and 100.
        QCOMPARE(progreso.pasos, (QList<int>{16, 48, 100}));
        // Packing closes the request tables; nothing was packed.
        QVERIFY(a.dm().ped->activo());
        QVERIFY(a.dm().pedp->activo());
    }

    // A close on a full disk purges nothing, rather than leave rows whose
    // files went, and says why in the operator's words.
    void purgaEnDiscoLleno()
    {
        AlmacenTemporal a;
        // 16 << 20 bytes is a 16 MiB disk; mounting it needs root, so the test is skipped
        // otherwise.
        if (!a.montarDisco(16 << 20))
            QSKIP("montar un disco de prueba requiere root");
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        pedido(a, QStringLiteral("ped"), 2, 12, QStringLiteral("C"), true, 16);
        pedido(a, QStringLiteral("pedp"), 4, 12, QStringLiteral("C"), false, 16);
        const QStringList antes = {"c2.12", "cp4.12", "dp4.12", "h2.12"};
        for (const QString& f : antes)
            escribir(a.ruta(f));
        QVERIFY(a.crearTdm());
        QVERIFY(a.llenarDisco());
        ProgresoAnotado progreso;
        QString error;
        // The purge refuses as a whole, and the error names the folder's disk as full.
        QVERIFY(!Purgar(a.dm(), progreso, &error));
        QVERIFY2(error.startsWith(QStringLiteral("No se hizo la purga de contestaciones: el disco de la carpeta "))
                     && error.contains(QStringLiteral("está lleno")),
                 qPrintable(error));
        // No step at all was reported, so the purge stopped before its first stage.
        QVERIFY(progreso.pasos.isEmpty());
        a.vaciarDisco();
        QStringList hallados = archivos(a);
        hallados.sort();
        // Every request file is still there, and the next query shows both rows too.
        QCOMPARE(hallados, antes);
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM ped) + (SELECT COUNT(*) FROM pedp)")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        // With room again, the next close purges them.
        QVERIFY2(Purgar(a.dm(), progreso, &error), qPrintable(error));
        // After space is freed, the same purge removes all four files.
        QVERIFY(archivos(a).isEmpty());
    }

private:
    // Every test sees this one fixed moment as now.
    RelojFijo reloj_{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};
};

QTEST_GUILESS_MAIN(TestArchivosPedido)
#include "test_archivos_pedido.moc"
