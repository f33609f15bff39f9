// The card and document image rules over pages written the ways scanning
// programs write them, at and beyond every bound, and over files that are
// not what they claim.
#include "tiff_prueba.h"

#include "common/carpeta.h"
#include "common/dialogos.h"
#include "imaging/reglas/reglas_imagen.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace kez;
using namespace kez::prueba;

namespace {

// Card messages in the order of the `regla` column: rule n is checked against entry n-1, so
// reordering them shifts every expected row. Each text must match the dialog's text exactly. Rule
// 9 is used for every file in archivosRotos.
const char* const kMensajesTarjeta[] = {
    "La huella digitalizada debe tener por lo menos 5 cm. de alto",
    "La huella digitalizada debe tener menos de 15 cm. de alto",
    "La huella digitalizada debe tener por lo menos 15 cm. de ancho",
    "La huella digitalizada debe tener menos de 25 cm. de ancho",
    "La resolución de la huella debe ser de 300 puntos por pulgada (DPI)",
    "La huella debe utilizar la compresión JPEG calidad media",
    "La huella debe utilizar la compresión JPEG",
    "La huella debe digitalizarse en 256 tonos de gris",
    "La huella debe guardarse en formato TIFF",
};
// Document messages, indexed the same way as the card ones. Rule 4, the format rule, covers both
// BMP and every broken file.
const char* const kMensajesDocumento[] = {
    "La resolución de la documentación debe ser de 300 puntos por pulgada (DPI)",
    "La documentación debe utilizar la compresión Group4(2D - FAX) o JPEG",
    "La documentación debe digitalizarse en blanco y negro o escala de grises",
    "La documentación debe guardarse en formato TIFF",
};

// The document page most offices send: black and white, Group 4.
Pagina blancoNegro(float resX, float resY, int compresion = COMPRESSION_CCITTFAX4,
                   int unidad = RESUNIT_INCH)
{
    // One bit per sample with zero as white. A resolution of -1 is passed through to pagina, which
    // the "sin resolución" rows use for a page with no resolution.
    return {.bits = 1,
            .fotometrica = PHOTOMETRIC_MINISWHITE,
            .compresion = compresion,
            .resX = resX,
            .resY = resY,
            .unidad = unidad};
}

// Writes a flat grey card through the same writer the program uses, then returns the file's bytes.
// If writing or reading fails it returns an empty array, which the checker rejects with rule 9, so
// the accepted row fails visibly. The temporary folder and its file are removed when the function
// returns, after the bytes are read.
QByteArray escribirConElPrograma(int ancho, int alto, int calidad, int dpi)
{
    // The width is widened to size_t before multiplying, so large sizes cannot overflow int.
    const std::vector<std::uint8_t> gris(std::size_t(ancho) * alto, 0x88);
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("tarjeta.tif"));
    if (!escribirTiffJpeg({gris.data(), ancho, alto, ancho}, ruta, calidad, dpi))
        return {};
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Old-style JPEG: the whole stream at JPEGInterchangeFormat, or bare
// tables at JPEGQTables beside abbreviated strip data.
QByteArray jpegAntiguo(int ancho, int alto, int calidad, bool conFlujo)
{
    // Both variants carry COMPRESSION_OJPEG with JPEGProc set to baseline. The parser must find
    // the quantisation tables either in the whole stream or in the loose table block to recover
    // the quality.
    const PiezasJpeg pz = piezasJpeg(ancho, alto, calidad);
    if (conFlujo) {
        // The complete stream serves as the strip data and is also named by JPEGInterchangeFormat,
        // whose length tag is set to the stream's size.
        const QByteArray flujo = pz.flujo();
        TiffAMano t = paginaGrisAMano(ancho, alto, COMPRESSION_OJPEG, flujo);
        t.corto(TIFFTAG_JPEGPROC, JPEGPROC_BASELINE)
            .aBloques(TIFFTAG_JPEGIFOFFSET, {0})
            .largo(TIFFTAG_JPEGIFBYTECOUNT, std::uint32_t(flujo.size()));
        return t.bytes();
    }
    // The strip holds only the abbreviated scan. The DQT segment is stored as a separate block
    // that JPEGQTables points to.
    TiffAMano t = paginaGrisAMano(ancho, alto, COMPRESSION_OJPEG, pz.trozo);
    t.corto(TIFFTAG_JPEGPROC, JPEGPROC_BASELINE).aBloques(TIFFTAG_JPEGQTABLES, {t.bloque(pz.dqt())});
    return t.bytes();
}

// A new-style JPEG page built by hand, any size claimed, its data a small
// real strip.
TiffAMano jpegAMano(std::uint32_t ancho, std::uint32_t alto, int calidad = 75)
{
    // The real strip is always 16x16, whatever size the tags claim. Size rules can therefore be
    // tested at any claimed size without building large data, but the pixels never match the
    // claimed size.
    const PiezasJpeg pz = piezasJpeg(16, 16, calidad);
    TiffAMano t = paginaGrisAMano(ancho, alto, COMPRESSION_JPEG, pz.trozo);
    t.indefinido(TIFFTAG_JPEGTABLES, pz.tablas);
    return t;
}

// A grey JPEG card whose frame header claims 2x2 sampling for its only
// component: libjpeg would read it, libtiff's decoder refuses it.
QByteArray grisMuestreo22()
{
    // Finds the baseline frame header (marker, length 11, 8-bit precision). From the marker, byte
    // 9 is the component count and byte 11 is the first component's sampling. It changes 1x1 into
    // 2x2 only when the header holds exactly one component sampled 1x1. Otherwise it returns an
    // empty array, which premisasDeLosRotos checks for.
    QByteArray t = pagina({});
    const qsizetype sof = t.indexOf(QByteArrayLiteral("\xFF\xC0\x00\x0B\x08"));
    if (sof < 0 || t.at(sof + 9) != 1 || t.at(sof + 11) != 0x11)
        return {};
    t[sof + 11] = 0x22;
    return t;
}

// Files that are no TIFF or no longer one.
QList<std::pair<const char*, QByteArray>> archivosRotos()
{
    // Every entry must be rejected with the format rule: 9 for cards, 4 for documents. The list
    // mixes non-TIFF formats, truncations at different depths, and tags whose types or offsets
    // cannot be valid.
    const QByteArray tarjeta = pagina({});
    const QByteArray trozoCortado = jpegAMano(1200, 600).bytes();
    // The explicit length keeps the embedded zero bytes. The little-endian IFD offset reads as
    // 0x01000000 (16777216), far past the 72-byte file.
    QByteArray directorioAfuera("II\x2A\x00\x00\x00\x01\x00", 8);
    directorioAfuera.append(QByteArray(64, '\0'));
    TiffAMano tipos = jpegAMano(1200, 600);
    // Rewrites ImageWidth and XResolution as UNDEFINED values with lengths of 7 and 3 bytes, which
    // match neither tag's usual type or count.
    tipos.indefinido(TIFFTAG_IMAGEWIDTH, QByteArray(7, '\x7F'))
        .indefinido(TIFFTAG_XRESOLUTION, QByteArray(3, '\x01'));
    TiffAMano antiguoRoto = jpegAMano(1200, 600);
    // Relabels a new-style page as old-style JPEG and points both old-style offsets near the top
    // of the 32-bit range, so any read that trusts them lands outside the file.
    antiguoRoto.corto(TIFFTAG_COMPRESSION, COMPRESSION_OJPEG)
        .largo(TIFFTAG_JPEGIFOFFSET, 0x7FFFFFF0)
        .largo(TIFFTAG_JPEGQTABLES, 0xFFFFFFF0);
    return {
        {"vacío", QByteArray()},
        {"basura", QByteArray(4096, '\xA5')},
        {"BMP", bmp(1200, 600)},
        {"PNG", QByteArrayLiteral("\x89PNG\r\n\x1A\n\0\0\0\rIHDR") + QByteArray(64, '\0')},
        {"JPEG suelto", piezasJpeg(1200, 600, 75).flujo()},
        {"cabecera cortada", QByteArrayLiteral("II\x2A\x00\x08\x00")},
        {"directorio fuera del archivo", directorioAfuera},
        {"directorio cortado", tarjeta.left(tarjeta.size() - 40)},
        {"tarjeta cortada a la mitad", tarjeta.left(tarjeta.size() / 2)},
        {"tira cortada", trozoCortado.left(trozoCortado.size() - 20)},
        {"BigTIFF", pagina({.bigTiff = true})},
        {"etiquetas de tipo absurdo", tipos.bytes()},
        {"JPEG antiguo con desplazamientos absurdos", antiguoRoto.bytes()},
        {"JPEG sin tablas",
         paginaGrisAMano(1200, 600, COMPRESSION_JPEG, piezasJpeg(16, 16, 75).trozo).bytes()},
        {"JPEG antiguo cortado a 700 bytes", jpegAntiguo(1200, 600, 60, true).left(700)},
        {"JPEG antiguo con tablas sueltas cortado", jpegAntiguo(1200, 600, 60, false).left(700)},
        {"JPEG gris con muestreo 2x2", grisMuestreo22()},
        {"ancho cero", jpegAMano(0, 600).bytes()},
        {"alto cero", jpegAMano(1200, 0).bytes()},
    };
}

}  // namespace

