#include "access/control_acceso.h"
#include "access/encrypt_it.h"
#include "store/tablas.h"
#include "tests/store/importar/dbf_prueba.h"
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace kez;
using namespace kez::prueba::dbf;
using kez::prueba::AlmacenTemporal;

namespace {

struct Corrida {
    int salida = -1;
    QString texto, errores;
};

// The tool imports into the store of its own folder: it runs from a copy there.
Corrida correrHerramienta(const QString& carpetaPrograma, const QStringList& args, const QString& desde = {},
                          const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment())
{
    const QString copia = QDir(carpetaPrograma).filePath(QStringLiteral("kez-importar-dbf"));
    QFile::remove(copia);
    if (!QFile::copy(QStringLiteral(KEZ_IMPORTAR_DBF), copia))
        return {};
    QFile::setPermissions(copia, QFile::permissions(QStringLiteral(KEZ_IMPORTAR_DBF)));
    QProcess p;
    p.setProcessEnvironment(entorno);
    if (!desde.isEmpty())
        p.setWorkingDirectory(desde);
    p.start(copia, args);
    Corrida c;
    if (!p.waitForFinished(120000))
        return c;
    c.salida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.texto = QString::fromUtf8(p.readAllStandardOutput());
    c.errores = QString::fromUtf8(p.readAllStandardError());
    return c;
}

// An official request table of an older release: every field of today's
// layout that the start-up upgrade does not add, and the case number
// still eight wide.
Tabla pedViejo(Dbt& dbt, const QByteArray& huella)
{
    static const QStringList agregados = {"C_PREFIJO", "C_SUFIJO", "C_VERSION", "X_RECHAZO", "M_MENOR", "M_TOMA_TVR",
        "M_ESPECIAL", "C_CLASDER", "C_CLASIZQ", "M_EXCART51", "C_EST", "C_TDEL", "C_CARPED"};
    Tabla t;
    t.version = 0x8B;
    for (const DefCampo& c : definicionTabla(QStringLiteral("ped"))->campos) {
        if (!c.almacenado() || agregados.contains(c.nombre.toUpper()))
            continue;
        Campo campo{c.nombre.toLatin1(), 'C', c.ancho};
        switch (c.tipo) {
        case TipoCampo::Entero:
        case TipoCampo::Numero: campo.tipo = 'N'; break;
        case TipoCampo::Fecha: campo = {campo.nombre, 'D', 8}; break;
        case TipoCampo::Logico: campo = {campo.nombre, 'L', 1}; break;
        case TipoCampo::Binario: campo = {campo.nombre, 'B', 10}; break;
        default: break;
        }
        if (campo.nombre == "N_CAUSA")
            campo.ancho = 8;
        t.campos << campo;
    }
    auto registro = [&](const QList<QPair<QByteArray, QByteArray>>& valores) {
        QList<QByteArray> r;
        for (const auto& c : std::as_const(t.campos)) {
            QByteArray v;
            for (const auto& [nombre, valor] : valores)
                if (nombre == c.nombre)
                    v = valor;
            r << v;
        }
        t.registros << r;
    };
    registro({{"C_PED", "7"}, {"C_ORG", "1"}, {"C_REG", "12"}, {"F_PED", "20240105"},
        {"X_APE1", cp1252(QStringLiteral("MUÑOZ"))}, {"N_CAUSA", "12345678"}, {"M_ENVIADO", "T"}, {"M_CONTESTA", "F"},
        {"B_HUELLA", puntero(dbt.agregar(huella))}});
    registro({{"C_PED", "8"}, {"X_APE1", "BORRADO"}});
    t.borrados = {1};
    return t;
}

}  // namespace

