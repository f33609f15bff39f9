// The WSQ codec against the NIST reference: every stream of the fixtures
// decodes as the reference decoder reconstructs it, our streams of the
// crops carry the reference encoder's layout and quantization, and the
// subband layout follows the format at odd and even sizes.
#include "ayudas_wsq.h"

#include "biometrics/wsq/wsq_internal.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <array>

using namespace kez;
using namespace kez::prueba;

// x, y, width, height of each node or subband.
using Rects = std::vector<std::array<int, 4>>;

Q_DECLARE_METATYPE(QByteArray)
Q_DECLARE_METATYPE(Rects)
Q_DECLARE_METATYPE(wsq::FilterBank)

namespace {

// The format's layout at two sizes, worked out by hand from its two trees:
// the split tree (nodes 4 and 5 put the smaller part of an odd length first
// across and down) and the quantization tree (inside the regions of nodes 0,
// 4, 5 and 14, the quarters that went through a high-pass first in a
// direction put their smaller part first in it).
// 342 x 374: every inverted split of an odd length, both directions.
const Rects kNodos342x374 = {
        {0, 0, 342, 374}, {0, 0, 171, 187}, {171, 0, 171, 187}, {0, 187, 171, 187}, {86, 0, 85, 94},
        {0, 94, 86, 93}, {86, 0, 42, 47}, {128, 0, 43, 47}, {86, 47, 42, 47}, {128, 47, 43, 47},
        {0, 94, 43, 46}, {43, 94, 43, 46}, {0, 140, 43, 47}, {43, 140, 43, 47}, {0, 0, 86, 94},
        {0, 0, 43, 47}, {43, 0, 43, 47}, {0, 47, 43, 47}, {43, 47, 43, 47}, {0, 0, 22, 24},
};
const Rects kBandas342x374 = {
        {0, 0, 11, 12}, {11, 0, 11, 12}, {0, 12, 11, 12}, {11, 12, 11, 12}, {22, 0, 21, 24}, {0, 24, 22, 23},
        {22, 24, 21, 23}, {43, 0, 21, 24}, {64, 0, 22, 24}, {43, 24, 21, 23}, {64, 24, 22, 23}, {0, 47, 22, 23},
        {22, 47, 21, 23}, {0, 70, 22, 24}, {22, 70, 21, 24}, {43, 47, 21, 23}, {64, 47, 22, 23}, {43, 70, 21, 24},
        {64, 70, 22, 24}, {86, 0, 21, 24}, {107, 0, 21, 24}, {86, 24, 21, 23}, {107, 24, 21, 23}, {128, 0, 21, 24},
        {149, 0, 22, 24}, {128, 24, 21, 23}, {149, 24, 22, 23}, {86, 47, 21, 23}, {107, 47, 21, 23}, {86, 70, 21, 24},
        {107, 70, 21, 24}, {128, 47, 21, 23}, {149, 47, 22, 23}, {128, 70, 21, 24}, {149, 70, 22, 24}, {0, 94, 22, 23},
        {22, 94, 21, 23}, {0, 117, 22, 23}, {22, 117, 21, 23}, {43, 94, 21, 23}, {64, 94, 22, 23}, {43, 117, 21, 23},
        {64, 117, 22, 23}, {0, 140, 22, 23}, {22, 140, 21, 23}, {0, 163, 22, 24}, {22, 163, 21, 24}, {43, 140, 21, 23},
        {64, 140, 22, 23}, {43, 163, 21, 24}, {64, 163, 22, 24}, {86, 94, 85, 93}, {171, 0, 85, 94}, {256, 0, 86, 94},
        {171, 94, 85, 93}, {256, 94, 86, 93}, {0, 187, 86, 93}, {86, 187, 85, 93}, {0, 280, 86, 94}, {86, 280, 85, 94},
        {171, 187, 85, 93}, {256, 187, 86, 93}, {171, 280, 85, 94}, {256, 280, 86, 94},
};
// 301 x 333: an odd picture.
const Rects kNodos301x333 = {
        {0, 0, 301, 333}, {0, 0, 151, 167}, {151, 0, 150, 167}, {0, 167, 151, 166}, {76, 0, 75, 84},
        {0, 84, 76, 83}, {76, 0, 37, 42}, {113, 0, 38, 42}, {76, 42, 37, 42}, {113, 42, 38, 42},
        {0, 84, 38, 41}, {38, 84, 38, 41}, {0, 125, 38, 42}, {38, 125, 38, 42}, {0, 0, 76, 84},
        {0, 0, 38, 42}, {38, 0, 38, 42}, {0, 42, 38, 42}, {38, 42, 38, 42}, {0, 0, 19, 21},
};
const Rects kBandas301x333 = {
        {0, 0, 10, 11}, {10, 0, 9, 11}, {0, 11, 10, 10}, {10, 11, 9, 10}, {19, 0, 19, 21}, {0, 21, 19, 21},
        {19, 21, 19, 21}, {38, 0, 19, 21}, {57, 0, 19, 21}, {38, 21, 19, 21}, {57, 21, 19, 21}, {0, 42, 19, 21},
        {19, 42, 19, 21}, {0, 63, 19, 21}, {19, 63, 19, 21}, {38, 42, 19, 21}, {57, 42, 19, 21}, {38, 63, 19, 21},
        {57, 63, 19, 21}, {76, 0, 19, 21}, {95, 0, 18, 21}, {76, 21, 19, 21}, {95, 21, 18, 21}, {113, 0, 19, 21},
        {132, 0, 19, 21}, {113, 21, 19, 21}, {132, 21, 19, 21}, {76, 42, 19, 21}, {95, 42, 18, 21}, {76, 63, 19, 21},
        {95, 63, 18, 21}, {113, 42, 19, 21}, {132, 42, 19, 21}, {113, 63, 19, 21}, {132, 63, 19, 21}, {0, 84, 19, 21},
        {19, 84, 19, 21}, {0, 105, 19, 20}, {19, 105, 19, 20}, {38, 84, 19, 21}, {57, 84, 19, 21}, {38, 105, 19, 20},
        {57, 105, 19, 20}, {0, 125, 19, 21}, {19, 125, 19, 21}, {0, 146, 19, 21}, {19, 146, 19, 21}, {38, 125, 19, 21},
        {57, 125, 19, 21}, {38, 146, 19, 21}, {57, 146, 19, 21}, {76, 84, 75, 83}, {151, 0, 75, 84}, {226, 0, 75, 84},
        {151, 84, 75, 83}, {226, 84, 75, 83}, {0, 167, 76, 83}, {76, 167, 75, 83}, {0, 250, 76, 83}, {76, 250, 75, 83},
        {151, 167, 75, 83}, {226, 167, 75, 83}, {151, 250, 75, 83}, {226, 250, 75, 83},
};

struct Tablas {
    int ancho = 0, alto = 0;
    double desplazamiento = 0, escala = 0;
    std::array<double, 64> q{}, z{};
};

double escalado(const QByteArray& s, qsizetype at)
{
    return ((std::uint8_t(s[at + 1]) << 8) | std::uint8_t(s[at + 2])) / std::pow(10.0, std::uint8_t(s[at]));
}

// The frame and the quantization table of a well-formed stream.
Tablas tablas(const QByteArray& s)
{
    Tablas t;
    qsizetype p = 2;
    while (p + 3 < s.size() && std::uint8_t(s[p]) == 0xFF) {
        const auto m = std::uint8_t(s[p + 1]);
        const int len = (std::uint8_t(s[p + 2]) << 8) | std::uint8_t(s[p + 3]);
        const qsizetype d = p + 4;
        if (m == 0xA2) {
            t.alto = (std::uint8_t(s[d + 2]) << 8) | std::uint8_t(s[d + 3]);
            t.ancho = (std::uint8_t(s[d + 4]) << 8) | std::uint8_t(s[d + 5]);
            t.desplazamiento = escalado(s, d + 6);
            t.escala = escalado(s, d + 9);
        } else if (m == 0xA5) {
            for (int k = 0; k < 64; ++k) {
                t.q[k] = escalado(s, d + 3 + 6 * k);
                t.z[k] = escalado(s, d + 6 + 6 * k);
            }
        } else if (m == 0xA3) {
            break;  // the tables come before the first block
        }
        p += 2 + len;
    }
    return t;
}

// Where the frame's height lies in a stream.
qsizetype altoDelMarco(const QByteArray& s)
{
    qsizetype p = 2;
    while (p + 3 < s.size() && std::uint8_t(s[p + 1]) != 0xA2)
        p += 2 + ((std::uint8_t(s[p + 2]) << 8) | std::uint8_t(s[p + 3]));
    return p + 6;
}

wsq::Image recorte(const wsq::Image& img, int x0, int y0, int ancho, int alto)
{
    wsq::Image r;
    r.width = ancho;
    r.height = alto;
    for (int y = y0; y < y0 + alto; ++y)
        for (int x = x0; x < x0 + ancho; ++x)
            r.pixels.push_back(img.pixels[std::size_t(y) * img.width + x]);
    return r;
}

QByteArray codificar(const wsq::Image& img, const wsq::EncodeOptions& op = {})
{
    const auto r = wsq::encode(img.pixels, img.width, img.height, op);
    if (!r.ok)
        qWarning("%s", r.error.c_str());
    return QByteArray(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()));
}

