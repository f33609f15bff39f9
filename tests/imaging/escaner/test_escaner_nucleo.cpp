// Settings files, deskew, rotation and multi-page documents, without windows.
#include "common/carpeta.h"
#include "imaging/escaner/ajustes_escaner.h"
#include "imaging/escaner/ajustes_sane.h"
#include "imaging/escaner/archivos_pagina.h"
#include "imaging/escaner/documento_tiff.h"
#include "imaging/escaner/enderezar.h"
#include "imaging/escaner/sane_escaner.h"
#include "imaging/reglas/reglas_imagen.h"
#include "imaging/visor/lector_tiff.h"
#include "tests/imaging/escaner/ayudas_escaner.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

using namespace kez;
using namespace kez::prueba;

namespace {
// A 1-bit page whose width tells it apart.
QImage paginaMarcada(int ancho, int dpi = 300)
{
    // 400 rows of Format_Mono whose colour table makes index 0 white and index 1 black. fill(0)
    // clears the page to white, then fifteen black lines (rows 50 to 330, every 20 rows) run
    // between 20-pixel margins.
    QImage img(ancho, 400, QImage::Format_Mono);
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    img.fill(0);
    for (int y = 50; y < 350; y += 20)
        for (int x = 20; x < ancho - 20; ++x)
            img.setPixel(x, y, 1);
    // Dots per metre from dpi: 300 / 0.0254 = 11811.02, rounded to 11811.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    return img;
}

QImage grisMarcado(int ancho)
{
    // paginaTexto takes angle, width, height and dpi, as its other calls show. This gives an
    // unskewed page 500 rows tall, so a quarter turn gives 500 x ancho.
    QImage img = paginaTexto(0, ancho, 500, 300);
    return img;
}

QList<int> anchos(const QString& archivo)
{
    // Widths in page order as tiffinfo reports them. Comparing these lists shows the page order
    // after each rewrite.
    QList<int> r;
    for (const PaginaInfo& p : tiffinfo(archivo))
        r << p.ancho;
    return r;
}

QByteArray tirasCrudas(const QString& archivo, int pagina)
{
    // Concatenates the still-compressed bytes of every strip of a 1-based page. Equal results
    // before and after a rewrite prove the page was copied rather than encoded again. The result
    // is empty when the file does not open, and also when TIFFSetDirectory finds no such page.
    TIFF* t = TIFFOpen(archivo.toLocal8Bit().constData(), "r");
    if (!t)
        return {};
    QByteArray r;
    // libtiff counts directories from 0, hence pagina - 1: page 2 is directory 1.
    if (TIFFSetDirectory(t, tdir_t(pagina - 1)))
        for (tstrile_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
            QByteArray b(TIFFRawStripSize(t, i), 0);
            TIFFReadRawStrip(t, i, b.data(), b.size());
            r += b;
        }
    TIFFClose(t);
    return r;
}
}  // namespace

// Both temporary folders are members, so they last for every test. sane holds the SANE setup, and
// carpeta becomes the program folder where bare names such as Huella.INI are written and read.
class TestEscanerNucleo : public QObject {
    Q_OBJECT
    QTemporaryDir carpeta;
    QTemporaryDir sane;

private Q_SLOTS:
    void initTestCase()
    {
        configurarSane(sane);
        fijarCarpetaPrograma(carpeta.path());
    }

    void perfilSinArchivo()
    {
        // A profile file that does not exist gives the defaults: 300 dpi, a 0-210 by 0-110 mm
        // area, GRAY, mode 2 and no rotation.
        const AjustesEscaner a = AjustesEscaner::leer(QStringLiteral("NoExiste.INI"));
        QCOMPARE(a.dpi, 300);
        QCOMPARE(a.izquierda, 0);
        QCOMPARE(a.derecha, 210);
        QCOMPARE(a.arriba, 0);
        QCOMPARE(a.abajo, 110);
        QCOMPARE(a.brillo, 0);
        QCOMPARE(a.contraste, 0);
        QCOMPARE(a.tipoImagen, int(AjustesEscaner::GRAY));
        QCOMPARE(a.modoInterfaz, 2);
        QCOMPARE(a.rotarGrados, 0);
    }

