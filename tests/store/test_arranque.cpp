/*
 * Checks how the data module starts on a folder: creating a store from installation files, reading
 * settings, upgrading old table layouts, recovering from damage, and refusing to touch files on
 * full, read-only or foreign-owned disks. Each test prepares a temporary folder with
 * AlmacenTemporal. Most close the module, alter the SQLite file with plain SQL or raw bytes, and
 * start again, then check the flags, dialog messages, schema statements and files left behind. The
 * dialog stub collects every message and takes preset answers, so both the user's choices and what
 * was said can be checked. Some tests need root, to mount a small disk or to run a copy of the
 * launcher as another account.
 */
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kez;
using kez::prueba::AlmacenTemporal;

namespace {

QStringList columnas(Tdm& dm, const QString& tabla)
{
    QSqlQuery q(dm.db());
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabla));
    QStringList r;
    while (q.next())
        r << q.value(1).toString().toUpper() + u' ' + q.value(2).toString().toUpper();
    return r;
}

// The name plus a space is matched, so C_PED does not match a column such as C_PEDX. The result is
// the declared type alone, or empty if the column is absent.
QString tipoDe(Tdm& dm, const QString& tabla, const QString& campo)
{
    for (const auto& c : columnas(dm, tabla))
        if (c.startsWith(campo.toUpper() + u' '))
            return c.mid(campo.size() + 1);
    return {};
}

}  // namespace

