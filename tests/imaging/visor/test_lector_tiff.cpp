#include "imaging/visor/lector_tiff.h"
#include "tests/imaging/visor/tiff_prueba.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <tiffio.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace kez;
using namespace kez::prueba;

Q_DECLARE_METATYPE(kez::prueba::Clase)

namespace {

// Largest difference of one channel between two pictures of one size,
// looking only where `mirar` says.
template <typename Mirar>
int diferencia(const QImage& a, const QImage& b, Mirar mirar)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int peor = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            if (mirar(i, j)) {
                const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
                peor = qMax(peor, qMax(qAbs(qRed(p) - qRed(q)),
                                       qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
            }
    return peor;
}

int diferencia(const QImage& a, const QImage& b)
{
    return diferencia(a, b, [](int, int) { return true; });
}

// What the eye should see for orientation `o` of a stored picture, from the
// meaning of the tag (where row 0 and column 0 go).
QImage vista(const QImage& s, int o)
{
    const int W = s.width(), H = s.height();
    const bool traspuesta = o > 4;
    QImage v(traspuesta ? H : W, traspuesta ? W : H, QImage::Format_RGB32);
    for (int y = 0; y < v.height(); ++y)
        for (int x = 0; x < v.width(); ++x) {
            QPoint f;
            switch (o) {
            case 1: f = {x, y}; break;
            case 2: f = {W - 1 - x, y}; break;
            case 3: f = {W - 1 - x, H - 1 - y}; break;
            case 4: f = {x, H - 1 - y}; break;
            case 5: f = {y, x}; break;
            case 6: f = {y, H - 1 - x}; break;
            case 7: f = {W - 1 - y, H - 1 - x}; break;
            case 8: f = {W - 1 - y, x}; break;
            }
            v.setPixel(x, y, s.pixel(f));
        }
    return v;
}

// Everything written to stderr while it lives.
class CapturaStderr {
public:
    explicit CapturaStderr(const QString& ruta) : ruta_(ruta)
    {
        std::fflush(stderr);
        copia_ = dup(2);
        const int fd = open(QFile::encodeName(ruta).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~CapturaStderr() { terminar(); }
    QByteArray terminar()
    {
        if (copia_ >= 0) {
            std::fflush(stderr);
            dup2(copia_, 2);
            close(copia_);
            copia_ = -1;
        }
        QFile f(ruta_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QString ruta_;
    int copia_ = -1;
};

}  // namespace

class TestLectorTiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paginasPorCompresion_data()
    {
        QTest::addColumn<Clase>("clase");
        QTest::addColumn<int>("compresion");
        QTest::addColumn<bool>("mosaico");
        QTest::addColumn<uint>("opcionesG3");
        QTest::addColumn<QImage::Format>("formato");

        const auto mono = QImage::Format_Mono, gris = QImage::Format_Grayscale8, rgb = QImage::Format_RGB32;
        QTest::newRow("Group 4, 0 blanco") << Clase::MonoBlancoCero << COMPRESSION_CCITTFAX4 << false << 0u << mono;
        QTest::newRow("Group 4, 0 negro") << Clase::MonoNegroCero << COMPRESSION_CCITTFAX4 << false << 0u << mono;
        QTest::newRow("Group 3 1D") << Clase::MonoBlancoCero << COMPRESSION_CCITTFAX3 << false << 0u << mono;
        QTest::newRow("Group 3 2D") << Clase::MonoBlancoCero << COMPRESSION_CCITTFAX3 << false
                                    << uint(GROUP3OPT_2DENCODING) << mono;
        QTest::newRow("1 bit sin comprimir") << Clase::MonoNegroCero << COMPRESSION_NONE << false << 0u << mono;
        QTest::newRow("1 bit PackBits") << Clase::MonoBlancoCero << COMPRESSION_PACKBITS << false << 0u << mono;
        QTest::newRow("1 bit LZW") << Clase::MonoBlancoCero << COMPRESSION_LZW << false << 0u << mono;
        QTest::newRow("gris JPEG") << Clase::Gris << COMPRESSION_JPEG << false << 0u << gris;
        QTest::newRow("gris LZW") << Clase::Gris << COMPRESSION_LZW << false << 0u << gris;
        QTest::newRow("gris 0 blanco Deflate") << Clase::GrisBlancoCero << COMPRESSION_ADOBE_DEFLATE << false
                                               << 0u << gris;
        QTest::newRow("gris en mosaicos") << Clase::Gris << COMPRESSION_LZW << true << 0u << rgb;
        QTest::newRow("color JPEG") << Clase::Rgb << COMPRESSION_JPEG << false << 0u << rgb;
        QTest::newRow("color sin comprimir") << Clase::Rgb << COMPRESSION_NONE << false << 0u << rgb;
        QTest::newRow("color Deflate en mosaicos") << Clase::Rgb << COMPRESSION_ADOBE_DEFLATE << true << 0u << rgb;
        QTest::newRow("paleta PackBits") << Clase::Paleta << COMPRESSION_PACKBITS << false << 0u << rgb;
        QTest::newRow("paleta LZW") << Clase::Paleta << COMPRESSION_LZW << false << 0u << rgb;
    }

    // Three different pages come back as written, each in the compact
    // format of its kind.
    void paginasPorCompresion()
    {
        QFETCH(Clase, clase);
        QFETCH(int, compresion);
        QFETCH(bool, mosaico);
        QFETCH(uint, opcionesG3);
        QFETCH(QImage::Format, formato);
        QTemporaryDir dir;
        PaginaPrueba p;
        p.clase = clase;
        p.compresion = uint16_t(compresion);
        p.mosaico = mosaico;
        p.opcionesG3 = opcionesG3;
        const bool jpeg = compresion == COMPRESSION_JPEG;
        if (jpeg) {
            p.ancho = 64;
            p.alto = 48;
            p.bloques = true;
        }
        const QString ruta = dir.filePath(QStringLiteral("p.tif"));
        QVERIFY(escribirTiff(ruta, p, 3));

        LectorTiff lector;
        QVERIFY2(lector.abrir(ruta), qPrintable(lector.error()));
        QCOMPARE(lector.paginas(), 3);
        for (int n = 3; n >= 1; --n) {
            const QImage img = lector.leerPagina(n);
            QVERIFY2(!img.isNull(), qPrintable(lector.error()));
            QCOMPARE(img.size(), QSize(p.ancho, p.alto));
            QCOMPARE(img.format(), formato);
            QCOMPARE(img.dotsPerMeterX(), 11811);
            const QImage esperada = imagenEsperada(p, n - 1);
            if (jpeg) {
                // Lossy: the middle of each flat block only.
                const auto centro = [](int x, int y) { return x % 16 >= 5 && x % 16 < 11 && y % 16 >= 5 && y % 16 < 11; };
                QVERIFY(diferencia(img, esperada, centro) <= 10);
            } else {
                QCOMPARE(diferencia(img, esperada), 0);
            }
        }
        const auto datos = lector.datosPagina(2);
        QVERIFY(datos);
        QCOMPARE(datos->compresion, compresion);
        QCOMPARE(datos->enMosaico, mosaico);
    }

    void orientacion_data()
    {
        QTest::addColumn<Clase>("clase");
        QTest::addColumn<int>("orientacion");
        for (int o = 1; o <= 8; ++o) {
            QTest::addRow("1 bit, %d", o) << Clase::MonoBlancoCero << o;
            QTest::addRow("gris, %d", o) << Clase::Gris << o;
            QTest::addRow("color, %d", o) << Clase::Rgb << o;
        }
    }

    void orientacion()
    {
        QFETCH(Clase, clase);
        QFETCH(int, orientacion);
        QTemporaryDir dir;
        PaginaPrueba p;
        p.clase = clase;
        p.compresion = COMPRESSION_LZW;
        p.ancho = 13;
        p.alto = 6;
        p.orientacion = orientacion;
        p.dpiX = 204;
        p.dpiY = 98;
        const QString ruta = dir.filePath(QStringLiteral("o.tif"));
        QVERIFY(escribirTiff(ruta, p, 1));
        LectorTiff lector;
        QVERIFY2(lector.abrir(ruta), qPrintable(lector.error()));
        const QImage img = lector.leerPagina(1);
        QVERIFY2(!img.isNull(), qPrintable(lector.error()));
        const QImage esperada = vista(imagenEsperada(p, 0), orientacion);
        QCOMPARE(img.size(), esperada.size());
        QCOMPARE(diferencia(img, esperada), 0);
        // Across stays across: a turned page swaps its resolutions.
        const bool traspuesta = orientacion > 4;
        QCOMPARE(img.dotsPerMeterX(), traspuesta ? 3858 : 8031);
        QCOMPARE(img.dotsPerMeterY(), traspuesta ? 8031 : 3858);
        QCOMPARE(tamanoLogico(img).width(), double(img.width()));
    }

    void resolucion_data()
    {
        QTest::addColumn<int>("unidad");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<int>("puntosX");
        QTest::addColumn<int>("puntosY");
        const int porDefecto = QImage(1, 1, QImage::Format_Mono).dotsPerMeterX();
        QTest::newRow("pulgadas") << int(RESUNIT_INCH) << 300.f << 300.f << 11811 << 11811;
        QTest::newRow("fax") << int(RESUNIT_INCH) << 204.f << 98.f << 8031 << 3858;
        QTest::newRow("centímetros") << int(RESUNIT_CENTIMETER) << 118.11f << 78.74f << 11811 << 7874;
        QTest::newRow("sin unidad") << int(RESUNIT_NONE) << 1.f << 2.f << porDefecto << porDefecto;
        // Absurd values stop at a million dots per inch, as the image rules do.
        const int tope = qRound(1e6 / 0.0254);
        QTest::newRow("absurda") << int(RESUNIT_INCH) << 1.3e8f << 300.f << tope << 11811;
        QTest::newRow("absurda en centímetros") << int(RESUNIT_CENTIMETER) << 118.11f << 5e8f << 11811 << tope;
    }

    void resolucion()
    {
        QFETCH(int, unidad);
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(int, puntosX);
        QFETCH(int, puntosY);
        QTemporaryDir dir;
        PaginaPrueba p;
        p.compresion = COMPRESSION_CCITTFAX4;
        p.unidad = uint16_t(unidad);
        p.dpiX = x;
        p.dpiY = y;
        const QString ruta = dir.filePath(QStringLiteral("r.tif"));
        QVERIFY(escribirTiff(ruta, p, 1));
        LectorTiff lector;
        QVERIFY(lector.abrir(ruta));
        const QImage img = lector.leerPagina(1);
        QCOMPARE(img.dotsPerMeterX(), puntosX);
        QCOMPARE(img.dotsPerMeterY(), puntosY);
    }

    // Transparency survives with its colour, whichever way it was stored.
    void alfa_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::newRow("sin asociar") << int(EXTRASAMPLE_UNASSALPHA);
        QTest::newRow("asociada") << int(EXTRASAMPLE_ASSOCALPHA);
    }

    void alfa()
    {
        QFETCH(int, tipo);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("alfa.tif"));
        TIFF* tif = TIFFOpen(QFile::encodeName(ruta).constData(), "w");
        QVERIFY(tif);
        const uint16_t extra = uint16_t(tipo);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        const bool asociada = tipo == EXTRASAMPLE_ASSOCALPHA;
        uint8_t fila[8] = {200, 100, 50, 255, uint8_t(asociada ? 100 : 200), uint8_t(asociada ? 50 : 100),
                           uint8_t(asociada ? 25 : 50), 128};
        QVERIFY(TIFFWriteScanline(tif, fila, 0, 0) >= 0);
        TIFFClose(tif);

        LectorTiff lector;
        QVERIFY(lector.abrir(ruta));
        const QImage img = lector.leerPagina(1).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!img.isNull());
        QCOMPARE(img.pixel(0, 0), qRgba(200, 100, 50, 255));
        const QRgb medio = img.pixel(1, 0);
        QCOMPARE(qAlpha(medio), 128);
        QVERIFY(qAbs(qRed(medio) - 200) <= 2 && qAbs(qGreen(medio) - 100) <= 2 && qAbs(qBlue(medio) - 50) <= 2);
    }

    void archivosRotos_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("mensaje");  // part of the error text

        QTemporaryDir dir;
        const auto hacer = [&](const PaginaPrueba& p, int n) {
            const QString ruta = dir.filePath(QStringLiteral("f.tif"));
            if (!escribirTiff(ruta, p, n))
                return QByteArray();
            QFile f(ruta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        PaginaPrueba g4;
        g4.compresion = COMPRESSION_CCITTFAX4;
        g4.ancho = 400;
        g4.alto = 300;
        const QByteArray tres = hacer(g4, 3);

        QTest::newRow("vacío") << QByteArray() << QStringLiteral("no es una imagen TIFF");
        QTest::newRow("texto") << QByteArray("hola, no soy una imagen\n") << QStringLiteral("no es una imagen TIFF");
        QTest::newRow("cabecera sola") << QByteArray("II*\0\x08\0\0\0", 8) << QStringLiteral("no es una imagen TIFF");
        QTest::newRow("directorio fuera del archivo")
            << QByteArray("II*\0\xff\xff\0\0", 8) << QStringLiteral("no es una imagen TIFF");
        for (int porCiento : {10, 40, 60, 90, 99})
            QTest::addRow("cortado al %d%%", porCiento) << tres.left(tres.size() * porCiento / 100) << QString();

        QByteArray fuera = hacer(g4, 1);
        cambiarEtiqueta(fuera, directorios(fuera).first(), TIFFTAG_STRIPOFFSETS, quint32(fuera.size() + 1000));
        QTest::newRow("datos fuera del archivo") << fuera << QStringLiteral("página 1");

        const auto estropear = [](QByteArray d) {
            const auto [desde, largo] = primeraTira(d);
            for (quint32 i = desde + 2; i < desde + largo; ++i)
                d[i] = char(0xff ^ (i * 37));
            return d;
        };
        QTest::newRow("Group 4 estropeado") << estropear(hacer(g4, 1)) << QStringLiteral("página 1");
        PaginaPrueba lzw;
        lzw.clase = Clase::Gris;
        lzw.compresion = COMPRESSION_LZW;
        QTest::newRow("LZW estropeado") << estropear(hacer(lzw, 1)) << QStringLiteral("página 1");
        PaginaPrueba jpeg;
        jpeg.clase = Clase::Rgb;
        jpeg.compresion = COMPRESSION_JPEG;
        jpeg.ancho = 64;
        jpeg.alto = 48;
        QTest::newRow("JPEG estropeado") << estropear(hacer(jpeg, 1)) << QStringLiteral("página 1");

        // Sizes no one scans, refused before the page is allocated.
        QByteArray enorme = hacer(g4, 1);
        cambiarEtiqueta(enorme, directorios(enorme).first(), TIFFTAG_IMAGEWIDTH, 200000);
        cambiarEtiqueta(enorme, directorios(enorme).first(), TIFFTAG_IMAGELENGTH, 200000);
        QTest::newRow("página gigante") << enorme << QStringLiteral("demasiado grande (200000 x 200000");
        PaginaPrueba color;
        color.clase = Clase::Rgb;
        color.compresion = COMPRESSION_LZW;
        QByteArray muchosBytes = hacer(color, 1);
        cambiarEtiqueta(muchosBytes, directorios(muchosBytes).first(), TIFFTAG_IMAGEWIDTH, 9000);
        cambiarEtiqueta(muchosBytes, directorios(muchosBytes).first(), TIFFTAG_IMAGELENGTH, 9000);
        QTest::newRow("color de 81 millones de píxeles") << muchosBytes << QStringLiteral("demasiado grande");
    }

    // Broken files end in an error text: no crash, nothing on stderr.
    void archivosRotos()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, mensaje);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("roto.tif"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenido);
        f.close();

        CapturaStderr captura(dir.filePath(QStringLiteral("stderr.txt")));
        LectorTiff lector;
        QStringList errores;
        if (!lector.abrir(ruta)) {
            errores << lector.error();
        } else {
            for (int n = 1; n <= lector.paginas(); ++n)
                if (lector.leerPagina(n).isNull())
                    errores << lector.error();
        }
        const QByteArray salida = captura.terminar();
        QVERIFY2(!errores.isEmpty(), "the file was read as if whole");
        for (const QString& e : errores)
            QVERIFY(!e.isEmpty());
        if (!mensaje.isEmpty())
            QVERIFY2(errores.first().contains(mensaje), qPrintable(errores.first()));
        QVERIFY2(salida.isEmpty(), salida.constData());
    }

