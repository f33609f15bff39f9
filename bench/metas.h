#pragma once
// Every figure of a bench beside its goal, "ok" or "NO", and the run's exit
// code: not zero when a goal was missed. Times are wall-clock ("pared") or the
// calling thread's CPU time ("CPU"), as each figure says.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <time.h>

namespace kez::bench {

enum class Reloj { Pared, Cpu };

inline const char* nombreReloj(Reloj r) { return r == Reloj::Pared ? "pared" : "CPU"; }

// Milliseconds of `f`, by the chosen clock.
inline double medirMs(Reloj r, const std::function<void()>& f)
{
    if (r == Reloj::Cpu) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        f();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    }
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

inline double mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double peor(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Median and worst of `veces` runs.
struct Serie {
    double mediana = 0, peor = 0;
};
inline Serie medirVeces(int veces, Reloj r, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < veces; ++i)
        t.push_back(medirMs(r, f));
    return {mediana(t), peor(t)};
}

// Peak resident memory of the process so far, in MB (VmHWM).
inline double picoMemoriaMb()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char linea[256];
    double kb = 0;
    while (std::fgets(linea, sizeof linea, f))
        if (std::sscanf(linea, "VmHWM: %lf kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb / 1024.0;
}

class Metas {
public:
    // A figure that must stay below `meta`.
    bool menor(const char* que, double valor, double meta, const char* unidad, Reloj reloj = Reloj::Pared)
    {
        return informar(que, valor, unidad, nombreReloj(reloj), "<", meta, valor < meta);
    }
    // A figure without a time (memory, counts): no clock named.
    bool menorSinReloj(const char* que, double valor, double meta, const char* unidad)
    {
        return informar(que, valor, unidad, nullptr, "<", meta, valor < meta);
    }
    // A figure that must reach `meta`.
    bool mayor(const char* que, double valor, double meta, const char* unidad)
    {
        return informar(que, valor, unidad, nullptr, ">=", meta, valor >= meta);
    }
    // A condition the run itself must meet (an image accepted, a reply read).
    bool exigir(const char* que, bool bien)
    {
        std::printf("  %-70s %s\n", que, bien ? "ok" : "NO");
        std::fflush(stdout);
        fallos_ += bien ? 0 : 1;
        return bien;
    }
    // A figure shown for context only.
    void dato(const char* que, double valor, const char* unidad)
    {
        std::printf("  %-70s %10.2f %s\n", que, valor, unidad);
        std::fflush(stdout);
    }
    int fallos() const { return fallos_; }
    // The bench's exit code.
    int salida() const
    {
        std::printf("%s: %d meta(s) no alcanzada(s)\n", fallos_ ? "NO" : "ok", fallos_);
        return fallos_ ? 1 : 0;
    }

private:
    bool informar(const char* que, double valor, const char* unidad, const char* reloj, const char* op, double meta,
                  bool bien)
    {
        char relojTexto[16] = "";
        if (reloj)
            std::snprintf(relojTexto, sizeof relojTexto, ", %s", reloj);
        std::printf("  %-70s %10.2f %s (meta %s %g %s%s) %s\n", que, valor, unidad, op, meta, unidad, relojTexto,
                    bien ? "ok" : "NO");
        std::fflush(stdout);
        fallos_ += bien ? 0 : 1;
        return bien;
    }
    int fallos_ = 0;
};

}  // namespace kez::bench
