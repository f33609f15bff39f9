// NFIQ figures: median processor time of one grading on one thread, and the
// peak of memory allocated during it against the size of the picture.
//   kez-bench-nfiq [IMAGE.pgm...]   (default: the 545 x 497 sample finger)
// Every figure is printed with its goal; the exit code is 1 when one is missed.
#include "bench/metas.h"
#include "biometrics/imagen_gris.h"
#include "biometrics/nfiq/nfiq.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <time.h>

namespace {

// Bytes allocated now and at most since the last reset, through operator new.
std::atomic<std::size_t> enUso{0}, pico{0};

double ahoraMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

void* operator new(std::size_t n)
{
    auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
    if (!p)
        throw std::bad_alloc();
    *p = n;
    const std::size_t ahora = enUso += n;
    std::size_t antes = pico.load();
    while (ahora > antes && !pico.compare_exchange_weak(antes, ahora)) {
    }
    return reinterpret_cast<char*>(p) + 16;
}

void operator delete(void* q) noexcept
{
    if (!q)
        return;
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - 16);
    enUso -= *p;
    std::free(p);
}

void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

int main(int argc, char** argv)
{
    std::vector<QString> archivos;
    for (int i = 1; i < argc; ++i)
        archivos.push_back(QString::fromLocal8Bit(argv[i]));
    if (archivos.empty())
        archivos.push_back(QStringLiteral(KEZ_BENCH_MUESTRAS "/finger-a.pgm"));
    kez::bench::Metas m;
    for (const QString& ruta : archivos) {
        QFile f(ruta);
        kez::wsq::Image img;
        if (!f.open(QIODevice::ReadOnly) || !kez::leerPgm(f.readAll(), img)) {
            std::fprintf(stderr, "no se puede leer %s\n", qPrintable(ruta));
            return 1;
        }
        std::vector<double> tiempos;
        kez::nfiq::Result r;
        std::size_t picoGrado = 0;
        for (int i = 0; i < 25; ++i) {
            const std::size_t base = enUso.load();
            pico = base;
            const double t0 = ahoraMs();
            r = kez::nfiq::grade(img.pixels.data(), img.width, img.height);
            tiempos.push_back(ahoraMs() - t0);
            picoGrado = std::max(picoGrado, pico.load() - base);
        }
        const double pixeles = double(img.width) * img.height;
        const QByteArray nombre = ruta.section(u'/', -1).toLocal8Bit();
        char que[160];
        std::snprintf(que, sizeof que, "%s %dx%d: graduada (grado %d, %d minucias)", nombre.constData(), img.width,
                      img.height, r.grade, r.minutiae);
        m.exigir(que, r.grade >= 1 && r.grade <= 5);
        // Goals per million pixels.
        std::snprintf(que, sizeof que, "%s: grado, mediana de 25", nombre.constData());
        m.menor(que, kez::bench::mediana(tiempos), 400 * pixeles / 1e6, "ms", kez::bench::Reloj::Cpu);
        std::snprintf(que, sizeof que, "%s: grado, peor de 25", nombre.constData());
        m.menor(que, kez::bench::peor(tiempos), 800 * pixeles / 1e6, "ms", kez::bench::Reloj::Cpu);
        std::snprintf(que, sizeof que, "%s: memoria pico, en veces la imagen", nombre.constData());
        m.menorSinReloj(que, picoGrado / pixeles, 40, "veces");
    }
    return m.salida();
}
