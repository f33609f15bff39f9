// The WSQ codec against the reference streams, its own round trips, streams
// laid out the many ways the format allows, and broken streams.
#include "ayudas_wsq.h"

#include <QtTest>

using namespace kez;
using namespace kez::prueba;

Q_DECLARE_METATYPE(QByteArray)

namespace {

// A stream cut into its segments: SOI, each marker segment (a block with its
// entropy-coded data), EOI.
QList<QByteArray> segmentos(const QByteArray& s)
{
    QList<QByteArray> out{s.left(2)};
    qsizetype p = 2;
    while (p + 1 < s.size()) {
        const auto m = std::uint8_t(s[p + 1]);
        if (m == 0xA1) {
            out.append(s.mid(p, 2));
            break;
        }
        const int len = (std::uint8_t(s[p + 2]) << 8) | std::uint8_t(s[p + 3]);
        qsizetype fin = p + 2 + len;
        if (m == 0xA3)
            while (fin + 1 < s.size()
                   && !(std::uint8_t(s[fin]) == 0xFF && s[fin + 1] != 0
                        && (std::uint8_t(s[fin + 1]) & 0xF8) != 0xB0))
                ++fin;
        out.append(s.mid(p, fin - p));
        p = fin;
    }
    return out;
}

QByteArray unir(const QList<QByteArray>& partes)
{
    QByteArray b;
    for (const auto& p : partes)
        b += p;
    return b;
}

std::uint8_t marcador(const QByteArray& segmento) { return std::uint8_t(segmento[1]); }

QByteArray codificar(const wsq::Image& img, const wsq::EncodeOptions& op = {})
{
    const auto r = wsq::encode(img.pixels, img.width, img.height, op);
    if (!r.ok)
        qWarning("%s", r.error.c_str());
    return QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()));
}

wsq::DecodeResult decodificar(const QByteArray& s) { return wsq::decode(bytes(s)); }

// A small picture whose stream has every kind of segment.
QByteArray flujoPequeno()
{
    return codificar(crestas(72, 68));
}

QByteArray conSegmento(QByteArray s, qsizetype at, QByteArray segmento)
{
    return s.insert(at, segmento);
}

}  // namespace

class TestWsqCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesReferenceStreams_data()
    {
        QTest::addColumn<QString>("wsq");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<int>("ppi");
        QTest::newRow("reference encoder") << "reference-a.wsq" << "reference-a.decoded.pgm" << 500;
        QTest::newRow("other encoder, no comment") << "foreign-512x512.wsq" << "foreign-512x512.decoded.pgm" << -1;
    }
    void decodesReferenceStreams()
    {
        QFETCH(QString, wsq);
        QFETCH(QString, esperado);
        QFETCH(int, ppi);
        const auto r = decodificar(leerTodo(muestra(wsq)));
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image ref = leerMuestraPgm(esperado);
        QCOMPARE(r.image.width, ref.width);
        QCOMPARE(r.image.height, ref.height);
        QVERIFY(mayorDiferencia(r.image, ref) <= 1);
        QCOMPARE(r.ppi, ppi);
    }

    // Size and quality against the reference encoder on the same finger.
    void encoderMatchesReference()
    {
        const wsq::Image original = leerMuestraPgm("finger-a.pgm");
        const QByteArray nuestro = codificar(original);
        const auto r = decodificar(nuestro);
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image deReferencia = leerMuestraPgm("reference-a.decoded.pgm");
        const double psnrReferencia = psnr(original, deReferencia);
        QVERIFY(psnrReferencia > 25.7);
        QVERIFY2(nuestro.size() <= 1.02 * 23466, qPrintable(QString::number(nuestro.size())));
        QVERIFY2(psnr(original, r.image) >= psnrReferencia - 0.2, qPrintable(QString::number(psnr(original, r.image))));
    }

    void encoderOnOtherFingers_data()
    {
        QTest::addColumn<QString>("pgm");
        QTest::newRow("finger-b") << "finger-b.pgm";
        QTest::newRow("finger-c") << "finger-c.pgm";
    }
    void encoderOnOtherFingers()
    {
        QFETCH(QString, pgm);
        const wsq::Image original = leerMuestraPgm(pgm);
        const QByteArray s = codificar(original);
        const auto r = decodificar(s);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.ppi, 500);
        const double bpp = 8.0 * s.size() / double(original.pixels.size());
        QVERIFY2(bpp > 0.55 && bpp <= 0.75, qPrintable(QString::number(bpp)));
        QVERIFY2(psnr(original, r.image) > 25.0, qPrintable(QString::number(psnr(original, r.image))));
    }

    // The comment names the picture and the rate; the frame follows the
    // layout the reference encoder writes.
    void writesTheLayoutOfTheFormat()
    {
        const QByteArray s = codificar(crestas(80, 70));
        const auto partes = segmentos(s);
        QList<int> orden;
        for (const auto& p : partes)
            orden.append(marcador(p));
        QCOMPARE(orden, (QList<int>{0xA0, 0xA8, 0xA4, 0xA5, 0xA2, 0xA6, 0xA3, 0xA6, 0xA3, 0xA3, 0xA1}));
        QCOMPARE(partes[1].mid(4), QByteArray("NIST_COM 9\nPIX_WIDTH 80\nPIX_HEIGHT 70\nPIX_DEPTH 8\nPPI 500\n"
                                              "LOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000"));
        QCOMPARE(partes[2].size(), 2 + 58);   // two 9/7 halves of six bytes a tap
        QCOMPARE(partes[3].size(), 2 + 389);  // bin centre, then 64 pairs of widths
        QCOMPARE(partes[4].size(), 2 + 17);
        for (const auto& p : partes)
            if (marcador(p) == 0xA3)  // every 0xFF in coded data is followed by 0x00
                for (qsizetype i = 5; i + 1 < p.size(); ++i)
                    if (std::uint8_t(p[i]) == 0xFF)
                        QCOMPARE(int(p[i + 1]), 0);
    }

    void roundTripOfAnySize_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        // The smallest sizes the format can carry (see test_wsq_referencia) and up.
        for (auto [w, h] : {std::pair{65, 65}, {65, 97}, {97, 65}, {66, 67}, {80, 129}, {100, 77},
                            {257, 129}, {500, 500}, {501, 499}, {545, 497}})
            QTest::addRow("%dx%d", w, h) << w << h;
    }
    void roundTripOfAnySize()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        const wsq::Image original = crestas(ancho, alto);
        // At a high rate a misplaced subband or a wrong edge would show
        // (test_wsq_referencia checks the transform alone is exact); the
        // smallest pictures leave the rate estimate little to work with.
        wsq::EncodeOptions alta;
        alta.bitRate = 6.0;
        const auto fiel = decodificar(codificar(original, alta));
        QVERIFY2(fiel.ok, fiel.error.c_str());
        QCOMPARE(fiel.image.width, ancho);
        QCOMPARE(fiel.image.height, alto);
        const double minimo = std::min(ancho, alto) < 100 ? 33.0 : 35.0;
        QVERIFY2(psnr(original, fiel.image) > minimo, qPrintable(QString::number(psnr(original, fiel.image))));

        const auto normal = decodificar(codificar(original));
        QVERIFY2(normal.ok, normal.error.c_str());
        QCOMPARE(normal.image.pixels.size(), original.pixels.size());
    }

    void flatPictureComesBackExactly()
    {
        wsq::Image plano;
        plano.width = 70;
        plano.height = 66;
        plano.pixels.assign(70 * 66, 77);
        const auto r = decodificar(codificar(plano));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.image.pixels, plano.pixels);
    }

    // Streams laid out in other orders the format allows decode the same.
    void readsEveryLayout_data()
    {
        QTest::addColumn<QByteArray>("flujo");
        const QByteArray base = codificar(crestas(120, 90));
        auto partes = segmentos(base);
        // 0 SOI, 1 COM, 2 DTT, 3 DQT, 4 SOF, 5 DHT0, 6 SOB, 7 DHT1, 8 SOB, 9 SOB, 10 EOI
        {
            auto p = partes;
            p.removeAt(1);
            QTest::newRow("no comment") << unir(p);
        }
        {
            auto p = partes;
            std::swap(p[2], p[4]);  // frame first, transform table last
            std::swap(p[1], p[3]);
            QTest::newRow("tables in another order") << unir(p);
        }
        {
            auto p = partes;
            const QByteArray dht1 = p.takeAt(7);
            p.insert(5, dht1);
            QTest::newRow("both Huffman tables before the first block") << unir(p);
        }
        {
            // Both tables in one segment.
            auto p = partes;
            QByteArray dos = p[5];
            dos += p[7].mid(4);
            const int len = dos.size() - 2;
            dos[2] = char(len >> 8);
            dos[3] = char(len);
            p[5] = dos;
            p.removeAt(7);
            QTest::newRow("two tables in one segment") << unir(p);
        }
        {
            auto p = partes;
            const QByteArray dqt = p.takeAt(3);
            p.insert(3, segmentos(codificar(crestas(80, 80)))[1]);  // another comment
            p.insert(6, dqt);  // after the frame, just before the first table
            p.insert(9, partes[1]);  // a comment between blocks
            p.insert(10, partes[7]);  // the same table given again between blocks
            QTest::newRow("comments and tables between blocks") << unir(p);
        }
        {
            wsq::EncodeOptions op;
            op.restartInterval = 7;
            QTest::newRow("restart markers") << codificar(crestas(120, 90), op);
        }
    }
    void readsEveryLayout()
    {
        QFETCH(QByteArray, flujo);
        const auto esperado = decodificar(codificar(crestas(120, 90)));
        const auto r = decodificar(flujo);
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.image.pixels, esperado.image.pixels);
    }

    // Codes the length of a 16-bit table need: a skewed picture of many
    // distinct symbols still decodes to what the encoder meant.
    void longHuffmanCodes()
    {
        wsq::Image img = crestas(256, 256);
        std::uint32_t semilla = 12345;
        for (auto& v : img.pixels) {
            semilla = semilla * 1103515245u + 12345u;
            if ((semilla >> 16) % 16 == 0)
                v = std::uint8_t(semilla >> 24);
        }
        wsq::EncodeOptions op;
        op.bitRate = 3.0;
        const QByteArray s = codificar(img, op);
        int masLargo = 0;
        for (const auto& p : segmentos(s))
            if (marcador(p) == 0xA6)
                for (int len = 1; len <= 16; ++len)
                    if (p[4 + len])
                        masLargo = std::max(masLargo, len);
        QVERIFY(masLargo >= 12);
        const auto r = decodificar(s);
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY2(psnr(img, r.image) > 20.0, qPrintable(QString::number(psnr(img, r.image))));
    }

    // An even-length filter pair (2/6) carried in the transform table.
    void evenLengthFilters()
    {
        wsq::EncodeOptions op;
        const double r2 = std::sqrt(2.0);
        op.filters.lowLength = 2;
        op.filters.highLength = 6;
        op.filters.lowHalf = {1 / r2};
        op.filters.highHalf = {-1 / r2, 1 / (8 * r2), 1 / (8 * r2)};
        op.bitRate = 6.0;
        for (auto [w, h] : {std::pair{64, 64}, {61, 53}, {545, 497}}) {
            const wsq::Image original = crestas(w, h);
            const QByteArray s = codificar(original, op);
            QCOMPARE(std::uint8_t(segmentos(s)[2][4]), std::uint8_t(2));
            const auto r = decodificar(s);
            QVERIFY2(r.ok, r.error.c_str());
            QVERIFY2(psnr(original, r.image) > 38.0, qPrintable(QString::number(psnr(original, r.image))));
        }
    }

    void rejectsBrokenStreams_data()
    {
        QTest::addColumn<QByteArray>("flujo");
        const QByteArray base = flujoPequeno();
        const auto partes = segmentos(base);
        auto cambiar = [&](int segmento, int desplazamiento, char valor) {
            auto p = partes;
            p[segmento][desplazamiento] = valor;
            return unir(p);
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("start marker only") << base.left(2);
        QTest::newRow("no start marker") << base.mid(2);
        QTest::newRow("cut in a table") << base.left(150);
        QTest::newRow("cut in block data") << base.left(base.size() - 20);
        QTest::newRow("no end marker") << base.left(base.size() - 2);
        QTest::newRow("unknown marker") << conSegmento(base, 2, QByteArray("\xFF\xA9\x00\x02", 4));
        QTest::newRow("bytes where a marker goes") << conSegmento(base, 2, QByteArray("\x12\x34", 2));
        QTest::newRow("segment longer than the stream") << cambiar(1, 2, char(0x7F));
        {
            auto p = partes;
            p[1][2] = 0;
            p[1][3] = 1;
            QTest::newRow("segment length below 2") << unir(p);
        }
        {
            auto p = partes;
            p.move(6, 2);  // a block before the frame and tables
            QTest::newRow("block before the tables") << unir(p);
        }
        {
            auto p = partes;
            p.removeAt(5);  // block 1 names table 0, never given
            QTest::newRow("Huffman table missing") << unir(p);
        }
        QTest::newRow("block names table 5") << cambiar(6, 4, 5);
        QTest::newRow("table number 9") << cambiar(5, 4, 9);
        QTest::newRow("more codes than fit") << cambiar(5, 5, 3);
        {
            auto p = partes;
            p[4][8] = 0;
            p[4][9] = 0;
            QTest::newRow("width 0") << unir(p);
        }
        {
            auto p = partes;
            p[4][6] = char(0xFF);
            p[4][7] = char(0xFF);
            p[4][8] = char(0xFF);
            p[4][9] = char(0xFF);
            QTest::newRow("65535 x 65535") << unir(p);
        }
        QTest::newRow("filter of length 0") << cambiar(2, 4, 0);
        QTest::newRow("filters of odd and even length") << cambiar(2, 4, 8);
        {
            auto p = partes;
            p.insert(5, partes[4]);
            QTest::newRow("frame given twice") << unir(p);
        }
        {
            auto p = partes;
            p.insert(10, partes[9]);
            QTest::newRow("a fourth block") << unir(p);
        }
        {
            auto p = partes;
            p.removeAt(9);
            QTest::newRow("a block missing") << unir(p);
        }
        {
            // The reference reads all blocks as one sequence and places it
            // with the last quantization table: one that drops a subband
            // after the first block would misplace everything after it.
            auto p = partes;
            QByteArray tabla = partes[3];
            tabla[4 + 3 + 1] = 0;
            tabla[4 + 3 + 2] = 0;
            p.insert(7, tabla);
            QTest::newRow("quantization table dropping a subband between blocks") << unir(p);
        }
        {
            // A table of one code, "0" for a 16-bit zero run; the run asks
            // for more coefficients than the block has.
            auto p = partes;
            p[5] = QByteArray("\xFF\xA6\x00\x14\x00\x01", 6) + QByteArray(15, 0) + QByteArray(1, char(106));
            p[6] = p[6].left(5) + QByteArray("\x7F\xFF\x00\xFF\x00", 5);
            QTest::newRow("run past the block") << unir(p);
            p[6] = p[6].left(5) + QByteArray("\xFF\x00\xFF\x00", 4);
            QTest::newRow("code not in the table") << unir(p);
        }
    }
    void rejectsBrokenStreams()
    {
        QFETCH(QByteArray, flujo);
        const auto r = decodificar(flujo);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
        QVERIFY(r.image.pixels.empty());
    }

    // Tables that are well formed but absurd (filter taps in the billions,
    // so the sums overflow to infinity and NaN) still give a picture of the
    // declared size; built with the sanitizers this shows any undefined cast.
    void absurdTablesStillGiveAPicture()
    {
        auto partes = segmentos(flujoPequeno());
        partes[2][7] = 0;  // scale of the first low-pass tap
        const auto r = decodificar(unir(partes));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.image.pixels.size(), std::size_t(72 * 68));
    }

    // Every cut of a stream and random damage end in a result, never a crash.
    void survivesDamage()
    {
        const QByteArray base = flujoPequeno();
        for (qsizetype n = 0; n < base.size(); ++n)
            QVERIFY2(!decodificar(base.left(n)).ok, qPrintable(QString::number(n)));
        std::uint32_t semilla = 7;
        for (int i = 0; i < 3000; ++i) {
            QByteArray d = base;
            for (int k = 0; k < 1 + i % 4; ++k) {
                semilla = semilla * 1664525u + 1013904223u;
                d[qsizetype((semilla >> 8) % std::uint32_t(d.size()))] = char(semilla >> 24);
            }
            const auto r = decodificar(d);
            QVERIFY(r.ok || !r.error.empty());
            if (r.ok)
                QCOMPARE(r.image.pixels.size(), std::size_t(r.image.width) * r.image.height);
        }
    }

    void encoderRefusesImpossiblePictures_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<int>("pixeles");
        QTest::addColumn<double>("tasa");
        QTest::newRow("no width") << 0 << 10 << 0 << 0.75;
        QTest::newRow("negative height") << 10 << -1 << 0 << 0.75;
        QTest::newRow("wider than 16 bits") << 70000 << 1 << 70000 << 0.75;
        QTest::newRow("fewer pixels than said") << 10 << 10 << 99 << 0.75;
        QTest::newRow("rate 0") << 10 << 10 << 100 << 0.0;
    }
    void encoderRefusesImpossiblePictures()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(int, pixeles);
        QFETCH(double, tasa);
        std::vector<std::uint8_t> p(std::size_t(pixeles), 100);
        wsq::EncodeOptions op;
        op.bitRate = tasa;
        const auto r = wsq::encode(p, ancho, alto, op);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
    }
};

QTEST_GUILESS_MAIN(TestWsqCodec)
#include "test_wsq_codec.moc"
