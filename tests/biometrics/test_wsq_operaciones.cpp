// The WSQ operations of the capture: their checks, messages and files, and
// the grey BMP they read and write.
#include "ayudas_wsq.h"

#include "biometrics/wsq_operaciones.h"
#include "common/carpeta.h"
#include "common/espera.h"
#include "tests/support/disco_pequeno.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kez;
using namespace kez::prueba;

namespace {

// Writes the bytes to a file, replacing any earlier content. A failing QVERIFY here returns only
// from this helper, so the calling test goes on after it.
void escribir(const QString& ruta, const QByteArray& datos)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(datos), datos.size());
}

// Encodes the picture in memory with the capture's own compressor. The size output and the
// returned flag are ignored, so a picture it refuses gives an empty array; compressInMemory shows
// that a failure leaves data as it was.
QByteArray wsqDe(const wsq::Image& img)
{
    QByteArray data;
    int size = 0;
    CompressToWsq(img, data, size);
    return data;
}

}  // namespace

// One temporary folder serves every test and acts as the program folder. Bare file names given to
// the conversions resolve inside it.
class TestWsqOperaciones : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString ruta(const QString& nombre) const { return dir_.path() + u'/' + nombre; }

private Q_SLOTS:
    // Runs before each test. It points the program folder back at the temporary one and deletes
    // every file left there, so a WSQ or BMP from an earlier test cannot make a check pass.
    void init()
    {
        QVERIFY(dir_.isValid());
        fijarCarpetaPrograma(dir_.path());
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(ruta(f));
    }

    void convertNeedsTheSource()
    {
        QString message;
        QVERIFY(!ConvertBmpToWsq("dedo1.bmp", "dedo1.wsq", message));
        QCOMPARE(message, QStringLiteral("ERROR: No existe archivo origen"));
    }

    void convertWritesTheWsq()
    {
        const wsq::Image dedo = leerMuestraPgm("finger-a.pgm");
        escribir(ruta("dedo1.bmp"), escribirBmpGris(dedo));
        // A leftover WSQ that the conversion must replace.
        escribir(ruta("dedo1.wsq"), "stale");
        QString message;
        // The spaces around both names must be ignored.
        QVERIFY2(ConvertBmpToWsq(" dedo1.bmp ", "dedo1.wsq ", message), qPrintable(message));
        const QByteArray s = leerTodo(ruta("dedo1.wsq"));
        // Same size bound as the codec test against the reference encoder: 23466 bytes plus 2%, so
        // at most 23935.
        QVERIFY(s.size() <= 1.02 * 23466);
        const auto r = wsq::decode(bytes(s));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.ppi, 500);
        QVERIFY(psnr(dedo, r.image) > 25.6);
    }

    // A picture the codec cannot take leaves no WSQ, not even an old one.
    void convertReportsWhatItCouldNotWrite()
    {
        QByteArray bmp = escribirBmpGris(crestas(8, 8));
        // Offset 28 is the bits-a-pixel field (bmpLayout expects 8 there). The header now claims
        // 24 over pixel data written as 8-bit grey.
        bmp[28] = 24;  // bits a pixel
        escribir(ruta("dedo2.bmp"), bmp);
        escribir(ruta("dedo2.wsq"), "stale");
        QString message;
        QVERIFY(!ConvertBmpToWsq("dedo2.bmp", "dedo2.wsq", message));
        QCOMPARE(message, QStringLiteral("ERROR: No se pudo generar dedo2.wsq"));
        // The old "stale" file must be gone as well, not just left unwritten.
        QVERIFY(!QFile::exists(ruta("dedo2.wsq")));
    }

    // On a full disk both conversions keep their fixed text, add the cause,
    // and leave no partial file.
    void fullDiskSaysSo()
    {
        // A 4 MiB disk (4 << 20 = 4194304 bytes). Where it cannot be mounted, the test is skipped
        // rather than failed.
        DiscoPequeno disco(4 << 20);
        if (!disco.montado())
            QSKIP(qPrintable(disco.error()));
        fijarCarpetaPrograma(disco.ruta());
        escribir(disco.ruta() + QStringLiteral("/dedo1.bmp"), escribirBmpGris(leerMuestraPgm("finger-a.pgm")));
        QString message;
        QVERIFY2(ConvertBmpToWsq("dedo1.bmp", "dedo1.wsq", message), qPrintable(message));
        // Fills the disk so the two conversions below fail while writing.
        QVERIFY(disco.llenar(0));
        QVERIFY(!ConvertBmpToWsq("dedo1.bmp", "dedo2.wsq", message));
        QCOMPARE(message, QStringLiteral("ERROR: No se pudo generar dedo2.wsq\rMotivo: no queda espacio libre en el disco"));
        QVERIFY(!DecodeWsqToBmp("dedo1.wsq", "dedo3.bmp", message));
        QCOMPARE(message, QStringLiteral("No se pudo convertir el archivo: dedo1.wsq\rMotivo: no queda espacio libre en el disco"));
        // Hidden files are listed too. Only the first conversion's files and the filler remain: no
        // partial dedo2.wsq or dedo3.bmp. dedo1.wsq also survives the failed decode, unlike a
        // successful one.
        QCOMPARE(QDir(disco.ruta()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"dedo1.bmp", "dedo1.wsq", "relleno.bin"}));
        // Points the program folder back so later tests don't write to the small disk.
        fijarCarpetaPrograma(dir_.path());
    }

    void decodeRefuses_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("mensaje");
        const QByteArray bueno = wsqDe(crestas(80, 70));
        // An empty name writes no file, and the call below then asks for dedo3.wsq, which doesn't
        // exist.
        QTest::newRow("missing source") << "" << QByteArray() << "ERROR: No existe archivo origen";
        // The extension check is case sensitive: ".WSQ" is refused even though the content is
        // valid.
        QTest::newRow("upper-case extension") << "dedo3.WSQ" << bueno
                                              << "ERROR: El archivo origen debe tener extensión wsq";
        QTest::newRow("no extension") << "dedo3" << bueno << "ERROR: El archivo origen debe tener extensión wsq";
        QTest::newRow("not WSQ inside") << "dedo3.wsq" << QByteArray("not a wsq stream")
                                        << "No se pudo convertir el archivo: dedo3.wsq";
    }
    void decodeRefuses()
    {
        QFETCH(QString, archivo);
        QFETCH(QByteArray, contenido);
        QFETCH(QString, mensaje);
        if (!archivo.isEmpty())
            escribir(ruta(archivo), contenido);
        // A leftover BMP, so the test can confirm that a failure does not need a fresh target.
        escribir(ruta("dedo3.bmp"), "stale");
        QString message;
        QVERIFY(!DecodeWsqToBmp(archivo.isEmpty() ? QStringLiteral("dedo3.wsq") : archivo, "dedo3.bmp", message));
        QCOMPARE(message, mensaje);
        if (!archivo.isEmpty())
            QVERIFY(QFile::exists(ruta(archivo)));  // the source stays
    }

    void decodeLeavesTheBmpAndRemovesTheWsq()
    {
        const wsq::Image img = crestas(101, 83);
        escribir(ruta("dedo4.wsq"), wsqDe(img));
        QString message;
        // On success the source WSQ is deleted and only the BMP stays.
        QVERIFY2(DecodeWsqToBmp(" dedo4.wsq ", "dedo4.bmp", message), qPrintable(message));
        QVERIFY(!QFile::exists(ruta("dedo4.wsq")));
        wsq::Image leida;
        QString error;
        QVERIFY2(leerBmpGris(leerTodo(ruta("dedo4.bmp")), leida, &error), qPrintable(error));
        QCOMPARE(leida.width, 101);
        QCOMPARE(leida.height, 83);
        QVERIFY(psnr(img, leida) > 25.0);
    }

    // The capture's layout: 1078 bytes of headers and palette, rows bottom
    // first padded to four bytes.
    void bmpLayout_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("fila");
        // Rows are padded to a multiple of four bytes: width 5, 6 or 7 gives 8, and width 1 gives
        // 4.
        QTest::newRow("width 4") << 4 << 4;
        QTest::newRow("width 5") << 5 << 8;
        QTest::newRow("width 6") << 6 << 8;
        QTest::newRow("width 7") << 7 << 8;
        QTest::newRow("width 1") << 1 << 4;
    }
    void bmpLayout()
    {
        QFETCH(int, ancho);
        QFETCH(int, fila);
        const int alto = 3;
        wsq::Image img;
        img.width = ancho;
        img.height = alto;
        // Each pixel holds 10*y + x + 1, which is unique here, so a swapped row or a shifted
        // column shows as a wrong value.
        for (int y = 0; y < alto; ++y)
            for (int x = 0; x < ancho; ++x)
                img.pixels.push_back(std::uint8_t(10 * y + x + 1));
        const QByteArray b = escribirBmpGris(img);
        auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
        auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
        // The 1078 bytes are a 14-byte file header, a 40-byte info header and 256 palette entries
        // of 4 bytes: 14 + 40 + 1024. For width 5 the file is 1078 + 8 * 3 = 1102 bytes.
        QCOMPARE(b.size(), 1078 + fila * alto);
        QCOMPARE(b.left(2), QByteArray("BM"));
        QCOMPARE(u32(2), quint32(1078 + fila * alto));
        QCOMPARE(u32(6), 0u);
        QCOMPARE(u32(10), 1078u);
        QCOMPARE(u32(14), 40u);
        QCOMPARE(u32(18), quint32(ancho));
        QCOMPARE(u32(22), quint32(alto));
        QCOMPARE(u16(26), quint16(1));
        QCOMPARE(u16(28), quint16(8));
        QCOMPARE(u32(30), 0u);
        QCOMPARE(u32(34), quint32(fila * alto));
        QCOMPARE(u32(38), 0u);
        QCOMPARE(u32(42), 0u);
        QCOMPARE(u32(46), 256u);
        QCOMPARE(u32(50), 0u);
        // Entry i repeats i in all four of its bytes, which gives the grey ramp 0..255.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(u32(54 + 4 * i), quint32(i) * 0x01010101u);
        for (int y = 0; y < alto; ++y) {
            const int filaArchivo = alto - 1 - y;  // bottom row first
            for (int x = 0; x < ancho; ++x)
                QCOMPARE(std::uint8_t(b[1078 + filaArchivo * fila + x]), img.pixels[y * ancho + x]);
            // The padding bytes after each row's pixels must be zero.
            for (int x = ancho; x < fila; ++x)
                QCOMPARE(int(b[1078 + filaArchivo * fila + x]), 0);
        }
        wsq::Image leida;
        QVERIFY(leerBmpGris(b, leida));
        QCOMPARE(leida.pixels, img.pixels);
    }

    void bmpReading_data()
    {
        QTest::addColumn<QByteArray>("bmp");
        QTest::addColumn<bool>("valido");
        const QByteArray bueno = escribirBmpGris(crestas(9, 4));
        QByteArray arribaAbajo = bueno;
        // A negative height marks rows stored top first. The reader must accept this.
        qToLittleEndian<qint32>(-4, arribaAbajo.data() + 22);
        QTest::newRow("top-down rows") << arribaAbajo << true;
        QTest::newRow("cut pixels") << bueno.left(bueno.size() - 1) << false;
        QTest::newRow("cut header") << bueno.left(30) << false;
        QByteArray comprimido = bueno;
        // Offset 30 is the compression field. A value of 1 (RLE) must be refused.
        comprimido[30] = 1;
        QTest::newRow("RLE compressed") << comprimido << false;
        QByteArray enorme = bueno;
        // A width of 0x7FFFFFFF, far beyond the pixel bytes present.
        qToLittleEndian<qint32>(0x7FFFFFFF, enorme.data() + 18);
        QTest::newRow("absurd width") << enorme << false;
        QTest::newRow("not a BMP") << QByteArray("P5 1 1 255 x") << false;
    }
    void bmpReading()
    {
        QFETCH(QByteArray, bmp);
        QFETCH(bool, valido);
        wsq::Image img;
        QString error;
        QCOMPARE(leerBmpGris(bmp, img, &error), valido);
        if (valido) {
            const wsq::Image esperada = crestas(9, 4);
            // Rows were stored top first, so they read back upside down.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 9; ++x)
                    QCOMPARE(img.pixels[y * 9 + x], esperada.pixels[(3 - y) * 9 + x]);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void compressInMemory()
    {
        // A refused empty picture must leave both outputs exactly as they were.
        QByteArray data("untouched");
        int size = -1;
        QVERIFY(!CompressToWsq(wsq::Image{}, data, size));
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(size, -1);

        const wsq::Image img = crestas(90, 100);
        QVERIFY(CompressToWsq(img, data, size));
        // The reported size always matches the bytes written.
        QCOMPARE(size, int(data.size()));
        const auto r = wsq::decode(bytes(data));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.ppi, 500);
        // The default rate appears in the stream's comment segment.
        QVERIFY(data.contains("WSQ_BITRATE 0.750000"));
    }

    void runAndWait()
    {
        // A program that doesn't exist reports failure instead of waiting.
        QVERIFY(!RunAndWait(ruta("no-such-program"), QString()));
        // The call returns only once the program has ended.
        const QString marca = ruta("hecho");
        // The shell sleeps 0.3 s and only then writes the marker. The marker can only exist after
        // the call if the call waited for the program to end.
        QVERIFY(RunAndWait("/bin/sh", "-c \"sleep 0.3; echo x > '" + marca + "'\""));
        QVERIFY(QFile::exists(marca));
        // A bare name is a program of the program folder, run in that folder.
        escribir(ruta("conversor.sh"), "#!/bin/sh\necho \"$1\" > salida.txt\n");
        QVERIFY(QFile::setPermissions(ruta("conversor.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(RunAndWait("conversor.sh", "dedo1.bmp"));
        QCOMPARE(leerTodo(ruta("salida.txt")), QByteArray("dedo1.bmp\n"));
    }

    // The conversion waits through the program's wait: "Cancelar" stops the
    // program and the call says it did not complete.
    void runAndWaitCancelado()
    {
        // A manual clock lets the test advance the wait's delay without real time passing.
        RelojEsperaManual reloj;
        RelojEspera::instalar(&reloj);
        VistaEsperaGuion vista;
        vista.cancelarAlMostrar = true;
        Espera::instalarVista(&vista);
        // This fires from the event loop while RunAndWait waits. It advances the clock by the show
        // delay so the view appears, and the view cancels at once.
        QTimer::singleShot(0, [&] { reloj.avanzar(Espera::kMostrarTrasMs); });
        // exec makes the shell become the sleep, so stopping that one process ends the sleep
        // itself. If cancelling failed, the call would take a full minute.
        const bool hecho = RunAndWait("/bin/sh", "-c \"exec sleep 60\"");
        // Both are removed before any QVERIFY. A failed check returns early and would otherwise
        // leave them pointing at the destroyed locals.
        Espera::instalarVista(nullptr);
        RelojEspera::instalar(nullptr);
        QVERIFY(!hecho);
        // Exactly one wait was shown, and its title names the program as run.
        QCOMPARE(vista.mostradas, QStringList{QStringLiteral("que termine sh")});
    }
};

QTEST_GUILESS_MAIN(TestWsqOperaciones)
#include "test_wsq_operaciones.moc"
