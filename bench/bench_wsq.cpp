// WSQ codec figures: median processor time of repeated encodes and decodes
// on one thread, stream size and PSNR on each sample against the reference
// encoder, and a single encode in a fresh process (nothing warm).
//   kez-bench-wsq [una-vez]   (una-vez: that single encode, its ms printed)
// Every figure is printed with its goal; the exit code is 1 when one is missed.
#include "bench/metas.h"
#include "biometrics/imagen_gris.h"
#include "biometrics/wsq/wsq.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

// Processor time of this thread: the figure stays honest on a machine that
// is busy with other work.
double ahoraMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QByteArray leer(const char* nombre)
{
    QFile f(QStringLiteral(KEZ_BENCH_MUESTRAS "/") + QString::fromLatin1(nombre));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

kez::wsq::Image pgm(const char* nombre)
{
    kez::wsq::Image img;
    if (!kez::leerPgm(leer(nombre), img))
        std::fprintf(stderr, "no se puede leer %s\n", nombre);
    return img;
}

double psnr(const kez::wsq::Image& a, const kez::wsq::Image& b)
{
    double se = 0.0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - b.pixels[i];
        se += d * d;
    }
    return 10.0 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / std::max(se, 1e-9));
}

double medianaMs(int veces, const std::function<void()>& trabajo)
{
    trabajo();  // warm caches and allocator
    std::vector<double> t;
    for (int i = 0; i < veces; ++i) {
        const double a = ahoraMs();
        trabajo();
        t.push_back(ahoraMs() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A slap of four fingers: the sample finger tiled and mirrored to 1600 x 1000.
kez::wsq::Image palma(const kez::wsq::Image& dedo)
{
    kez::wsq::Image img;
    img.width = 1600;
    img.height = 1000;
    img.pixels.resize(std::size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int sx = x % (2 * dedo.width), sy = y % (2 * dedo.height);
            if (sx >= dedo.width)
                sx = 2 * dedo.width - 1 - sx;
            if (sy >= dedo.height)
                sy = 2 * dedo.height - 1 - sy;
            img.pixels[std::size_t(y) * img.width + x] = dedo.pixels[std::size_t(sy) * dedo.width + sx];
        }
    return img;
}

// Goals per million pixels of the image (CPU of one thread).
constexpr double kMetaCodificarMsPorMpx = 60, kMetaDecodificarMsPorMpx = 60;

void medir(kez::bench::Metas& m, const char* nombre, const kez::wsq::Image& img, int veces)
{
    std::vector<std::uint8_t> flujo;
    const double enc = medianaMs(veces, [&] { flujo = kez::wsq::encode(img.pixels, img.width, img.height).data; });
    kez::wsq::DecodeResult r;
    const double dec = medianaMs(veces, [&] { r = kez::wsq::decode(flujo); });
    const double mpx = img.pixels.size() / 1e6;
    char que[140];
    std::snprintf(que, sizeof que, "%s %dx%d: codificar, mediana", nombre, img.width, img.height);
    m.menor(que, enc, kMetaCodificarMsPorMpx * mpx, "ms", kez::bench::Reloj::Cpu);
    std::snprintf(que, sizeof que, "%s: decodificar, mediana", nombre);
    m.menor(que, dec, kMetaDecodificarMsPorMpx * mpx, "ms", kez::bench::Reloj::Cpu);
    std::snprintf(que, sizeof que, "%s: bits por píxel", nombre);
    m.menorSinReloj(que, 8.0 * flujo.size() / img.pixels.size(), 1.0, "bpp");
    std::snprintf(que, sizeof que, "%s: PSNR", nombre);
    // The reference encoder reaches 25.8 dB on finger-a at this rate.
    m.mayor(que, psnr(img, r.image), 24, "dB");
}

// One encode of the sample in a fresh process: tables, allocator and
// caches cold, as the first capture of a session finds them.
double codificarUnaVez(const char* programa)
{
    const std::string orden = std::string("'") + programa + "' una-vez";
    std::FILE* p = popen(orden.c_str(), "r");
    if (!p)
        return -1;
    double ms = -1;
    if (std::fscanf(p, "%lf", &ms) != 1)
        ms = -1;
    pclose(p);
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string(argv[1]) == "una-vez") {
        const kez::wsq::Image a = pgm("finger-a.pgm");
        const double t0 = ahoraMs();
        const auto flujo = kez::wsq::encode(a.pixels, a.width, a.height).data;
        std::printf("%.3f %zu\n", ahoraMs() - t0, flujo.size());
        return flujo.empty() ? 1 : 0;
    }
    kez::bench::Metas m;
    const int veces = 31;
    const kez::wsq::Image a = pgm("finger-a.pgm");
    medir(m, "finger-a.pgm", a, veces);
    medir(m, "finger-b.pgm", pgm("finger-b.pgm"), veces);
    medir(m, "finger-c.pgm", pgm("finger-c.pgm"), veces);
    medir(m, "slap 1600x1000", palma(a), 11);

    std::vector<double> frio;
    for (int i = 0; i < 5; ++i)
        frio.push_back(codificarUnaVez(argv[0]));
    m.exigir("codificar una vez en un proceso nuevo: funciona", *std::min_element(frio.begin(), frio.end()) >= 0);
    m.menor("finger-a.pgm: codificar una vez en un proceso nuevo, peor de 5", kez::bench::peor(frio),
            2 * kMetaCodificarMsPorMpx * a.pixels.size() / 1e6, "ms", kez::bench::Reloj::Cpu);

    const QByteArray ref = leer("reference-a.wsq");
    kez::wsq::DecodeResult r;
    const double dec = medianaMs(veces, [&] {
        r = kez::wsq::decode({reinterpret_cast<const std::uint8_t*>(ref.constData()), std::size_t(ref.size())});
    });
    m.menor("reference-a.wsq (codificador de referencia): decodificar, mediana", dec,
            kMetaDecodificarMsPorMpx * a.pixels.size() / 1e6, "ms", kez::bench::Reloj::Cpu);
    m.mayor("reference-a.wsq: PSNR", psnr(a, r.image), 24, "dB");

    // Streams of other sizes and encoders, among them a slap.
    struct Flujo {
        const char* nombre;
        int veces;
    };
    for (const auto [nombre, n] : {Flujo{"streams/nist-slap-1600x1500.wsq", 11},
                                   Flujo{"streams/nist-911taps-666x758.wsq", veces},
                                   Flujo{"streams/nist-tip-344x370.wsq", veces}}) {
        const QByteArray s = leer(nombre);
        const double t = medianaMs(n, [&] {
            r = kez::wsq::decode({reinterpret_cast<const std::uint8_t*>(s.constData()), std::size_t(s.size())});
        });
        char que[140];
        std::snprintf(que, sizeof que, "%s: se decodifica", nombre + 8);
        if (!m.exigir(que, r.ok))
            continue;
        std::snprintf(que, sizeof que, "%s %dx%d: decodificar, mediana", nombre + 8, r.image.width, r.image.height);
        m.menor(que, t, kMetaDecodificarMsPorMpx * r.image.width * r.image.height / 1e6, "ms", kez::bench::Reloj::Cpu);
    }
    return m.salida();
}
