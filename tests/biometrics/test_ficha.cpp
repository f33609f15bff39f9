/*
 * Tests for building a fingerprint card: grey finger images are blended onto a blank template card
 * at ten fixed places, and the result is written as an 8-bit BMP. The helpers in the anonymous
 * namespace build flat or pseudo-random images, write and read files, and address pixels by row
 * counted from the bottom, as the card places are given. The tests check the blend arithmetic for
 * single pixels, the placement of one finger, and a whole card compared with one computed here
 * pixel by pixel. They also check the output BMP header, the failure when the template is missing
 * or truncated, where the template file is looked up, and the geometry of the demo card.
 */
#include "biometrics/ficha/ficha.h"
#include "biometrics/imagen_gris.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace kez;

namespace {

// The places as printed on the card form: finger, column, row from the bottom.
struct Lugar {
    // x is the column and y the row from the bottom of a finger's centre; the finger's lower-left
    // corner is at the centre minus half its size, using integer division.
    int x, y;
};
// Index n-1 is finger n: fingers 1 to 5 sit on the upper row at 1510 and fingers 6 to 10 on the
// lower row at 460.
const Lugar kEsperados[10] = {{1095, 1510}, {1745, 1510}, {2345, 1510}, {2945, 1510}, {3530, 1510},
                              {1095, 460},  {1745, 460},  {2345, 460},  {2945, 460},  {3530, 460}};

wsq::Image imagen(int ancho, int alto, std::uint8_t valor)
{
    wsq::Image i;
    i.width = ancho;
    i.height = alto;
    // The product is taken in size_t before it is used as a count.
    i.pixels.assign(std::size_t(ancho) * alto, valor);
    return i;
}

// Deterministic pixels over the whole 0..255 range.
wsq::Image ruido(int ancho, int alto, unsigned semilla)
{
    wsq::Image i = imagen(ancho, alto, 0);
    unsigned s = semilla;
    for (auto& p : i.pixels) {
        // A linear congruential step; each seed gives a repeatable sequence, and the cast keeps
        // bits 16 to 23 of the state.
        s = s * 1103515245u + 12345u;
        p = std::uint8_t(s >> 16);
    }
    return i;
}

bool escribir(const QString& archivo, const QByteArray& datos)
{
    QFile f(archivo);
    // A short write counts as failure, just as a failed open does.
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

wsq::Image leer(const QString& archivo)
{
    QFile f(archivo);
    wsq::Image i;
    if (f.open(QIODevice::ReadOnly))
        leerBmpGris(f.readAll(), i);
    return i;
}

std::uint8_t& pixelDesdeAbajo(wsq::Image& i, int x, int yAbajo)
{
    // Stored rows run from the top, so a row counted from the bottom is flipped: with height 2000,
    // yAbajo 1510 is stored row 489. The reference lets callers write through it.
    return i.pixels[std::size_t(i.height - 1 - yAbajo) * i.width + x];
}

quint32 leer32(const QByteArray& b, int at)
{
    // Each byte is cast to quint8 before shifting, so a negative char cannot sign-extend into the
    // upper bits; the bytes are read little-endian.
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

}  // namespace

class TestFicha : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One finger pixel over one card pixel, values worked out by hand.
    void mezcla_data()
    {
        // Each expected value is round(dedo * ficha / 255), with the exact quotient in the row
        // comment; for example 200 * 100 / 255 = 78.43, which gives 78.
        QTest::addColumn<int>("dedo");
        QTest::addColumn<int>("ficha");
        QTest::addColumn<int>("esperado");
        QTest::newRow("blanco deja la ficha") << 255 << 128 << 128;
        QTest::newRow("negro") << 0 << 200 << 0;
        QTest::newRow("128 sobre 128") << 128 << 128 << 64;      // 64.25
        QTest::newRow("apenas sobre medio") << 1 << 128 << 1;    // 0.502
        QTest::newRow("apenas bajo medio") << 127 << 1 << 0;     // 0.498
        QTest::newRow("200 sobre 100") << 200 << 100 << 78;      // 78.43
        QTest::newRow("hacia arriba") << 250 << 250 << 245;      // 245.098
        QTest::newRow("254 sobre 255") << 254 << 255 << 254;
        QTest::newRow("blanco sobre blanco") << 255 << 255 << 255;
        QTest::newRow("3 sobre 170") << 3 << 170 << 2;           // 2.0
        QTest::newRow("43 sobre 3") << 43 << 3 << 1;             // 0.506
    }
    void mezcla()
    {
        QFETCH(int, dedo);
        QFETCH(int, ficha);
        QFETCH(int, esperado);
        // A 3 x 3 card gets a 1 x 1 finger at (1, 1), so only pixels[4] (row 1 * 3 + column 1)
        // changes; pixels[0] shows that its neighbours are left alone.
        wsq::Image c = imagen(3, 3, std::uint8_t(ficha));
        mezclarDedo(c, imagen(1, 1, std::uint8_t(dedo)), {1, 1});
        QCOMPARE(int(c.pixels[4]), esperado);
        QCOMPARE(int(c.pixels[0]), ficha);
    }

    // A finger 400 pixels wide at the right thumb covers card columns 895 to
    // 1294; 3 rows high, rows 1509 to 1511 from the bottom.
    void pulgarDe400()
    {
        QTemporaryDir dir;
        const QString modelo = dir.filePath(QStringLiteral("fmodelo.bemepe"));
        // On a white card the blend leaves finger values unchanged, because 0 over 255 gives 0.
        QVERIFY(escribir(modelo, escribirBmpGris(imagen(4000, 2000, 255))));
        QVERIFY(escribir(dir.filePath(QStringLiteral("dedo1.bmp")), escribirBmpGris(imagen(400, 3, 0))));
        const QString salida = dir.filePath(QStringLiteral("77_3.bmp"));
        QString error;
        // Only dedo1.bmp exists under the prefix, so the other nine fingers are missing, and that
        // must not make composition fail.
        QVERIFY2(ComposeCard(salida, dir.filePath(QStringLiteral("dedo")), modelo, &error), qPrintable(error));
        wsq::Image c = leer(salida);
        QCOMPARE(c.width, 4000);
        QCOMPARE(c.height, 2000);
        // Each edge is probed both on its last covered pixel and on the first pixel outside it.
        for (int y : {1508, 1509, 1510, 1511, 1512})
            for (int x : {894, 895, 1294, 1295}) {
                const bool dentro = y >= 1509 && y <= 1511 && x >= 895 && x <= 1294;
                QCOMPARE(int(pixelDesdeAbajo(c, x, y)), dentro ? 0 : 255);
            }
        int negros = 0;
        for (auto p : c.pixels)
            negros += p == 0;
        // Exactly 400 * 3 black pixels means nothing outside the finger was darkened.
        QCOMPARE(negros, 400 * 3);
    }

    // The whole card against one worked out here pixel by pixel: fingers of
    // odd and even sizes, missing and broken finger files, fingers larger
    // than their box overlapping their neighbours and running off every edge.
    void fichaCompleta()
    {
        QTemporaryDir dir;
        // A width of 3603 forces BMP row padding to 3604. A finger 5 box 300 high centred at row
        // 1510 spans rows 1360 to 1659, so it passes the top row, 1600.
        const int W = 3603, H = 1601;  // rows padded; the top row cuts the upper fingers
        wsq::Image modelo = imagen(W, H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                pixelDesdeAbajo(modelo, x, y) = std::uint8_t(55 + (x * 7 + y * 13) % 201);
        const QString archivoModelo = dir.filePath(QStringLiteral("fmodelo.bemepe"));
        QVERIFY(escribir(archivoModelo, escribirBmpGris(modelo)));

        struct Tam {
            int w, h;
        };
        // Finger 2 has no file and finger 3's file is cut short. Finger 5 at (3530, 1510) spans
        // columns 3405 to 3654, past the right edge. Finger 6 starts at column 1095 - 1200 = -105
        // and row 460 - 500 = -40, reaching column 2294, so it runs off the left and bottom edges
        // and covers finger 7's box at 1745.
        const Tam tam[10] = {{7, 5},   {0, 0},  {9, 9}, {6, 4}, {250, 300},
                             {2400, 1000}, {3, 3}, {1, 1}, {2, 2}, {5, 5}};
        wsq::Image dedos[10];
        for (int n = 1; n <= 10; ++n) {
            if (n == 2)
                continue;  // missing
            dedos[n - 1] = ruido(tam[n - 1].w, tam[n - 1].h, unsigned(n));
            QByteArray bmp = escribirBmpGris(dedos[n - 1]);
            if (n == 3)
                bmp.chop(10);  // not whole: left out
            QVERIFY(escribir(dir.filePath(QStringLiteral("dedo%1.bmp").arg(n)), bmp));
        }

        // Expected: every card pixel under a finger, fingers in order, each
        // pixel the exact product rounded to the nearest level.
        wsq::Image esperado = modelo;
        for (int n = 1; n <= 10; ++n) {
            if (n == 2 || n == 3)
                continue;
            const wsq::Image& d = dedos[n - 1];
            // For a finger 7 wide at 1095: 1095 - 3 = 1092, so it covers columns 1092 to 1098.
            const int izquierda = kEsperados[n - 1].x - d.width / 2;
            const int abajo = kEsperados[n - 1].y - d.height / 2;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int i = x - izquierda, j = y - abajo;
                    if (i < 0 || i >= d.width || j < 0 || j >= d.height)
                        continue;
                    // Finger rows are stored from the top too, so j is flipped the same way.
                    const double f = d.pixels[std::size_t(d.height - 1 - j) * d.width + i];
                    std::uint8_t& c = pixelDesdeAbajo(esperado, x, y);
                    // This equals round(f * c / 255). Fingers are applied in order onto the
                    // running result, so where finger 7 lies on finger 6 the pixel carries both
                    // products.
                    c = std::uint8_t(std::lround(f / 255.0 * c / 255.0 * 255.0));
                }
        }

        const QString salida = dir.filePath(QStringLiteral("salida.bmp"));
        QString error;
        QVERIFY2(ComposeCard(salida, dir.filePath(QStringLiteral("dedo")), archivoModelo, &error),
                 qPrintable(error));
        wsq::Image c = leer(salida);
        QCOMPARE(c.width, W);
        QCOMPARE(c.height, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (pixelDesdeAbajo(c, x, y) != pixelDesdeAbajo(esperado, x, y))
                    QFAIL(qPrintable(QStringLiteral("píxel (%1, %2 desde abajo): %3, se esperaba %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(pixelDesdeAbajo(c, x, y))
                                         .arg(pixelDesdeAbajo(esperado, x, y))));
        // Fingers 5 and 6 really reached the edges they were meant to cross.
        QVERIFY(pixelDesdeAbajo(c, W - 1, H - 1) != pixelDesdeAbajo(modelo, W - 1, H - 1)
                || pixelDesdeAbajo(c, W - 2, H - 1) != pixelDesdeAbajo(modelo, W - 2, H - 1));
        QVERIFY(pixelDesdeAbajo(c, 0, 0) != pixelDesdeAbajo(modelo, 0, 0)
                || pixelDesdeAbajo(c, 1, 0) != pixelDesdeAbajo(modelo, 1, 0));

        // The file: "BM", size = file header + block, pixels at 1078.
        QFile f(salida);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // The 40-byte info header, then a 1024-byte palette of 256 four-byte entries, then rows
        // padded to a multiple of 4: (3603 + 3) / 4 * 4 = 3604 bytes per row, times 1601 rows.
        const qint64 bloque = 40 + 1024 + qint64((W + 3) / 4 * 4) * H;
        QCOMPARE(b.left(2), QByteArray("BM"));
        QCOMPARE(qint64(leer32(b, 2)), bloque + 14);
        QCOMPARE(qint64(b.size()), bloque + 14);
        // The four reserved bytes must be zero, and the pixel offset 1078 is 14 + 40 + 1024.
        QCOMPARE(leer32(b, 6), 0u);
        QCOMPARE(leer32(b, 10), 1078u);
    }

    void sinFichaModelo_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        // Empty content means no file is written at all.
        QTest::newRow("ausente") << QByteArray();
        // Only the first 5000 bytes of a complete 100 x 100 BMP are kept.
        QTest::newRow("truncada") << escribirBmpGris(imagen(100, 100, 255)).left(5000);
    }
    void sinFichaModelo()
    {
        QFETCH(QByteArray, contenido);
        QTemporaryDir dir;
        const QString modelo = dir.filePath(QStringLiteral("fmodelo.bemepe"));
        if (!contenido.isEmpty())
            QVERIFY(escribir(modelo, contenido));
        const QString salida = dir.filePath(QStringLiteral("salida.bmp"));
        QString error;
        // Composition must fail, the error must name the template file, and no output file may be
        // left behind.
        QVERIFY(!ComposeCard(salida, dir.filePath(QStringLiteral("dedo")), modelo, &error));
        QVERIFY(error.contains(QStringLiteral("fmodelo.bemepe")));
        QVERIFY(!QFile::exists(salida));
    }

    void fichaDeLaInstalacion()
    {
        QTemporaryDir dir;
        // With neither candidate present, the lookup returns an empty string.
        QCOMPARE(archivoFichaModelo(dir.path()), QString());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("instalacion")));
        const QString enInstalacion = dir.filePath(QStringLiteral("instalacion/fmodelo.bemepe"));
        QVERIFY(escribir(enInstalacion, "x"));
        QCOMPARE(archivoFichaModelo(dir.path()), enInstalacion);
        const QString enPrograma = dir.filePath(QStringLiteral("fmodelo.bemepe"));
        QVERIFY(escribir(enPrograma, "x"));
        // When both files exist, the one directly in the given directory wins over the one in
        // instalacion.
        QCOMPARE(archivoFichaModelo(dir.path()), enPrograma);
    }

    // The demo installation's blank card: 8-bit grey, every place inside it
    // with room for a 500 x 600 finger, the places on white inside boxes.
    void fichaDeDemo()
    {
        // KEZ_FICHA_DEMO is a path given at build time; a width above zero shows the file was
        // read.
        const wsq::Image c = leer(QStringLiteral(KEZ_FICHA_DEMO));
        QVERIFY(c.width > 0);
        for (const Lugar& l : kEsperados) {
            // Centring a 500 x 600 finger needs 250 columns and 300 rows free on each side of the
            // place.
            QVERIFY(l.x - 250 >= 0 && l.x + 250 <= c.width);
            QVERIFY(l.y - 300 >= 0 && l.y + 300 <= c.height);
            QCOMPARE(int(c.pixels[std::size_t(c.height - 1 - l.y) * c.width + l.x]), 255);
        }
    }
};

// The test runs without a GUI; the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_GUILESS_MAIN(TestFicha)
#include "test_ficha.moc"