// Each case is written into a temporary program folder and then passed to the checker by bare
// name. Every dialog is captured by guion_, so a test can count the messages and read their text.
class TestReglasImagen : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta_;
    // Replaced with a fresh one and installed in init, so the message count covers only the
    // current case.
    DialogosGuion guion_;

    // Writes the case into the program folder under a bare name.
    QString poner(const QByteArray& contenido, const QString& nombre = QStringLiteral("edit.tif"))
    {
        // A failed write stops the whole run. A missing file is rejected silently with no dialog,
        // so otherwise the row would fail on the message count with a misleading cause.
        QFile f(enCarpeta(nombre));
        if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size())
            qFatal("no se pudo escribir %s", qPrintable(nombre));
        return nombre;
    }

    // Rule 0 means the file was accepted and no dialog appeared. Any other rule requires exactly
    // one error dialog whose text is mensajes[regla-1]. For example, rule 5 on a card expects the
    // 300 DPI text. Because only one message is allowed, the checker must stop at its first failed
    // rule.
    void verificarResultado(bool aceptada, int regla, const char* const* mensajes)
    {
        QCOMPARE(aceptada, regla == 0);
        QCOMPARE(guion_.mensajes.size(), regla == 0 ? 0 : 1);
        if (regla) {
            QCOMPARE(guion_.mensajes[0].texto, QString::fromUtf8(mensajes[regla - 1]));
            QCOMPARE(guion_.mensajes[0].titulo, QStringLiteral("Error"));
            QVERIFY(guion_.mensajes[0].tipo == Dialogos::Tipo::Error);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(carpeta_.isValid());
        // Set once for all test functions. Every bare name used below resolves against this
        // folder.
        fijarCarpetaPrograma(carpeta_.path());
    }
    void init()
    {
        guion_ = DialogosGuion();
        Dialogos::instalar(&guion_);
    }
    // Uninstalls the recorder so that dialogs raised outside a test function do not land in it.
    void cleanup() { Dialogos::instalar(nullptr); }

    void tarjeta_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<int>("regla");  // the test whose message shows; 0 accepted

        // The program's own output at its own card quality must pass all nine rules.
        QTest::newRow("tarjeta del programa 2480x1299 a 300 DPI")
            << escribirConElPrograma(2480, 1299, kCalidadJpegTarjeta, 300) << 0;
        QTest::newRow("tablas en cada tira") << pagina({.calidad = 60, .tablasEnTrozo = true}) << 0;
        QTest::newRow("en mosaicos") << pagina({.calidad = 70, .mosaicos = true}) << 0;
        QTest::newRow("gris invertido")
            << pagina({.fotometrica = PHOTOMETRIC_MINISWHITE}) << 0;
        QTest::newRow("JPEG antiguo con flujo") << jpegAntiguo(1200, 600, 60, true) << 0;
        QTest::newRow("JPEG antiguo con tablas sueltas") << jpegAntiguo(1200, 600, 60, false) << 0;

        // The size bounds apply to pixels: height 600 through 1800, width 1200 through 3000, both
        // ends inclusive.
        QTest::newRow("mínimo 1200x600") << pagina({.ancho = 1200, .alto = 600}) << 0;
        QTest::newRow("máximo 3000x1800") << pagina({.ancho = 3000, .alto = 1800}) << 0;
        QTest::newRow("alto 599") << pagina({.alto = 599}) << 1;
        QTest::newRow("alto 1801") << pagina({.alto = 1801}) << 2;
        QTest::newRow("ancho 1199") << pagina({.ancho = 1199}) << 3;
        QTest::newRow("ancho 3001") << pagina({.ancho = 3001}) << 4;
        // Both dimensions are out of range, and the expected message is the width one (3), not the
        // height one (2).
        QTest::newRow("1100 de ancho y 2000 de alto") << pagina({.ancho = 1100, .alto = 2000}) << 3;
        // A width of 100000 must give the width-too-large message.
        QTest::newRow("tamaño enorme") << jpegAMano(100000, 100000).bytes() << 4;
        // A width of 0xFFFFFFFF must still count as too wide rather than wrapping to a small or
        // negative number.
        QTest::newRow("ancho de 32 bits lleno") << jpegAMano(0xFFFFFFFF, 600).bytes() << 4;
        QTest::newRow("alto de 32 bits lleno") << jpegAMano(1200, 0xFFFFFFFF).bytes() << 2;

        QTest::newRow("600 DPI") << pagina({.resX = 600, .resY = 600}) << 5;
        // This is the program's card doubled: its width 4960 is also over the limit, yet the
        // resolution message (5) is expected, not the width one.
        QTest::newRow("600 DPI y 4960x2598") << pagina({.ancho = 4960, .alto = 2598, .resX = 600, .resY = 600}) << 5;
        // With both the resolution and the compression wrong, the compression message (7) is
        // expected.
        QTest::newRow("600 DPI y LZW")
            << pagina({.compresion = COMPRESSION_LZW, .resX = 600, .resY = 600}) << 7;
        // With the resolution, compression and tone all departing from the card's, the tone
        // message (8) is expected.
        QTest::newRow("600 DPI y blanco y negro")
            << pagina({.bits = 1, .fotometrica = PHOTOMETRIC_MINISWHITE,
                       .compresion = COMPRESSION_CCITTFAX4, .resX = 600, .resY = 600})
            << 8;
        // Both axes must equal 300; a vertical resolution of 301 fails on its own.
        QTest::newRow("300 por 301 DPI") << pagina({.resY = 301}) << 5;
        QTest::newRow("sin resolución") << pagina({.resX = -1, .resY = -1}) << 5;
        // With no unit tag, the TIFF default (inches) applies, so 300 passes.
        QTest::newRow("sin unidad de resolución: pulgadas")
            << pagina({.unidad = 0}) << 0;
        QTest::newRow("unidad ninguna") << pagina({.unidad = RESUNIT_NONE}) << 5;
        // 118.11 × 2.54 = 299.9994, which must count as 300. 300 points per centimetre is 762 DPI
        // and fails.
        QTest::newRow("118,11 puntos por centímetro")
            << pagina({.resX = 118.11f, .resY = 118.11f, .unidad = RESUNIT_CENTIMETER}) << 0;
        QTest::newRow("300 puntos por centímetro")
            << pagina({.unidad = RESUNIT_CENTIMETER}) << 5;

        // Medium JPEG quality runs from 50 through 80. 49 and 81 are the nearest failures, and
        // both ends give rule 6.
        QTest::newRow("calidad 49") << pagina({.calidad = 49}) << 6;
        QTest::newRow("calidad 50") << pagina({.calidad = 50}) << 0;
        QTest::newRow("calidad 80") << pagina({.calidad = 80}) << 0;
        QTest::newRow("calidad 81") << pagina({.calidad = 81}) << 6;
        QTest::newRow("calidad alta 95") << pagina({.calidad = 95}) << 6;
        QTest::newRow("calidad baja 20") << pagina({.calidad = 20}) << 6;

        QTest::newRow("LZW gris") << pagina({.compresion = COMPRESSION_LZW}) << 7;
        QTest::newRow("sin compresión") << pagina({.compresion = COMPRESSION_NONE}) << 7;
        // A Group 4 bilevel card fails on tone (8), not on compression (7).
        QTest::newRow("Grupo 4 blanco y negro")
            << pagina({.bits = 1, .fotometrica = PHOTOMETRIC_MINISWHITE,
                       .compresion = COMPRESSION_CCITTFAX4})
            << 8;
        QTest::newRow("JPEG color") << pagina({.muestras = 3, .fotometrica = PHOTOMETRIC_RGB}) << 8;

        // Every broken file fails with the format message, whichever other rule it might have
        // broken.
        for (const auto& [nombre, contenido] : archivosRotos())
            QTest::newRow(nombre) << contenido << 9;
    }
    void tarjeta()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(int, regla);
        verificarResultado(CheckCardImage(poner(contenido)), regla, kMensajesTarjeta);
    }

    void documento_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<int>("regla");

        // Document resolution is accepted from 200 through 400 on each axis, despite the wording
        // of the message. 150, 199 and 401 are rejected.
        QTest::newRow("Grupo 4 a 200 DPI") << pagina(blancoNegro(200, 200)) << 0;
        QTest::newRow("Grupo 4 a 400 DPI") << pagina(blancoNegro(400, 400)) << 0;
        QTest::newRow("Grupo 4 a 150 DPI") << pagina(blancoNegro(150, 150)) << 1;
        // Only the horizontal resolution is out of range.
        QTest::newRow("Grupo 4 a 199 DPI") << pagina(blancoNegro(199, 200)) << 1;
        QTest::newRow("Grupo 4 a 401 DPI vertical")
            << pagina(blancoNegro(300, 401)) << 1;
        QTest::newRow("sin resolución") << pagina(blancoNegro(-1, -1)) << 1;
        // 78.74 × 2.54 = 199.9996, which must count as 200.
        QTest::newRow("78,74 puntos por centímetro")
            << pagina(blancoNegro(78.74f, 78.74f, COMPRESSION_CCITTFAX4, RESUNIT_CENTIMETER))
            << 0;
        // Documents have no quality rule: quality 95 passes here but fails for cards.
        QTest::newRow("JPEG gris de calidad alta") << pagina({.calidad = 95}) << 0;
        // Documents have no size rule, so a 64x64 page passes.
        QTest::newRow("JPEG antiguo") << jpegAntiguo(64, 64, 30, true) << 0;
        QTest::newRow("LZW blanco y negro")
            << pagina(blancoNegro(300, 300, COMPRESSION_LZW)) << 2;
        QTest::newRow("JPEG color") << pagina({.muestras = 3, .fotometrica = PHOTOMETRIC_RGB}) << 3;
        // Four-bit grey with LZW breaks both the tone and compression rules, and the tone message
        // (3) is expected.
        QTest::newRow("gris de 4 bits LZW")
            << pagina({.bits = 4, .compresion = COMPRESSION_LZW}) << 3;
        // Not a TIFF, so the format message (4) is expected rather than the resolution one.
        QTest::newRow("BMP de 150 DPI") << bmp(64, 64) << 4;
        for (const auto& [nombre, contenido] : archivosRotos())
            QTest::newRow(nombre) << contenido << 4;
    }
    void documento()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(int, regla);
        verificarResultado(CheckDocumentImage(poner(contenido)), regla, kMensajesDocumento);
    }

    // The premises of two broken cases: the cut old-style card still opens
    // with its tags, and libtiff itself refuses to decode the 2x2 grey.
    void premisasDeLosRotos()
    {
        // Checks that the truncated old-style case really is 700 bytes long, so it is cut and not
        // merely short.
        const QByteArray cortado = jpegAntiguo(1200, 600, 60, true).left(700);
        QVERIFY(cortado.size() == 700);
        const QByteArray gris = grisMuestreo22();
        QVERIFY(!gris.isEmpty());
        // Silences libtiff's errors and warnings while the probes run, then restores both handlers
        // after the loop.
        TIFFErrorHandler antes = TIFFSetErrorHandler(nullptr);
        TIFFErrorHandler avisosAntes = TIFFSetWarningHandler(nullptr);
        for (const auto& [contenido, decodifica] : {std::pair{cortado, false}, std::pair{gris, false},
                                                    std::pair{pagina({}), true}}) {
            const QString ruta = enCarpeta(poner(contenido, QStringLiteral("premisa.tif")));
            TIFF* t = TIFFOpen(QFile::encodeName(ruta).constData(), "r");
            QVERIFY(t);
            std::uint32_t ancho = 0;
            QVERIFY(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &ancho) && ancho == 1200);
            // A buffer the size of one decoded strip. A positive return from reading strip 0
            // counts as a decode.
            QByteArray tira(TIFFStripSize(t), '\0');
            const bool bien = TIFFReadEncodedStrip(t, 0, tira.data(), tira.size()) > 0;
            TIFFClose(t);
            if (contenido == gris || decodifica)
                QCOMPARE(bien, decodifica);
        }
        TIFFSetErrorHandler(antes);
        TIFFSetWarningHandler(avisosAntes);
    }

    void archivoQueNoEstaEsFalsoYCallado()
    {
        // A folder named like a TIFF file, which must be rejected just like a missing file.
        QDir(carpetaPrograma()).mkdir(QStringLiteral("carpeta.tif"));
        for (const QString& nombre : {QStringLiteral("no-esta.tif"), QStringLiteral("carpeta.tif")}) {
            QVERIFY(!CheckCardImage(nombre));
            QVERIFY(!CheckDocumentImage(nombre));
        }
        // Neither case may raise a dialog.
        QVERIFY(guion_.mensajes.isEmpty());
    }

    void nombreDesnudoEsDeLaCarpetaDelPrograma()
    {
        QTemporaryDir otra;
        // A valid card sits in the program folder and garbage with the same name sits in the
        // current directory. Acceptance shows that the bare name resolved to the program folder.
        poner(pagina({}), QStringLiteral("desnudo.tif"));
        QFile f(otra.filePath(QStringLiteral("desnudo.tif")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("basura") > 0);
        f.close();
        const QString antes = QDir::currentPath();
        QDir::setCurrent(otra.path());
        const bool aceptada = CheckCardImage(QStringLiteral("desnudo.tif"));
        // The directory is restored before the check, so a failure does not leave the process in
        // the temporary folder.
        QDir::setCurrent(antes);
        QVERIFY(aceptada);
    }

    // What libjpeg was asked for comes back: the zigzag order, both table
    // precisions (16-bit below quality 24) and IJG's scaling all agree.
    void calidadDeLibjpegSeRecupera()
    {
        const std::vector<std::uint8_t> gris(16 * 16, 0x40);
        for (int calidad = 1; calidad <= 100; ++calidad) {
            // The bare name goes to the program folder. Every quality from 1 to 100 must be
            // recovered exactly.
            QVERIFY(escribirTiffJpeg({gris.data(), 16, 16, 16}, QStringLiteral("q.tif"), calidad, 300));
            const PropiedadesImagen p = leerPropiedades(QStringLiteral("q.tif"));
            QCOMPARE(p.calidadJpeg, calidad);
            // The medium flag is set only inside the medium range and is 0 everywhere else.
            QCOMPARE(p.infoCompresion, calidad >= kCalidadJpegMediaMinima
                                               && calidad <= kCalidadJpegMediaMaxima
                                           ? kInfoJpegMedia
                                           : 0);
        }
    }

    // Other encoders scale tables of their own shape, most often flattening
    // the high frequencies: the class still follows the low ones.
    void tablasDeOtrosCodificadores_data()
    {
        QTest::addColumn<double>("factor");  // of the standard's example table
        QTest::addColumn<int>("techo");      // high frequencies flattened at
        QTest::addColumn<bool>("media");

        QTest::newRow("siete décimos") << 0.7 << 255 << true;
        QTest::newRow("siete décimos, altas aplanadas en 12") << 0.7 << 12 << true;
        QTest::newRow("la mitad, altas aplanadas en 20") << 0.5 << 20 << true;
        QTest::newRow("tres décimos: alta") << 0.3 << 255 << false;
        QTest::newRow("un quinto, altas aplanadas en 12: alta") << 0.2 << 12 << false;
        QTest::newRow("1,6 veces: baja") << 1.6 << 255 << false;
        QTest::newRow("el doble, altas aplanadas en 120: baja") << 2.0 << 120 << false;
    }
    void tablasDeOtrosCodificadores()
    {
        QFETCH(double, factor);
        QFETCH(int, techo);
        QFETCH(bool, media);
        // A luminance table in natural order, scaled here the way other encoders might scale it.
        static const int base[64] = {
            16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
        };
        std::array<std::uint16_t, 64> tabla{};
        for (int i = 0; i < 64; ++i)
            tabla[i] = std::uint16_t(std::clamp<long>(std::lround(base[i] * factor), 1, techo));
        const int calidad = estimarCalidadJpeg(tabla);
        // By the IJG scaling rule, 0.7 and 0.5 match qualities 65 and 75, which are medium. 0.3
        // and 0.2 match 85 and 90, which are high. 1.6 and 2.0 match about 31 and 25, which are
        // low.
        QCOMPARE(calidad >= kCalidadJpegMediaMinima && calidad <= kCalidadJpegMediaMaxima, media);
    }

    void propiedades_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("compresion");
        QTest::addColumn<int>("calidad");
        QTest::addColumn<int>("tipoPagina");

        // The same parser is exercised through a QBuffer instead of a file.
        QTest::newRow("JPEG antiguo con flujo")
            << jpegAntiguo(64, 64, 60, true) << 300 << kCompresionJpeg << 60 << kPaginaGris8;
        QTest::newRow("JPEG antiguo con tablas sueltas")
            << jpegAntiguo(64, 64, 42, false) << 300 << kCompresionJpeg << 42 << kPaginaGris8;
        QTest::newRow("tablas en la tira") << pagina({.calidad = 33, .tablasEnTrozo = true})
                                           << 300 << kCompresionJpeg << 33 << kPaginaGris8;
        QTest::newRow("mosaicos") << pagina({.calidad = 66, .mosaicos = true}) << 300
                                  << kCompresionJpeg << 66 << kPaginaGris8;
        // 118.11 points per centimetre is reported as 300 DPI. Group 4 has no JPEG quality, so it
        // reports 0.
        QTest::newRow("centímetros")
            << pagina(blancoNegro(118.11f, 118.11f, COMPRESSION_CCITTFAX4, RESUNIT_CENTIMETER))
            << 300 << kCompresionGrupo4 << 0 << kPaginaBlancoNegro;
        // LZW is reported with compression kind 0 and quality 0, and the 72 DPI resolution passes
        // through unchanged.
        QTest::newRow("LZW") << pagina({.compresion = COMPRESSION_LZW, .resX = 72, .resY = 72})
                             << 72 << 0 << 0 << kPaginaGris8;
    }
    void propiedades()
    {
        QFETCH(QByteArray, contenido);
        QBuffer b(&contenido);
        QVERIFY(b.open(QIODevice::ReadOnly));
        const PropiedadesImagen p = leerPropiedades(b);
        QCOMPARE(p.tipoArchivo, kArchivoTiff);
        QTEST(p.resolucionX, "dpi");
        QTEST(p.resolucionY, "dpi");
        QTEST(p.tipoCompresion, "compresion");
        QTEST(p.calidadJpeg, "calidad");
        QTEST(p.tipoPagina, "tipoPagina");
    }

    void libtiffNoEscribeEnStderr()
    {
        // Built before the redirect, so any output from building the cases stays out of the
        // captured file.
        const auto rotos = archivosRotos();
        QTemporaryFile salida;
        QVERIFY(salida.open());
        // Flushing before redirecting keeps earlier buffered output out of the file. Flushing
        // again before restoring pushes anything written during the loop into it.
        fflush(stderr);
        const int copia = dup(2);
        dup2(salida.handle(), 2);
        for (const auto& [nombre, contenido] : rotos) {
            // QBuffer needs a modifiable array, so each case is copied first.
            QByteArray c = contenido;
            QBuffer b(&c);
            b.open(QIODevice::ReadOnly);
            leerPropiedades(b);
            // Every case overwrites the same edit.tif in the program folder.
            CheckCardImage(poner(contenido));
        }
        fflush(stderr);
        // Standard error is restored before any check, so a failure report reaches the real
        // stream.
        dup2(copia, 2);
        close(copia);
        QFile escrito(salida.fileName());
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QCOMPARE(escrito.readAll(), QByteArray());
    }

    void escritorNoDejaArchivoAlFallar()
    {
        const std::vector<std::uint8_t> gris(64 * 64, 0x80);
        const ImagenGris8 img{gris.data(), 64, 64, 64};
        // Each call fails for a different reason: no pixel data, quality 0, quality 101, 0 DPI,
        // and a subfolder that does not exist.
        QVERIFY(!escribirTiffJpeg({nullptr, 64, 64, 64}, QStringLiteral("e1.tif"), 75, 300));
        QVERIFY(!escribirTiffJpeg(img, QStringLiteral("e2.tif"), 0, 300));
        QVERIFY(!escribirTiffJpeg(img, QStringLiteral("e3.tif"), 101, 300));
        QVERIFY(!escribirTiffJpeg(img, QStringLiteral("e4.tif"), 75, 0));
        QVERIFY(!escribirTiffJpeg(img, QStringLiteral("falta/e5.tif"), 75, 300));
        // None of the failed writes may leave a matching file in the program folder.
        const QStringList quedan =
            QDir(carpetaPrograma()).entryList({QStringLiteral("e?.tif")}, QDir::Files);
        QVERIFY2(quedan.isEmpty(), qPrintable(quedan.join(u' ')));
    }
};

// Runs with a non-GUI application object. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestReglasImagen)
#include "test_reglas_imagen.moc"
