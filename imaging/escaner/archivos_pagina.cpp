#include "imaging/escaner/archivos_pagina.h"

#include "common/carpeta.h"
#include "imaging/reglas/tiff_dispositivo.h"
#include "imaging/visor/lector_tiff.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>
#include <cstring>
#include <vector>

namespace kez {

int profundidadArchivos(int tipoImagen, int profundidadPantalla)
{
    switch (tipoImagen) {
    case 1:
    case 2:
        return 8;
    case 3:
        return profundidadPantalla <= 4 ? 4 : (profundidadPantalla < 16 ? 8 : 24);
    default:
        return 1;
    }
}

QImage aProfundidad(const QImage& pagina, int bits, bool paleta)
{
    if (pagina.isNull())
        return pagina;
    // Already at that depth: the same image, no copy.
    if ((bits == 1 && pagina.format() == QImage::Format_Mono)
        || (bits > 1 && bits <= 8 && pagina.format() == QImage::Format_Grayscale8)
        || (bits > 8 && pagina.format() == QImage::Format_RGB888))
        return pagina;
    QImage r;
    if (bits == 1) {
        r = pagina.format() == QImage::Format_Mono
                ? pagina
                : pagina.convertToFormat(QImage::Format_Grayscale8)
                      .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    } else if (bits <= 8) {
        if (paleta && !pagina.allGray())
            r = pagina.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        else
            r = pagina.convertToFormat(QImage::Format_Grayscale8);
    } else {
        r = pagina.convertToFormat(QImage::Format_RGB888);
    }
    r.setDotsPerMeterX(pagina.dotsPerMeterX());
    r.setDotsPerMeterY(pagina.dotsPerMeterY());
    return r;
}

bool escribirBmp(const QImage& pagina, const QString& archivo)
{
    if (pagina.isNull())
        return false;
    QImage img = pagina;
    if (img.format() == QImage::Format_Grayscale8) {
        // Qt's BMP writer keeps 8 bits only for palette images; the grey
        // value is the palette index, so the rows are taken as they are.
        QImage indice(img.width(), img.height(), QImage::Format_Indexed8);
        if (indice.isNull())
            return false;
        QList<QRgb> grises(256);
        for (int i = 0; i < 256; ++i)
            grises[i] = qRgb(i, i, i);
        indice.setColorTable(grises);
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(indice.scanLine(y), img.constScanLine(y), std::size_t(img.width()));
        indice.setDotsPerMeterX(pagina.dotsPerMeterX());
        indice.setDotsPerMeterY(pagina.dotsPerMeterY());
        img = indice;
    }
    QSaveFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QImageWriter w(&f, "bmp");
    if (!w.write(img)) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool escribirTiffSinCompresion(const QImage& pagina, const QString& archivo)
{
    if (pagina.isNull())
        return false;
    const bool bn = pagina.format() == QImage::Format_Mono || pagina.format() == QImage::Format_MonoLSB;
    const bool indice = pagina.format() == QImage::Format_Indexed8;
    const bool gris = pagina.format() == QImage::Format_Grayscale8;
    QImage img = bn ? pagina.convertToFormat(QImage::Format_Mono)
                    : (indice || gris ? pagina : pagina.convertToFormat(QImage::Format_RGB888));
    QSaveFile f(enCarpeta(archivo));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    tiff::Canal canal{&f};
    bool ok = false;
    {
        const tiff::Tiff tiff = tiff::abrir(canal, "w");
        TIFF* t = tiff.get();
        const int muestras = (bn || indice || gris) ? 1 : 3;
        const int bits = bn ? 1 : 8;
        ok = t && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(img.width()))
             && TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(img.height()))
             && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, muestras)
             && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
             && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
             && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        const double dx = img.dotsPerMeterX() * 0.0254, dy = img.dotsPerMeterY() * 0.0254;
        if (ok && dx > 0 && dy > 0)
            ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dx)) && TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dy))
                 && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        bool invertir = false;
        if (ok && bn) {
            // Qt's 1-bit pixels index the colour table: 1 is black when its
            // entry is the darker one.
            const auto tabla = img.colorTable();
            const bool unoNegro = tabla.size() < 2 || qGray(tabla[1]) < qGray(tabla[0]);
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            invertir = !unoNegro;
        } else if (ok && indice) {
            const auto tabla = img.colorTable();
            std::vector<std::uint16_t> r(256), g(256), b(256);
            for (int i = 0; i < int(tabla.size()) && i < 256; ++i) {
                r[i] = std::uint16_t(qRed(tabla[i]) * 257);
                g[i] = std::uint16_t(qGreen(tabla[i]) * 257);
                b[i] = std::uint16_t(qBlue(tabla[i]) * 257);
            }
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE)
                 && TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        } else if (ok) {
            ok = TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gris ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        }
        const qsizetype bytesFila = bn ? (img.width() + 7) / 8 : qsizetype(img.width()) * (gris || indice ? 1 : 3);
        std::vector<std::uint8_t> fila(static_cast<std::size_t>(bytesFila));
        for (int y = 0; ok && y < img.height(); ++y) {
            const uchar* o = img.constScanLine(y);
            for (qsizetype i = 0; i < bytesFila; ++i)
                fila[std::size_t(i)] = invertir ? std::uint8_t(~o[i]) : o[i];
            ok = TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0) == 1;
        }
        ok = ok && TIFFFlush(t) == 1;
    }
    if (!ok) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QImage leerImagen(const QString& archivo)
{
    const QString ruta = enCarpeta(archivo);
    {
        LectorTiff lector;
        if (lector.abrir(ruta) && lector.paginas() > 0) {
            QImage img = lector.leerPagina(1);
            if (!img.isNull())
                return img;
        }
    }
    QImageReader r(ruta);
    r.setAutoTransform(true);
    return r.read();
}

int dpiDe(const QImage& pagina, bool vertical)
{
    const int dpm = vertical ? pagina.dotsPerMeterY() : pagina.dotsPerMeterX();
    return int(std::lround(dpm * 0.0254));
}

void fijarDpi(QImage& pagina, double dpiX, double dpiY)
{
    pagina.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    pagina.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
}

}  // namespace kez
