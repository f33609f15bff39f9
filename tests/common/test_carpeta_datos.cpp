/*
 * Tests how elegirCarpetaPrograma picks the program's data folder from an executable path and an
 * environment, and how prepararCarpetaDatos then creates and fills it. initTestCase builds, under
 * one temporary root, a full prefix, a build tree, a prefix missing its installation files and a
 * demo folder; each test points the chooser at one of these. Test data write "@" for the temporary
 * root, and it is replaced before comparing because the root changes on every run. Choices are
 * checked for folder, error text and installed state; preparation is checked for permissions,
 * copied files and failures.
 */
#include "common/carpeta_datos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

namespace {

// Owner read, write and execute only: the permissions expected on every folder the preparation
// creates itself.
constexpr auto kPropia = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    // Returns false on a short write as well as on a failed open, so a QVERIFY around it catches
    // both.
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    // A marker text instead of an empty array lets a failed QCOMPARE show that the file could not
    // be opened, rather than that it was empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no se pudo leer)");
}

// The permission bits of a folder, without the owner/user duplicates Qt adds.
QFile::Permissions bits(const QString& ruta)
{
    return QFileInfo(ruta).permissions()
           & (kPropia | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
              | QFile::ExeOther);
}

}  // namespace

// Which folder is the program folder: the executable's own unless it sits in
// a prefix's bin/ beside the installation files a package ships; then the
// user's data folder, never among the package's files.
class TestCarpetaDatos : public QObject {
    Q_OBJECT

    QTemporaryDir raiz;
    // The full prefix made in initTestCase; every installed choice must point at its
    // share/kez-regional/instalacion folder.
    QString prefijo;

