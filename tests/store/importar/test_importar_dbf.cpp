/*
 * Tests importarDbfEnAlmacen end to end. Each case builds DBF and DBT bytes with the Tabla and Dbt
 * helpers, writes them into the source folder of a fresh Escenario, runs the import into
 * kez.sqlite in the program folder, and then opens that store through a separate Mirada connection
 * to check its layout, values and report. The successful cases cover type mapping, memo formats
 * and code pages. The failing cases compare the exact error text and check that an existing store
 * is left unchanged and that no new store is created. Setup connections live in inner blocks, so
 * they are closed before the import runs.
 */
#include "store/importar/importar_dbf.h"
#include "tests/store/importar/dbf_prueba.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;
using namespace kez::prueba::dbf;

namespace {

// A source folder with the old tables and a program folder for the store.
class Escenario {
public:
    // Both folders exist before any case writes into them. programa/instalacion holds installation
    // rows such as prov.tsv, which feed tables the source folder lacks.
    Escenario()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("origen"));
        QDir(dir_.path()).mkpath(QStringLiteral("programa/instalacion"));
    }
    // Paths are built by plain concatenation, so origen() with no name yields the folder path with
    // a trailing slash, and that is what importar passes as the source.
    QString origen(const QString& n = {}) const { return dir_.path() + QStringLiteral("/origen/") + n; }
    QString programa(const QString& n = {}) const { return dir_.path() + QStringLiteral("/programa/") + n; }
    QString almacen() const { return programa(QStringLiteral("kez.sqlite")); }
    void poner(const QString& nombre, const QByteArray& bytes) { QVERIFY(escribir(origen(nombre), bytes)); }
    // Returns whether the import succeeded. On failure, error holds the message that
    // archivoDefectuoso compares verbatim; informe holds the per-table report.
    bool importar(QString* informe, QString* error) const
    {
        return importarDbfEnAlmacen(origen(), programa(), informe, error);
    }

private:
    // With its contents, it is removed when the Escenario is destroyed, so each case starts from
    // empty folders.
    QTemporaryDir dir_;
};

// A connection of its own to a store file, for looking at what is there.
class Mirada {
public:
    // The static counter gives each instance its own connection name, so instances alive at once
    // never share a Qt connection. Opening a path that does not exist yet lets SQLite create the
    // store, which is how the tests build a store that exists before the import.
    explicit Mirada(const QString& ruta)
        : nombre_(QStringLiteral("mirada%1").arg(++contador_))
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
        db_.setDatabaseName(ruta);
        db_.open();
    }
    // db_ is reset before removeDatabase so that no handle to the named connection remains when it
    // is removed; the file stays open until close.
    ~Mirada()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(nombre_);
    }
    // Returns whether the statement left an active query. A failure is also printed with its SQL,
    // so a broken setup shows in the log.
    bool sql(const QString& s)
    {
        QSqlQuery q(db_);
        if (!q.exec(s))
            qWarning() << s << q.lastError().text();
        return q.isActive();
    }
    // A failed statement warns and yields an empty list, so the comparison that follows fails with
    // the SQL error already logged.
    QList<QVariantList> filas(const QString& s)
    {
        QSqlQuery q(db_);
        if (!q.exec(s))
            qWarning() << s << q.lastError().text();
        QList<QVariantList> r;
        while (q.next()) {
            QVariantList f;
            // NULL comes back typed after its column; untyped compares simpler.
            for (int i = 0; i < q.record().count(); ++i)
                f << (q.isNull(i) ? QVariant() : q.value(i));
            r << f;
        }
        return r;
    }
    // With no rows, fila returns an empty list and valor an invalid QVariant, whose toInt() is 0.
    QVariantList fila(const QString& s) { return filas(s).value(0); }
    QVariant valor(const QString& s) { return fila(s).value(0); }
    QStringList columnas(const QString& tabla)
    {
        QStringList r;
        for (const auto& f : filas(QStringLiteral("PRAGMA table_info(\"%1\")").arg(tabla)))
            r << f[1].toString() + u' ' + f[2].toString();
        return r;
    }
    // Layout and every row of every table, to tell whether anything changed.
    QStringList foto()
    {
        QStringList r;
        // Ordering by name makes two snapshots of an unchanged store compare equal. Indexes and
        // other non-table entries contribute only their header line.
        for (const auto& f : filas(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"))) {
            r << f[0].toString() + u'|' + f[1].toString() + u'|' + f[2].toString();
            if (f[0].toString() != QLatin1String("table"))
                continue;
            // Rows are read in rowid order, so a reordered or reinserted row also changes the
            // snapshot.
            for (const auto& fila : filas(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(f[1].toString()))) {
                QStringList celdas;
                for (const auto& v : fila)
                    celdas << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                r << QStringLiteral("  ") + celdas.join(u'|');
            }
        }
        return r;
    }

private:
    static inline int contador_ = 0;
    QString nombre_;
    QSqlDatabase db_;
};