class TestHerramientaDbf : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importaYElProgramaActualizaElDisenio()
    {
        // The old tables in "viejo", named relative to where the tool starts.
        QTemporaryDir raiz;
        QVERIFY(QDir(raiz.path()).mkdir(QStringLiteral("viejo")));
        const QDir origen(raiz.filePath(QStringLiteral("viejo")));
        Dbt dbt;
        QByteArray huella;
        for (int i = 0; i < 3000; ++i)
            huella += char(i % 251);
        QVERIFY(escribir(origen.filePath(QStringLiteral("PED.DBF")), pedViejo(dbt, huella).bytes()));
        QVERIFY(escribir(origen.filePath(QStringLiteral("Ped.dbt")), dbt.bytes()));
        Tabla sup;
        sup.campos = {{"C_PED", 'N', 5}, {"C_REG", 'N', 3}, {"X_APE1", 'C', 15}, {"C_PROV", 'N', 4}};
        sup.registros = {{"7", "12", "ALIAS", "2"}};
        QVERIFY(escribir(origen.filePath(QStringLiteral("sup.dbf")), sup.bytes()));
        Tabla org;
        org.campos = {{"C_ORG", 'N', 5}, {"X_ORG", 'C', 80}};
        org.registros = {{"1", "JUZGADO"}};
        QVERIFY(escribir(origen.filePath(QStringLiteral("org.DBF")), org.bytes()));
        Tabla amb;
        amb.campos = {{"C_AMB", 'C', 20}, {"x_amb", 'C', 254}};
        amb.registros = {{"frec_recep", "0"}, {"c_reg", "12"}};
        QVERIFY(escribir(origen.filePath(QStringLiteral("amb.dbf")), amb.bytes()));

        AlmacenTemporal a(false);
        const Corrida c = correrHerramienta(a.carpeta(), {QStringLiteral("viejo")}, raiz.path());
        QVERIFY2(c.salida == 0, qPrintable(c.errores));
        QVERIFY2(c.texto.contains(QStringLiteral("PED.DBF → ped: 1 fila (1 registro borrado omitido)")),
            qPrintable(c.texto));
        QVERIFY2(c.texto.contains(QStringLiteral("sup.dbf → sup: 1 fila")), qPrintable(c.texto));
        // The folder had no sec.dbf: the numbering starts above its requests.
        QVERIFY2(c.texto.contains(QStringLiteral("Faltaba la numeración \"ped\": se creó y el próximo pedido oficial "
                                                 "será el 8.")),
                 qPrintable(c.texto));

        // The program's start treats the store as an old installation.
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        Tdm& dm = a.dm();
        QVERIFY(dm.sentenciasEsquema.contains(QStringLiteral("ALTER TABLE \"ped\" ADD C_EST CHAR(1)")));
        QVERIFY(dm.ped->buscarClave(7));
        QCOMPARE(dm.ped->texto(QStringLiteral("X_APE1")), QStringLiteral("MUÑOZ"));
        QCOMPARE(dm.ped->texto(QStringLiteral("N_CAUSA")), QStringLiteral("12345678"));
        QCOMPARE(dm.ped->ancho(QStringLiteral("N_CAUSA")), 15);
        QCOMPARE(dm.ped->valor(QStringLiteral("F_PED")), QVariant(QDate(2024, 1, 5)));
        QCOMPARE(dm.ped->valor(QStringLiteral("M_ENVIADO")), QVariant(true));
        QCOMPARE(dm.ped->valor(QStringLiteral("M_MENOR")), QVariant(false));
        QVERIFY(dm.ped->columnaFisica(QStringLiteral("C_CARPED")));
        QCOMPARE(dm.ped->valor(QStringLiteral("B_HUELLA")).toByteArray(), huella);
        QCOMPARE(dm.ped->contarRegistros(), 1);
        QCOMPARE(dm.sup->contarRegistros(), 1);
        QCOMPARE(dm.sup->texto(QStringLiteral("X_APE1")), QStringLiteral("ALIAS"));
        QSqlQuery q(dm.db());
        QVERIFY(
            q.exec(QStringLiteral("SELECT name, type FROM pragma_table_info('sup') WHERE name IN ('C_PED', 'C_REG') "
                                  "ORDER BY name")));
        QStringList tipos;
        while (q.next())
            tipos << q.value(0).toString() + u' ' + q.value(1).toString();
        QCOMPARE(tipos, QStringList({"C_PED NUMERIC(8)", "C_REG NUMERIC(4)"}));
        QCOMPARE(dm.LeerConfig(QStringLiteral("c_reg")), QStringLiteral("12"));
    }

    // The users of an old installation keep their passwords: C_CLAVE as
    // the file's bytes, checked with the old scrambler's three values.
    void usuariosViejosIngresanConSusClaves()
    {
        const ClaveEscrambler k{0x5A3C, 0x3B29, 0x1F77};
        // A password whose scrambled form has bytes 0x80-0x9F and ends in a
        // blank (the field's padding is blanks too).
        QByteArray clave, cifrada;
        for (int n = 0; n < 500000 && clave.isEmpty(); ++n) {
            const QByteArray prueba = "v" + QByteArray::number(n);
            const QByteArray c = Codificar(prueba, k);
            if (c.endsWith(' ') && std::any_of(c.cbegin(), c.cend(), [](char b) { return quint8(b) >= 0x80 && quint8(b) < 0xA0; })) {
                clave = prueba;
                cifrada = c;
            }
        }
        QVERIFY(!clave.isEmpty());
        QTemporaryDir origen;
        Tabla usu;
        usu.campos = {{"C_LOGIN", 'C', 10}, {"X_USU", 'C', 80}, {"C_CLAVE", 'C', 10}};
        usu.registros = {{"rosa", "Rosa", cifrada}, {"admin", "Administrador", ""}};
        QVERIFY(escribir(QDir(origen.path()).filePath(QStringLiteral("usu.dbf")), usu.bytes()));
        Tabla amb;
        amb.campos = {{"C_AMB", 'C', 20}, {"x_amb", 'C', 20}};
        amb.registros = {{"frec_recep", "0"}};
        QVERIFY(escribir(QDir(origen.path()).filePath(QStringLiteral("amb.dbf")), amb.bytes()));

        AlmacenTemporal a(false);
        Corrida c = correrHerramienta(a.carpeta(), {origen.path()});
        QVERIFY2(c.salida == 0, qPrintable(c.errores));
        QVERIFY2(c.texto.contains(QStringLiteral("ATENCIÓN: 1 usuario con contraseña del programa anterior")),
                 qPrintable(c.texto));
        QVERIFY2(c.texto.contains(QStringLiteral("kez-importar-dbf --usu-clave=N --usu-m=N --usu-a=N")),
                 qPrintable(c.texto));
        c = correrHerramienta(a.carpeta(), {QStringLiteral("--usu-clave=%1").arg(k.clave),
                                            QStringLiteral("--usu-m=%1").arg(k.m), QStringLiteral("--usu-a=%1").arg(k.a)});
        QVERIFY2(c.salida == 0, qPrintable(c.errores));
        QVERIFY2(a.crearTdm(), qPrintable(a.dialogos().textos().join(u'|')));
        ControlAcceso acceso(a.dm());
        acceso.iniciarIngreso();
        QCOMPARE(acceso.intentar(QStringLiteral("rosa"), QStringLiteral("x") + QString::fromLatin1(clave)),
                 ControlAcceso::Ingreso::Rechazado);
        QCOMPARE(acceso.intentar(QStringLiteral("rosa"), QString::fromLatin1(clave)), ControlAcceso::Ingreso::Aceptado);
        QCOMPARE(acceso.intentar(QStringLiteral("admin"), QStringLiteral("admin")), ControlAcceso::Ingreso::Aceptado);
    }

    // Installed from the package, the tool imports into the user's data
    // folder, made as the program's first start makes it, and says where;
    // nothing is written beside the executable.
    void instaladaImportaEnLaCarpetaDeDatos()
    {
        QTemporaryDir raiz;
        const QDir r(raiz.path());
        QVERIFY(r.mkpath(QStringLiteral("usr/bin")));
        prueba::copiarInstalacionDemo(r.filePath(QStringLiteral("usr/share/kez-regional")));
        QVERIFY(r.mkdir(QStringLiteral("viejo")));
        Tabla org;
        org.campos = {{"C_ORG", 'N', 5}, {"X_ORG", 'C', 80}};
        org.registros = {{"3", "JUZGADO DE LA MUDANZA"}};
        QVERIFY(escribir(r.filePath(QStringLiteral("viejo/org.DBF")), org.bytes()));

        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.remove(QStringLiteral("XDG_DATA_HOME"));
        entorno.remove(QStringLiteral("KEZ_REGIONAL_DATOS"));
        entorno.insert(QStringLiteral("HOME"), r.filePath(QStringLiteral("home/ana")));
        const Corrida c = correrHerramienta(r.filePath(QStringLiteral("usr/bin")), {r.filePath(QStringLiteral("viejo"))},
                                            {}, entorno);
        QVERIFY2(c.salida == 0, qPrintable(c.errores));
        const QString datos = r.filePath(QStringLiteral("home/ana/.local/share/kez-regional"));
        QVERIFY2(c.texto.endsWith(QStringLiteral("Almacén: ") + datos + QStringLiteral("/kez.sqlite\n")),
                 qPrintable(c.texto));
        QVERIFY(!(QFileInfo(datos).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)));
        QCOMPARE(QDir(r.filePath(QStringLiteral("usr/bin"))).entryList(QDir::Files),
                 QStringList({"kez-importar-dbf"}));
        QVERIFY(QFileInfo::exists(datos + QStringLiteral("/instalacion/amb.tsv")));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("instalada"));
            db.setDatabaseName(datos + QStringLiteral("/kez.sqlite"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT X_ORG FROM org WHERE C_ORG = 3")) && q.next());
            QCOMPARE(q.value(0).toString().trimmed(), QStringLiteral("JUZGADO DE LA MUDANZA"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("instalada"));
    }

    void herramientaQueFalla_data()
    {
        QTest::addColumn<bool>("conCarpeta");
        QTest::addColumn<int>("salida");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin carpeta") << false << 2 << "Uso: kez-importar-dbf [--usu-clave=N --usu-m=N --usu-a=N] CARPETA";
        QTest::newRow("tabla truncada")
            << true << 1
            << "No se puede importar PED.DBF: el archivo está truncado (se esperaban 3 registros y hay 1).\n"
               "No se modificó el almacén.";
    }
    void herramientaQueFalla()
    {
        QFETCH(bool, conCarpeta);
        QFETCH(int, salida);
        QFETCH(QString, mensaje);
        QTemporaryDir origen, programa;
        Tabla t;
        t.campos = {{"C_PED", 'N', 8}};
        t.registros = {{"1"}};
        t.registrosDeclarados = 3;
        QVERIFY(escribir(origen.filePath(QStringLiteral("PED.DBF")), t.bytes()));
        const Corrida c = correrHerramienta(programa.path(), conCarpeta ? QStringList{origen.path()} : QStringList{});
        QCOMPARE(c.salida, salida);
        QVERIFY2(c.errores.contains(mensaje), qPrintable(c.errores));
        QCOMPARE(QDir(programa.path()).entryList(QDir::Files), QStringList({"kez-importar-dbf"}));
    }
};

QTEST_GUILESS_MAIN(TestHerramientaDbf)
#include "test_herramienta_dbf.moc"