    // A prefix laid out as the package installs it.
    void instalar(const QString& p)
    {
        QVERIFY(QDir().mkpath(p + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(p + QStringLiteral("/share/kez-regional/instalacion")));
        // Two files with known contents, so preparacion can check that they are copied, that edits
        // survive and that removals are restored.
        QVERIFY(escribir(p + QStringLiteral("/share/kez-regional/instalacion/amb.tsv"), "c_reg\t12\n"));
        QVERIFY(escribir(p + QStringLiteral("/share/kez-regional/instalacion/logo.png"), "logo"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        prefijo = raiz.filePath(QStringLiteral("usr"));
        instalar(prefijo);
        // A build tree: bin/ and nothing shipped beside it.
        QVERIFY(QDir().mkpath(raiz.filePath(QStringLiteral("build/bin"))));
        // A prefix whose share/kez-regional lacks the installation files.
        QVERIFY(QDir().mkpath(raiz.filePath(QStringLiteral("incompleto/bin"))));
        QVERIFY(QDir().mkpath(raiz.filePath(QStringLiteral("incompleto/share/kez-regional"))));
        // A folder with instalacion directly inside and no bin/; its row expects the executable's
        // folder to be used, not installed.
        QVERIFY(QDir().mkpath(raiz.filePath(QStringLiteral("demo-instalacion/instalacion"))));
    }

    void eleccion_data()
    {
        QTest::addColumn<QString>("ejecutable");  // under the temporary root
        QTest::addColumn<QStringList>("entorno");  // NAME=value
        QTest::addColumn<QString>("carpeta");      // under the root; "/…" absolute; empty: an error
        QTest::addColumn<bool>("instalado");
        QTest::addColumn<QString>("error");        // part of the message

        const QStringList home{"HOME=/home/ana"};
        // In the three rows that are not installed, the executable's own folder is chosen, with a
        // trailing slash.
        QTest::newRow("árbol de compilación") << "build/bin" << home << "build/bin/" << false << "";
        QTest::newRow("carpeta de la demo") << "demo-instalacion" << home << "demo-instalacion/" << false << "";
        QTest::newRow("instalación incompleta") << "incompleto/bin" << home << "incompleto/bin/" << false << "";
        // The program variable is ignored outside an installation: the build tree still wins.
        QTest::newRow("árbol de compilación con la variable")
            << "build/bin" << QStringList{"HOME=/home/ana", "KEZ_REGIONAL_DATOS=/datos/kez"} << "build/bin/" << false
            << "";
        QTest::newRow("instalado: carpeta personal")
            << "usr/bin" << home << "/home/ana/.local/share/kez-regional/" << true << "";
        QTest::newRow("otro usuario, otra carpeta")
            << "usr/bin" << QStringList{"HOME=/home/beto"} << "/home/beto/.local/share/kez-regional/" << true << "";
        QTest::newRow("XDG_DATA_HOME")
            << "usr/bin" << QStringList{"HOME=/home/ana", "XDG_DATA_HOME=/var/datos"} << "/var/datos/kez-regional/"
            << true << "";
        // A relative XDG_DATA_HOME is skipped, and HOME's .local/share is used instead.
        QTest::newRow("XDG_DATA_HOME relativa no cuenta")
            << "usr/bin" << QStringList{"HOME=/home/ana", "XDG_DATA_HOME=datos"}
            << "/home/ana/.local/share/kez-regional/" << true << "";
        // The program's own variable outranks XDG_DATA_HOME and is kept as given, trailing slash
        // included.
        QTest::newRow("variable del programa")
            << "usr/bin" << QStringList{"HOME=/home/ana", "XDG_DATA_HOME=/var/datos", "KEZ_REGIONAL_DATOS=/mnt/d2/kez/"}
            << "/mnt/d2/kez/" << true << "";
        // A relative program variable is an error, not a fallback as with XDG_DATA_HOME.
        QTest::newRow("variable relativa")
            << "usr/bin" << QStringList{"HOME=/home/ana", "KEZ_REGIONAL_DATOS=kez"} << "" << true
            << "KEZ_REGIONAL_DATOS debe nombrar la carpeta de datos con su ruta completa (ahora es «kez»).";
        QTest::newRow("sin carpeta personal")
            << "usr/bin" << QStringList{} << "" << true
            << "No se sabe cuál es la carpeta personal del usuario (HOME): indique la carpeta de datos con "
               "KEZ_REGIONAL_DATOS.";
        QTest::newRow("dentro de /usr")
            << "usr/bin" << QStringList{"HOME=/home/ana", "KEZ_REGIONAL_DATOS=/usr/share/kez-regional"} << "" << true
            << "La carpeta de datos /usr/share/kez-regional está dentro de la instalación del programa";
        // A folder derived from HOME is refused too when it lands under /usr.
        QTest::newRow("carpeta personal en /usr")
            << "usr/bin" << QStringList{"HOME=/usr/local/ana"} << "" << true
            << "La carpeta de datos /usr/local/ana/.local/share/kez-regional está dentro";
        // The ".." is resolved before the check, so a path that climbs out of share still lands
        // inside the prefix and is refused; the message shows the resolved path.
        QTest::newRow("dentro del prefijo")
            << "usr/bin" << QStringList{"HOME=/home/ana", "KEZ_REGIONAL_DATOS=@/usr/share/kez-regional/../datos"} << ""
            << true << "La carpeta de datos @/usr/share/datos está dentro de la instalación del programa (@/usr)";
        // usr2 is accepted: sharing the text "usr" with the prefix does not count as being inside
        // it.
        QTest::newRow("junto al prefijo, fuera de él")
            << "usr/bin" << QStringList{"HOME=/home/ana", "KEZ_REGIONAL_DATOS=@/usr2"} << "usr2/" << true << "";
    }
    void eleccion()
    {
        QFETCH(QString, ejecutable);
        QFETCH(QStringList, entorno);
        QFETCH(QString, carpeta);
        QFETCH(bool, instalado);
        QFETCH(QString, error);
        const QString base = raiz.path();
        // A default QProcessEnvironment is empty, so each row sees only the variables it lists;
        // the row without HOME really lacks it.
        QProcessEnvironment e;
        for (const QString& v : entorno) {
            // section(u'=', 1) keeps everything after the first "=", so a value holding "=" stays
            // whole.
            QString valor = v.section(u'=', 1);
            valor.replace(QStringLiteral("@"), base);
            e.insert(v.section(u'=', 0, 0), valor);
        }
        error.replace(QStringLiteral("@"), base);
        // Relative expectations are made absolute under the root; an empty one stays empty,
        // meaning that no folder is expected.
        if (!carpeta.isEmpty() && !carpeta.startsWith(u'/'))
            carpeta = base + u'/' + carpeta;

        const EleccionCarpeta r = elegirCarpetaPrograma(QDir(base).filePath(ejecutable), e);
        // contains() of an empty text is true for any message, so the second condition is what
        // demands no error when none is expected.
        QVERIFY2(r.error.contains(error) && r.error.isEmpty() == error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.carpeta, carpeta);
        if (error.isEmpty())
            QCOMPARE(r.instalado(), instalado);
        // Whenever the choice counts as installed, the shipped files must be found in the prefix's
        // share folder.
        if (r.instalado())
            QCOMPARE(r.instalacion, prefijo + QStringLiteral("/share/kez-regional/instalacion"));
    }

    // First start: the folder and what is missing of its path are made
    // owner-only and get the shipped files; later starts leave what the office
    // changed and bring only what it lacks.
    void preparacion()
    {
        QTemporaryDir hogar;
        QProcessEnvironment e;
        // A fresh temporary HOME, so .local and everything below it are created by the preparation
        // and their permissions can be checked.
        e.insert(QStringLiteral("HOME"), hogar.path());
        const EleccionCarpeta r = elegirCarpetaPrograma(prefijo + QStringLiteral("/bin"), e);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QString error;
        QVERIFY2(prepararCarpetaDatos(r, &error), qPrintable(error));
        // Every level the preparation creates must be owner-only, not just the last one.
        for (const QString& f : {QStringLiteral(".local"), QStringLiteral(".local/share"),
                                 QStringLiteral(".local/share/kez-regional"),
                                 QStringLiteral(".local/share/kez-regional/instalacion")})
            QCOMPARE(bits(hogar.filePath(f)), kPropia);
        // r.carpeta ends in a slash, so file names are appended directly.
        QCOMPARE(leer(r.carpeta + QStringLiteral("instalacion/amb.tsv")), QByteArray("c_reg\t12\n"));
        QCOMPARE(leer(r.carpeta + QStringLiteral("instalacion/logo.png")), QByteArray("logo"));

        // Later changes are simulated: an edited logo, a removed table and a new database. The
        // second run must keep the first and third and restore only the missing file.
        QVERIFY(escribir(r.carpeta + QStringLiteral("instalacion/logo.png"), "logo de la oficina"));
        QVERIFY(QFile::remove(r.carpeta + QStringLiteral("instalacion/amb.tsv")));
        QVERIFY(escribir(r.carpeta + QStringLiteral("kez.sqlite"), "almacén"));
        QVERIFY2(prepararCarpetaDatos(r, &error), qPrintable(error));
        QCOMPARE(leer(r.carpeta + QStringLiteral("instalacion/logo.png")), QByteArray("logo de la oficina"));
        QCOMPARE(leer(r.carpeta + QStringLiteral("instalacion/amb.tsv")), QByteArray("c_reg\t12\n"));
        QCOMPARE(leer(r.carpeta + QStringLiteral("kez.sqlite")), QByteArray("almacén"));
        // Hidden files are listed too, so no stray or temporary file may be left in instalacion.
        QCOMPARE(QDir(r.carpeta + QStringLiteral("instalacion")).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"amb.tsv", "logo.png"}));
    }

    // A folder the office set up itself keeps its permissions.
    void carpetaExistente()
    {
        QTemporaryDir otra;
        // Group access is added so that these permissions differ from the owner-only ones the
        // preparation gives the folders it creates.
        const auto compartida = kPropia | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(otra.path(), compartida));
        QProcessEnvironment e;
        e.insert(QStringLiteral("KEZ_REGIONAL_DATOS"), otra.path());
        const EleccionCarpeta r = elegirCarpetaPrograma(prefijo + QStringLiteral("/bin"), e);
        QString error;
        QVERIFY2(prepararCarpetaDatos(r, &error), qPrintable(error));
        QCOMPARE(bits(otra.path()), compartida);
        // The instalacion subfolder the preparation creates is still owner-only.
        QCOMPARE(bits(otra.filePath(QStringLiteral("instalacion"))), kPropia);
    }

