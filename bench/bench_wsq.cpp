// WSQ codec figures: median processor time of repeated encodes and decodes
// on one thread, stream size and PSNR on each sample against the reference encoder.
#include "biometrics/imagen_gris.h"
#include "biometrics/wsq/wsq.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

void medir(const char* nombre, const kez::wsq::Image& img, int veces)
{
    std::vector<std::uint8_t> flujo;
    const double enc = medianaMs(veces, [&] { flujo = kez::wsq::encode(img.pixels, img.width, img.height).data; });
    kez::wsq::DecodeResult r;
    const double dec = medianaMs(veces, [&] { r = kez::wsq::decode(flujo); });
    std::printf("%-22s %5dx%-5d encode %7.2f ms  decode %7.2f ms  %7zu bytes  %.3f bpp  PSNR %.2f dB\n", nombre,
                img.width, img.height, enc, dec, flujo.size(), 8.0 * flujo.size() / img.pixels.size(),
                psnr(img, r.image));
}

}  // namespace

int main()
{
    const int veces = 31;
    const kez::wsq::Image a = pgm("finger-a.pgm");
    medir("finger-a.pgm", a, veces);
    medir("finger-b.pgm", pgm("finger-b.pgm"), veces);
    medir("finger-c.pgm", pgm("finger-c.pgm"), veces);
    medir("slap 1600x1000", palma(a), 11);

    const QByteArray ref = leer("reference-a.wsq");
    kez::wsq::DecodeResult r;
    const double dec = medianaMs(veces, [&] {
        r = kez::wsq::decode({reinterpret_cast<const std::uint8_t*>(ref.constData()), std::size_t(ref.size())});
    });
    std::printf("%-22s %5dx%-5d decode %7.2f ms  %7lld bytes  %.3f bpp  PSNR %.2f dB (reference encoder)\n",
                "reference-a.wsq", r.image.width, r.image.height, dec, static_cast<long long>(ref.size()),
                8.0 * ref.size() / a.pixels.size(), psnr(a, r.image));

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
        std::printf("%-34s %5dx%-5d decode %7.2f ms%s\n", nombre + 8, r.image.width, r.image.height, t,
                    r.ok ? "" : "  (no se pudo decodificar)");
    }
    return 0;
}