Rects comoLista(const auto& rects)
{
    Rects out;
    for (const auto& r : rects)
        out.push_back({r.x, r.y, r.w, r.h});
    return out;
}

// Where each segment with this marker starts, in order; block data is
// stepped over up to the next marker.
QList<qsizetype> posiciones(const QByteArray& s, std::uint8_t marca)
{
    QList<qsizetype> out;
    qsizetype p = 2;
    while (p + 3 < s.size() && std::uint8_t(s[p]) == 0xFF && std::uint8_t(s[p + 1]) != 0xA1) {
        const auto m = std::uint8_t(s[p + 1]);
        if (m == marca)
            out.append(p);
        p += 2 + ((std::uint8_t(s[p + 2]) << 8) | std::uint8_t(s[p + 3]));
        if (m == 0xA3)
            while (p + 1 < s.size() && !(std::uint8_t(s[p]) == 0xFF && s[p + 1] != 0))
                ++p;
    }
    return out;
}

QByteArray conLongitud(QByteArray s, qsizetype segmento, int longitud)
{
    s[segmento + 2] = char(longitud >> 8);
    s[segmento + 3] = char(longitud);
    return s;
}

wsq::FilterBank banco(int bajo, int alto, std::vector<double> mitadBaja, std::vector<double> mitadAlta)
{
    return wsq::FilterBank{bajo, alto, std::move(mitadBaja), std::move(mitadAlta)};
}

