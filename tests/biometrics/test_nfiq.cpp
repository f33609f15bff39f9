// NFIQ grading: the NIST reference's grades and features on the shared
// fingers, the result codes of degenerate pictures, the grade texts and
// average, the grade list, and the kez-nfiq tool.
#include "ayudas_wsq.h"
#include "biometrics/calidad_huella.h"
#include "biometrics/nfiq/nfiq.h"

#include <QProcess>
#include <QtTest>

#include <cmath>
#include <random>

using namespace kez;
using namespace kez::prueba;

Q_DECLARE_METATYPE(kez::Dedos)

namespace {

wsq::Image plana(int ancho, int alto, std::uint8_t gris)
{
    wsq::Image img;
    img.width = ancho;
    img.height = alto;
    img.pixels.assign(std::size_t(ancho) * alto, gris);
    return img;
}

wsq::Image ruido(int ancho, int alto)
{
    wsq::Image img = plana(ancho, alto, 0);
    std::mt19937 gen(13);
    for (auto& p : img.pixels)
        p = std::uint8_t(gen() & 0xff);
    return img;
}

// Straight ridges 9 pixels apart: ridge flow everywhere, no minutia.
wsq::Image rayas(int ancho, int alto)
{
    wsq::Image img = plana(ancho, alto, 0);
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x)
            img.pixels[std::size_t(y) * ancho + x] = std::uint8_t(128 + 100 * std::sin(2 * M_PI * (x + 0.5 * y) / 9.0));
    return img;
}

wsq::Image recortar(const wsq::Image& img, int ancho)
{
    wsq::Image r = plana(ancho, img.height, 0);
    for (int y = 0; y < img.height; ++y)
        std::copy_n(img.pixels.begin() + std::ptrdiff_t(y) * img.width, ancho, r.pixels.begin() + std::ptrdiff_t(y) * ancho);
    return r;
}

Dedos dedos(std::initializer_list<EstadoDedo> primeros)
{
    Dedos d{};
    std::size_t i = 0;
    for (const EstadoDedo& e : primeros)
        d[i++] = e;
    return d;
}

struct VistaGrabada : VistaCalidad {
    QString titulo;
    QStringList texto;
    QList<int> pasos;
    QString ultimoEstado;
    void iniciar(const QString& t, int maximo) override
    {
        titulo = t;
        pasos << -maximo;
    }
    void lineas(const QStringList& t) override { texto = t; }
    void progreso(int p) override { pasos << p; }
    void estado(const QString& t) override { ultimoEstado = t; }
};

}  // namespace

