// Image rule figures: median and 95th-percentile time of the card and
// document checks on full-size pages with a fingerprint-like texture (so
// strips and files have a real card's sizes), files in the page cache.
#include "bench/metas.h"
#include "common/dialogos.h"
#include "imaging/reglas/reglas_imagen.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

namespace {

double ms(clockid_t reloj)
{
    timespec t{};
    clock_gettime(reloj, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Median and 95th percentile of thread CPU time and of wall time, in ms.
struct Cifras {
    double cpu, cpu95, pared, pared95;
};

// Both clocks are read around each run, so the CPU and wall figures describe the same runs.
Cifras medir(int veces, const std::function<void()>& trabajo)
{
    trabajo();  // warm caches and allocator
    std::vector<double> cpu, pared;
    for (int i = 0; i < veces; ++i) {
        const double c = ms(CLOCK_THREAD_CPUTIME_ID), p = ms(CLOCK_MONOTONIC);
        trabajo();
        cpu.push_back(ms(CLOCK_THREAD_CPUTIME_ID) - c);
        pared.push_back(ms(CLOCK_MONOTONIC) - p);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(pared.begin(), pared.end());
    // Indices into the sorted times: with 301 runs m = 150 is the middle and p95 = 301 * 95 / 100
    // = 285; for any non-zero count, size * 95 / 100 stays below size.
    const std::size_t m = cpu.size() / 2, p95 = cpu.size() * 95 / 100;
    return {cpu[m], cpu[p95], pared[m], pared[p95]};
}

// Curved ridges about 9 pixels apart with some noise: compresses like a
// scanned card.
std::vector<std::uint8_t> crestas(int ancho, int alto)
{
    std::vector<std::uint8_t> g(std::size_t(ancho) * alto);
    std::uint32_t azar = 12345;
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x) {
            // The pattern repeats every 500 columns and 600 rows; scaling cy² by 0.7 stretches the
            // rings vertically, and sin(r * 0.7) has a period of 2π / 0.7 ≈ 9 pixels.
            const double cx = (x % 500) - 250.0, cy = (y % 600) - 300.0;
            const double r = std::sqrt(cx * cx + cy * cy * 0.7);
            // A linear congruential step; its top 3 bits give 0..7, less 4, a noise of -4..3 on a
            // value of 128 ± 90, and the clamp keeps the sum within a byte.
            azar = azar * 1664525u + 1013904223u;
            const double v = 128 + 90 * std::sin(r * 0.7) + int(azar >> 29) - 4;
            g[std::size_t(y) * ancho + x] = std::uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return g;
}

// A black-and-white Group 4 page of text-like blocks, one row per strip as
// some scanners write it (the most strips a page can have).
bool grupo4(const QString& ruta, int ancho, int alto, int dpi)
{
    TIFF* t = TIFFOpen(ruta.toLocal8Bit().constData(), "w");
    // TIFFOpen returns null when the file cannot be created; the caller then gets false.
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(ancho));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(alto));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // One row per strip: an A4 page at 300 DPI gets 3508 strips.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<std::uint8_t> fila(std::size_t(TIFFScanlineSize(t)));
    bool ok = true;
    for (int y = 0; ok && y < alto; ++y) {
        for (std::size_t i = 0; i < fila.size(); ++i)
            fila[i] = ((y / 40) % 2 && (y % 40) < 24 && (i / 6) % 3) ? std::uint8_t(0x5A ^ i) : 0;
        // TIFFWriteScanline returns 1 on success; the loop stops at the first failure, and the
        // file is still closed below.
        ok = TIFFWriteScanline(t, fila.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

kez::bench::Metas metas;

// The rules read the file: CPU is the goal, the wall figure is shown beside it.
void informar(const char* que, const QString& ruta, const Cifras& c, double metaMs)
{
    // Each check gets three lines: the CPU median against the goal, the CPU p95 against twice the
    // goal (10 ms gives 20 ms), and the wall median only as data.
    char texto[160];
    std::snprintf(texto, sizeof texto, "%s (%lld bytes), mediana", que, static_cast<long long>(QFileInfo(ruta).size()));
    metas.menor(texto, c.cpu, metaMs, "ms", kez::bench::Reloj::Cpu);
    std::snprintf(texto, sizeof texto, "%s, p95", que);
    metas.menor(texto, c.cpu95, 2 * metaMs, "ms", kez::bench::Reloj::Cpu);
    std::snprintf(texto, sizeof texto, "%s, mediana de pared", que);
    metas.dato(texto, c.pared, "ms (pared)");
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    kez::DialogosGuion guion;
    kez::Dialogos::instalar(&guion);
    const int veces = 301;
    // Every file write and every check result is folded into ok with &=, so one refusal anywhere
    // fails the final requirement.
    bool ok = true;

    const QString tarjeta = dir.filePath(QStringLiteral("edit.tif"));
    const std::vector<std::uint8_t> card = crestas(2480, 1299);
    ok &= kez::escribirTiffJpeg({card.data(), 2480, 1299, 2480}, tarjeta, kez::kCalidadJpegTarjeta, 300);
    informar("CheckCardImage 2480x1299 JPEG (accepted)", tarjeta,
             medir(veces, [&] { ok &= kez::CheckCardImage(tarjeta); }), 10);
    informar("leerPropiedades of the same card", tarjeta,
             medir(veces, [&] { ok &= kez::leerPropiedades(tarjeta).tipoArchivo == kez::kArchivoTiff; }), 2);

    const QString g4 = dir.filePath(QStringLiteral("docu.tif"));
    ok &= grupo4(g4, 2480, 3508, 300);
    informar("CheckDocumentImage A4 300 DPI Group 4", g4,
             medir(veces, [&] { ok &= kez::CheckDocumentImage(g4); }), 10);

    const QString gris = dir.filePath(QStringLiteral("docu-gris.tif"));
    const std::vector<std::uint8_t> a4 = crestas(2480, 3508);
    ok &= kez::escribirTiffJpeg({a4.data(), 2480, 3508, 2480}, gris, 90, 300);
    informar("CheckDocumentImage A4 300 DPI grey JPEG", gris,
             medir(veces, [&] { ok &= kez::CheckDocumentImage(gris); }), 10);

    // Pages count as accepted only if ok held and the scripted dialogs recorded no message; the
    // first message, if any, is printed.
    if (!metas.exigir("cada página aceptada", ok && guion.mensajes.isEmpty()))
        std::fprintf(stderr, "a page was refused: %s\n",
                     qPrintable(guion.mensajes.isEmpty() ? QString() : guion.mensajes[0].texto));
    return metas.salida();
}
