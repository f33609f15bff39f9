// Writes the seed corpus of the image rules' fuzz target into the folder
// given: small TIFFs of every kind the rules tell apart, and a few that
// are not TIFFs.
#include "tiff_prueba.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace kez::prueba;

namespace {

QByteArray antiguo(int ancho, int alto, int calidad, bool conFlujo)
{
    const PiezasJpeg pz = piezasJpeg(ancho, alto, calidad);
    const QByteArray datos = conFlujo ? pz.flujo() : pz.trozo;
    TiffAMano t = paginaGrisAMano(ancho, alto, COMPRESSION_OJPEG, datos);
    t.corto(TIFFTAG_JPEGPROC, JPEGPROC_BASELINE);
    if (conFlujo)
        t.aBloques(TIFFTAG_JPEGIFOFFSET, {0}).largo(TIFFTAG_JPEGIFBYTECOUNT, std::uint32_t(datos.size()));
    else
        t.aBloques(TIFFTAG_JPEGQTABLES, {t.bloque(pz.dqt())});
    return t.bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s carpeta\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    const Pagina bn{.ancho = 256, .alto = 128, .bits = 1, .fotometrica = PHOTOMETRIC_MINISWHITE,
                    .compresion = COMPRESSION_CCITTFAX4, .resX = 200, .resY = 200};
    const PiezasJpeg pz = piezasJpeg(16, 16, 75);
    TiffAMano grande = paginaGrisAMano(100000, 100000, COMPRESSION_JPEG, pz.trozo);
    grande.indefinido(TIFFTAG_JPEGTABLES, pz.tablas);
    const QList<std::pair<const char*, QByteArray>> semillas = {
        {"tarjeta", pagina({})},
        {"tarjeta-mosaicos", pagina({.calidad = 60, .mosaicos = true})},
        {"tarjeta-tablas-en-tira", pagina({.calidad = 70, .tablasEnTrozo = true})},
        {"jpeg-alta", pagina({.ancho = 64, .alto = 32, .calidad = 95})},
        {"jpeg-baja-16bits", pagina({.ancho = 64, .alto = 32, .calidad = 10})},
        {"jpeg-color", pagina({.ancho = 64, .alto = 32, .muestras = 3, .fotometrica = PHOTOMETRIC_RGB})},
        {"jpeg-centimetros", pagina({.ancho = 64, .alto = 32, .resX = 118.11f, .resY = 118.11f,
                                     .unidad = RESUNIT_CENTIMETER})},
        {"jpeg-antiguo-flujo", antiguo(64, 32, 60, true)},
        {"jpeg-antiguo-tablas", antiguo(64, 32, 60, false)},
        {"grupo4", pagina(bn)},
        {"lzw-bn", pagina({.ancho = 256, .alto = 128, .bits = 1, .fotometrica = PHOTOMETRIC_MINISWHITE,
                           .compresion = COMPRESSION_LZW})},
        {"lzw-gris4", pagina({.ancho = 64, .alto = 32, .bits = 4, .compresion = COMPRESSION_LZW})},
        {"sin-compresion", pagina({.ancho = 64, .alto = 32, .compresion = COMPRESSION_NONE, .unidad = 0})},
        {"bigtiff", pagina({.ancho = 64, .alto = 32, .bigTiff = true})},
        {"enorme", grande.bytes()},
        {"bmp", bmp(16, 16)},
    };
    int escritas = 0;
    for (const auto& [nombre, bytes] : semillas) {
        QFile f(dir.filePath(QString::fromLatin1(nombre) + QStringLiteral(".tif")));
        if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "no se pudo escribir %s\n", nombre);
            return 1;
        }
        ++escritas;
    }
    std::printf("%d semillas en %s\n", escritas, argv[1]);
    return 0;
}