class TestNfiq : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadQualityLibrary(); }

    // Features as NIST's nfiq prints them: 1-7 whole, 8-11 six decimals.
    void referenceGrades_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("rasgos");
        QTest::addColumn<int>("grado");
        QTest::addColumn<QString>("confianza");
        const char* filas[][4] = {
            {"finger-a.pgm", "4011 120 72 72 72 44 0 0.087509 0.064074 0.154824 0.693593", "1", "0.70"},
            {"finger-b.pgm", "4064 172 78 78 74 72 32 0.107530 0.110974 0.237697 0.543799", "1", "0.49"},
            {"finger-c.pgm", "2977 110 33 33 33 13 0 0.136043 0.176688 0.291569 0.395700", "3", "0.35"},
            {"grading/finger-a-blur.pgm", "3942 95 5 4 0 0 0 0.136225 0.355403 0.389396 0.118975", "3", "0.35"},
            {"grading/finger-a-corner.pgm", "891 26 9 9 9 5 0 0.168350 0.112233 0.164983 0.554433", "3", "0.46"},
            {"grading/finger-b-blur4.pgm", "", "5", "1.00"},
            {"grading/finger-b-noise.pgm", "4150 196 77 77 75 72 43 0.106988 0.138313 0.247470 0.507229", "2", "0.47"},
            {"grading/finger-b-soft.pgm", "3835 136 72 72 69 21 2 0.112907 0.092568 0.259713 0.534811", "1", "0.56"},
            {"grading/finger-c-blur.pgm", "596 11 0 0 0 0 0 0.708054 0.223154 0.057047 0.011745", "5", "0.42"},
            {"grading/finger-c-lowcontrast.pgm", "2527 78 26 26 0 0 0 0.125445 0.206569 0.256035 0.411951", "3", "0.38"},
            {"grading/finger-c-noisy.pgm", "3355 184 18 18 17 0 0 0.118629 0.410730 0.257526 0.213115", "4", "0.54"},
            {"grading/finger-c-rot90.pgm", "2982 133 27 27 27 13 0 0.127096 0.194165 0.298457 0.380282", "3", "0.40"},
            {"grading/flat-300.pgm", "", "5", "1.00"},
        };
        for (const auto& f : filas)
            QTest::newRow(f[0]) << QString::fromLatin1(f[0]) << QString::fromLatin1(f[1]) << QString::fromLatin1(f[2]).toInt()
                                << QString::fromLatin1(f[3]);
    }
    void referenceGrades()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, rasgos);
        QFETCH(int, grado);
        QFETCH(QString, confianza);
        const wsq::Image img = leerMuestraPgm(archivo);
        QVERIFY(!img.pixels.empty());
        const nfiq::Result r = nfiq::grade(img.pixels.data(), img.width, img.height);
        QCOMPARE(r.grade, grado);
        QCOMPARE(QString::number(double(r.confidence), 'f', 2), confianza);
        if (rasgos.isEmpty()) {
            QCOMPARE(r.code, int(nfiq::TooFewMinutiae));
            QVERIFY(r.minutiae <= 5);
            return;
        }
        QCOMPARE(r.code, int(nfiq::Graded));
        QStringList nuestros;
        for (int k = 0; k < nfiq::kFeatures; ++k)
            nuestros << (k < 7 ? QString::number(int(r.features[std::size_t(k)]))
                               : QString::number(double(r.features[std::size_t(k)]), 'f', 6));
        QCOMPARE(nuestros.join(u' '), rasgos);
    }

    // The capture's path: codes and quality through GradeFinger.
    void gradeFinger_data()
    {
        QTest::addColumn<wsq::Image>("imagen");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<int>("calidad");
        QTest::newRow("width 0") << wsq::Image{} << kFaltaImagen << -7;
        QTest::newRow("1 x 1") << plana(1, 1, 0) << kImagenVacia << 5;
        QTest::newRow("3 wide: cut to nothing") << plana(3, 400, 90) << kImagenVacia << 5;
        QTest::newRow("24 x 24") << ruido(24, 24) << kImagenVacia << 5;
        QTest::newRow("flat grey") << plana(300, 300, 128) << kFaltanMinucias << 5;
        QTest::newRow("flat black") << plana(400, 500, 0) << kFaltanMinucias << 5;
        QTest::newRow("straight ridges") << rayas(300, 300) << kFaltanMinucias << 5;
        QTest::newRow("white noise: graded, worst") << ruido(300, 300) << kCalificada << 5;
        QTest::newRow("graded finger") << leerMuestraPgm("finger-b.pgm") << kCalificada << 1;
    }
    void gradeFinger()
    {
        QFETCH(wsq::Image, imagen);
        QFETCH(int, codigo);
        QFETCH(int, calidad);
        int q = -7;
        QCOMPARE(GradeFinger(imagen, q), codigo);
        QCOMPARE(q, calidad);
    }

    // A picture 263 wide is graded on its first 260 columns.
    void gradeFingerCutsToMultipleOf4()
    {
        const wsq::Image esquina = leerMuestraPgm("grading/finger-a-corner.pgm");
        wsq::Image ancha = plana(esquina.width + 3, esquina.height, 255);
        for (int y = 0; y < esquina.height; ++y)
            for (int x = 0; x < esquina.width; ++x)
                ancha.pixels[std::size_t(y) * ancha.width + x] = esquina.pixels[std::size_t(y) * esquina.width + x];
        int q = 0;
        QCOMPARE(GradeFinger(ancha, q), kCalificada);
        QCOMPARE(q, 3);
        // Whatever the extra columns hold.
        for (int y = 0; y < ancha.height; ++y)
            for (int x = esquina.width; x < ancha.width; ++x)
                ancha.pixels[std::size_t(y) * ancha.width + x] = std::uint8_t((x * 7 + y * 13) & 0xff);
        int q2 = 0;
        QCOMPARE(GradeFinger(ancha, q2), kCalificada);
        QCOMPARE(q2, 3);
        const wsq::Image c = recortar(leerMuestraPgm("finger-c.pgm"), 452);
        const nfiq::Result r = nfiq::grade(c.pixels.data(), c.width, c.height);
        int q3 = 0;
        QCOMPARE(GradeFinger(leerMuestraPgm("finger-c.pgm"), q3), r.code);
        QCOMPARE(q3, r.grade);
    }

    void gradeText_data()
    {
        QTest::addColumn<int>("calidad");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("graded 2") << 2 << kCalificada << QStringLiteral("2 (Muy buena)");
        QTest::newRow("never graded") << 0 << kSinCalificar << QStringLiteral("0 (Error: falta huella!)");
        QTest::newRow("no minutiae") << 5 << kFaltanMinucias << QStringLiteral("5 (Mala, Faltan minucias)");
        QTest::newRow("empty") << 5 << kImagenVacia << QStringLiteral("5 (Mala, Imagen vacía)");
        QTest::newRow("no library") << 0 << kFaltaBiblioteca << QStringLiteral("0 (Error: falta huella!, ERROR: Falta GBNFIQ.DLL)");
        QTest::newRow("no picture") << 0 << kFaltaImagen << QStringLiteral("0 (Error: falta huella!, Falta cargar la imagen)");
        QTest::newRow("no memory") << 0 << kFaltaMemoria
                                   << QStringLiteral("0 (Error: falta huella!, Falta memoria para procesar la imagen)");
        QTest::newRow("1, 3, 4") << 1 << kCalificada << QStringLiteral("1 (Excelente)");
        QTest::newRow("3") << 3 << kCalificada << QStringLiteral("3 (Buena)");
        QTest::newRow("4") << 4 << kCalificada << QStringLiteral("4 (Regular)");
        QTest::newRow("average of none") << 9 << kCalificada << QStringLiteral("9 (Error: No hay impresiones)");
        QTest::newRow("other value") << 7 << 99 << QStringLiteral("7 ()");
    }
    void gradeText()
    {
        QFETCH(int, calidad);
        QFETCH(int, estado);
        QFETCH(QString, texto);
        QCOMPARE(textoGrado({calidad, estado}), texto);
    }

    void average_data()
    {
        QTest::addColumn<Dedos>("dedos");
        QTest::addColumn<int>("promedio");
        QTest::newRow("1 2 3, seven not graded") << dedos({{1, 0}, {2, 0}, {3, 0}}) << 2;
        QTest::newRow("status 1 left out") << dedos({{1, 0}, {2, 0}, {4, kImagenVacia}}) << 1;
        QTest::newRow("fractions dropped") << dedos({{2, 0}, {3, 0}}) << 2;
        QTest::newRow("none graded") << dedos({{5, kFaltanMinucias}}) << 9;
        QTest::newRow("nothing") << Dedos{} << 9;
    }
    void average()
    {
        QFETCH(Dedos, dedos);
        QFETCH(int, promedio);
        QCOMPARE(promedioCalidad(dedos), promedio);
    }

    void gradeList()
    {
        VistaGrabada v;
        const Dedos d = dedos({{1, 0}, {2, 0}, {3, 0}, {5, kFaltanMinucias}});
        QCOMPARE(ShowGradeList(QStringLiteral("Calidad de la huella"), d, v), 2);
        QCOMPARE(v.titulo, QStringLiteral("Calidad de la huella"));
        QCOMPARE(v.texto.size(), 12);
        QCOMPARE(v.texto[0], QStringLiteral("Calidad de la huella"));
        QCOMPARE(v.texto[1], QStringLiteral("Promedio = 2 (Muy buena)"));
        QCOMPARE(v.texto[2], QStringLiteral("Pulgar Derecho = 1 (Excelente)"));
        QCOMPARE(v.texto[5], QStringLiteral("Anular Derecho = 5 (Mala, Faltan minucias)"));
        QCOMPARE(v.texto[6], QStringLiteral("Meñique Derecho = 0 (Error: falta huella!)"));
        QCOMPARE(v.texto[11], QStringLiteral("Meñique Izquierdo = 0 (Error: falta huella!)"));
        QCOMPARE(v.pasos, (QList<int>{-10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(v.ultimoEstado, QStringLiteral("Listo!"));
        QCOMPARE(nombreDedo(0), QStringLiteral("Desconocido"));
    }

    void librariesAlwaysLoaded()
    {
        QVERIFY(LoadQualityLibrary());
        QVERIFY(LoadWsqLibrary());
        QVERIFY(QualityLibraryLoaded());
        QVERIFY(WsqLibraryLoaded());
        QVERIFY(!FetchQualityLibrary());
    }

    void tool()
    {
        QProcess p;
        p.start(QStringLiteral(KEZ_NFIQ_TOOL), {QStringLiteral("--features"), muestra("finger-a.pgm"),
                                               muestra("reference-a.wsq"), muestra("grading/flat-300.pgm"),
                                               muestra("README.md")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);  // the README is no picture
        const QStringList lineas = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.size(), 3);
        QCOMPARE(lineas[0], muestra("finger-a.pgm") +
                                QStringLiteral("\t1\t0\t120\t4011\t120\t72\t72\t72\t44\t0\t0.087509\t0.064074\t0.154824\t0.693593"
                                               "\t0.7009\t0.1149\t0.0428\t0.0051\t0.0060"));
        const QStringList wsqLinea = lineas[1].split(u'\t');
        QCOMPARE(wsqLinea.size(), 4 + 11 + 5);
        QCOMPARE(wsqLinea[2], QStringLiteral("0"));
        QVERIFY(lineas[2].startsWith(muestra("grading/flat-300.pgm") + QStringLiteral("\t5\t2\t0\t")));
        QVERIFY(p.readAllStandardError().contains("README.md"));

        p.start(QStringLiteral(KEZ_NFIQ_TOOL), {muestra("finger-c.pgm")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), muestra("finger-c.pgm") + QStringLiteral("\t3\t0\t110\n"));
    }
};

QTEST_GUILESS_MAIN(TestNfiq)
#include "test_nfiq.moc"