    // A chain of pages that comes back to its start ends; each page once.
    void paginasEnCirculo()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("c.tif"));
        QVERIFY(escribirTiff(ruta, PaginaPrueba{}, 3));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray d = f.readAll();
        const auto dirs = directorios(d);
        QCOMPARE(dirs.size(), 3);
        const quint32 siguiente = dirs.last() + 2 + 12 * qFromLittleEndian<quint16>(d.constData() + dirs.last());
        qToLittleEndian<quint32>(dirs.first(), d.data() + siguiente);
        f.seek(0);
        f.write(d);
        f.close();

        CapturaStderr captura(dir.filePath(QStringLiteral("stderr.txt")));
        LectorTiff lector;
        QVERIFY(lector.abrir(ruta));
        QCOMPARE(lector.paginas(), 3);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(diferencia(lector.leerPagina(n), imagenEsperada(PaginaPrueba{}, n - 1)), 0);
        QCOMPARE(captura.terminar(), QByteArray());
    }

    void sinArchivoOPaginaFuera()
    {
        LectorTiff lector;
        QVERIFY(!lector.abrir(QStringLiteral("/no/existe/nada.tif")));
        QVERIFY(lector.error().startsWith(QStringLiteral("No se puede abrir el archivo /no/existe/nada.tif")));
        QVERIFY(lector.leerPagina(1).isNull());

        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.tif"));
        QVERIFY(escribirTiff(ruta, PaginaPrueba{}, 2));
        QVERIFY(lector.abrir(ruta));
        QVERIFY(lector.leerPagina(3).isNull());
        QCOMPARE(lector.error(), QStringLiteral("La imagen %1 no tiene página 3").arg(ruta));
        QVERIFY(lector.leerPagina(0).isNull());
        QVERIFY(!lector.leerPagina(2).isNull());
        lector.cerrar();
        QVERIFY(!lector.abierto());
        QCOMPARE(lector.paginas(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLectorTiff)
#include "test_lector_tiff.moc"