class TestArranque : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void almacenNuevoDeLaInstalacion()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        // On a fresh store, Inicializado and CorreoLibre are both set, and every table is open
        // except sec.
        QVERIFY(dm.Inicializado);
        QVERIFY(dm.CorreoLibre);
        QVERIFY(!dm.sec->activo());
        for (Dataset* t : dm.tablas())
            if (t != dm.sec)
                QVERIFY2(t->activo(), qPrintable(t->nombre()));
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QVERIFY(dm.sentenciasEsquema.isEmpty());
        // The priority row 3 comes from the installation files, proving that the reference data
        // was loaded.
        QVERIFY(dm.prior->localizar(QStringLiteral("C_PRIOR"), 3));
        QCOMPARE(dm.prior->texto(QStringLiteral("X_PRIOR")), QStringLiteral("5 Dias"));
    }

    void borraRestosDelEscaneo()
    {
        AlmacenTemporal a;
        for (const char* n : {"out.tif", "out.bmp"}) {
            QFile f(a.ruta(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The scanner's leftover output files are deleted while the module is being created.
        QVERIFY(a.crearTdm());
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("out.tif"))));
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("out.bmp"))));
    }

    // A typo in a setting never ends the creation: its default is used, the
    // operator is told once, the access settings are read and the close
    // stays clean (backup and note).
    void ajusteInvalidoNoCortaLaCreacion_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("intervalo");
        QTest::addColumn<int>("maxContestaciones");
        // When the frequency cannot be read, the timer falls back to one minute (60000 ms);
        // otherwise the installation's 5 minutes stands. Only an unreadable answer count falls
        // back to 1 instead of 10.
        QTest::newRow("frecuencia en letras") << "frec_recep" << "cinco" << 60000 << 10;
        QTest::newRow("frecuencia vacía") << "frec_recep" << "" << 60000 << 10;
        QTest::newRow("frecuencia decimal") << "frec_recep" << "2.5" << 60000 << 10;
        // Decimals and negative values count as unreadable, just like letters or an empty value.
        QTest::newRow("frecuencia negativa") << "frec_recep" << "-3" << 60000 << 10;
        QTest::newRow("contestaciones en letras") << "max_contes" << "diez" << 5 * 60000 << 1;
        QTest::newRow("días de guarda") << "dur_guarda" << "quince" << 5 * 60000 << 10;
        QTest::newRow("días de pago") << "dias_fpago" << "x" << 5 * 60000 << 10;
    }
    void ajusteInvalidoNoCortaLaCreacion()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(int, intervalo);
        QFETCH(int, maxContestaciones);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // The two access settings are set before the bad one, so the test can show they are still
        // read after the warning.
        QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = 'S' WHERE C_AMB = 'm_segur'")));
        QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = 'N' WHERE C_AMB = 'm_obli_doc'")));
        QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%1' WHERE C_AMB = '%2'").arg(valor, clave)));
        QVERIFY(a.crearTdm());
        Tdm& dm = a.dm();
        QVERIFY(dm.Inicializado);
        QVERIFY(dm.LoginObligatorio);
        QVERIFY(!dm.DocObligatoria);
        QCOMPARE(dm.timerRecepcion.interval(), intervalo);
        QCOMPARE(dm.MaxContestaciones, maxContestaciones);
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        // The single warning quotes the bad value in «» and names its key.
        QVERIFY2(t.first().contains(QStringLiteral("«%1»").arg(valor)) && t.first().contains(clave),
                 qPrintable(t.first()));
        QCOMPARE(a.dialogos().mensajes.first().tipo, Dialogos::Tipo::Advertencia);
        // The close is clean: the next start has its note and its backup.
        QFile::remove(a.ruta(QStringLiteral("kez.sqlite.bak")));
        // The backup is removed first, so its presence after closing proves this close wrote a new
        // one.
        a.cerrarTdm();
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite.cierre"))));
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite.bak"))));
    }

    void frecuenciaEnormeSeLimita_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("intervalo");
        // 35791 minutes is 2147460000 ms, which still fits a signed 32-bit int. 35792 minutes is
        // 2147520000 ms, which does not, so every larger value is capped at 35791 minutes.
        QTest::newRow("35791") << "35791" << 35791 * 60000;
        QTest::newRow("35792") << "35792" << 35791 * 60000;
        QTest::newRow("71583") << "71583" << 35791 * 60000;
        QTest::newRow("2000000000") << "2000000000" << 35791 * 60000;
        QTest::newRow("5") << "5" << 5 * 60000;
    }
    void frecuenciaEnormeSeLimita()
    {
        QFETCH(QString, valor);
        QFETCH(int, intervalo);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%1' WHERE C_AMB = 'frec_recep'").arg(valor)));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().timerRecepcion.interval(), intervalo);
    }

    void tdocSinCodigoDeExportacion()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // A missing column in tdoc is not added like others: the start stops with a single message
        // asking for a table update.
        QVERIFY(a.sql(QStringLiteral("ALTER TABLE tdoc DROP COLUMN c_export")));
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        QCOMPARE(a.dialogos().mensajes.size(), 1);
        QVERIFY(a.dialogos().mensajes.first().texto.startsWith(
            QStringLiteral("Debe actualizar las tablas. Por favor, \rpongase en contacto con: ")));
    }

    void tablaFaltante()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("DROP TABLE res")));
        QVERIFY(!a.crearTdm());
        const QStringList t = a.dialogos().textos();
        QVERIFY(t.size() >= 2);
        // The first message names the table with a .dbf suffix, and the start ends with
        // Inicializado false.
        QCOMPARE(t.at(0), QStringLiteral("ERROR: Al Chequear tabla - Msg: ERROR: En la apertura de la tabla res.dbf"));
        QVERIFY(t.at(1).startsWith(
            QStringLiteral("No existe la tabla: res .Comuniquese con el soporte  técnico de KEZ Central.")));
        QVERIFY(a.dialogos().terminado);
        QVERIFY(!a.dm().Inicializado);
    }

    void secuencias()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        // Numbers for a name increase by one on each call and persist across a restart: ped goes
        // 1, 2, then 3 after reopening.
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 1);
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 2);
        // The org sequence starts from the installation's value, so its first number here is 4.
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("org")), 4);
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 3);
        QVERIFY(a.dialogos().mensajes.isEmpty());
        // An unknown sequence name returns 0 and gives exactly one message.
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("nada")), 0);
        QCOMPARE(a.dialogos().textos(),
                 QStringList{QStringLiteral("No se puedo obtener el número de secuencia del objeto \"nada\"")});
        // The clock level is back at zero after the failed lookup.
        QCOMPARE(a.dialogos().nivelReloj, 0);
        // AsignarNumero stores the number in the field.
        QVERIFY(a.dm().ped->insertar());
        // Gives the next ped number, 4, after 1, 2 and 3 were used, and writes it into the field.
        QVERIFY(a.dm().AsignarNumero(a.dm().ped, QStringLiteral("C_PED")));
        QCOMPARE(a.dm().ped->valor(QStringLiteral("C_PED")).toInt(), 4);
        // A read-only field is refused, and the call returns false.
        a.dm().ped->setSoloLectura(QStringLiteral("C_PED"), true);
        QVERIFY(!a.dm().AsignarNumero(a.dm().ped, QStringLiteral("C_PED")));
        a.dm().ped->cancelar();
    }

    void registroDeActividad()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().EscribirLog(QStringLiteral("primera")));
        QVERIFY(a.dm().EscribirLog(QStringLiteral("segunda ñ")));
        QFile f(a.ruta(QStringLiteral("KezRegLog.log")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line ends with CR LF and is written as UTF-8, and the second call appends rather
        // than overwrites.
        QCOMPARE(f.readAll(), QByteArray("primera\r\nsegunda \xc3\xb1\r\n"));
    }

    // --------------------------------------------------------- layout upgrade

    void almacenCompletoNoEjecutaSentencias()
    {
        // A store made by this version and reopened needs no schema statements.
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().sentenciasEsquema, QStringList());
    }

    void faltaUnaColumna()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // Dropping one column makes the next start add exactly that column, with its declared
        // type, and without any message.
        QVERIFY(a.sql(QStringLiteral("ALTER TABLE pedp DROP COLUMN C_SEGUR")));
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().sentenciasEsquema,
                 QStringList{QStringLiteral("ALTER TABLE \"pedp\" ADD C_SEGUR CHAR(10)")});
        QVERIFY(a.dm().pedp->columnaFisica(QStringLiteral("C_SEGUR")));
        QVERIFY(a.dialogos().mensajes.isEmpty());
    }

    void almacenViejoSeActualiza()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // An old layout: few columns, the narrow widths of earlier releases.
        QVERIFY(a.sql(QStringLiteral("DROP TABLE ped")));
        // ped gets only six columns, with narrow widths; N_CAUSA is CHAR(8) where the current
        // layout expects CHAR(15).
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE ped (C_PED NUMERIC(8), X_APE1 CHAR(15), N_CAUSA CHAR(8), M_ENVIADO BOOLEAN, "
            "C_ORG NUMERIC(4), C_REG NUMERIC(4))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO ped VALUES (7, 'VIEJO', '12345678', 1, 1, 12)")));
        QVERIFY(a.sql(QStringLiteral("DROP TABLE sup")));
        // sup's key fields get the narrow widths NUMERIC(5) and NUMERIC(3); the start widens them
        // to NUMERIC(8) and NUMERIC(4).
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE sup (C_PED NUMERIC(5), C_REG NUMERIC(3), X_APE1 CHAR(15))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO sup VALUES (7, 12, 'ALIAS')")));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        Tdm& dm = a.dm();
        const QStringList s = dm.sentenciasEsquema;
        // Each new boolean column is followed by an UPDATE setting it FALSE, so old rows read
        // false rather than NULL. The list is compared as a prefix, in this exact order.
        const QStringList esperadasPed = {
            "ALTER TABLE \"ped\" ADD C_PREFIJO CHAR(20)", "ALTER TABLE \"ped\" ADD C_SUFIJO CHAR(20)",
            "ALTER TABLE \"ped\" ADD C_VERSION CHAR(10)", "ALTER TABLE \"ped\" ADD X_RECHAZO CHAR(225)",
            "ALTER TABLE \"ped\" ADD M_MENOR BOOLEAN", "UPDATE ped SET M_MENOR = FALSE",
            "ALTER TABLE \"ped\" ADD M_TOMA_TVR BOOLEAN", "UPDATE ped SET M_TOMA_TVR = FALSE",
            "ALTER TABLE \"ped\" ADD M_ESPECIAL BOOLEAN", "UPDATE ped SET M_ESPECIAL = FALSE",
            "ALTER TABLE \"ped\" ADD C_CLASDER CHAR(5)", "ALTER TABLE \"ped\" ADD C_CLASIZQ CHAR(5)",
            "ALTER TABLE \"ped\" ADD M_EXCART51 BOOLEAN", "UPDATE ped SET M_EXCART51 = FALSE",
            "ALTER TABLE \"ped\" ADD C_EST CHAR(1)", "ALTER TABLE \"ped\" ADD C_TDEL numeric(4)",
            "ALTER TABLE \"ped\" ADD C_CARPED CHAR(1)",
        };
        // Only the ped statements are checked here; later statements, such as the widening of sup,
        // are checked through the resulting column types.
        QCOMPARE(s.mid(0, esperadasPed.size()), esperadasPed);
        QCOMPARE(tipoDe(dm, QStringLiteral("ped"), QStringLiteral("N_CAUSA")), QStringLiteral("CHAR(15)"));
        QCOMPARE(tipoDe(dm, QStringLiteral("sup"), QStringLiteral("C_PED")), QStringLiteral("NUMERIC(8)"));
        QCOMPARE(tipoDe(dm, QStringLiteral("sup"), QStringLiteral("C_REG")), QStringLiteral("NUMERIC(4)"));
        // Data kept, new flags false, the widened field takes longer text.
        QVERIFY(dm.ped->buscarClave(7));
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("VIEJO"));
        QCOMPARE(dm.ped->texto(QStringLiteral("N_CAUSA")), QStringLiteral("12345678"));
        QCOMPARE(dm.ped->valor(QStringLiteral("M_MENOR")), QVariant(false));
        // The dataset itself reports the widened size, not only the stored column type.
        QCOMPARE(dm.ped->ancho(QStringLiteral("N_CAUSA")), 15);
        QCOMPARE(dm.sup->contarRegistros(), 1);
        QCOMPARE(dm.sup->texto(QStringLiteral("X_APE1")), QStringLiteral("ALIAS"));
        // A second start finds nothing to do.
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().sentenciasEsquema, QStringList());
    }

    void anchoNoViejoNoSeToca()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("DROP TABLE sup")));
        // Only C_PED differs from the current layout here, and NUMERIC(6) is not one of the widths
        // the start treats as old.
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE sup (C_PED NUMERIC(6), C_REG NUMERIC(4), X_APE1 CHAR(15), X_APE2 CHAR(15), "
            "X_NOM1 CHAR(15), X_NOM2 CHAR(15), X_NOM3 CHAR(15), C_PROV NUMERIC(4))")));
        QVERIFY(a.crearTdm());
        // The width is left as it is and no statement runs, so only known old widths get widened.
        QCOMPARE(tipoDe(a.dm(), QStringLiteral("sup"), QStringLiteral("C_PED")), QStringLiteral("NUMERIC(6)"));
        QCOMPARE(a.dm().sentenciasEsquema, QStringList());
    }

    void pasoGuardadoMuestraSuMensajeYSigue()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // A view cannot take a new column: the guarded step reports and the
        // creation goes on.
        QStringList cols;
        // Collects every stored column except C_SEGUR, so the view has all the others and the
        // start tries to add just that one.
        for (const auto& c : definicionTabla(QStringLiteral("pedp"))->campos)
            if (c.almacenado() && c.nombre != QLatin1String("C_SEGUR"))
                cols << c.nombre;
        // Renaming the real table and putting a view under its name makes ALTER TABLE ADD fail for
        // pedp.
        QVERIFY(a.sql(QStringLiteral("ALTER TABLE pedp RENAME TO pedp_real")));
        QVERIFY(a.sql(QStringLiteral("CREATE VIEW pedp AS SELECT %1 FROM pedp_real").arg(cols.join(u','))));
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().Inicializado);
        QCOMPARE(a.dialogos().textos(),
                 QStringList{QStringLiteral("Error al actualizar esquema: tabla pedp campo C_SEGUR")});
    }

    // ------------------------------------------------- damage and recovery

    void indiceDaniadoSeReconstruyeEnSilencio()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // An index whose entries no longer match its table's rows.
        QVERIFY(a.sql(QStringLiteral("DROP INDEX org_C_ORG")));
        // A partial index on a condition no row meets is created with no entries.
        QVERIFY(a.sql(QStringLiteral("CREATE INDEX org_C_ORG ON org (C_ORG) WHERE C_ORG < 0")));
        {
            // A separate connection name keeps this raw work apart from the data module's
            // connection.
            const QString nombre = QStringLiteral("daniar");
            {
                // The inner block destroys this handle before removeDatabase, which Qt requires
                // for a connection to be removed cleanly.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                db.setDatabaseName(a.ruta(QStringLiteral("kez.sqlite")));
                QVERIFY(db.open());
                QSqlQuery q(db);
                // Rewriting the index definition in sqlite_master makes SQLite treat the empty
                // index as a full one, so its entries no longer match the rows.
                QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema = ON")));
                QVERIFY(q.exec(QStringLiteral(
                    "UPDATE sqlite_master SET sql = 'CREATE INDEX org_C_ORG ON org (C_ORG)' "
                    "WHERE name = 'org_C_ORG'")));
                db.close();
            }
            QSqlDatabase::removeDatabase(nombre);
        }
        QVERIFY(a.crearTdm());
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        // Looking up org row 2 after the silent rebuild finds it again, since the index now has
        // real entries.
        QVERIFY(a.dm().org->buscarClave(2));
    }

    // A store whose rows are damaged: a request stored, a clean close (the
    // backup), then its pages scribbled over.
    static void daniarAlmacen(AlmacenTemporal& a)
    {
        // QVERIFY failures in this static helper return only from it, leaving the caller to run on
        // with a store that may not be damaged.
        QVERIFY(a.crearTdm());
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (1, 12)")));
        a.cerrarTdm();
        // The page number of ped's table is read from sqlite_master before the file is edited.
        int raiz = 0;
        {
            const QString nombre = QStringLiteral("raiz");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                db.setDatabaseName(a.ruta(QStringLiteral("kez.sqlite")));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ped'")) && q.next());
                raiz = q.value(0).toInt();
                db.close();
            }
            QSqlDatabase::removeDatabase(nombre);
        }
        QFile f(a.ruta(QStringLiteral("kez.sqlite")));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, and 4096-byte pages are assumed, so page raiz starts at
        // byte (raiz - 1) * 4096.
        QVERIFY(f.seek(qint64(raiz - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
        f.close();
    }

    static QByteArray leer(const QString& ruta)
    {
        QFile g(ruta);
        // Returns an empty array for a file that cannot be opened, including a missing one, so
        // comparisons still run.
        return g.open(QIODevice::ReadOnly) ? g.readAll() : QByteArray();
    }

    void almacenDaniadoNoSeUsa()
    {
        AlmacenTemporal a;
        daniarAlmacen(a);
        const QByteArray antes = leer(a.ruta(QStringLiteral("kez.sqlite")));
        const QByteArray copia = leer(a.ruta(QStringLiteral("kez.sqlite.bak")));
        // The one preset answer declines the restore the start offers.
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QString texto = a.dialogos().textos().join(u'|');
        QVERIFY2(texto.contains(QStringLiteral("no se puede usar")), qPrintable(texto));
        // The message counts what the backup holds: the one ped row inserted by daniarAlmacen.
        QVERIFY2(texto.contains(QStringLiteral("1 pedidos oficiales")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("¿Desea recuperar esa copia?")), qPrintable(texto));
        QVERIFY(a.dialogos().mensajes.last().noPorDefecto);  // Enter never moves the store aside
        // As main() ends after a failed start: the data module is destroyed.
        a.cerrarTdm();
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite"))), antes);  // the damaged file is left as it was
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite.bak"))), copia);  // and the last good copy too
        // No close note is written after a failed start.
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.sqlite.cierre"))));
        // No checkpoint either: nothing was written for the store.
        QCOMPARE(QFileInfo(a.ruta(QStringLiteral("kez.sqlite-wal"))).size(), 0);
    }

    void almacenVacioConCopiaNoSePierde()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (1, 12)")));
        a.cerrarTdm();
        const QByteArray copia = leer(a.ruta(QStringLiteral("kez.sqlite.bak")));
        // A zero-length store file with a good backup next to it is treated as a loss to report,
        // not as a new folder.
        QVERIFY(QFile(a.ruta(QStringLiteral("kez.sqlite"))).resize(0));
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        QVERIFY(a.dialogos().textos().join(u'|').contains(QStringLiteral("está vacío")));
        a.cerrarTdm();
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite.bak"))), copia);
        // Declining leaves the empty file as it is and the backup untouched.
        QCOMPARE(QFileInfo(a.ruta(QStringLiteral("kez.sqlite"))).size(), 0);
    }

    void almacenVacioSinCopiaSeCreaDeNuevo()
    {
        AlmacenTemporal a;
        // An empty store file with no backup is replaced by a new store from the installation,
        // with no question asked.
        QFile(a.ruta(QStringLiteral("kez.sqlite"))).open(QIODevice::WriteOnly);
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QVERIFY(a.dm().prior->localizar(QStringLiteral("C_PRIOR"), 3));
    }

    void recuperaLaCopiaConUnWalViejoAlLado()
    {
        AlmacenTemporal a;
        daniarAlmacen(a);
        // What a crash of another run left beside the damaged file.
        {
            // A stale journal of filler bytes sits beside the damaged file, as a crash of another
            // run would leave it.
            QFile wal(a.ruta(QStringLiteral("kez.sqlite-wal")));
            QVERIFY(wal.open(QIODevice::WriteOnly));
            wal.write(QByteArray(5000, '\x37'));
        }
        // Accepting the restore puts back the backup, so request 1 returns and the integrity check
        // passes despite the stale journal.
        a.dialogos().respuestas = {Dialogos::Respuesta::Si};
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        QVERIFY(!a.dialogos().terminado);
        QVERIFY(a.dm().Inicializado);
        QVERIFY(a.dm().ped->buscarClave(1));
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        // The damaged file and its journal are kept aside, not deleted.
        const QStringList apartados =
            QDir(a.carpeta()).entryList({QStringLiteral("kez.sqlite.daniado-*")}, QDir::Files);
        // At least the damaged main file and its journal are renamed with the daniado- prefix; the
        // two checks below tell them apart by suffix.
        QVERIFY2(apartados.size() >= 2, qPrintable(apartados.join(u' ')));
        QVERIFY(std::any_of(apartados.cbegin(), apartados.cend(),
                            [](const QString& n) { return n.endsWith(QStringLiteral("-wal")); }));
        QVERIFY(std::any_of(apartados.cbegin(), apartados.cend(), [](const QString& n) {
            return !n.endsWith(QStringLiteral("-wal")) && !n.endsWith(QStringLiteral("-shm"));
        }));
        // The recovery is reported exactly once.
        QCOMPARE(a.dialogos().textos().filter(QStringLiteral("Se recuperó la copia")).size(), 1);
    }

    void almacenAusenteConCopiaNoSeReemplaza()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (1, 12)")));
        a.cerrarTdm();
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite.bak"))));
        // A missing main file with a backup present is not replaced by a new store on its own.
        QVERIFY(QFile::remove(a.ruta(QStringLiteral("kez.sqlite"))));
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        // Declining leaves the folder without a store; the first message counts the backup's
        // requests.
        QVERIFY(!a.crearTdm());
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.sqlite"))));
        QVERIFY(a.dialogos().textos().first().contains(QStringLiteral("1 pedidos oficiales")));
        QVERIFY(a.dialogos().terminado);
        a.cerrarTdm();
        // Answered yes, the copy comes back.
        a.dialogos().respuestas = {Dialogos::Respuesta::Si};
        // The stub keeps its state between starts, so the end flag is reset before the second try.
        a.dialogos().terminado = false;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().ped->buscarClave(1));
    }

    void primerArranqueInterrumpidoNoDejaAlmacen()
    {
        AlmacenTemporal a;
        // An installation file that cannot load stops the creation half-way.
        QFile f(a.ruta(QStringLiteral("instalacion/tdel.tsv")));
        // A line with seven fields appended to tdel.tsv cannot be loaded, so the first start stops
        // half-way.
        QVERIFY(f.open(QIODevice::Append));
        f.write("1\t2\t3\t4\t5\t6\t7\n");
        f.close();
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        a.cerrarTdm();
        // A failed first start leaves no kez.sqlite file of any kind: no store, journal or side
        // file.
        QCOMPARE(QDir(a.carpeta()).entryList({QStringLiteral("kez.sqlite*")}, QDir::Files), QStringList());
    }

    void encabezadoDeInstalacionEsSoloNombres_data()
    {
        QTest::addColumn<QString>("encabezado");
        // Each header is refused: text that is not a column name, a column from another table, and
        // a name repeated in another case.
        QTest::newRow("SQL") << "C_LOGIN,X_USU) SELECT 'x','y' UNION SELECT 'a',(?";
        QTest::newRow("columna ajena") << "C_LOGIN\tX_USU\tC_PED";
        QTest::newRow("repetida") << "C_LOGIN\tc_login";
    }
    void encabezadoDeInstalacionEsSoloNombres()
    {
        QFETCH(QString, encabezado);
        AlmacenTemporal a;
        QFile f(a.ruta(QStringLiteral("instalacion/usu.tsv")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The data line gets as many "z" values as the header has tab-separated fields, so only
        // the header can be at fault.
        const int columnas = int(encabezado.count(u'\t')) + 1;
        f.write(encabezado.toUtf8() + "\n" + QStringList(columnas, QStringLiteral("z")).join(u'\t').toUtf8() + "\n");
        f.close();
        QVERIFY(!a.crearTdm());
        const QString texto = a.dialogos().textos().join(u'|');
        QVERIFY2(texto.contains(QStringLiteral("no es una columna de la tabla usu")), qPrintable(texto));
        a.cerrarTdm();
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.sqlite"))));
    }

    void columnasConNombresRarosSeEnsanchan()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("DROP TABLE sup")));
        // "GROUP" is an SQL keyword and "1X" starts with a digit; both must be quoted to survive
        // the widening of C_PED.
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE sup (C_PED NUMERIC(5), C_REG NUMERIC(4), X_APE1 CHAR(15), \"GROUP\" CHAR(3), "
            "\"1X\" CHAR(2))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO sup VALUES (7, 12, 'ALIAS', 'G', 'U')")));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        QCOMPARE(tipoDe(a.dm(), QStringLiteral("sup"), QStringLiteral("C_PED")), QStringLiteral("NUMERIC(8)"));
        QSqlQuery q(a.dm().db());
        // The odd columns keep their values through the rebuild, so each name was quoted in every
        // statement.
        QVERIFY(q.exec(QStringLiteral("SELECT \"GROUP\", \"1X\", X_APE1 FROM sup")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("G"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("U"));
    }

    void archivosDelAlmacenSoloDelUsuario()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Otra")));
        // Keeps only the group and other read/write bits; zero means only the owner can read or
        // write.
        auto modo = [&](const char* n) {
            return QFileInfo(a.ruta(QString::fromLatin1(n))).permissions()
                   & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        };
        // The settings write leaves the journal on disk, so its mode can be checked as well.
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite-wal"))));
        for (const char* n : {"kez.sqlite", "kez.sqlite-wal", "kez.sqlite-shm"})
            QVERIFY2(modo(n) == 0, n);
        a.cerrarTdm();
        for (const char* n : {"kez.sqlite", "kez.sqlite.bak", "kez.sqlite.cierre"})
            QVERIFY2(modo(n) == 0, n);
        // An earlier release's world-readable store is tightened.
        QFile::setPermissions(a.ruta(QStringLiteral("kez.sqlite")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        // A store whose group and others can read it is reopened and its extra bits are taken
        // away.
        QVERIFY(a.crearTdm());
        QVERIFY(modo("kez.sqlite") == 0);
    }

    // ------------------------------------------------ disks and permissions

    // Every file of the folder, with its bytes: what "nothing touched" means.
    static QMap<QString, QByteArray> contenido(const AlmacenTemporal& a)
    {
        // carpeta() is joined directly with the name, so it must end with a separator. The file
        // named relleno is left out of the map.
        QMap<QString, QByteArray> r;
        for (const QString& n : QDir(a.carpeta()).entryList(QDir::Files | QDir::Hidden))
            if (n != QLatin1String("relleno"))
                r.insert(n, leer(a.carpeta() + n));
        return r;
    }

    // A full disk at start is told as such, with no question and no restore,
    // and nothing in the folder changes.
    void discoLlenoAlIniciar()
    {
        AlmacenTemporal a;
        // 16 << 20 is a 16 MiB disk, mounted only under root.
        if (!a.montarDisco(16 << 20))
            QSKIP("montar un disco de prueba requiere root");
        QVERIFY(a.crearTdm());
        // A stored complete request proves, once space is back, that the full disk cost nothing.
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        a.cerrarTdm();
        QVERIFY(a.llenarDisco());
        // The snapshot is taken after the disk is filled, so any write during the failed start
        // would show as a difference.
        const auto antes = contenido(a);
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().startsWith(QStringLiteral("No se puede iniciar el programa: el disco de la carpeta ")),
                 qPrintable(t.first()));
        QVERIFY2(t.first().contains(QStringLiteral("está lleno")), qPrintable(t.first()));
        a.cerrarTdm();
        // Byte for byte the folder is unchanged: nothing was moved aside, restored or written.
        QCOMPARE(contenido(a), antes);
        // Space again: the store opens with its request.
        a.vaciarDisco();
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        QCOMPARE(a.dm().ped->contarRegistros(), 1);
    }

    void discoDeSoloLectura()
    {
        AlmacenTemporal a;
        if (!a.montarDisco(16 << 20))
            QSKIP("montar un disco de prueba requiere root");
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.discoSoloLectura(true));
        const auto antes = contenido(a);
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().contains(QStringLiteral("está en un disco de solo lectura")), qPrintable(t.first()));
        a.cerrarTdm();
        QVERIFY(a.discoSoloLectura(false));
        // The disk is made writable again before comparing, and nothing in the folder changed.
        QCOMPARE(contenido(a), antes);
    }

    // The start as another account of the machine (root reads everything,
    // so the child drops to "nobody"): what it was told, line by line.
    static QStringList arrancarComoNadie(const QString& carpeta)
    {
        // The build tree may lie where "nobody" cannot reach (a checkout in a
        // private folder): the child runs from a copy in a folder it can.
        QTemporaryDir aparte;
        // The copy gets a fixed name inside a temporary folder, which is removed when this
        // function returns.
        const QString programa = aparte.filePath(QStringLiteral("arrancador"));
        // Both the folder and the copied program are set to 0755, so another account can reach and
        // run it; any failure returns one explanatory line instead.
        if (!aparte.isValid() || !QFile::copy(QStringLiteral(KEZ_ARRANCADOR), programa)
            || ::chmod(QFile::encodeName(aparte.path()).constData(), 0755) != 0
            || ::chmod(QFile::encodeName(programa).constData(), 0755) != 0)
            return {QStringLiteral("fallo al copiar el arrancador a %1").arg(aparte.path())};
        QProcess hijo;
        // The modifier runs in the child after the fork and before the program starts.
        // Supplementary groups are dropped first, then the group and the user are changed.
        hijo.setChildProcessModifier([] {
            ::setgroups(0, nullptr);
            // setgid comes before setuid because a process that has already given up root can no
            // longer change its group; the child exits with 9 if either call fails.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(9);
        });
        hijo.start(programa, {carpeta});
        // Up to two minutes are allowed. A timeout or a non-zero exit returns a single line
        // carrying the exit code and the error output.
        if (!hijo.waitForFinished(120000) || hijo.exitCode() != 0)
            return {QStringLiteral("fallo %1 %2").arg(hijo.exitCode()).arg(QString::fromUtf8(hijo.readAllStandardError()))};
        // Blank lines are dropped, so the line counts checked by callers cover only what the
        // launcher printed.
        return QString::fromUtf8(hijo.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Another user starting in a shared folder: no permission is not damage.
    // Nothing is moved aside, nothing restored, and the message says why.
    void otroUsuarioNoTocaNada()
    {
        // Running as another account needs root.
        if (::geteuid() != 0)
            QSKIP("hace falta root para arrancar como otro usuario");
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        a.cerrarTdm();
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite.bak"))));
        // Mode 0777 lets the other account into the folder, while the store files still belong to
        // root.
        QVERIFY(::chmod(QFile::encodeName(a.carpeta()).constData(), 0777) == 0);
        const auto antes = contenido(a);
        const QStringList salida = arrancarComoNadie(a.carpeta());
        QVERIFY2(salida.contains(QStringLiteral("terminado")), qPrintable(salida.join(u'|')));
        QVERIFY2(!salida.contains(QStringLiteral("creado")), qPrintable(salida.join(u'|')));
        // Exactly two lines: the permission message and the end of the start.
        QCOMPARE(salida.size(), 2);
        QVERIFY2(salida.first().contains(QStringLiteral("«nobody» no tiene permiso para escribir")),
                 qPrintable(salida.first()));
        QVERIFY2(salida.first().contains(QStringLiteral("(pertenece a «root»)")), qPrintable(salida.first()));
        // Nothing in the folder changed, and root still opens the store with its request.
        QCOMPARE(contenido(a), antes);
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().ped->contarRegistros(), 1);
    }

    // The key of another account is reported, never replaced: the secrets
    // it holds stay readable by their owner.
    void claveDeOtroUsuarioNoSeReemplaza()
    {
        if (::geteuid() != 0)
            QSKIP("hace falta root para arrancar como otro usuario");
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarClaveCorreo(QStringLiteral("secreto1")));
        a.cerrarTdm();
        const QByteArray clave = leer(a.ruta(QStringLiteral("kez.clave")));
        // The key file holds 32 bytes.
        QCOMPARE(clave.size(), 32);
        QVERIFY(::chmod(QFile::encodeName(a.carpeta()).constData(), 0777) == 0);
        // The store files are handed to the other account, so it can open the store; kez.clave
        // stays root's and cannot be read by it.
        for (const QString& n : QDir(a.carpeta()).entryList({QStringLiteral("kez.sqlite*")}, QDir::Files))
            QVERIFY(::chown(QFile::encodeName(a.ruta(n)).constData(), 65534, 65534) == 0);
        const QStringList salida = arrancarComoNadie(a.carpeta());
        QVERIFY2(salida.contains(QStringLiteral("creado")), qPrintable(salida.join(u'|')));
        // The child still creates the module, but its first output line reports that the key
        // cannot be read.
        QVERIFY2(salida.first().startsWith(QStringLiteral("mensaje No se puede leer el archivo de clave kez.clave: ")),
                 qPrintable(salida.join(u'|')));
        // The last line shows the child got no key, since no secret can be decrypted without the
        // key file.
        QCOMPARE(salida.last(), QStringLiteral("clave "));
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.clave"))), clave);
        // The key keeps its bytes and root as owner, so root still reads the stored secret back.
        QCOMPARE(QFileInfo(a.ruta(QStringLiteral("kez.clave"))).ownerId(), 0u);
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().ClaveCorreo(), QStringLiteral("secreto1"));
    }

    // A restore that fails puts the store back as it was.
    void restauracionFallidaDejaElAlmacen()
    {
        AlmacenTemporal a;
        daniarAlmacen(a);
        const QByteArray antes = leer(a.ruta(QStringLiteral("kez.sqlite")));
        // The restore's temporary file cannot be made.
        QVERIFY(QDir(a.carpeta()).mkdir(QStringLiteral("kez.sqlite.restaurando")));
        // A folder with the restore's temporary name blocks the temporary file, so the accepted
        // restore fails.
        a.dialogos().respuestas = {Dialogos::Respuesta::Si};
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QString texto = a.dialogos().textos().join(u'|');
        QVERIFY2(texto.contains(QStringLiteral("No se puede recuperar la copia kez.sqlite.bak")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("El archivo de datos quedó como estaba.")), qPrintable(texto));
        a.cerrarTdm();
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite"))), antes);
        // A failed restore renames nothing aside and leaves the main file's bytes as they were.
        QCOMPARE(QDir(a.carpeta()).entryList({QStringLiteral("*daniado*")}), QStringList());
    }

    // A backup that fails at a clean close is reported.
    void copiaFallidaAlCerrarSeAvisa()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Otra")));
        // A folder with the backup's temporary name blocks the backup at close, after a change has
        // been made.
        QVERIFY(QDir(a.carpeta()).mkdir(QStringLiteral("kez.sqlite.bak.tmp")));
        a.cerrarTdm();
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().startsWith(QStringLiteral("No se pudo hacer la copia de seguridad del archivo de datos al cerrar")),
                 qPrintable(t.first()));
        QVERIFY(a.crearTdm());
        // The failed backup costs no data: the setting written before the close reads back.
        QCOMPARE(a.dm().LeerConfig(QStringLiteral("x_reg")), QStringLiteral("Otra"));
    }

    // Without its installation files a new folder gets no store: the
    // missing files are named, and copying them in later is enough.
    void sinInstalacionNoSeCreaAlmacen()
    {
        // false makes a folder without installation files; the message lists every missing file.
        AlmacenTemporal a(false);
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().contains(QStringLiteral("faltan los archivos de instalación sec.tsv, prov.tsv")),
                 qPrintable(t.first()));
        QVERIFY2(t.first().contains(QStringLiteral(", amb.tsv, carped.tsv en la carpeta ")), qPrintable(t.first()));
        a.cerrarTdm();
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.sqlite"))));
        // One reference table missing is named alone.
        prueba::copiarInstalacionDemo(a.carpeta());
        // Only tdoc.tsv is removed after the demo files are copied, so the message names it alone.
        QVERIFY(QFile::remove(a.ruta(QStringLiteral("instalacion/tdoc.tsv"))));
        // Earlier messages are cleared, so first() below is this start's message.
        a.dialogos().mensajes.clear();
        QVERIFY(!a.crearTdm());
        QVERIFY2(a.dialogos().textos().first().contains(QStringLiteral("instalación tdoc.tsv en")),
                 qPrintable(a.dialogos().textos().first()));
        a.cerrarTdm();
        // With all the installation files back, the same folder gets its store with no message.
        prueba::copiarInstalacionDemo(a.carpeta());
        a.dialogos().mensajes.clear();
        QVERIFY(a.crearTdm());
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QVERIFY(a.dm().prior->localizar(QStringLiteral("C_PRIOR"), 3));
    }

    // --------------------------------------------------------------- numbers

    // A sequence behind its table never hands out a stored number: the start
    // mends it and says so, and a lag that appears later is stepped over.
    void secuenciaAtrasada()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(a.insertarPedidoCompleto());
            a.dm().PostAutorizado = true;
            QVERIFY(a.dm().ped->post());
        }
        a.cerrarTdm();
        // ped's sequence is set behind the three stored requests, and pedp's entry is deleted
        // entirely.
        QVERIFY(a.sql(QStringLiteral("UPDATE sec SET N_SEC = 1 WHERE C_SEC = 'ped'")));
        QVERIFY(a.sql(QStringLiteral("DELETE FROM sec WHERE C_SEC = 'pedp'")));
        QVERIFY(a.crearTdm());
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        // Both repairs are reported in one message: ped moves from 1 to 4, and the missing pedp
        // entry is restored.
        QVERIFY2(t.first().contains(QStringLiteral("La numeración \"ped\" iba por el 1, pero el mayor pedido oficial "
                                                   "guardado es el 3: se corrigió y el próximo será el 4.")),
                 qPrintable(t.first()));
        QVERIFY2(t.first().contains(QStringLiteral("Faltaba la numeración \"pedp\"")), qPrintable(t.first()));
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        // The first post after the repair gets 4.
        QCOMPARE(a.dm().ped->valor(QStringLiteral("C_PED")).toInt(), 4);
        // Behind again while running (a row stored by other means).
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (9, 12)")));
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        // Row 9 was stored directly while running; the next post steps over it to 10 instead of
        // handing out a used number.
        QCOMPARE(a.dm().ped->valor(QStringLiteral("C_PED")).toInt(), 10);
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT C_PED) FROM ped")) && q.next());
        // Equal total and distinct counts show no ped number was given twice.
        QCOMPARE(q.value(0).toInt(), q.value(1).toInt());
    }

    // The last number the field holds is given; after it, the post is
    // refused with a message.
    void secuenciaAlLimite()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // The next number after 99999998 is 99999999, the largest eight-digit value.
        QVERIFY(a.sql(QStringLiteral("UPDATE sec SET N_SEC = 99999998 WHERE C_SEC = 'ped'")));
        QVERIFY(a.crearTdm());
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        // The last eight-digit number is still handed out.
        QCOMPARE(a.dm().ped->valor(QStringLiteral("C_PED")).toLongLong(), 99999999);
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        // The next post is refused, and the record stays in edit so the operator loses no input.
        QVERIFY(!a.dm().ped->post());
        QVERIFY(a.dm().ped->enEdicion());
        const QStringList t = a.dialogos().textos();
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().startsWith(QStringLiteral("No se puede grabar: se agotaron los números de \"ped\"")),
                 qPrintable(t.first()));
        // Cancelling leaves the dataset out of edit for the rest of the test.
        a.dm().ped->cancelar();
    }

    // ----------------------------------------------------------- file notes

    // Notes act only on a request's own files in the program folder; one
    // that names anything else, or can never be done, is set aside and
    // told once, and blocks no edit.
    void notasDeArchivosAjenasSeApartan()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        // Shadows the file-level helper; here QVERIFY returns only from the lambda.
        auto escribir = [&](const QString& n, const QByteArray& datos) {
            QFile f(a.ruta(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(datos);
        };
        escribir(QStringLiteral("h1.12"), "ficha 1");
        escribir(QStringLiteral("h2.12"), "ficha 2");
        escribir(QStringLiteral("edit.tif"), "copia");
        // A folder named like a prints file is a target a move can never replace.
        QVERIFY(QDir(a.carpeta()).mkdir(QStringLiteral("z5.12")));
        const QByteArray clave = "clave de la instalación";
        escribir(QStringLiteral("kez.clave"), clave);
        // The notes table holds pending file operations: an operation letter, a source, and a
        // target that may be NULL.
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE IF NOT EXISTS kez_archivos (id INTEGER PRIMARY KEY, "
                                     "operacion TEXT NOT NULL, origen TEXT NOT NULL, destino TEXT)")));
        // Four notes: delete the key, move h1.12 onto h2.12, delete a path outside the folder, and
        // move edit.tif onto the folder z5.12.
        QVERIFY(a.sql(QStringLiteral("INSERT INTO kez_archivos (operacion, origen, destino) VALUES "
                                     "('B', 'kez.clave', NULL), ('M', 'h1.12', 'h2.12'), "
                                     "('B', '../fuera', NULL), ('M', 'edit.tif', 'z5.12')")));
        QVERIFY(a.crearTdm());
        // Told once (the copy left behind is rescued and told apart).
        const QStringList t = a.dialogos().textos().filter(QStringLiteral("Se dejaron de lado anotaciones"));
        QCOMPARE(t.size(), 1);
        QVERIFY2(t.first().contains(QStringLiteral("B kez.clave")), qPrintable(t.first()));
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.clave"))), clave);
        // Neither request file changed: the move from h1.12 to h2.12 was not carried out.
        QCOMPARE(leer(a.ruta(QStringLiteral("h1.12"))), QByteArray("ficha 1"));
        QCOMPARE(leer(a.ruta(QStringLiteral("h2.12"))), QByteArray("ficha 2"));
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM kez_archivos")) && q.next());
        // All four notes leave the pending table and end in the set-aside table.
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM kez_archivos_apartados")) && q.next());
        QCOMPARE(q.value(0).toInt(), 4);
        // Edits go on, with nothing more said.
        a.dialogos().mensajes.clear();
        // Messages are cleared, so the empty list at the end shows the edits raised nothing new.
        QVERIFY(a.insertarPedidoCompleto());
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        QVERIFY(a.dm().ped->editar());
        a.dm().ped->cancelar();
        QCOMPARE(a.dialogos().textos(), QStringList());
    }

    // Cards, prints, documents, the log and the rescued files are the
    // owner's alone, like the store.
    void archivosDelCiudadanoSoloDelDuenio()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        // Unlike the store check, execute bits count here too: any group or other bit counts as
        // open.
        auto abiertos = [&](const QString& n) {
            return QFileInfo(a.ruta(n)).permissions()
                   & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                      | QFile::ExeOther);
        };
        QVERIFY(a.insertarPedidoCompleto());
        // Working copies as a scanning window writes them.
        for (const char* n : {"edit.zip", "docu.tif"}) {
            QFile f(a.ruta(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("datos");
        }
        // The working copies written before the post are turned into the request's files, so the
        // prints file exists afterwards.
        a.dm().PostAutorizado = true;
        QVERIFY(a.dm().ped->post());
        const QString dedos = a.dm().ArchivoDedos(), documentos = a.dm().ArchivoDocumentos();
        QVERIFY(QFile::exists(a.ruta(dedos)));
        QVERIFY2(abiertos(dedos) == 0, qPrintable(dedos));
        QVERIFY2(abiertos(documentos) == 0, qPrintable(documentos));
        QVERIFY(a.dm().EscribirLog(QStringLiteral("una línea")));
        QVERIFY(abiertos(QStringLiteral("KezRegLog.log")) == 0);
        // An edit the program did not close: its copies are rescued.
        QFile f(a.ruta(QStringLiteral("edit.tif")));
        // An empty edit.tif is what an unclosed edit leaves behind.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The module is closed with false this time, and the next start rescues the leftover copy.
        a.cerrarTdm(false);
        QVERIFY(a.crearTdm());
        // The rescue makes one folder under recuperados; it and the folder holding it are closed
        // to group and others.
        const QStringList rescates = QDir(a.ruta(QStringLiteral("recuperados"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(rescates.size(), 1);
        QVERIFY(abiertos(QStringLiteral("recuperados")) == 0);
        QVERIFY(abiertos(QStringLiteral("recuperados/") + rescates.first()) == 0);
    }

    void copiaDeCierreSoloSiHuboCambios()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        const QString copia = a.ruta(QStringLiteral("kez.sqlite.bak"));
        // Mark the copy: only a new backup replaces the file.
        QVERIFY(QFile::rename(copia, copia + QStringLiteral(".x")));
        // Copying the renamed file back gives the backup the same bytes but a new file, which the
        // close note no longer matches.
        QVERIFY(QFile::copy(copia + QStringLiteral(".x"), copia));
        // The copy is made owner-only, so the file permissions are not what the next start differs
        // on.
        QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
        const QDateTime marca = QFileInfo(copia).lastModified();
        // The copy's note no longer matches: the next close copies again.
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        const QDateTime segunda = QFileInfo(copia).lastModified();
        // The pauses let a new backup show a later modification time than the one just read.
        QTest::qSleep(20);
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QCOMPARE(QFileInfo(copia).lastModified(), segunda);  // nothing changed: no copy
        QTest::qSleep(20);
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Otra")));
        a.cerrarTdm();
        // A settings change made during the run gives a new backup at close.
        QVERIFY(QFileInfo(copia).lastModified() > segunda);  // a change: a new copy
        QVERIFY(QFileInfo(copia).lastModified() != marca);
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().LeerConfig(QStringLiteral("x_reg")), QStringLiteral("Otra"));
    }
};

QTEST_GUILESS_MAIN(TestArranque)
#include "test_arranque.moc"