// Bytes of every value, a few 1A 1A and zeros among them, over several blocks.
QByteArray binario(int n)
{
    // Example: i = 1 gives 7, and i = 256 gives (1792 + 1) & 0xFF = 1. The i / 256 term shifts
    // each 256-byte run so that successive runs differ; bytes 10 to 13 are then overwritten.
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char((i * 7 + i / 256) & 0xFF);
    b.replace(10, 4, QByteArray("\x1A\x1A\x00\xFF", 4));
    return b;
}

// A small well-formed table with no memo field. archivoDefectuoso writes it as sec.dbf in every
// case, and as both PED.DBF and ped.dbf in the duplicate case.
Tabla tablaSec()
{
    Tabla t;
    t.campos = {{"C_SEC", 'C', 20}, {"N_SEC", 'N', 10}};
    t.registros = {{"ped", "7"}};
    return t;
}

// An official request table with a memo field: two records, the first with
// a memo of two blocks.
Tabla tablaPedConMemo(Dbt& dbt, const QByteArray& punteroSegundo = {}, const QByteArray& memo = binario(1000))
{
    // The memo goes into dbt first because the first record needs its block number, and the caller
    // must write that same dbt as PED.DBT for the pointer to resolve. The error messages below
    // expect the default memo to start at block 1 and run into block 2, for three blocks in all.
    Tabla t;
    t.version = 0x8B;
    t.campos = {{"C_PED", 'N', 8}, {"X_APE1", 'C', 15}, {"B_HUELLA", 'B', 10}};
    const quint32 b = dbt.agregar(memo);
    // The second record's pointer defaults to empty, meaning no memo. Cases pass a bad pointer
    // here to make record 2 the failing one.
    t.registros = {{"1", "UNO", puntero(b)}, {"2", "DOS", punteroSegundo}};
    return t;
}

}  // namespace