    void fallas_data()
    {
        QTest::addColumn<QString>("datos");  // under a temporary folder holding the file "archivo"
        QTest::addColumn<QString>("error");
        // Each row expects a failure that names the path: the data folder is itself a file, a file
        // blocks a parent of the path, or instalacion inside an existing folder is a file.
        QTest::newRow("la carpeta es un archivo") << "archivo" << "/archivo no es una carpeta.";
        QTest::newRow("un archivo en la ruta")
            << "archivo/kez" << "No se pudo crear la carpeta de datos @/archivo/kez (una parte de la ruta no es una carpeta).";
        QTest::newRow("instalacion es un archivo") << "con-instalacion" << "/con-instalacion/instalacion no es una carpeta.";
    }
    void fallas()
    {
        QFETCH(QString, datos);
        QFETCH(QString, error);
        QTemporaryDir t;
        // The fixtures for all rows are made on every run; each row uses only its own.
        QVERIFY(escribir(t.filePath(QStringLiteral("archivo")), "x"));
        QVERIFY(QDir(t.path()).mkdir(QStringLiteral("con-instalacion")));
        QVERIFY(escribir(t.filePath(QStringLiteral("con-instalacion/instalacion")), "x"));
        error.replace(QStringLiteral("@"), t.path());
        QProcessEnvironment e;
        e.insert(QStringLiteral("KEZ_REGIONAL_DATOS"), t.filePath(datos));
        const EleccionCarpeta r = elegirCarpetaPrograma(prefijo + QStringLiteral("/bin"), e);
        QString mensaje;
        // The failure must show in the return value; the message is checked only for containing
        // the expected part.
        QVERIFY(!prepararCarpetaDatos(r, &mensaje));
        QVERIFY2(mensaje.contains(error), qPrintable(mensaje));
    }
};

// QTEST_GUILESS_MAIN creates only a core application, enough since nothing here opens a window.
QTEST_GUILESS_MAIN(TestCarpetaDatos)
#include "test_carpeta_datos.moc"
