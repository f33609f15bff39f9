#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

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
        QVERIFY(dm.Inicializado);
        QVERIFY(dm.CorreoLibre);
        QVERIFY(!dm.sec->activo());
        for (Dataset* t : dm.tablas())
            if (t != dm.sec)
                QVERIFY2(t->activo(), qPrintable(t->nombre()));
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QVERIFY(dm.sentenciasEsquema.isEmpty());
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
        QVERIFY(a.crearTdm());
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("out.tif"))));
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("out.bmp"))));
    }

    void frecuenciaNoNumericaTerminaLaCreacion_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::newRow("letras") << "abc";
        QTest::newRow("vacío") << "";
        QTest::newRow("decimal") << "2.5";
    }
    void frecuenciaNoNumericaTerminaLaCreacion()
    {
        QFETCH(QString, valor);
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QVERIFY(a.sql(QStringLiteral("UPDATE amb SET x_amb = '%1' WHERE C_AMB = 'frec_recep'").arg(valor)));
        QVERIFY(!a.crearTdm());
        QVERIFY(!a.dm().Inicializado);
        QCOMPARE(a.dialogos().mensajes.size(), 1);
        QCOMPARE(a.dialogos().mensajes.first().tipo, Dialogos::Tipo::Error);
        QCOMPARE(a.dialogos().mensajes.first().texto,
                 QStringLiteral("'%1' no es un valor entero válido para frec_recep "
                                "(minutos entre recepciones automáticas de correo)")
                     .arg(valor));
    }

    void frecuenciaEnormeSeLimita_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("intervalo");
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
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 1);
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 2);
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("org")), 4);
        a.cerrarTdm();
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("ped")), 3);
        QVERIFY(a.dialogos().mensajes.isEmpty());
        QCOMPARE(a.dm().SiguienteNumero(QStringLiteral("nada")), 0);
        QCOMPARE(a.dialogos().textos(),
                 QStringList{QStringLiteral("No se puedo obtener el número de secuencia del objeto \"nada\"")});
        QCOMPARE(a.dialogos().nivelReloj, 0);
        // AsignarNumero stores the number in the field.
        QVERIFY(a.dm().ped->insertar());
        QVERIFY(a.dm().AsignarNumero(a.dm().ped, QStringLiteral("C_PED")));
        QCOMPARE(a.dm().ped->valor(QStringLiteral("C_PED")).toInt(), 4);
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
        QCOMPARE(f.readAll(), QByteArray("primera\r\nsegunda \xc3\xb1\r\n"));
    }

    // --------------------------------------------------------- layout upgrade

    void almacenCompletoNoEjecutaSentencias()
    {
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
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE ped (C_PED NUMERIC(8), X_APE1 CHAR(15), N_CAUSA CHAR(8), M_ENVIADO BOOLEAN, "
            "C_ORG NUMERIC(4), C_REG NUMERIC(4))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO ped VALUES (7, 'VIEJO', '12345678', 1, 1, 12)")));
        QVERIFY(a.sql(QStringLiteral("DROP TABLE sup")));
        QVERIFY(a.sql(QStringLiteral("CREATE TABLE sup (C_PED NUMERIC(5), C_REG NUMERIC(3), X_APE1 CHAR(15))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO sup VALUES (7, 12, 'ALIAS')")));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        Tdm& dm = a.dm();
        const QStringList s = dm.sentenciasEsquema;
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
        QCOMPARE(s.mid(0, esperadasPed.size()), esperadasPed);
        QCOMPARE(tipoDe(dm, QStringLiteral("ped"), QStringLiteral("N_CAUSA")), QStringLiteral("CHAR(15)"));
        QCOMPARE(tipoDe(dm, QStringLiteral("sup"), QStringLiteral("C_PED")), QStringLiteral("NUMERIC(8)"));
        QCOMPARE(tipoDe(dm, QStringLiteral("sup"), QStringLiteral("C_REG")), QStringLiteral("NUMERIC(4)"));
        // Data kept, new flags false, the widened field takes longer text.
        QVERIFY(dm.ped->buscarClave(7));
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("VIEJO"));
        QCOMPARE(dm.ped->texto(QStringLiteral("N_CAUSA")), QStringLiteral("12345678"));
        QCOMPARE(dm.ped->valor(QStringLiteral("M_MENOR")), QVariant(false));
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
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE sup (C_PED NUMERIC(6), C_REG NUMERIC(4), X_APE1 CHAR(15), X_APE2 CHAR(15), "
            "X_NOM1 CHAR(15), X_NOM2 CHAR(15), X_NOM3 CHAR(15), C_PROV NUMERIC(4))")));
        QVERIFY(a.crearTdm());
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
        for (const auto& c : definicionTabla(QStringLiteral("pedp"))->campos)
            if (c.almacenado() && c.nombre != QLatin1String("C_SEGUR"))
                cols << c.nombre;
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
        QVERIFY(a.sql(QStringLiteral("CREATE INDEX org_C_ORG ON org (C_ORG) WHERE C_ORG < 0")));
        {
            const QString nombre = QStringLiteral("daniar");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
                db.setDatabaseName(a.ruta(QStringLiteral("kez.sqlite")));
                QVERIFY(db.open());
                QSqlQuery q(db);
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
        QVERIFY(a.dm().org->buscarClave(2));
    }

    // A store whose rows are damaged: a request stored, a clean close (the
    // backup), then its pages scribbled over.
    static void daniarAlmacen(AlmacenTemporal& a)
    {
        QVERIFY(a.crearTdm());
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (1, 12)")));
        a.cerrarTdm();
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
        QVERIFY(f.seek(qint64(raiz - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
        f.close();
    }

    static QByteArray leer(const QString& ruta)
    {
        QFile g(ruta);
        return g.open(QIODevice::ReadOnly) ? g.readAll() : QByteArray();
    }

    void almacenDaniadoNoSeUsa()
    {
        AlmacenTemporal a;
        daniarAlmacen(a);
        const QByteArray antes = leer(a.ruta(QStringLiteral("kez.sqlite")));
        const QByteArray copia = leer(a.ruta(QStringLiteral("kez.sqlite.bak")));
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        const QString texto = a.dialogos().textos().join(u'|');
        QVERIFY2(texto.contains(QStringLiteral("no se puede usar")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("1 pedidos oficiales")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("¿Desea recuperar esa copia?")), qPrintable(texto));
        // As main() ends after a failed start: the data module is destroyed.
        a.cerrarTdm();
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite"))), antes);  // the damaged file is left as it was
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite.bak"))), copia);  // and the last good copy too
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
        QVERIFY(QFile(a.ruta(QStringLiteral("kez.sqlite"))).resize(0));
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        QVERIFY(a.dialogos().textos().join(u'|').contains(QStringLiteral("está vacío")));
        a.cerrarTdm();
        QCOMPARE(leer(a.ruta(QStringLiteral("kez.sqlite.bak"))), copia);
        QCOMPARE(QFileInfo(a.ruta(QStringLiteral("kez.sqlite"))).size(), 0);
    }

    void almacenVacioSinCopiaSeCreaDeNuevo()
    {
        AlmacenTemporal a;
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
            QFile wal(a.ruta(QStringLiteral("kez.sqlite-wal")));
            QVERIFY(wal.open(QIODevice::WriteOnly));
            wal.write(QByteArray(5000, '\x37'));
        }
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
        QVERIFY2(apartados.size() >= 2, qPrintable(apartados.join(u' ')));
        QVERIFY(std::any_of(apartados.cbegin(), apartados.cend(),
                            [](const QString& n) { return n.endsWith(QStringLiteral("-wal")); }));
        QVERIFY(std::any_of(apartados.cbegin(), apartados.cend(), [](const QString& n) {
            return !n.endsWith(QStringLiteral("-wal")) && !n.endsWith(QStringLiteral("-shm"));
        }));
        QVERIFY(a.dialogos().textos().last().contains(QStringLiteral("Se recuperó la copia")));
    }

    void almacenAusenteConCopiaNoSeReemplaza()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(QSqlQuery(a.dm().db()).exec(QStringLiteral("INSERT INTO ped (C_PED, C_REG) VALUES (1, 12)")));
        a.cerrarTdm();
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite.bak"))));
        QVERIFY(QFile::remove(a.ruta(QStringLiteral("kez.sqlite"))));
        a.dialogos().respuestas = {Dialogos::Respuesta::No};
        QVERIFY(!a.crearTdm());
        QVERIFY(!QFile::exists(a.ruta(QStringLiteral("kez.sqlite"))));
        QVERIFY(a.dialogos().textos().first().contains(QStringLiteral("1 pedidos oficiales")));
        QVERIFY(a.dialogos().terminado);
        a.cerrarTdm();
        // Answered yes, the copy comes back.
        a.dialogos().respuestas = {Dialogos::Respuesta::Si};
        a.dialogos().terminado = false;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().ped->buscarClave(1));
    }

    void primerArranqueInterrumpidoNoDejaAlmacen()
    {
        AlmacenTemporal a;
        // An installation file that cannot load stops the creation half-way.
        QFile f(a.ruta(QStringLiteral("instalacion/tdel.tsv")));
        QVERIFY(f.open(QIODevice::Append));
        f.write("1\t2\t3\t4\t5\t6\t7\n");
        f.close();
        QVERIFY(!a.crearTdm());
        QVERIFY(a.dialogos().terminado);
        a.cerrarTdm();
        QCOMPARE(QDir(a.carpeta()).entryList({QStringLiteral("kez.sqlite*")}, QDir::Files), QStringList());
    }

    void encabezadoDeInstalacionEsSoloNombres_data()
    {
        QTest::addColumn<QString>("encabezado");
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
        QVERIFY(a.sql(QStringLiteral(
            "CREATE TABLE sup (C_PED NUMERIC(5), C_REG NUMERIC(4), X_APE1 CHAR(15), \"GROUP\" CHAR(3), "
            "\"1X\" CHAR(2))")));
        QVERIFY(a.sql(QStringLiteral("INSERT INTO sup VALUES (7, 12, 'ALIAS', 'G', 'U')")));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        QCOMPARE(tipoDe(a.dm(), QStringLiteral("sup"), QStringLiteral("C_PED")), QStringLiteral("NUMERIC(8)"));
        QSqlQuery q(a.dm().db());
        QVERIFY(q.exec(QStringLiteral("SELECT \"GROUP\", \"1X\", X_APE1 FROM sup")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("G"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("U"));
    }

    void archivosDelAlmacenSoloDelUsuario()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Otra")));
        auto modo = [&](const char* n) {
            return QFileInfo(a.ruta(QString::fromLatin1(n))).permissions()
                   & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        };
        QVERIFY(QFile::exists(a.ruta(QStringLiteral("kez.sqlite-wal"))));
        for (const char* n : {"kez.sqlite", "kez.sqlite-wal", "kez.sqlite-shm"})
            QVERIFY2(modo(n) == 0, n);
        a.cerrarTdm();
        for (const char* n : {"kez.sqlite", "kez.sqlite.bak", "kez.sqlite.cierre"})
            QVERIFY2(modo(n) == 0, n);
        // An earlier release's world-readable store is tightened.
        QFile::setPermissions(a.ruta(QStringLiteral("kez.sqlite")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        QVERIFY(a.crearTdm());
        QVERIFY(modo("kez.sqlite") == 0);
    }

    void copiaDeCierreSoloSiHuboCambios()
    {
        AlmacenTemporal a;
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        const QString copia = a.ruta(QStringLiteral("kez.sqlite.bak"));
        // Mark the copy: only a new backup replaces the file.
        QVERIFY(QFile::rename(copia, copia + QStringLiteral(".x")));
        QVERIFY(QFile::copy(copia + QStringLiteral(".x"), copia));
        QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
        const QDateTime marca = QFileInfo(copia).lastModified();
        // The copy's note no longer matches: the next close copies again.
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        const QDateTime segunda = QFileInfo(copia).lastModified();
        QTest::qSleep(20);
        QVERIFY(a.crearTdm());
        a.cerrarTdm();
        QCOMPARE(QFileInfo(copia).lastModified(), segunda);  // nothing changed: no copy
        QTest::qSleep(20);
        QVERIFY(a.crearTdm());
        QVERIFY(a.dm().GuardarConfig(QStringLiteral("x_reg"), QStringLiteral("Otra")));
        a.cerrarTdm();
        QVERIFY(QFileInfo(copia).lastModified() > segunda);  // a change: a new copy
        QVERIFY(QFileInfo(copia).lastModified() != marca);
        QVERIFY(a.crearTdm());
        QCOMPARE(a.dm().LeerConfig(QStringLiteral("x_reg")), QStringLiteral("Otra"));
    }
};

QTEST_GUILESS_MAIN(TestArranque)
#include "test_arranque.moc"
