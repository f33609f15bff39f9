#include "tests/imaging/visor/tiff_prueba.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <tiffio.h>

#include <vector>

namespace kez::prueba {

namespace {

uint32_t mezcla(int x, int y, int indice)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(indice + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

QRgb colorDePaleta(int i) { return qRgb(i, 255 - i, (i * 7) & 0xff); }

int gris(const PaginaPrueba& p, int x, int y, int indice)
{
    if (p.bloques)
        return 40 + ((x / 16) * 53 + (y / 16) * 97 + indice * 61) % 176;
    return int(mezcla(x, y, indice) & 0xff);
}

bool negro(const PaginaPrueba& p, int x, int y, int indice)
{
    if (p.marco)
        return x < 3 || y < 3 || x >= p.ancho - 3 || y >= p.alto - 3
            || (x < p.ancho / 2 && y < p.alto / 2 && (x / 8 + y / 8) % 2 == 0);
    return (mezcla(x, y, indice) >> 7) & 1;
}

}  // namespace

QImage imagenEsperada(const PaginaPrueba& p, int indice)
{
    QImage img(p.ancho, p.alto, QImage::Format_RGB32);
    for (int y = 0; y < p.alto; ++y) {
        for (int x = 0; x < p.ancho; ++x) {
            QRgb c = 0;
            switch (p.clase) {
            case Clase::MonoBlancoCero:
            case Clase::MonoNegroCero: c = negro(p, x, y, indice) ? qRgb(0, 0, 0) : qRgb(255, 255, 255); break;
            case Clase::Gris:
            case Clase::GrisBlancoCero: {
                const int v = gris(p, x, y, indice);
                c = qRgb(v, v, v);
                break;
            }
            case Clase::Rgb:
                if (p.bloques)
                    c = qRgb(gris(p, x, y, indice), gris(p, x, y, indice + 1), gris(p, x, y, indice + 2));
                else
                    c = QRgb(mezcla(x, y, indice)) | 0xff000000u;
                break;
            case Clase::Paleta: c = colorDePaleta(int(mezcla(x, y, indice) & 0xff)); break;
            }
            img.setPixel(x, y, c);
        }
    }
    return img;
}

namespace {

// The samples of one stored row.
std::vector<uint8_t> fila(const PaginaPrueba& p, const QImage& img, int y, int indice)
{
    std::vector<uint8_t> f;
    switch (p.clase) {
    case Clase::MonoBlancoCero:
    case Clase::MonoNegroCero: {
        f.assign((p.ancho + 7) / 8, 0);
        for (int x = 0; x < p.ancho; ++x) {
            const bool n = qRed(img.pixel(x, y)) == 0;
            if (n == (p.clase == Clase::MonoBlancoCero))
                f[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        break;
    }
    case Clase::Gris:
    case Clase::GrisBlancoCero:
        for (int x = 0; x < p.ancho; ++x) {
            const int v = qRed(img.pixel(x, y));
            f.push_back(uint8_t(p.clase == Clase::Gris ? v : 255 - v));
        }
        break;
    case Clase::Rgb:
        for (int x = 0; x < p.ancho; ++x) {
            const QRgb c = img.pixel(x, y);
            f.push_back(uint8_t(qRed(c)));
            f.push_back(uint8_t(qGreen(c)));
            f.push_back(uint8_t(qBlue(c)));
        }
        break;
    case Clase::Paleta:
        for (int x = 0; x < p.ancho; ++x)
            f.push_back(uint8_t(mezcla(x, y, indice) & 0xff));
        break;
    }
    return f;
}

bool escribirPagina(TIFF* tif, const PaginaPrueba& p, int indice)
{
    const bool mono = p.clase == Clase::MonoBlancoCero || p.clase == Clase::MonoNegroCero;
    const int muestras = p.clase == Clase::Rgb ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.ancho));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.alto));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(mono ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(muestras));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compresion);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(p.orientacion));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.dpiX);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.dpiY);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.unidad);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    uint16_t fotometria = PHOTOMETRIC_MINISBLACK;
    switch (p.clase) {
    case Clase::MonoBlancoCero:
    case Clase::GrisBlancoCero: fotometria = PHOTOMETRIC_MINISWHITE; break;
    case Clase::MonoNegroCero:
    case Clase::Gris: fotometria = PHOTOMETRIC_MINISBLACK; break;
    case Clase::Rgb: fotometria = p.compresion == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB; break;
    case Clase::Paleta: fotometria = PHOTOMETRIC_PALETTE; break;
    }
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, fotometria);
    if (p.compresion == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 92);
        if (p.clase == Clase::Rgb)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (p.compresion == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, p.opcionesG3);
    if (p.clase == Clase::Paleta) {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            const QRgb c = colorDePaleta(i);
            r[i] = uint16_t(qRed(c) * 257);
            g[i] = uint16_t(qGreen(c) * 257);
            b[i] = uint16_t(qBlue(c) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const QImage img = imagenEsperada(p, indice);
    if (p.mosaico) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        const tmsize_t tamano = TIFFTileSize(tif);
        const int bytesPorPixel = muestras;  // 8-bit kinds only in tiles
        for (int ty = 0; ty < p.alto; ty += 16) {
            for (int tx = 0; tx < p.ancho; tx += 16) {
                std::vector<uint8_t> mosaico(size_t(tamano), 0);
                for (int y = ty; y < qMin(ty + 16, p.alto); ++y) {
                    const auto f = fila(p, img, y, indice);
                    for (int x = tx; x < qMin(tx + 16, p.ancho); ++x)
                        for (int s = 0; s < bytesPorPixel; ++s)
                            mosaico[size_t(((y - ty) * 16 + (x - tx)) * bytesPorPixel + s)] =
                                f[size_t(x * bytesPorPixel + s)];
                }
                if (TIFFWriteTile(tif, mosaico.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0)
                    return false;
            }
        }
    } else {
        const bool fax = p.compresion == COMPRESSION_CCITTFAX3 || p.compresion == COMPRESSION_CCITTFAX4;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(fax ? p.alto : 16));
        for (int y = 0; y < p.alto; ++y) {
            auto f = fila(p, img, y, indice);
            if (TIFFWriteScanline(tif, f.data(), uint32_t(y), 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(tif);
}

quint16 leer16(const QByteArray& d, quint32 en)
{
    return en + 2 <= quint32(d.size()) ? qFromLittleEndian<quint16>(d.constData() + en) : 0;
}

quint32 leer32(const QByteArray& d, quint32 en)
{
    return en + 4 <= quint32(d.size()) ? qFromLittleEndian<quint32>(d.constData() + en) : 0;
}

// The entry of a tag in a directory; 0 when absent.
quint32 entrada(const QByteArray& d, quint32 directorio, quint16 etiqueta)
{
    const quint16 n = leer16(d, directorio);
    for (quint16 i = 0; i < n; ++i) {
        const quint32 e = directorio + 2 + 12u * i;
        if (leer16(d, e) == etiqueta)
            return e;
    }
    return 0;
}

quint32 primerValor(const QByteArray& d, quint32 e)
{
    const quint16 tipo = leer16(d, e + 2);
    const quint32 cuenta = leer32(d, e + 4);
    const quint32 tamano = tipo == 3 ? 2 : 4;
    const quint32 en = cuenta * tamano <= 4 ? e + 8 : leer32(d, e + 8);
    return tipo == 3 ? leer16(d, en) : leer32(d, en);
}

}  // namespace

bool escribirTiff(const QString& ruta, const QList<PaginaPrueba>& paginas)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(ruta).constData(), "w");
    if (!tif)
        return false;
    bool bien = true;
    for (int i = 0; i < paginas.size() && bien; ++i)
        bien = escribirPagina(tif, paginas[i], i);
    TIFFClose(tif);
    return bien;
}

bool escribirTiff(const QString& ruta, const PaginaPrueba& p, int n)
{
    return escribirTiff(ruta, QList<PaginaPrueba>(n, p));
}

QList<quint32> directorios(const QByteArray& tiff)
{
    QList<quint32> r;
    quint32 siguiente = leer32(tiff, 4);
    while (siguiente != 0 && siguiente < quint32(tiff.size()) && r.size() < 1000 && !r.contains(siguiente)) {
        r << siguiente;
        siguiente = leer32(tiff, siguiente + 2 + 12u * leer16(tiff, siguiente));
    }
    return r;
}

bool cambiarEtiqueta(QByteArray& tiff, quint32 directorio, quint16 etiqueta, quint32 valor)
{
    const quint32 e = entrada(tiff, directorio, etiqueta);
    if (e == 0)
        return false;
    qToLittleEndian<quint16>(4, tiff.data() + e + 2);
    qToLittleEndian<quint32>(1, tiff.data() + e + 4);
    qToLittleEndian<quint32>(valor, tiff.data() + e + 8);
    return true;
}

std::pair<quint32, quint32> primeraTira(const QByteArray& tiff)
{
    const quint32 d = leer32(tiff, 4);
    const quint32 offsets = entrada(tiff, d, TIFFTAG_STRIPOFFSETS);
    const quint32 cuentas = entrada(tiff, d, TIFFTAG_STRIPBYTECOUNTS);
    if (!offsets || !cuentas)
        return {0, 0};
    return {primerValor(tiff, offsets), primerValor(tiff, cuentas)};
}

}  // namespace kez::prueba
