// The zipped flat prints: what a save writes and what reading a stored
// archive accepts.
#include "ayudas_wsq.h"
#include "biometrics/captura/archivo_dedos.h"
#include "biometrics/captura/captura_plano.h"
#include "biometrics/imagen_gris.h"
#include "biometrics/lector/finger_scan.h"
#include "common/carpeta.h"
#include "zip_crudo.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kez;
using namespace kez::prueba;

namespace {

bool escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    // Succeeds only when the open works and every byte is written; a short write counts as a
    // failure.
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// Every file under a folder, relative to it.
QStringList archivosBajo(const QString& carpeta)
{
    QStringList r;
    // Hidden and system files are included so the before/after snapshots in archivoHostil catch
    // any file an extraction leaves, whatever its name.
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(carpeta).relativeFilePath(it.next());
    // Sorting makes the list independent of iteration order, so two snapshots of the same files
    // compare equal.
    r.sort();
    return r;
}

// Finger n of the tests: one of the three samples, cut a little narrower
// for each finger so that every finger is told apart by its size.
wsq::Image dedoDePrueba(int n)
{
    static const char* muestras[] = {"finger-a.pgm", "finger-b.pgm", "finger-c.pgm"};
    // Fingers cycle through the three samples: n = 1, 4, 7 and 10 use finger-a, n = 2, 5 and 8 use
    // finger-b, and n = 3, 6 and 9 use finger-c.
    const wsq::Image base = leerMuestraPgm(QString::fromLatin1(muestras[(n - 1) % 3]));
    wsq::Image img;
    // Finger n loses 8n columns and 4n rows; finger 10 is 80 pixels narrower and 40 shorter than
    // its sample, so each sample must be larger than that.
    img.width = base.width - 8 * n;
    img.height = base.height - 4 * n;
    img.pixels.resize(std::size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        std::copy_n(&base.pixels[std::size_t(y) * base.width], img.width, &img.pixels[std::size_t(y) * img.width]);
    return img;
}

}  // namespace

class TestArchivoDedos : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> raiz;
    QString carpeta;  // the program folder, one level below raiz

private Q_SLOTS:
    void init()
    {
        // Each test function gets a fresh temporary tree, so files never carry over from one test
        // to the next; cleanup deletes the tree by resetting it.
        raiz = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(raiz->path()).mkpath(QStringLiteral("programa")));
        carpeta = raiz->path() + QStringLiteral("/programa/");
        // The tests then give bare names such as "z7.3" to the archive functions and check the
        // same files through enCarpeta.
        fijarCarpetaPrograma(carpeta);
    }
    void cleanup() { raiz.reset(); }

    // Ten fingers saved: unzip lists exactly the ten entries, at the top
    // level and in finger order, and each decodes to its finger.
    void grabarDiezDedos()
    {
        std::array<wsq::Image, 10> originales;
        for (int n = 1; n <= 10; ++n) {
            // Each original is kept so the decoded entries can be compared with it later.
            originales[n - 1] = dedoDePrueba(n);
            // The dedoN.bmp files written here are what grabarDedos packs.
            QVERIFY(escribir(enCarpeta(nombreBmpDedo(n)), escribirBmpGris(originales[n - 1])));
        }
        QList<int> avances;
        const ResultadoGrabacion r =
            grabarDedos(enCarpeta(QStringLiteral("dedos.zip")), [&](int n, const QString&) { avances << n; });
        QVERIFY2(r.ok, qPrintable(r.estado));
        QCOMPARE(avances, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        for (int n = 1; n <= 10; ++n)
            QVERIFY(!QFile::exists(enCarpeta(nombreWsqDedo(n))));

        QProcess unzip;
        // unzip -Z1 prints one entry name per line, so the list must equal the ten finger names in
        // order, with no folder entries.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), enCarpeta(QStringLiteral("dedos.zip"))});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.exitCode(), 0);
        QStringList esperados;
        for (int n = 1; n <= 10; ++n)
            esperados << nombreWsqDedo(n);
        QCOMPARE(QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), esperados);
        // unzip -l also accepts the archive whole (sizes and CRCs).
        QProcess prueba;
        prueba.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), enCarpeta(QStringLiteral("dedos.zip"))});
        QVERIFY(prueba.waitForFinished());
        QCOMPARE(prueba.exitCode(), 0);

        // Each entry, extracted by unzip and decoded by our codec, is the
        // codec's own compression of that finger (within one grey level)
        // and still that finger.
        QProcess extraer;
        // Extracting into "fuera" under raiz keeps unzip's output apart from the program folder
        // that grabarDedos used.
        extraer.setWorkingDirectory(raiz->path());
        extraer.start(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("fuera"),
                                                enCarpeta(QStringLiteral("dedos.zip"))});
        QVERIFY(extraer.waitForFinished());
        QCOMPARE(extraer.exitCode(), 0);
        for (int n = 1; n <= 10; ++n) {
            const QByteArray entrada = leerTodo(raiz->path() + QStringLiteral("/fuera/") + nombreWsqDedo(n));
            const wsq::DecodeResult d = wsq::decode(bytes(entrada));
            QVERIFY(d.ok);
            const wsq::Image& o = originales[n - 1];
            QCOMPARE(d.image.width, o.width);
            QCOMPARE(d.image.height, o.height);
            wsq::EncodeOptions op;
            // The reference compression uses 0.75 bits a pixel; the archive's entries must decode
            // within one grey level of it.
            op.bitRate = 0.75;
            const wsq::EncodeResult e = wsq::encode(o.pixels, o.width, o.height, op);
            QVERIFY(e.ok);
            const wsq::DecodeResult propio = wsq::decode(e.data);
            QVERIFY(mayorDiferencia(d.image, propio.image) <= 1);
            // A PSNR above 20 dB ties the entry to the original finger itself, not just to the
            // codec's output; on failure the message prints the value.
            QVERIFY2(psnr(d.image, o) > 20.0, qPrintable(QString::number(psnr(d.image, o))));
        }

        // Read back into the program folder and decoded as the window does.
        QString mensaje;
        for (int n = 1; n <= 10; ++n)
            QVERIFY(QFile::remove(enCarpeta(nombreBmpDedo(n))));
        // The archive is renamed to the form nombreFichaGuardada gives ("z", request number, dot,
        // regional) so it can be loaded as a stored card.
        QVERIFY(QFile::rename(enCarpeta(QStringLiteral("dedos.zip")), enCarpeta(QStringLiteral("z1234.5"))));
        QVERIFY2(cargarFichaGuardada(QStringLiteral("z1234.5"), {}, mensaje), qPrintable(mensaje));
        for (int n = 1; n <= 10; ++n) {
            wsq::Image img;
            QVERIFY(leerBmpGris(leerTodo(enCarpeta(nombreBmpDedo(n))), img));
            // Only the sizes are compared, because the decoded picture is lossy.
            QCOMPARE(img.width, originales[n - 1].width);
            // After loading, the bitmaps exist and the decoded dedoN.wsq files are gone.
            QVERIFY(!QFile::exists(enCarpeta(nombreWsqDedo(n))));
        }
        // Loading leaves the stored archive in place.
        QVERIFY(QFile::exists(enCarpeta(QStringLiteral("z1234.5"))));
    }

    // A finger missing or unreadable stops the save at that finger.
    void grabarConFalta_data()
    {
        QTest::addColumn<int>("dedo");
        QTest::addColumn<bool>("ilegible");
        QTest::addColumn<QString>("estado");
        // Fingers are named by position: 7 is the left index, 1 the right thumb and 10 the left
        // little finger.
        QTest::newRow("falta el 7") << 7 << false << QStringLiteral("Error: falta el Indice Izquierdo!");
        QTest::newRow("falta el 1") << 1 << false << QStringLiteral("Error: falta el Pulgar Derecho!");
        QTest::newRow("ilegible el 10")
            << 10 << true
            << QStringLiteral("Error: convirtiendo el Meñique Izquierdo! . Mensaje:ERROR: No se pudo generar dedo10.wsq");
    }
    void grabarConFalta()
    {
        QFETCH(int, dedo);
        QFETCH(bool, ilegible);
        QFETCH(QString, estado);
        // A missing finger gets no file; an unreadable one gets a file that starts with "BM" but
        // holds no picture.
        for (int n = 1; n <= 10; ++n)
            if (n != dedo || ilegible)
                QVERIFY(escribir(enCarpeta(nombreBmpDedo(n)),
                                 n == dedo ? QByteArray("BM no es un bmp") : escribirBmpGris(dedoDePrueba(n))));
        const ResultadoGrabacion r = grabarDedos(enCarpeta(QStringLiteral("dedos.zip")), {});
        QVERIFY(!r.ok);
        // r.dedo reports the finger at which the save stopped.
        QCOMPARE(r.dedo, dedo);
        QCOMPARE(r.estado, estado);
        // A failed save leaves no dedoN.wsq behind, not even for the fingers converted before the
        // failure.
        for (int n = 1; n <= 10; ++n)
            QVERIFY(!QFile::exists(enCarpeta(nombreWsqDedo(n))));
    }

    // A save that fails to write leaves the old archive as it was.
    void grabarNoRompeElAnterior()
    {
        // The old archive holds a single recognisable entry, so any rewrite would change its
        // bytes.
        const QByteArray viejo = zipCrudo({{"dedo1.wsq", "viejo"}});
        QVERIFY(escribir(enCarpeta(QStringLiteral("dedos.zip")), viejo));
        QString razon;
        // With no dedo1.wsq in the folder, packing fails before dedos.zip is touched.
        QVERIFY(!empaquetarDedos(QStringLiteral("dedos.zip"), {QStringLiteral("dedo1.wsq")}, razon));
        QCOMPARE(razon, QStringLiteral("ERROR: No existe archivo origen dedo1.wsq"));
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("dedos.zip"))), viejo);
        // The folder cannot take the new file: the old archive stays.
        QVERIFY(escribir(enCarpeta(QStringLiteral("dedo1.wsq")), "nuevo"));
        // The owner keeps read and execute but loses write, so no new file can be created in the
        // folder to replace the archive.
        QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner);
        const bool ok = empaquetarDedos(QStringLiteral("dedos.zip"), {QStringLiteral("dedo1.wsq")}, razon);
        // Write permission is restored before any check, so cleanup can still delete the tree if a
        // check fails.
        QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The root user ignores folder permissions, so the failure is only expected for other
        // users.
        if (::geteuid() != 0) {
            QVERIFY(!ok);
            QCOMPARE(razon, QStringLiteral("ERROR: No se puede generar el archivo zip ") + enCarpeta("dedos.zip"));
            QCOMPARE(leerTodo(enCarpeta(QStringLiteral("dedos.zip"))), viejo);
        }
    }

    void archivoHostil_data()
    {
        // Each row holds the entries given to zipCrudo and the exact reason extraerDedos must
        // give.
        QTest::addColumn<QList<EntradaZip>>("entradas");
        QTest::addColumn<QString>("mensaje");
        const QByteArray d = "WSQ";
        const QString ajeno = QStringLiteral("El archivo zip contiene \"%1\", que no es una huella de la ficha "
                                             "(se esperan dedo1.wsq a dedo10.wsq).");
        // Each of these names is refused: parent steps, absolute paths, subfolders, folder
        // entries, backslash forms, finger numbers outside 1..10 or with a leading zero, other
        // extensions and unrelated files. A valid dedo2.wsq goes first, so the bad name is never
        // the first entry.
        for (const char* nombre : {"../dedo1.wsq", "../../tmp/dedo1.wsq", "/tmp/dedo1.wsq", "sub/dedo1.wsq",
                                   "sub/", "dedo1.wsq/", "..\\dedo1.wsq", "C:\\dedo1.wsq", "dedo11.wsq", "dedo0.wsq",
                                   "dedo01.wsq", "dedo1.wsq.exe", "dedo1.bmp", "KezRegLog.log", ".."})
            QTest::addRow("nombre %s", nombre) << QList<EntradaZip>{{"dedo2.wsq", d}, {nombre, d}}
                                               << ajeno.arg(QString::fromLatin1(nombre));
        // The explicit length 11 keeps the newline and the byte after it; the message shows the
        // control character as "?".
        QTest::newRow("nombre con control") << QList<EntradaZip>{{QByteArray("dedo1.wsq\nx", 11), d}}
                                            << ajeno.arg(QStringLiteral("dedo1.wsq?x"));
        QTest::newRow("duplicado") << QList<EntradaZip>{{"dedo1.wsq", d}, {"dedo2.wsq", d}, {"dedo1.wsq", d}}
                                   << QStringLiteral("El archivo zip contiene dos veces la huella \"dedo1.wsq\".");
        // Letter case does not tell names apart, so DEDO3.WSQ repeats dedo3.wsq, and the message
        // names the second occurrence.
        QTest::newRow("duplicado por mayúsculas")
            << QList<EntradaZip>{{"dedo3.wsq", d}, {"DEDO3.WSQ", d}}
            << QStringLiteral("El archivo zip contiene dos veces la huella \"DEDO3.WSQ\".");
        QList<EntradaZip> once;
        for (int n = 1; n <= 10; ++n)
            once.append({nombreWsqDedo(n).toLatin1(), d});
        // The eleventh entry repeats finger 1, yet the expected message reports the count, not the
        // duplicate.
        once.append({"dedo1.wsq", d});
        QTest::newRow("once entradas")
            << once << QStringLiteral("El archivo zip tiene 11 entradas; una ficha tiene como máximo las diez huellas.");
        // The third field declares an uncompressed size unlike the data; 1 << 31 is 2147483648,
        // far above kMaxBytesDedo.
        QTest::newRow("2 GB declarados")
            << QList<EntradaZip>{{"dedo1.wsq", d}, {"dedo4.wsq", d, qint64(1) << 31}}
            << QStringLiteral("La huella \"dedo4.wsq\" del archivo zip declara 2147483648 bytes; una huella no pasa "
                              "de 4194304.");
        // The content is one byte over the limit, 4194305 against 4194304, and the message quotes
        // both numbers.
        QTest::newRow("mayor que una huella")
            << QList<EntradaZip>{{"dedo5.wsq", QByteArray(kMaxBytesDedo + 1, 'x')}}
            << QStringLiteral("La huella \"dedo5.wsq\" del archivo zip declara 4194305 bytes; una huella no pasa "
                              "de 4194304.");
    }
    void archivoHostil()
    {
        QFETCH(QList<EntradaZip>, entradas);
        QFETCH(QString, mensaje);
        const QByteArray zip = zipCrudo(entradas);
        QVERIFY(escribir(enCarpeta(QStringLiteral("z7.3")), zip));
        // The snapshot covers the whole temporary tree, not only the program folder, so an entry
        // written outside the folder shows as a new file.
        const QStringList antes = archivosBajo(raiz->path());
        QString razon;
        QVERIFY(!extraerDedos(QStringLiteral("z7.3"), razon));
        QCOMPARE(razon, mensaje);
        // Nothing written anywhere, the stored archive untouched.
        QCOMPARE(archivosBajo(raiz->path()), antes);
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("z7.3"))), zip);
        // cargarFichaGuardada wraps the same reason in its own prefix and must also write nothing.
        QVERIFY(!cargarFichaGuardada(QStringLiteral("z7.3"), {}, razon));
        QCOMPARE(razon, QStringLiteral("ERROR: No se pudo descomprimir archivo zip: Mensaje: ") + mensaje);
        QCOMPARE(archivosBajo(raiz->path()), antes);
    }

    // Declaring less than it holds gets no further than a finger can be.
    void declaraMenosDeLoQueTiene()
    {
        // The entry declares 100 bytes but holds 4194314; extraction must refuse it without
        // writing the file.
        QVERIFY(escribir(enCarpeta(QStringLiteral("z7.3")),
                         zipCrudo({{"dedo1.wsq", QByteArray(kMaxBytesDedo + 10, 'x'), 100}})));
        QString razon;
        QVERIFY(!extraerDedos(QStringLiteral("z7.3"), razon));
        QVERIFY(!QFile::exists(enCarpeta(QStringLiteral("dedo1.wsq"))));
    }

    void archivoRoto_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("no es zip") << QByteArray("esto no es un zip");
        // The first 30 bytes are only the fixed part of the first local header, so the entry's
        // name and data are cut off.
        QTest::newRow("cortado") << zipCrudo({{"dedo1.wsq", "abc"}}).left(30);
    }
    void archivoRoto()
    {
        QFETCH(QByteArray, contenido);
        QVERIFY(escribir(enCarpeta(QStringLiteral("zp9.1")), contenido));
        QString razon;
        QVERIFY(!extraerDedos(QStringLiteral("zp9.1"), razon));
        // All three cases give the same message, which names the archive.
        QCOMPARE(razon, QStringLiteral("El archivo zp9.1 no es un zip legible."));
    }

    // Names in any letter case are the same fingers; fewer than ten are
    // extracted, and the decoding then names the first one missing.
    void nombresAceptados()
    {
        // A real WSQ of finger 1 is the content of both entries.
        const QByteArray wsq1 = [] {
            const wsq::Image img = dedoDePrueba(1);
            return QByteArray(reinterpret_cast<const char*>(wsq::encode(img.pixels, img.width, img.height).data.data()),
                              qsizetype(wsq::encode(img.pixels, img.width, img.height).data.size()));
        }();
        // The mixed-case "Dedo2.WSQ" is stored as dedo2.wsq, as checked below; only fingers 1 and
        // 2 are present.
        QVERIFY(escribir(enCarpeta(QStringLiteral("z7.3")), zipCrudo({{"Dedo2.WSQ", wsq1}, {"dedo1.wsq", wsq1}})));
        QString razon;
        QVERIFY2(extraerDedos(QStringLiteral("z7.3"), razon), qPrintable(razon));
        QCOMPARE(leerTodo(enCarpeta(QStringLiteral("dedo2.wsq"))), wsq1);
        QVERIFY(!cargarFichaGuardada(QStringLiteral("z7.3"), {}, razon));
        // Decoding stops at the first missing finger, 3, since fingers 1 and 2 exist.
        QCOMPARE(razon, QStringLiteral("ERROR: No existe archivo a decodificar: dedo3.wsq"));
        for (int n = 1; n <= 10; ++n) {
            // After the failure no dedoN.wsq or dedoN.bmp remains, including the two that were
            // extracted.
            QVERIFY(!QFile::exists(enCarpeta(nombreWsqDedo(n))));
            QVERIFY(!QFile::exists(enCarpeta(nombreBmpDedo(n))));
        }
    }

    void nombres()
    {
        // The flag selects the "z" or "zp" prefix, which is followed by the request number, a dot
        // and the regional.
        QCOMPARE(nombreFichaGuardada(true, 1234, 5), QStringLiteral("z1234.5"));
        QCOMPARE(nombreFichaGuardada(false, 1234, 5), QStringLiteral("zp1234.5"));
    }

    void volteos_data()
    {
        QTest::addColumn<bool>("hor");
        QTest::addColumn<bool>("ver");
        QTest::addColumn<QByteArray>("esperado");
        // 3 x 2: rows "abc" / "def".
        QTest::newRow("nada") << false << false << QByteArray("abcdef");
        QTest::newRow("horizontal") << true << false << QByteArray("cbafed");
        QTest::newRow("vertical") << false << true << QByteArray("defabc");
        QTest::newRow("ambos") << true << true << QByteArray("fedcba");
    }
    void volteos()
    {
        QFETCH(bool, hor);
        QFETCH(bool, ver);
        QFETCH(QByteArray, esperado);
        // Pixels are stored row after row, so this 3 x 2 image has the rows "abc" and "def".
        wsq::Image img{3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}};
        voltearHuella(img, hor, ver);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(img.pixels.data()), 6), esperado);
        // In a single column a horizontal flip changes nothing and only the vertical flip reverses
        // it; with three rows the middle row stays in place.
        wsq::Image impar{1, 3, {'a', 'b', 'c'}};
        voltearHuella(impar, hor, ver);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(impar.pixels.data()), 3),
                 ver ? QByteArray("cba") : QByteArray("abc"));
    }
};


// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TestArchivoDedos)
#include "test_archivo_dedos.moc"