const double r2 = std::sqrt(2.0);
// The 9/7 pair with low and high swapped: lengths 7 and 9.
const wsq::FilterBank k79 = banco(7, 9, {0.78848561640566439, 0.41809227322221221, -0.04068941760955844, -0.06453888262893845},
                                  {0.85269867900940344, -0.37740285561265380, -0.11062440441842342, 0.02384946501938000,
                                   0.03782845550699546});
const wsq::FilterBank k53 = banco(5, 3, {0.75 * r2, 0.25 * r2, -0.125 * r2}, {1 / r2, -0.5 / r2});
const wsq::FilterBank k22 = banco(2, 2, {1 / r2}, {-1 / r2});
const wsq::FilterBank k26 = banco(2, 6, {1 / r2}, {-1 / r2, 1 / (8 * r2), 1 / (8 * r2)});
const wsq::FilterBank k62 = banco(6, 2, {r2 / 2, r2 / 16, -r2 / 16}, {-1 / r2});
// The taps of the reference's 9/11 stream: not an exact pair.
const wsq::FilterBank k911 = banco(9, 11, {0.7367, 0.3456, -0.0545, 0.0079, 0.0397},
                                   {0.8995, -0.4768, -0.0935, 0.1367, -0.0027, -0.0135});

// One split of a line as the format defines it, written out plainly. Odd
// lengths: the low-pass output j is centred on sample 2j, the high-pass on
// 2j + 1, and the line mirrors about its end samples. Even lengths: both
// are centred between samples 2j and 2j + 1, the line mirrors about the
// half-samples beyond its ends, and the high-pass weighs sample 2j - t by
// carried tap t and sample 2j + 1 + t by its opposite.
std::vector<double> partirLinea(const std::vector<double>& x, const wsq::FilterBank& f, bool altoPrimero)
{
    const int n = int(x.size());
    const bool impar = f.lowLength % 2 == 1;
    auto en = [&](int i) {
        if (i < 0)
            i = impar ? -i : -1 - i;
        if (i >= n)
            i = impar ? 2 * (n - 1) - i : 2 * n - 1 - i;
        return x[std::size_t(i)];
    };
    auto filtrar = [&](const std::vector<double>& mitad, int centro, bool alto) {
        double s = 0;
        for (int t = 0; t < int(mitad.size()); ++t) {
            if (impar)
                s += mitad[t] * (t == 0 ? en(centro) : en(centro - t) + en(centro + t));
            else
                s += mitad[t] * (alto ? en(centro - t) - en(centro + 1 + t) : en(centro - t) + en(centro + 1 + t));
        }
        return s;
    };
    std::vector<double> bajo, alto;
    for (int j = 0; j < (n + 1) / 2; ++j)
        bajo.push_back(filtrar(f.lowHalf, 2 * j, false));
    for (int j = 0; j < n / 2; ++j)
        alto.push_back(filtrar(f.highHalf, impar ? 2 * j + 1 : 2 * j, true));
    std::vector<double>& primero = altoPrimero ? alto : bajo;
    primero.insert(primero.end(), (altoPrimero ? bajo : alto).begin(), (altoPrimero ? bajo : alto).end());
    return primero;
}

