/*
 * Runs the separate screenshot program, whose path KEZ_CAPTURAS gives, as a child process on Qt's
 * offscreen platform. The first test reads the picture paths it prints. It checks their names, the
 * windows at each scale, the sizes, and that some pictures are not blank. The second test copies
 * the program into a fake install tree and checks where it keeps its data and what it leaves
 * untouched.
 */
#include "tests/support/almacen_temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kez;

// The demo's pictures on a machine without a display: the tool ends by
// itself, says where the pictures are, and they show the windows.
class TestCapturas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imagenesDeLasVentanas()
    {
        QTemporaryDir dir;
        prueba::copiarInstalacionDemo(dir.path());
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(entorno);
        // The temporary folder is given as both arguments. The program must end with code 0 within
        // 240 s, and its stderr is shown when it does not.
        p.start(QStringLiteral(KEZ_CAPTURAS), {dir.path(), dir.path()});
        QVERIFY(p.waitForFinished(240000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QStringList rutas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Every window at each scale: the same windows, each once.
        const QStringList escalas{QStringLiteral("100"), QStringLiteral("125"), QStringLiteral("150")};
        QMap<QString, QStringList> porEscala;
        for (const QString& r : rutas) {
            const QString nombre = QFileInfo(r).completeBaseName();
            QCOMPARE(QFileInfo(r).absolutePath(), QDir(dir.path()).absolutePath());
            QVERIFY2(nombre.startsWith(QStringLiteral("captura-")), qPrintable(r));
            // Names are captura-<window>-<scale>: section(-1) takes the scale and section(1, -2)
            // the window, which may itself hold hyphens. For example, captura-pedido-oficial-125
            // gives scale 125 and window pedido-oficial.
            porEscala[nombre.section(u'-', -1)] << nombre.section(u'-', 1, -2);
        }
        // QMap keys come out sorted, and 100, 125, 150 already sort that way, so the lists compare
        // directly.
        QCOMPARE(porEscala.keys(), escalas);
        for (const QString& e : escalas) {
            // Each scale lists the windows of scale 100 in the same order, and the set size shows
            // no name appears twice.
            QCOMPARE(porEscala[e], porEscala[QStringLiteral("100")]);
            QCOMPARE(QSet<QString>(porEscala[e].begin(), porEscala[e].end()).size(), porEscala[e].size());
        }
        const QStringList ventanas = porEscala[QStringLiteral("100")];
        QVERIFY2(ventanas.size() >= 30, qPrintable(ventanas.join(u' ')));
        for (const char* v : {"ventana-principal", "pedido-oficial", "pedido-personal", "reporte-actividad",
                              "bandeja-correo", "documentos", "ficha", "captura-huellas", "administrar-usuarios",
                              "capacidades-escaner", "acerca-de"})
            QVERIFY2(ventanas.contains(QString::fromLatin1(v)), v);
        for (const QString& e : escalas) {
            // The office's screen in device pixels, whatever the scale.
            const QImage menu(dir.filePath(QStringLiteral("captura-ventana-principal-%1.png").arg(e)));
            // The main window fills 1280 by 800 at every scale, and no other picture is larger in
            // either direction.
            QCOMPARE(menu.size(), QSize(1280, 800));
            for (const QString& v : ventanas) {
                const QImage img(dir.filePath(QStringLiteral("captura-%1-%2.png").arg(v, e)));
                QVERIFY2(!img.isNull(), qPrintable(v));
                QVERIFY2(img.width() <= 1280 && img.height() <= 800, qPrintable(v + u' ' + e));
            }
            // Something is drawn: not one flat colour.
            for (const char* v : {"ventana-principal", "pedido-oficial", "pedido-personal"}) {
                const QImage img(dir.filePath(QStringLiteral("captura-%1-%2.png").arg(QLatin1String(v), e)));
                const QRgb primero = img.pixel(0, 0);
                bool distinto = false;
                // Samples every seventh pixel each way and stops at the first that differs from
                // the top-left one.
                for (int y = 0; y < img.height() && !distinto; y += 7)
                    for (int x = 0; x < img.width() && !distinto; x += 7)
                        distinto = img.pixel(x, y) != primero;
                QVERIFY2(distinto, v);
            }
        }
    }

    // Installed from the package, the program starts on the user's own data
    // folder: made owner-only from the shipped installation files, with a
    // store; the package's folders get nothing.
    void instaladaUsaLaCarpetaDeDatos()
    {
        QTemporaryDir raiz;
        const QDir r(raiz.path());
        QVERIFY(r.mkpath(QStringLiteral("usr/bin")));
        const QString programa = r.filePath(QStringLiteral("usr/bin/kez-capturas"));
        QVERIFY(QFile::copy(QStringLiteral(KEZ_CAPTURAS), programa));
        QVERIFY(QFile::setPermissions(programa, QFile::permissions(QStringLiteral(KEZ_CAPTURAS))));
        const QDir demo(prueba::carpetaInstalacionDemo());
        QVERIFY(r.mkpath(QStringLiteral("usr/share/kez-regional/instalacion")));
        for (const QString& f : demo.entryList(QDir::Files))
            QVERIFY(QFile::copy(demo.filePath(f), r.filePath(QStringLiteral("usr/share/kez-regional/instalacion/") + f)));
        const QStringList compartidos = QDir(r.filePath(QStringLiteral("usr/share/kez-regional/instalacion"))).entryList(QDir::Files);

        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // HOME points inside the temporary root, and XDG_DATA_HOME and KEZ_REGIONAL_DATOS are
        // removed. The test expects the data under HOME/.local/share/kez-regional.
        entorno.insert(QStringLiteral("HOME"), r.filePath(QStringLiteral("home/ana")));
        entorno.remove(QStringLiteral("XDG_DATA_HOME"));
        entorno.remove(QStringLiteral("KEZ_REGIONAL_DATOS"));
        p.setProcessEnvironment(entorno);
        p.start(programa, {r.filePath(QStringLiteral("salida"))});
        QVERIFY(p.waitForFinished(240000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QString salida = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* e : {"100", "125", "150"})
            QVERIFY(salida.contains(QStringLiteral("captura-ventana-principal-%1.png\n").arg(QLatin1String(e))));

        const QString datos = r.filePath(QStringLiteral("home/ana/.local/share/kez-regional"));
        // User bits are masked out because Qt sets them from the current user's access, which here
        // repeats the owner's. A folder with mode 0700 then leaves exactly the three owner bits.
        QCOMPARE(QFileInfo(datos).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFileInfo(datos + QStringLiteral("/kez.sqlite")).size() > 0);
        // The data folder's instalacion holds the same files as the shipped one. The package
        // folders gain nothing: usr/bin holds only the program, hidden files included, and
        // usr/share/kez-regional only instalacion.
        QCOMPARE(QDir(datos + QStringLiteral("/instalacion")).entryList(QDir::Files), compartidos);
        QCOMPARE(QDir(r.filePath(QStringLiteral("usr/bin"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"kez-capturas"}));
        QCOMPARE(QDir(r.filePath(QStringLiteral("usr/share/kez-regional"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"instalacion"}));
    }
};

QTEST_MAIN(TestCapturas)
#include "test_capturas.moc"