    void perfilAcotado_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("esperado");
        // Each row writes one key and expects it bounded: DPI to 100..500, brightness and contrast
        // to -1000..1000, image type to at most 3, mode to at least 0, and rotation to 0..359. A
        // non-numeric Abajo keeps the default 110.
        QTest::newRow("DPI 1200") << "DPI" << "1200" << 500;
        QTest::newRow("DPI 50") << "DPI" << "50" << 100;
        QTest::newRow("brillo alto") << "Brillo" << "5000" << 1000;
        QTest::newRow("contraste bajo") << "Contraste" << "-1001" << -1000;
        QTest::newRow("tipo 7") << "TipoImagen" << "7" << 3;
        QTest::newRow("modo -1") << "UIMode" << "-1" << 0;
        QTest::newRow("rotar 360") << "RotarGrados" << "360" << 359;
        QTest::newRow("abajo no numero") << "Abajo" << "abc" << 110;
    }
    void perfilAcotado()
    {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(int, esperado);
        QFile f(enCarpeta(QStringLiteral("Huella.INI")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only the row's pair is written under [Config], with CRLF line ends and in Latin-1, so
        // every other key is absent and keeps its default.
        f.write(QStringLiteral("[Config]\r\n%1=%2\r\n").arg(clave, valor).toLatin1());
        f.close();
        const AjustesEscaner a = AjustesEscaner::leer(QStringLiteral("Huella.INI"));
        // Maps each key name to the field it fills, so one comparison serves every row.
        const std::map<QString, int> valores = {{"DPI", a.dpi},          {"Brillo", a.brillo},
                                                {"Contraste", a.contraste}, {"TipoImagen", a.tipoImagen},
                                                {"UIMode", a.modoInterfaz}, {"RotarGrados", a.rotarGrados},
                                                {"Abajo", a.abajo}};
        QCOMPARE(valores.at(clave), esperado);
    }

    void perfilGuardado()
    {
        AjustesEscaner a;
        a.dpi = 200;
        a.tipoImagen = AjustesEscaner::BW;
        a.modoInterfaz = 4;
        QVERIFY(a.guardar(QStringLiteral("Docu.INI")));
        QFile f(enCarpeta(QStringLiteral("Docu.INI")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString texto = QString::fromLatin1(f.readAll());
        QVERIFY(texto.startsWith(QLatin1String("[Config]")));
        // Every key is written, including unchanged defaults. BW is stored as TipoImagen=0.
        for (const char* linea : {"DPI=200", "Izquierda=0", "Derecha=210", "Arriba=0", "Abajo=110", "Brillo=0",
                                  "Contraste=0", "TipoImagen=0", "UIMode=4", "RotarGrados=0"})
            QVERIFY2(texto.contains(QLatin1String(linea)), linea);
        // Read back, the changed values survive the round trip.
        const AjustesEscaner b = AjustesEscaner::leer(QStringLiteral("Docu.INI"));
        QCOMPARE(b.dpi, 200);
        QCOMPARE(b.modoInterfaz, 4);
    }

    void brilloReescalado()
    {
        // reescalar maps -1000..1000 linearly onto the given range. For example, 500 in 0..200 is
        // 0 + (500 + 1000) / 2000 * 200 = 150.
        QCOMPARE(reescalar(-1000, -100, 100), -100.0);
        QCOMPARE(reescalar(0, -100, 100), 0.0);
        QCOMPARE(reescalar(1000, 0, 255), 255.0);
        QCOMPARE(reescalar(500, 0, 200), 150.0);
    }

    // A4 pages at the two usual resolutions, measured to the 0.1 degree shown.
    void inclinacion_data()
    {
        QTest::addColumn<double>("grados");
        QTest::addColumn<int>("dpi");
        // Twelve angles at two resolutions make 24 rows, named like "+2.5 a 300".
        for (int dpi : {200, 300})
            for (double g : {-7.0, -5.3, -3.0, -1.2, -0.4, 0.0, 0.3, 1.0, 2.5, 4.1, 6.0, 7.0})
                QTest::addRow("%+.1f a %d", g, dpi) << g << dpi;
    }
    void inclinacion()
    {
        QFETCH(double, grados);
        QFETCH(int, dpi);
        // The extra 1e-9 lets an error of exactly 0.1 degree pass despite floating-point rounding.
        const double margen = 0.1 + 1e-9;
        // A4 in pixels: at 300 dpi, 210 / 25.4 * 300 = 2480.3 gives 2480 and 297 mm gives 3507.9,
        // so 3508. At 200 dpi the page is 1654 x 2339.
        const QImage pagina = paginaTexto(grados, qRound(210 / 25.4 * dpi), qRound(297 / 25.4 * dpi), dpi);
        const auto medida = medirInclinacion(pagina);
        QVERIFY(medida.has_value());
        QVERIFY2(std::abs(*medida - grados) <= margen, qPrintable(QStringLiteral("medido %1").arg(*medida)));
        // Turning by minus the angle straightens the page.
        const QImage antes = pagina.copy();
        // false keeps the page size, as the size check below requires. true, used in rotacionFija,
        // lets the canvas grow.
        const QImage derecha = rotarPagina(pagina, -*medida, false);
        QVERIFY(pagina == antes);  // turned on a copy of its own
        QCOMPARE(derecha.size(), pagina.size());
        QCOMPARE(derecha.format(), QImage::Format_Grayscale8);
        QCOMPARE(derecha.dotsPerMeterX(), pagina.dotsPerMeterX());
        // Through value_or(0.0), a turned page that gives no measure counts as straight.
        QVERIFY(std::abs(medirInclinacion(derecha).value_or(0.0)) <= margen);
        // The uncovered corners are white.
        if (std::abs(grados) > 1) {
            // Corners are checked only when the tilt exceeds one degree.
            QCOMPARE(qGray(derecha.pixel(0, 0)), 255);
            QCOMPARE(qGray(derecha.pixel(derecha.width() - 1, derecha.height() - 1)), 255);
        }
    }

    // OUT.BMP and OUT.TIF of a grey page hold its grey levels, size and
    // resolution (odd widths pad the BMP rows; tall pages take many strips).
    void archivosDePagina_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::newRow("A4 300 DPI") << 2480 << 3508;
        // A width of 1651 gives BMP rows padded to 1652 bytes. A width of 1 pads each row to 4
        // bytes.
        QTest::newRow("ancho impar") << 1651 << 97;
        QTest::newRow("una columna") << 1 << 5;
    }
    void archivosDePagina()
    {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QImage pagina(ancho, alto, QImage::Format_Grayscale8);
        for (int y = 0; y < alto; ++y)
            for (int x = 0; x < ancho; ++x)
                pagina.scanLine(y)[x] = uchar((x * 7 + y * 13) % 256);
        // Different horizontal and vertical dpi (300 and 200) show that each axis is stored on its
        // own. dpiDe with true reads the vertical value.
        fijarDpi(pagina, 300, 200);
        QVERIFY(escribirBmp(pagina, QStringLiteral("out.bmp")));
        QVERIFY(escribirTiffSinCompresion(pagina, QStringLiteral("out.tif")));
        const QImage bmp(enCarpeta(QStringLiteral("out.bmp")), "BMP");
        const QImage tif = leerImagen(QStringLiteral("out.tif"));
        for (const QImage& leida : {bmp, tif}) {
            QCOMPARE(leida.size(), pagina.size());
            QCOMPARE(leida.depth(), 8);
            QCOMPARE(leida.convertToFormat(QImage::Format_Grayscale8), pagina);
            QCOMPARE(dpiDe(leida), 300);
            QCOMPARE(dpiDe(leida, true), 200);
        }
        // A 14-byte file header, a 40-byte info header and a 1024-byte palette of 256 four-byte
        // entries, then rows padded to a multiple of 4. For 1651 x 97 that is 1078 + 1652 * 97 =
        // 161322 bytes.
        QCOMPARE(QFileInfo(enCarpeta(QStringLiteral("out.bmp"))).size(),
                 qint64(14 + 40 + 1024) + qint64((ancho + 3) / 4 * 4) * alto);
    }

    void paginaEnBlancoSinMedida()
    {
        QImage blanca(800, 1000, QImage::Format_Grayscale8);
        blanca.fill(255);
        // An all-white page has nothing to measure, so no angle is returned rather than zero.
        QVERIFY(!medirInclinacion(blanca).has_value());
    }

    void rotacionFija()
    {
        // A 600 x 400 page, given 200 dpi vertically below. A 90-degree turn with growth allowed
        // must give 400 x 600.
        QImage img = paginaTexto(0, 600, 400, 300);
        img.setDotsPerMeterY(qRound(200 / 0.0254));
        const QImage cuarto = rotarPagina(img, 90, true);
        QCOMPARE(cuarto.size(), QSize(400, 600));
        // Turned clockwise: the top left corner goes to the top right.
        QCOMPARE(cuarto.pixel(399, 0), img.pixel(0, 0));
        // The axes swap, so the turned page's horizontal dpi is the source's vertical 200.
        QCOMPARE(cuarto.dotsPerMeterX(), img.dotsPerMeterY());
        const QImage oblicua = rotarPagina(img, 30, true);
        // At 30 degrees with growth the bounding box is larger both ways, and the uncovered corner
        // is white.
        QVERIFY(oblicua.width() > img.width() && oblicua.height() > img.height());
        QCOMPARE(qGray(oblicua.pixel(0, 0)), 255);
        QImage bn = img.convertToFormat(QImage::Format_Mono);
        // A 1-bit page stays 1-bit after an arbitrary turn.
        QCOMPARE(rotarPagina(bn, 10, false).depth(), 1);
        // Beyond what shears do well, and in colour: same size, white corners.
        for (const QImage& origen : {img, img.convertToFormat(QImage::Format_RGB32)}) {
            for (double g : {-30.0, 4.0}) {
                const QImage r = rotarPagina(origen, g, false);
                QCOMPARE(r.size(), origen.size());
                QCOMPARE(qGray(r.pixel(0, 0)), 255);
                QCOMPARE(qGray(r.pixel(r.width() - 1, r.height() - 1)), 255);
            }
        }
    }

    // Pages are told apart by their widths.
    void documento()
    {
        // Three Group 4 pages 1001 to 1003 wide and one JPEG grey page 1004 wide. g4 keeps page
        // 2's raw strips and jpeg keeps page 4's.
        const QString doc = enCarpeta(QStringLiteral("doc.tif"));
        EscritorDocumento e;
        QVERIFY(e.abrir(doc));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(e.agregar(paginaMarcada(1000 + i), CodificacionPagina::Grupo4));
        QVERIFY(e.agregar(grisMarcado(1004), CodificacionPagina::JpegGris));
        QVERIFY(e.terminar());
        QCOMPARE(anchos(doc), (QList<int>{1001, 1002, 1003, 1004}));
        QVERIFY(CheckDocumentImage(doc));
        const QByteArray g4 = tirasCrudas(doc, 2), jpeg = tirasCrudas(doc, 4);

        // Insert a page at 2: the pages from there move back, untouched.
        QList<PiezaDocumento> piezas{PiezaDocumento::de(doc, 1)};
        // PiezaDocumento::de refers to a stored page. A piece with only imagen set is a new page
        // to encode.
        PiezaDocumento nueva;
        nueva.imagen = paginaMarcada(1100);
        piezas << nueva << PiezaDocumento::de(doc, 2) << PiezaDocumento::de(doc, 3) << PiezaDocumento::de(doc, 4);
        QVERIFY(componerDocumento(doc, piezas));
        // After the insert, width 1002 is page 3 and width 1004 is page 5.
        QCOMPARE(anchos(doc), (QList<int>{1001, 1100, 1002, 1003, 1004}));
        // Stored pages are copied as they are, not encoded again.
        QCOMPARE(tirasCrudas(doc, 3), g4);
        QCOMPARE(tirasCrudas(doc, 5), jpeg);

        // A quarter turn of page 5 re-encodes that page alone, in its own encoding.
        piezas.clear();
        for (int i = 1; i <= 5; ++i)
            piezas << PiezaDocumento::de(doc, i);
        // giro 1 on the fifth piece turns the 1004 x 500 grey page into 500 x 1004, still JPEG,
        // while page 3 stays byte for byte.
        piezas[4].giro = 1;
        QVERIFY(componerDocumento(doc, piezas));
        const auto info = tiffinfo(doc);
        QCOMPARE(info.size(), 5);
        QCOMPARE(info[4].ancho, 500);
        QCOMPARE(info[4].alto, 1004);
        QCOMPARE(info[4].compresion, QStringLiteral("JPEG"));
        QCOMPARE(tirasCrudas(doc, 3), g4);

        // Forcing Group 4 turns the grey page black and white.
        piezas.clear();
        for (int i = 1; i <= 5; ++i) {
            piezas << PiezaDocumento::de(doc, i);
            // Setting codificacion to Grupo4 on every piece, the grey one included, must give five
            // 1-bit Group 4 pages.
            piezas.last().codificacion = CodificacionPagina::Grupo4;
        }
        QVERIFY(componerDocumento(doc, piezas));
        for (const PaginaInfo& p : tiffinfo(doc)) {
            QCOMPARE(p.compresion, QStringLiteral("CCITT Group 4"));
            QCOMPARE(p.bits, 1);
        }
        QVERIFY(CheckDocumentImage(doc));
    }

    void documentoFallidoDejaElAnterior()
    {
        const QString doc = enCarpeta(QStringLiteral("intacto.tif"));
        // A one-page document of width 900, built from a new image alone.
        QVERIFY(componerDocumento(doc, {[] {
                                      PiezaDocumento p;
                                      p.imagen = paginaMarcada(900);
                                      return p;
                                  }()}));
        const QByteArray antes = tirasCrudas(doc, 1);
        QString error;
        // Page 7 does not exist in a one-page file, so composing must fail, fill error, and leave
        // the single page with the same bytes.
        QVERIFY(!componerDocumento(doc, {PiezaDocumento::de(doc, 1), PiezaDocumento::de(doc, 7)}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(contarPaginas(doc), 1);
        QCOMPARE(tirasCrudas(doc, 1), antes);
    }

    void opcionesDelBackendDePrueba()
    {
        // The first device of the SANE test backend.
        DispositivoSane d;
        QString error;
        QVERIFY2(d.abrir(QStringLiteral("test:0"), &error), qPrintable(error));
        AjustesEscaner a;
        a.dpi = 300;
        a.derecha = 210;  // beyond the test device's 200 mm
        // true here selects the feeder source, and false further down selects the flatbed.
        // Brightness and contrast must be reported as ignored by this device, the feeder must not.
        const ResultadoAjustes r = aplicarAjustes(d, a, true);
        QCOMPARE(r.dpi, 300);
        QVERIFY(r.ignorados.contains(QStringLiteral("brillo")));
        QVERIFY(r.ignorados.contains(QStringLiteral("contraste")));
        QVERIFY(!r.ignorados.contains(QStringLiteral("alimentador")));
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("source"))).toString(), QStringLiteral("Automatic Document Feeder"));
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("mode"))).toString(), QStringLiteral("Gray"));
        // Millimetres as they are, within the device's glass.
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("br-y"))).toDouble(), 110.0);
        // Derecha 210 is cut to the 200 mm the device allows, while Abajo 110 reached br-y
        // unchanged.
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("br-x"))).toDouble(), 200.0);
        a.tipoImagen = AjustesEscaner::BW;
        aplicarAjustes(d, a, false);
        // BW sets a depth of 1.
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("depth"))).toInt(), 1);
        QCOMPARE(d.valor(*d.opcion(QStringLiteral("source"))).toString(), QStringLiteral("Flatbed"));
    }
};

QTEST_GUILESS_MAIN(TestEscanerNucleo)
#include "test_escaner_nucleo.moc"