// Each slot is one test; a _data slot feeds rows through QFETCH to the slot of the same name.
class TestImportarDbf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importaLasTablasConSusValores()
    {
        Escenario e;
        Dbt dbt;
        // The fingerprint is 1000 bytes holding 1A 1A and zero bytes, so it checks that binary
        // memos are copied whole.
        const QByteArray huella = binario(1000);
        const quint32 b1 = dbt.agregar(huella);
        const quint32 b2 = dbt.agregar(QByteArray("\x00\x01\x02", 3));
        const quint32 b3 = dbt.agregar("resp");
        Tabla ped;
        ped.version = 0x8B;
        ped.campos = {{"C_PED", 'N', 8}, {"C_SEXO", 'C', 1}, {"F_PED", 'D', 8}, {"X_APE1", 'C', 15},
            {"X_NOM1", 'C', 15}, {"X_NOM2", 'C', 15}, {"X_OBS", 'C', 30}, {"F_NAC", 'D', 8}, {"M_ENVIADO", 'L', 1},
            {"M_CONTESTA", 'L', 1}, {"N_EXPE", 'N', 10}, {"B_HUELLA", 'B', 10}, {"B_RESP", 'B', 10},
            {"N_CAUSA", 'C', 8}, {"C_REG", 'N', 4}};
        ped.registros = {
            {"1", "M", "20240131", cp1252(QStringLiteral("ÑANDÚ")), cp1252(QStringLiteral("José")), "",
                cp1252(QStringLiteral("  nota € ¿sí?")), "", "T", "?", "-12", puntero(b1), "", "A-1", "12"},
            // Deleted: its memo pointer leads nowhere and must not be followed.
            {"2", "F", "20240201", "BORRADO", "", "", "", "", "F", "F", "", puntero(99), "", "", ""},
            {"3", "F", "19991231", "O'BRIEN", "ANA", cp1252(QStringLiteral("MARÍA")), "", "20000229", "n", "y", "",
                puntero(b2), puntero(b3), "", ""},
        };
        // Index 1 is the second record, C_PED 2. It must be missing from ped and is reported as
        // one deleted record omitted.
        ped.borrados = {1};
        // File names of any case import to lower-case table names: PED.DBF → ped, org.DBF → org,
        // Pedp.DBF → pedp.
        e.poner(QStringLiteral("PED.DBF"), ped.bytes());
        e.poner(QStringLiteral("PED.DBT"), dbt.bytes());

        Tabla org;
        // N_MONTO has two decimals, yet its column is declared NUMERIC(10) and the value comes
        // back as 1234.5.
        org.campos = {{"C_ORG", 'N', 5}, {"X_ORG", 'C', 80}, {"C_CODPOS", 'N', 4}, {"N_MONTO", 'N', 10, 2}};
        org.registros = {{"4", cp1252(QStringLiteral("Juzgado Nº 1")), "5000", "1234.50"}};
        e.poner(QStringLiteral("org.DBF"), org.bytes());

        Tabla sup;
        sup.campos = {{"C_PED", 'N', 5}, {"C_REG", 'N', 3}, {"X_APE1", 'C', 15}};
        sup.registros = {{"3", "12", "ALIAS"}};
        e.poner(QStringLiteral("SUP.DBF"), sup.bytes());

        // dBASE 7: names longer than ten characters.
        Tabla pedp;
        pedp.version = 0x04;
        pedp.campos = {{"C_PED", 'N', 8}, {"C_PAGO_DOMIC", 'C', 32}, {"F_PAGO", 'D', 8}};
        pedp.registros = {{"10", "ABC123", "20240501"}};
        e.poner(QStringLiteral("Pedp.DBF"), pedp.bytes());

        // prov is absent from the source folder, so its row must come from this installation file.
        QVERIFY(escribir(e.programa(QStringLiteral("instalacion/prov.tsv")),
            QStringLiteral("C_PROV\tX_PROV\n1\tCórdoba\n").toUtf8()));

        QString informe, error;
        QVERIFY2(e.importar(&informe, &error), qPrintable(error));
        // Report lines are matched as substrings, so extra lines in the report do not fail the
        // test.
        for (const char* linea : {"  PED.DBF → ped: 2 filas (1 registro borrado omitido)", "  org.DBF → org: 1 fila",
                 "  SUP.DBF → sup: 1 fila", "  Pedp.DBF → pedp: 1 fila", "prov (1 fila de la instalación)",
                 "nac (vacía)"})
            QVERIFY2(informe.contains(QString::fromUtf8(linea)), qPrintable(informe));

        Mirada m(e.almacen());
        // auto_vacuum 2 is SQLite's incremental mode; this and WAL journaling are what the import
        // gives the new store.
        QCOMPARE(m.valor(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 2);
        QCOMPARE(m.valor(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

        // The file's own columns, in its order, with its widths.
        QCOMPARE(m.columnas(QStringLiteral("ped")),
            QStringList({"C_PED NUMERIC(8)", "C_SEXO CHAR(1)", "F_PED DATE", "X_APE1 CHAR(15)", "X_NOM1 CHAR(15)",
                "X_NOM2 CHAR(15)", "X_OBS CHAR(30)", "F_NAC DATE", "M_ENVIADO BOOLEAN", "M_CONTESTA BOOLEAN",
                "N_EXPE NUMERIC(10)", "B_HUELLA BLOB", "B_RESP BLOB", "N_CAUSA CHAR(8)", "C_REG NUMERIC(4)"}));
        QCOMPARE(m.columnas(QStringLiteral("org")),
            QStringList({"C_ORG NUMERIC(5)", "X_ORG CHAR(80)", "C_CODPOS NUMERIC(4)", "N_MONTO NUMERIC(10)"}));
        QCOMPARE(m.columnas(QStringLiteral("pedp")),
            QStringList({"C_PED NUMERIC(8)", "C_PAGO_DOMIC CHAR(32)", "F_PAGO DATE"}));
        // The definition's indexes whose columns the file has (ped has no N_DOC,
        // X_APE2 nor X_NOM3 here).
        QCOMPARE(m.filas(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ped' "
                                        "ORDER BY name")),
            QList<QVariantList>({{QStringLiteral("ped_C_PED")}, {QStringLiteral("ped_M_ENVIADO_M_CONTESTA_C_PED")},
                                 {QStringLiteral("ped_N_CAUSA_C_PED_SM")}, {QStringLiteral("ped_X_APE1_C_PED_SM")},
                                 {QStringLiteral("ped_X_NOM1")}, {QStringLiteral("ped_X_NOM2")}}));

        // typeof(N_EXPE) is selected to check that "-12" is stored as an SQLite integer, not as
        // text or real.
        const QString selectPed =
            QStringLiteral("SELECT C_SEXO, F_PED, X_APE1, X_NOM1, X_NOM2, X_OBS, F_NAC, M_ENVIADO, M_CONTESTA, N_EXPE, "
                           "typeof(N_EXPE), B_HUELLA, B_RESP, N_CAUSA, C_REG FROM ped WHERE C_PED = %1");
        const QVariant nulo;
        const QVariantList uno = m.fila(selectPed.arg(1));
        // Blank character fields such as X_NOM2 become NULL, while leading spaces of non-blank
        // ones are kept. Dates are rewritten from YYYYMMDD to YYYY-MM-DD.
        QCOMPARE(uno.mid(0, 6),
            QVariantList({"M", "2024-01-31", QStringLiteral("ÑANDÚ"), QStringLiteral("José"), nulo,
                QStringLiteral("  nota € ¿sí?")}));
        // The empty F_NAC becomes NULL; logical T becomes 1 and ? becomes NULL.
        QCOMPARE(uno.mid(6, 5), QVariantList({nulo, 1, nulo, -12, "integer"}));
        QCOMPARE(uno[11].toByteArray(), huella);
        // The empty memo pointer of B_RESP becomes NULL, and C_REG "12" becomes the integer 12.
        QCOMPARE(uno.mid(12), QVariantList({nulo, "A-1", 12}));
        const QVariantList tres = m.fila(selectPed.arg(3));
        // Lower-case logicals count too: n becomes 0 and y becomes 1. 2000-02-29 is accepted as a
        // leap day, and the empty N_EXPE becomes NULL.
        QCOMPARE(tres.mid(1, 9),
            QVariantList({"1999-12-31", "O'BRIEN", "ANA", QStringLiteral("MARÍA"), nulo, "2000-02-29", 0, 1, nulo}));
        QCOMPARE(tres[11].toByteArray(), QByteArray("\x00\x01\x02", 3));
        QCOMPARE(tres[12].toByteArray(), QByteArray("resp"));
        // Following pointer 99 would have failed the import as in the "puntero fuera del archivo"
        // case, so the import's success here also shows that the pointer was skipped.
        QCOMPARE(m.valor(QStringLiteral("SELECT COUNT(*) FROM ped WHERE C_PED = 2")).toInt(), 0);

        QCOMPARE(m.fila(QStringLiteral("SELECT C_ORG, X_ORG, C_CODPOS, N_MONTO FROM org")),
            QVariantList({4, QStringLiteral("Juzgado Nº 1"), 5000, 1234.5}));
        QCOMPARE(m.fila(QStringLiteral("SELECT * FROM sup")), QVariantList({3, 12, "ALIAS"}));
        // SELECT * returns pedp's columns in the file's order, including the long dBASE 7 name.
        QCOMPARE(m.fila(QStringLiteral("SELECT * FROM pedp")), QVariantList({10, "ABC123", "2024-05-01"}));

        // Tables the folder lacked: the current layout, installation rows where there are some.
        QCOMPARE(m.columnas(QStringLiteral("prov")), QStringList({"C_PROV NUMERIC(4)", "X_PROV CHAR(40)"}));
        QCOMPARE(m.fila(QStringLiteral("SELECT * FROM prov")), QVariantList({1, QStringLiteral("Córdoba")}));
        // nac has neither a source file nor installation rows, so it exists empty and is reported
        // as "nac (vacía)".
        QCOMPARE(m.valor(QStringLiteral("SELECT COUNT(*) FROM nac")).toInt(), 0);
        // tdoc is also created from the current layout; only the presence of one column is
        // checked.
        QVERIFY(m.columnas(QStringLiteral("tdoc")).contains(QStringLiteral("c_export NUMERIC(4)")));
    }

    void memosDeCadaFormato_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("dbaseIII");
        QTest::addColumn<int>("bloque");
        QTest::addColumn<int>("anchoPuntero");
        QTest::addColumn<QString>("archivoMemos");
        // The columns are: version byte, whether the memo file uses the III layout, block size,
        // pointer field width, and memo file name. The name's case varies, showing that the memo
        // lookup ignores case.
        QTest::newRow("dBASE III") << 0x83 << true << 512 << 10 << "PED.DBT";
        QTest::newRow("dBASE IV, bloques de 512") << 0x8B << false << 512 << 10 << "PED.DBT";
        QTest::newRow("dBASE IV, bloques de 64") << 0x8B << false << 64 << 10 << "ped.dbt";
        QTest::newRow("dBASE 7, puntero en texto") << 0x8C << false << 1024 << 10 << "Ped.Dbt";
        QTest::newRow("dBASE 7, puntero binario") << 0x8C << false << 512 << 4 << "PED.DBT";
    }
    void memosDeCadaFormato()
    {
        QFETCH(int, version);
        QFETCH(bool, dbaseIII);
        QFETCH(int, bloque);
        QFETCH(int, anchoPuntero);
        QFETCH(QString, archivoMemos);
        // dBASE III memos are text up to 1A 1A; the others carry their length.
        QByteArray largo = dbaseIII ? QByteArray(700, 'x') + "\x1A" + QByteArray(300, 'y') : binario(1500);
        // In the formats that carry a length, the short memo holds 1A 1A 00 as data, and that must
        // not cut it short.
        const QByteArray corto = dbaseIII ? QByteArray("texto") : QByteArray("\x1A\x1A\x00", 3);
        Dbt dbt(dbaseIII ? Dbt::Formato::III : Dbt::Formato::IV, bloque);
        const quint32 b1 = dbt.agregar(largo);
        const quint32 b2 = dbt.agregar(corto);
        Tabla t;
        t.version = quint8(version);
        t.campos = {{"C_PED", 'N', 8}, {"B_HUELLA", 'B', anchoPuntero}};
        // Pointer 0 on record 2 means no memo and must import as NULL.
        t.registros = {
            {"1", puntero(b1, anchoPuntero)}, {"2", puntero(0, anchoPuntero)}, {"3", puntero(b2, anchoPuntero)}};
        Escenario e;
        e.poner(QStringLiteral("PED.DBF"), t.bytes());
        e.poner(archivoMemos, dbt.bytes());
        QString informe, error;
        QVERIFY2(e.importar(&informe, &error), qPrintable(error));
        Mirada m(e.almacen());
        const auto filas = m.filas(QStringLiteral("SELECT B_HUELLA FROM ped ORDER BY C_PED"));
        // ORDER BY C_PED keeps the rows matched to records 1, 2 and 3.
        QCOMPARE(filas.size(), 3);
        QCOMPARE(filas[0][0].toByteArray(), largo);
        QVERIFY(filas[1][0].isNull());
        QCOMPARE(filas[2][0].toByteArray(), corto);
    }

    void paginaDeCodigos_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("idioma");
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<QByteArray>("crudo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("nota");
        // The columns are: version byte, language code in the header, driver name, raw bytes for
        // x_amb, the text they must read as, and the expected report note. An empty note means the
        // report must have no note at all.
        QTest::newRow("Windows 1252 (03)") << 0x03 << 0x03 << QByteArray()
                                           << QByteArray("\xD1"
                                                         "and\xFA \x80")
                                           << "Ñandú €"
                                           << "";
        QTest::newRow("Windows 1252 (57)") << 0x03 << 0x57 << QByteArray()
                                           << QByteArray("\xD1"
                                                         "and\xFA \x80")
                                           << "Ñandú €"
                                           << "";
        QTest::newRow("MS-DOS 850 (02)") << 0x03 << 0x02 << QByteArray()
                                         << QByteArray("\xA5"
                                                       "and\xA3")
                                         << "Ñandú"
                                         << "";
        // With language code 0, the code page is taken from the driver name written in the dBASE 7
        // header.
        QTest::newRow("dBASE 7, por el nombre del driver")
            << 0x04 << 0x00 << QByteArray("DB850ES0") << QByteArray("\xA5") << "Ñ"
            << "";
        // Code 0 with no driver name falls back to windows-1252 and adds a note naming the file.
        QTest::newRow("sin código de idioma")
            << 0x03 << 0x00 << QByteArray() << QByteArray("\xD1") << "Ñ"
            << "Nota sobre amb.dbf: código de idioma 0x00 desconocido; el texto se leyó como windows-1252.";
    }
    void paginaDeCodigos()
    {
        QFETCH(int, version);
        QFETCH(int, idioma);
        QFETCH(QByteArray, driver);
        QFETCH(QByteArray, crudo);
        QFETCH(QString, texto);
        QFETCH(QString, nota);
        Tabla t;
        t.version = quint8(version);
        t.idioma = quint8(idioma);
        t.driver = driver;
        t.campos = {{"C_AMB", 'C', 20}, {"x_amb", 'C', 40}};
        t.registros = {{"clave", crudo}};
        Escenario e;
        e.poner(QStringLiteral("amb.dbf"), t.bytes());
        QString informe, error;
        QVERIFY2(e.importar(&informe, &error), qPrintable(error));
        Mirada m(e.almacen());
        QCOMPARE(m.valor(QStringLiteral("SELECT x_amb FROM amb")).toString(), texto);
        // An empty nota requires the report to hold no "Nota" anywhere, so known code pages must
        // not produce one.
        if (nota.isEmpty())
            QVERIFY2(!informe.contains(QStringLiteral("Nota")), qPrintable(informe));
        else
            QVERIFY2(informe.contains(nota), qPrintable(informe));
    }

    void archivoDefectuoso_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        // Each message names the source file exactly as it is written in the folder.
        const QString ped = QStringLiteral("No se puede importar PED.DBF: ");
        const QString org = QStringLiteral("No se puede importar org.DBF: ");
        // Five records are declared, but the file holds two.
        QTest::newRow("faltan registros")
            << "faltan registros" << ped + "el archivo está truncado (se esperaban 5 registros y hay 2).";
        QTest::newRow("sobran registros")
            << "sobran registros" << ped + "el encabezado declara 1 registro pero el archivo tiene 2.";
        // The fields need 1 + 8 + 15 + 10 = 34 bytes, counting the deletion flag byte, while the
        // header is made to declare 30.
        QTest::newRow("longitud de registro")
            << "longitud de registro"
            << ped + "la longitud de registro del encabezado (30 bytes) no coincide con la de sus campos (34 bytes).";
        // Three fields give a header of 32 + 3 × 32 + 1 = 129 bytes, but the file is cut to 40.
        QTest::newRow("encabezado cortado")
            << "encabezado cortado"
            << ped + "el archivo está truncado (el encabezado declara 129 bytes y el archivo tiene 40).";
        // The memo file has three blocks: the header block and the 1000-byte memo across blocks 1
        // and 2. Block 99 lies past them.
        QTest::newRow("puntero fuera del archivo") << "puntero fuera del archivo"
                                                   << ped
                + "el memo del registro 2 (campo B_HUELLA) apunta al bloque 99, fuera del archivo de memos "
                  "PED.DBT (que tiene 3 bloques).";
        // Block 2 is the second block of the memo that starts at block 1.
        QTest::newRow("puntero a mitad de un memo") << "puntero a mitad de un memo"
                                                    << ped
                + "el memo del registro 2 (campo B_HUELLA) apunta al bloque 2 de PED.DBT, que no es el comienzo "
                  "de un memo.";
        QTest::newRow("puntero ilegible")
            << "puntero ilegible"
            << ped + "el memo del registro 2 (campo B_HUELLA) tiene un puntero inválido («12AB»).";
        QTest::newRow("memo truncado") << "memo truncado"
                                       << ped
                + "el memo del registro 1 (campo B_HUELLA) está truncado en PED.DBT (se esperaban 1000 bytes y hay "
                  "100).";
        QTest::newRow("memo dBASE III sin marca de fin")
            << "memo dBASE III sin marca de fin"
            << ped + "el memo del registro 1 (campo B_HUELLA) está truncado en PED.DBT (falta su marca de fin).";
        // A sparse memo file that claims a huge memo: refused before it is read.
        QTest::newRow("memo dBASE IV enorme") << "memo dBASE IV enorme"
                                              << ped
                + "el memo del registro 1 (campo B_HUELLA) del bloque 1 de PED.DBT supera el tamaño máximo de un "
                  "memo (64 MB): el archivo de memos está dañado.";
        QTest::newRow("memo dBASE III enorme") << "memo dBASE III enorme"
                                               << ped
                + "el memo del registro 1 (campo B_HUELLA) del bloque 1 de PED.DBT supera el tamaño máximo de un "
                  "memo (64 MB): el archivo de memos está dañado.";
        // The table has a memo field, but no PED.DBT is written.
        QTest::newRow("falta el archivo de memos")
            << "falta el archivo de memos" << ped + "falta el archivo de memos PED.DBT.";
        QTest::newRow("fecha inválida") << "fecha inválida"
                                        << ped + "el registro 1 (campo F_PED) tiene una fecha inválida («20231340»).";
        QTest::newRow("tipo no admitido")
            << "tipo no admitido" << ped + "el campo C_PED es de un tipo que la importación no admite (I, ancho 4).";
        // These two cases use org.DBF, so the message names that file instead of PED.DBF.
        QTest::newRow("no es un DBF") << "no es un DBF" << org + "no es un archivo DBF de dBASE.";
        QTest::newRow("archivo vacío") << "archivo vacío" << org + "no es un archivo DBF (tiene solo 0 bytes).";
        QTest::newRow("dos archivos para una tabla")
            << "dos archivos para una tabla"
            << "No se puede importar la tabla ped: la carpeta tiene dos archivos para ella (PED.DBF y ped.dbf).";
        // Raised only with a store that exists before the import and whose org already holds a
        // row.
        QTest::newRow("tabla del almacén con filas") << "tabla del almacén con filas"
                                                     << org
                + "la tabla org del almacén ya tiene 1 fila y la importación no mezcla ni reemplaza datos "
                  "(importe en un almacén nuevo).";
    }
    void archivoDefectuoso()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        // Every folder also holds a good sec.dbf: it comes first, so a
        // failure after it shows whether anything stayed written.
        auto es = [&](const char* nombre) { return caso == QString::fromUtf8(nombre); };
        // Fills a folder for the current case. It is called on two Escenarios, so the same bytes
        // are checked both with and without a store that exists before the import.
        auto preparar = [&](Escenario& e) {
            e.poner(QStringLiteral("sec.dbf"), tablaSec().bytes());
            Dbt dbt;
            if (es("faltan registros")) {
                Tabla t = tablaPedConMemo(dbt);
                // registrosDeclarados overrides the count written in the header; the two real
                // records stay.
                t.registrosDeclarados = 5;
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
            } else if (es("sobran registros")) {
                Tabla t = tablaPedConMemo(dbt);
                t.registrosDeclarados = 1;
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
            } else if (es("longitud de registro")) {
                Tabla t = tablaPedConMemo(dbt);
                // longitudDeclarada overrides the record length written in the header.
                t.longitudDeclarada = 30;
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
            } else if (es("encabezado cortado")) {
                // No DBT is written: the header check must fail before any memo is needed.
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt).bytes().left(40));
            } else if (es("puntero fuera del archivo")) {
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt, puntero(99)).bytes());
                e.poner(QStringLiteral("PED.DBT"), dbt.bytes());
            } else if (es("puntero a mitad de un memo")) {
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt, puntero(2)).bytes());
                e.poner(QStringLiteral("PED.DBT"), dbt.bytes());
            } else if (es("puntero ilegible")) {
                // A pointer that is not a number; the message quotes it as written.
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt, "12AB").bytes());
                e.poner(QStringLiteral("PED.DBT"), dbt.bytes());
            } else if (es("memo truncado")) {
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt).bytes());
                // Keeps the first 512-byte block, the memo's 8-byte header and only 100 of its
                // 1000 bytes, hence "se esperaban 1000 bytes y hay 100".
                e.poner(QStringLiteral("PED.DBT"), dbt.bytes().left(512 + 8 + 100));
            } else if (es("memo dBASE III sin marca de fin")) {
                Dbt iii(Dbt::Formato::III);
                // Cutting at 512 + 1000 keeps the header block and the 1000 bytes of 't' but drops
                // everything after them, so no end marker remains.
                Tabla t = tablaPedConMemo(iii, {}, QByteArray(1000, 't'));
                t.version = 0x83;
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
                e.poner(QStringLiteral("PED.DBT"), iii.bytes().left(512 + 1000));
            } else if (es("memo dBASE IV enorme")) {
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt).bytes());
                QByteArray memos = dbt.bytes();
                // 600 MiB, written little-endian into the length word that starts 4 bytes into the
                // memo header at offset 512.
                const quint32 largo = 600u * 1024 * 1024;
                for (int i = 0; i < 4; ++i)
                    memos[512 + 4 + i] = char((largo >> (8 * i)) & 0xFF);
                e.poner(QStringLiteral("PED.DBT"), memos);
                // The file is grown to cover the claimed length, so only the size limit can stop
                // the read, not a short file; the added range is zero-filled.
                QVERIFY(QFile(e.origen(QStringLiteral("PED.DBT"))).resize(qint64(largo) + 1024));
            } else if (es("memo dBASE III enorme")) {
                Dbt iii(Dbt::Formato::III);
                Tabla t = tablaPedConMemo(iii, {}, QByteArray(1000, 't'));
                t.version = 0x83;
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
                e.poner(QStringLiteral("PED.DBT"), iii.bytes().left(512 + 1000));
                // This gives 100 MiB with no end marker, so the search for the marker passes 64 MB
                // first.
                QVERIFY(QFile(e.origen(QStringLiteral("PED.DBT"))).resize(qint64(100) * 1024 * 1024));
            } else if (es("falta el archivo de memos")) {
                e.poner(QStringLiteral("PED.DBF"), tablaPedConMemo(dbt).bytes());
            } else if (es("fecha inválida")) {
                Tabla t;
                t.campos = {{"C_PED", 'N', 8}, {"F_PED", 'D', 8}};
                t.registros = {{"1", "20231340"}};
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
            } else if (es("tipo no admitido")) {
                Tabla t;
                t.campos = {{"C_PED", 'I', 4}};
                t.registros = {{QByteArray(4, '\0')}};
                e.poner(QStringLiteral("PED.DBF"), t.bytes());
            } else if (es("no es un DBF")) {
                e.poner(QStringLiteral("org.DBF"), "Esto no es una tabla, solo un texto cualquiera.\r\n");
            } else if (es("archivo vacío")) {
                e.poner(QStringLiteral("org.DBF"), {});
            } else if (es("dos archivos para una tabla")) {
                // Two names that differ only in case map to the same table, ped. The content is
                // the small sec table, since only the name clash matters.
                e.poner(QStringLiteral("PED.DBF"), tablaSec().bytes());
                e.poner(QStringLiteral("ped.dbf"), tablaSec().bytes());
            } else if (es("tabla del almacén con filas")) {
                Tabla t;
                t.campos = {{"C_ORG", 'N', 5}, {"X_ORG", 'C', 80}};
                t.registros = {{"9", "OTRO"}};
                e.poner(QStringLiteral("org.DBF"), t.bytes());
            } else {
                // Fails the test if a data row has no matching branch.
                QFAIL("caso desconocido");
            }
        };

        // An existing store: an empty sec the import would replace, an org with a row.
        {
            Escenario e;
            preparar(e);
            {
                Mirada m(e.almacen());
                // sec exists empty, so the import would replace it. The failure must undo that as
                // well.
                QVERIFY(m.sql(QStringLiteral("CREATE TABLE sec (C_SEC CHAR(20), N_SEC NUMERIC(10))")));
                QVERIFY(m.sql(QStringLiteral("CREATE TABLE org (C_ORG NUMERIC(5), X_ORG CHAR(80))")));
                QVERIFY(m.sql(QStringLiteral("INSERT INTO org VALUES (1, 'PRIMERO')")));
            }
            // The snapshot is taken through a fresh connection, after the setup connection has
            // closed.
            const QStringList antes = Mirada(e.almacen()).foto();
            QString informe, error;
            QVERIFY(!e.importar(&informe, &error));
            QCOMPARE(error, mensaje);
            // Equal snapshots show that the good sec.dbf imported before the failure was not kept,
            // and that the existing org row is untouched.
            QCOMPARE(Mirada(e.almacen()).foto(), antes);
        }
        // No store yet: none is left behind.
        if (!es("tabla del almacén con filas")) {
            Escenario e;
            preparar(e);
            QString informe, error;
            QVERIFY(!e.importar(&informe, &error));
            QCOMPARE(error, mensaje);
            // An empty list also rules out a store left behind through its WAL or shared-memory
            // files.
            QCOMPARE(QDir(e.programa()).entryList(QDir::Files), QStringList());
        }
    }

    void tablaVaciaSeReemplazaYLasDemasQuedan()
    {
        Escenario e;
        {
            Mirada m(e.almacen());
            // org exists empty but with a different layout that includes X_DOM. url holds a row
            // and has no source file.
            QVERIFY(m.sql(QStringLiteral("CREATE TABLE org (C_ORG NUMERIC(5), X_ORG CHAR(80), X_DOM CHAR(80))")));
            QVERIFY(m.sql(QStringLiteral("CREATE TABLE url (N_PRIOR NUMERIC(4), X_URL CHAR(40))")));
            QVERIFY(m.sql(QStringLiteral("INSERT INTO url VALUES (1, 'http://central')")));
        }
        Tabla org;
        org.campos = {{"C_ORG", 'N', 5}, {"X_ORG", 'C', 60}};
        org.registros = {{"1", "JUZGADO"}};
        e.poner(QStringLiteral("ORG.DBF"), org.bytes());
        QString informe, error;
        QVERIFY2(e.importar(&informe, &error), qPrintable(error));
        Mirada m(e.almacen());
        // The empty table is rebuilt from the file: X_DOM is gone, and X_ORG takes the file's
        // width of 60.
        QCOMPARE(m.columnas(QStringLiteral("org")), QStringList({"C_ORG NUMERIC(5)", "X_ORG CHAR(60)"}));
        QCOMPARE(m.fila(QStringLiteral("SELECT * FROM org")), QVariantList({1, "JUZGADO"}));
        QCOMPARE(m.fila(QStringLiteral("SELECT * FROM url")), QVariantList({1, "http://central"}));
        // url was neither imported nor created, so it is kept as it was and is missing from the
        // report.
        QVERIFY(!informe.contains(QStringLiteral("url (")));
    }

    void almacenPerdidoConCopiaNoSeReemplaza()
    {
        Escenario e;
        // Only the backup exists; the store itself is missing.
        QVERIFY(escribir(e.programa(QStringLiteral("kez.sqlite.bak")), "copia"));
        e.poner(QStringLiteral("sec.dbf"), tablaSec().bytes());
        QString informe, error;
        QVERIFY(!e.importar(&informe, &error));
        // Only the start of the message is checked.
        QVERIFY2(error.startsWith(QStringLiteral("No se importa: falta kez.sqlite pero existe su copia")),
            qPrintable(error));
        // The refusal leaves the folder as it was, with no new kez.sqlite beside the backup.
        QCOMPARE(QDir(e.programa()).entryList(QDir::Files), QStringList({"kez.sqlite.bak"}));
    }
};

// Runs the slots with a QCoreApplication and no GUI. The moc include that follows supplies the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestImportarDbf)
#include "test_importar_dbf.moc"