// Every split of the tree, the rows of a node and then its columns.
void descomponerALaLetra(std::vector<double>& plano, int ancho, const wsq::detail::Tree& t, const wsq::FilterBank& f)
{
    for (const auto& nodo : t.nodes) {
        const auto& r = nodo.r;
        for (int y = r.y; y < r.y + r.h; ++y) {
            std::vector<double> l(plano.begin() + y * ancho + r.x, plano.begin() + y * ancho + r.x + r.w);
            l = partirLinea(l, f, nodo.invRows);
            std::copy(l.begin(), l.end(), plano.begin() + y * ancho + r.x);
        }
        for (int x = r.x; x < r.x + r.w; ++x) {
            std::vector<double> l;
            for (int y = r.y; y < r.y + r.h; ++y)
                l.push_back(plano[std::size_t(y) * ancho + x]);
            l = partirLinea(l, f, nodo.invCols);
            for (int y = r.y; y < r.y + r.h; ++y)
                plano[std::size_t(y) * ancho + x] = l[std::size_t(y - r.y)];
        }
    }
}

}  // namespace

class TestWsqReferencia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Streams of many sizes from the reference encoder and others, among
    // them one made with 9/11-tap filters.
    void decodesEveryStreamAsTheReference_data()
    {
        QTest::addColumn<QString>("nombre");
        const QStringList flujos = QDir(muestra("streams")).entryList({"*.wsq"}, QDir::Files, QDir::Name);
        for (const QString& f : flujos)
            QTest::newRow(qPrintable(f)) << f.chopped(4);
        if (flujos.size() < 10)
            QTest::newRow("fixtures missing") << QString();
    }
    void decodesEveryStreamAsTheReference()
    {
        QFETCH(QString, nombre);
        const auto r = wsq::decode(bytes(leerTodo(muestra("streams/" + nombre + ".wsq"))));
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image ref = leerMuestraPgm("streams/" + nombre + ".decoded.pgm");
        QVERIFY(!ref.pixels.empty());
        QCOMPARE(r.image.width, ref.width);
        QCOMPARE(r.image.height, ref.height);
        QVERIFY2(mayorDiferencia(r.image, ref) <= 1, qPrintable(QString::number(mayorDiferencia(r.image, ref))));
    }

    // Our stream of a crop against the reference encoder's stream of it: the
    // same frame, the same bin widths, the same picture once decoded (by
    // the reference decoder on its side) and the same size.
    void encodesTheCropsAsTheReference_data()
    {
        QTest::addColumn<QString>("recorte");
        QTest::newRow("256x258") << "crop-256x258";
        QTest::newRow("258x256") << "crop-258x256";
    }
    void encodesTheCropsAsTheReference()
    {
        QFETCH(QString, recorte);
        const wsq::Image original = leerMuestraPgm("streams/" + recorte + ".pgm");
        const QByteArray nuestro = codificar(original);
        const QByteArray suyo = leerTodo(muestra("streams/" + recorte + ".reference.wsq"));
        QVERIFY(!suyo.isEmpty());

        const Tablas a = tablas(nuestro), b = tablas(suyo);
        QCOMPARE(a.ancho, b.ancho);
        QCOMPARE(a.alto, b.alto);
        QCOMPARE(a.desplazamiento, b.desplazamiento);
        QCOMPARE(a.escala, b.escala);
        for (int k = 0; k < 64; ++k) {
            QCOMPARE(a.q[k] == 0.0, b.q[k] == 0.0);
            // The widths carry five digits; the last may round either way.
            QVERIFY2(std::abs(a.q[k] - b.q[k]) <= 2e-5 * b.q[k], qPrintable(QString::number(k)));
            QVERIFY2(std::abs(a.z[k] - b.z[k]) <= 2e-5 * b.z[k], qPrintable(QString::number(k)));
        }

        const auto r = wsq::decode(bytes(nuestro));
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image deReferencia = leerMuestraPgm("streams/" + recorte + ".reference.decoded.pgm");
        QVERIFY2(mayorDiferencia(r.image, deReferencia) <= 1,
                 qPrintable(QString::number(mayorDiferencia(r.image, deReferencia))));
        QVERIFY2(std::abs(nuestro.size() - suyo.size()) <= 0.01 * suyo.size(),
                 qPrintable(QStringLiteral("%1 / %2").arg(nuestro.size()).arg(suyo.size())));
    }

    void layoutFollowsTheFormat_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<Rects>("nodos");
        QTest::addColumn<Rects>("bandas");
        QTest::newRow("342x374") << 342 << 374 << kNodos342x374 << kBandas342x374;
        QTest::newRow("301x333") << 301 << 333 << kNodos301x333 << kBandas301x333;
    }
    void layoutFollowsTheFormat()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(Rects, nodos);
        QFETCH(Rects, bandas);
        const wsq::detail::Tree t = wsq::detail::buildTree(ancho, alto);
        std::vector<wsq::detail::Rect> n;
        for (const auto& node : t.nodes)
            n.push_back(node.r);
        QCOMPARE(comoLista(n), nodos);
        QCOMPARE(comoLista(t.bands), bandas);
    }

    // Without quantization the transform gives the picture back, at odd and
    // even sizes down to the smallest the format carries.
    void transformIsExact()
    {
        wsq::detail::Filters f;
        std::string error;
        QVERIFY(wsq::detail::prepareFilters(wsq::FilterBank::standard(), f, error));
        for (int ancho : {65, 66, 67, 97, 130, 301})
            for (int alto : {65, 68, 71, 99, 333}) {
                std::vector<float> plano(std::size_t(ancho) * alto);
                for (std::size_t i = 0; i < plano.size(); ++i)
                    plano[i] = float(50 * std::sin(0.37 * double(i)) + 30 * std::cos(0.011 * double(i)));
                const std::vector<float> original = plano;
                const auto t = wsq::detail::buildTree(ancho, alto);
                wsq::detail::decompose(plano.data(), ancho, t, f);
                wsq::detail::reconstruct(plano.data(), ancho, t, f);
                float peor = 0;
                for (std::size_t i = 0; i < plano.size(); ++i)
                    peor = std::max(peor, std::abs(plano[i] - original[i]));
                QVERIFY2(peor < 1e-3f, qPrintable(QStringLiteral("%1x%2: %3").arg(ancho).arg(alto).arg(peor)));
            }
    }

    // The transform against the format's definition written out plainly, for
    // filters of every kind a transform table may carry: odd lengths of
    // both kinds (9/7, 7/9), short ones (5/3), even ones (2/2, 2/6, 6/2),
    // and taps that are not an exact pair. What the encoder computes is
    // that definition; what the decoder computes gives the picture back
    // from it whenever the pair is exact.
    void transformFollowsTheFormat_data()
    {
        QTest::addColumn<wsq::FilterBank>("filtros");
        QTest::addColumn<bool>("exacto");
        QTest::newRow("9/7") << wsq::FilterBank::standard() << true;
        QTest::newRow("7/9") << k79 << true;
        QTest::newRow("5/3") << k53 << true;
        QTest::newRow("9/11 of the reference stream") << k911 << false;
        QTest::newRow("2/2") << k22 << true;
        QTest::newRow("2/6") << k26 << true;
        QTest::newRow("6/2") << k62 << true;
    }
    void transformFollowsTheFormat()
    {
        QFETCH(wsq::FilterBank, filtros);
        QFETCH(bool, exacto);
        wsq::detail::Filters f;
        std::string error;
        QVERIFY2(wsq::detail::prepareFilters(filtros, f, error), error.c_str());
        for (auto [ancho, alto] : {std::pair{97, 130}, {130, 97}, {128, 128}, {301, 333}}) {
            const auto t = wsq::detail::buildTree(ancho, alto);
            QVERIFY(wsq::detail::linesLongEnough(t, f));
            std::vector<double> aLaLetra(std::size_t(ancho) * alto);
            for (std::size_t i = 0; i < aLaLetra.size(); ++i)
                aLaLetra[i] = 50 * std::sin(0.37 * double(i)) + 30 * std::cos(0.011 * double(i));
            const std::vector<float> original(aLaLetra.begin(), aLaLetra.end());
            descomponerALaLetra(aLaLetra, ancho, t, filtros);

            std::vector<float> plano = original;
            wsq::detail::decompose(plano.data(), ancho, t, f);
            double peor = 0, mayor = 0;
            for (std::size_t i = 0; i < plano.size(); ++i) {
                peor = std::max(peor, std::abs(plano[i] - aLaLetra[i]));
                mayor = std::max(mayor, std::abs(aLaLetra[i]));
            }
            QVERIFY2(peor <= 1e-5 * mayor, qPrintable(QStringLiteral("%1x%2: %3").arg(ancho).arg(alto).arg(peor)));

            if (!exacto)
                continue;
            plano.assign(aLaLetra.begin(), aLaLetra.end());
            wsq::detail::reconstruct(plano.data(), ancho, t, f);
            float lejos = 0;
            for (std::size_t i = 0; i < plano.size(); ++i)
                lejos = std::max(lejos, std::abs(plano[i] - original[i]));
            QVERIFY2(lejos < 1e-2f, qPrintable(QStringLiteral("%1x%2: %3").arg(ancho).arg(alto).arg(lejos)));
        }
    }

    // Streams that carry other filters keep the picture about as well as
    // the 9/7 pair (each under 1 dB of what it gives here; read with the
    // wrong signs, an even pair falls to 12 dB). The reference encoder
    // writes 58 as the length of the transform table whatever it carries;
    // such a table reads the same.
    void otherFiltersKeepThePicture_data()
    {
        QTest::addColumn<wsq::FilterBank>("filtros");
        QTest::addColumn<double>("minimo");
        QTest::newRow("9/7") << wsq::FilterBank::standard() << 25.5;
        QTest::newRow("7/9") << k79 << 24.3;
        QTest::newRow("5/3") << k53 << 24.4;
        QTest::newRow("2/2") << k22 << 22.3;
        QTest::newRow("2/6") << k26 << 24.7;
        QTest::newRow("6/2") << k62 << 21.6;
    }
    void otherFiltersKeepThePicture()
    {
        QFETCH(wsq::FilterBank, filtros);
        QFETCH(double, minimo);
        const wsq::Image original = leerMuestraPgm("finger-a.pgm");
        wsq::EncodeOptions op;
        op.filters = filtros;
        const QByteArray s = codificar(original, op);
        const qsizetype dtt = posiciones(s, 0xA4).value(0, -1);
        QVERIFY(dtt > 0);
        QCOMPARE(int(std::uint8_t(s[dtt + 4])), filtros.lowLength);
        QCOMPARE(int(std::uint8_t(s[dtt + 5])), filtros.highLength);
        const auto r = wsq::decode(bytes(s));
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY2(psnr(original, r.image) >= minimo, qPrintable(QString::number(psnr(original, r.image))));

        const auto r58 = wsq::decode(bytes(conLongitud(s, dtt, 58)));
        QVERIFY2(r58.ok, r58.error.c_str());
        QVERIFY(r58.image.pixels == r.image.pixels);
    }

    // A stream of the fixtures with an even pair, made once and kept: the
    // signs of its high-pass taps are fixed by the file, not by this code.
    void decodesAStoredStreamOfOtherFilters()
    {
        const auto r = wsq::decode(bytes(leerTodo(muestra("made/crop-256x258.2-6.wsq"))));
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image original = leerMuestraPgm("streams/crop-256x258.pgm");
        QCOMPARE(r.image.width, original.width);
        QCOMPARE(r.image.height, original.height);
        QVERIFY2(psnr(original, r.image) > 25.0, qPrintable(QString::number(psnr(original, r.image))));
    }

    // What the reference reader lets pass where the picture is still whole:
    // coefficients split into blocks otherwise (it reads one sequence),
    // padding longer than a byte after a block, symbols after the picture's
    // last coefficient (it leaves them unread), and lengths of the block
    // header, the frame and the transform table that disagree with their
    // fixed layout (it reads the layout). Each decodes as the reference
    // decoded the untouched stream.
    void readsWhatTheReferenceReads_data()
    {
        QTest::addColumn<QByteArray>("flujo");
        QTest::addColumn<QString>("esperado");
        const QByteArray recorte = leerTodo(muestra("streams/crop-256x258.reference.wsq"));
        const QString decodificado = "streams/crop-256x258.reference.decoded.pgm";
        const auto bloques = posiciones(recorte, 0xA3);
        const qsizetype marco = posiciones(recorte, 0xA2).value(0);
        QVERIFY(bloques.size() == 3 && marco > 0);
        QTest::newRow("blocks 2 and 3 in one") << leerTodo(muestra("made/crop-256x258.reference.one-block-2-3.wsq"))
                                               << decodificado;
        QTest::newRow("a byte more of padding after block 1")
            << QByteArray(recorte).insert(posiciones(recorte, 0xA6).value(1), QByteArray("\xFF\x00", 2))
            << decodificado;
        QTest::newRow("two bytes of zeros after the last block")
            << QByteArray(recorte).insert(recorte.size() - 2, QByteArray(2, 0)) << decodificado;
        QTest::newRow("block header said to be 4 bytes") << conLongitud(recorte, bloques[1], 4) << decodificado;
        QTest::newRow("block header said to be 2 bytes") << conLongitud(recorte, bloques[2], 2) << decodificado;
        QTest::newRow("frame said to be 18 bytes") << conLongitud(recorte, marco, 18) << decodificado;
        const QByteArray taps911 = leerTodo(muestra("streams/nist-911taps-666x758.wsq"));
        QTest::newRow("9/11 table said to be 58 bytes")
            << conLongitud(taps911, posiciones(taps911, 0xA4).value(0), 58) << "streams/nist-911taps-666x758.decoded.pgm";
    }
    void readsWhatTheReferenceReads()
    {
        QFETCH(QByteArray, flujo);
        QFETCH(QString, esperado);
        const auto r = wsq::decode(bytes(flujo));
        QVERIFY2(r.ok, r.error.c_str());
        const wsq::Image ref = leerMuestraPgm(esperado);
        QCOMPARE(r.image.width, ref.width);
        QCOMPARE(r.image.height, ref.height);
        QVERIFY2(mayorDiferencia(r.image, ref) <= 1, qPrintable(QString::number(mayorDiferencia(r.image, ref))));
    }

    // At every size the 64 subbands cover the picture once.
    void subbandsTileThePicture()
    {
        for (int ancho : {65, 66, 67, 70, 81, 97, 128, 129, 255, 301, 342, 513})
            for (int alto : {65, 68, 71, 86, 99, 130, 257, 333, 374, 1001}) {
                const auto t = wsq::detail::buildTree(ancho, alto);
                std::vector<int> veces(std::size_t(ancho) * alto, 0);
                for (const auto& b : t.bands)
                    for (int y = b.y; y < b.y + b.h; ++y)
                        for (int x = b.x; x < b.x + b.w; ++x)
                            ++veces[std::size_t(y) * ancho + x];
                QVERIFY2(std::all_of(veces.begin(), veces.end(), [](int v) { return v == 1; }),
                         qPrintable(QStringLiteral("%1x%2").arg(ancho).arg(alto)));
            }
    }

    // Crops of the fingers at odd sizes. Three share their size with streams
    // of the fixtures, so the decoder that reads them back is the one shown
    // above to decode as the reference at exactly that layout; the others
    // have their layout checked against the format above.
    void roundTripOfCrops_data()
    {
        QTest::addColumn<QString>("dedo");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("301x333") << "finger-a.pgm" << 301 << 333;
        QTest::newRow("342x374") << "finger-c.pgm" << 342 << 374;
        QTest::newRow("344x370 (as nist-tip)") << "finger-b.pgm" << 344 << 370;
        QTest::newRow("375x526 (as nist-b)") << "finger-b.pgm" << 375 << 526;
        QTest::newRow("268x381 (as other)") << "finger-c.pgm" << 268 << 381;
        QTest::newRow("333x301") << "finger-a.pgm" << 333 << 301;
    }
    void roundTripOfCrops()
    {
        QFETCH(QString, dedo);
        QFETCH(int, ancho);
        QFETCH(int, alto);
        const wsq::Image entero = leerMuestraPgm(dedo);
        const wsq::Image original =
            recorte(entero, (entero.width - ancho) / 2, (entero.height - alto) / 2, ancho, alto);
        const QByteArray s = codificar(original);
        const Tablas t = tablas(s);
        QCOMPARE(t.ancho, ancho);
        QCOMPARE(t.alto, alto);
        const auto r = wsq::decode(bytes(s));
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.image.width, ancho);
        QCOMPARE(r.image.height, alto);
        // Like the reference, the encoder trusts its rate estimate and does
        // not iterate: a crop full of ridges lands somewhat above the target.
        const double bpp = 8.0 * s.size() / double(original.pixels.size());
        QVERIFY2(bpp > 0.5 && bpp <= 0.9, qPrintable(QString::number(bpp)));
        QVERIFY2(psnr(original, r.image) > 24.0, qPrintable(QString::number(psnr(original, r.image))));
    }

    // A frame that does not describe the coded data is an error, whichever
    // way it is wrong.
    void frameMustFitTheData_data()
    {
        QTest::addColumn<QByteArray>("flujo");
        const QByteArray base = leerTodo(muestra("reference-a.wsq"));
        const qsizetype at = altoDelMarco(base);
        auto conAlto = [&](int alto) {
            QByteArray s = base;
            s[at] = char(alto >> 8);
            s[at + 1] = char(alto);
            return s;
        };
        QTest::newRow("height 1") << conAlto(1);
        QTest::newRow("one row less") << conAlto(496);
        QTest::newRow("one row more") << conAlto(498);
        QTest::newRow("half the rows") << conAlto(248);
        QByteArray ancho = base;
        ancho[at + 3] = char(std::uint8_t(ancho[at + 3]) - 1);
        QTest::newRow("one column less") << ancho;
    }
    void frameMustFitTheData()
    {
        QFETCH(QByteArray, flujo);
        QVERIFY(wsq::decode(bytes(leerTodo(muestra("reference-a.wsq")))).ok);
        const auto r = wsq::decode(bytes(flujo));
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
        QVERIFY(r.image.pixels.empty());
    }

    // The reference transform mirrors each line once at its ends; with the
    // 9/7 filters a split of a line under 5 samples would read beyond it, so
    // below 65 pixels either way the format has no picture to give.
    void smallestPictures_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<bool>("cabe");
        QTest::newRow("1x1") << 1 << 1 << false;
        QTest::newRow("32x32") << 32 << 32 << false;
        QTest::newRow("64x64") << 64 << 64 << false;
        QTest::newRow("64x400") << 64 << 400 << false;
        QTest::newRow("400x64") << 400 << 64 << false;
        QTest::newRow("65x65") << 65 << 65 << true;
        QTest::newRow("65x400") << 65 << 400 << true;
        QTest::newRow("96x96") << 96 << 96 << true;
    }
    void smallestPictures()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(bool, cabe);
        const wsq::Image original = crestas(ancho, alto);
        const auto e = wsq::encode(original.pixels, ancho, alto);
        QCOMPARE(e.ok, cabe);
        if (!cabe) {
            QCOMPARE(e.error, std::string("WSQ: imagen demasiado pequeña para la transformada"));
            return;
        }
        const auto r = wsq::decode(e.data);
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY2(psnr(original, r.image) > 25.0, qPrintable(QString::number(psnr(original, r.image))));
    }
};

QTEST_GUILESS_MAIN(TestWsqReferencia)
#include "test_wsq_referencia.moc"
