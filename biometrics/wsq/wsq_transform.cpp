// The two-dimensional wavelet transform over the tree of splits.
//
// One split filters every row of its region, then every column. Along a line
// of n samples the low-pass output takes the even positions and the high-pass
// the odd ones (odd-length filters) or both the even ones (even-length
// filters); the low-pass gets the larger half of an odd n. Both sit side by
// side in the line, low-pass first unless the node says otherwise. The edges
// are extended symmetrically: about the end samples for odd-length filters,
// about the half-sample beyond them for even-length ones.
//
// Lines are filtered 16 at a time, laid out sample by sample, so the inner
// loops run over the 16 lines and vectorize.
#include "biometrics/wsq/wsq_internal.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The filter loops are built twice, for AVX2 and for the baseline, and the
// loader picks one; both give the same sums in the same order.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(KEZ_WSQ_NO_CLONES)
#define KEZ_WSQ_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KEZ_WSQ_CLONES
#endif

namespace kez::wsq::detail {

namespace {

constexpr int V = 16;  // lines filtered together

// Where a sample outside 0..n-1 of a line comes from, with its sign.
struct Source {
    int index;   // -1: the sample is zero
    float sign;
};

int reflectWhole(int i, int n)  // about 0 and n-1
{
    if (n == 1)
        return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - i;
}

int reflectHalf(int i, int n)  // about -1/2 and n-1/2
{
    const int period = 2 * n;
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - 1 - i;
}

// Extension of the low-pass (low = true) or high-pass output of a line of n
// samples, as the symmetry of the input line implies it.
Source extendOutput(bool odd, bool low, int k, int n)
{
    const int nl = (n + 1) / 2, nh = n / 2;
    if (odd) {
        const int r = reflectWhole(low ? 2 * k : 2 * k + 1, n);
        return {r / 2, 1.0f};
    }
    // Even-length filters: both outputs mirror about -1/2 at the start; at
    // the end about the half-sample (even n) or the last low-pass sample
    // (odd n). The high-pass changes sign at each mirror and is zero at the
    // centre of a whole-sample mirror.
    float sign = 1.0f;
    const int len = low ? nl : nh;
    for (int guard = 0; guard < 64; ++guard) {
        if (k < 0) {
            k = -1 - k;
            if (!low)
                sign = -sign;
            continue;
        }
        if (n % 2 == 0) {
            if (k >= len) {
                k = 2 * len - 1 - k;
                if (!low)
                    sign = -sign;
                continue;
            }
        } else if (low) {
            if (k >= len) {
                k = 2 * (len - 1) - k;
                continue;
            }
        } else {
            if (k == len)
                return {-1, 0.0f};
            if (k > len) {
                k = 2 * len - k;
                sign = -sign;
                continue;
            }
        }
        return {k, sign};
    }
    return {-1, 0.0f};
}

// A set of up to V lines of one region: sample p of line l is at
// base[l * lineStride + p * posStride].
struct Lines {
    float* base;
    std::ptrdiff_t lineStride, posStride;
    int count;  // lines in use, 1..V
    int n;      // samples per line
};

struct Scratch {
    std::vector<float> a, b, c;
    std::vector<Source> ma, mb;
};

KEZ_WSQ_CLONES
void gather(const Lines& L, const Source* map, int len, float* dst)
{
    for (int p = 0; p < len; ++p) {
        float* d = dst + std::ptrdiff_t{p} * V;
        const Source s = map[p];
        if (s.index < 0) {
            std::fill(d, d + V, 0.0f);
            continue;
        }
        const float* src = L.base + std::ptrdiff_t{s.index} * L.posStride;
        for (int l = 0; l < L.count; ++l)
            d[l] = s.sign * src[l * L.lineStride];
        std::fill(d + L.count, d + V, 0.0f);
    }
}

KEZ_WSQ_CLONES
void scatter(const Lines& L, const float* src)
{
    for (int p = 0; p < L.n; ++p) {
        float* d = L.base + std::ptrdiff_t{p} * L.posStride;
        const float* s = src + std::ptrdiff_t{p} * V;
        for (int l = 0; l < L.count; ++l)
            d[l * L.lineStride] = s[l];
    }
}

KEZ_WSQ_CLONES
void filterOutputs(const float* ext, int extFrom, int count, int phase, int from,
                   const std::vector<float>& taps, float* out)
{
    const int nt = static_cast<int>(taps.size());
    for (int j = 0; j < count; ++j) {
        float acc[V] = {};
        const int p0 = 2 * j + phase + from - extFrom;
        for (int t = 0; t < nt; ++t) {
            const float c = taps[t];
            const float* s = ext + std::ptrdiff_t{p0 + t} * V;
            for (int l = 0; l < V; ++l)
                acc[l] += c * s[l];
        }
        std::copy(acc, acc + V, out + std::ptrdiff_t{j} * V);
    }
}

void analyzeLines(const Lines& L, bool highFirst, const Filters& f, Scratch& s)
{
    const int n = L.n;
    const int nl = (n + 1) / 2, nh = n / 2;
    const int hiPhase = f.odd ? 1 : 0;
    const int from = std::min(f.loFrom, hiPhase + f.hiFrom);
    const int to = std::max(2 * (nl - 1) + f.loFrom + static_cast<int>(f.lo.size()) - 1,
                            2 * (nh - 1) + hiPhase + f.hiFrom + static_cast<int>(f.hi.size()) - 1);
    const int len = to - from + 1;
    s.ma.resize(len);
    for (int p = 0; p < len; ++p)
        s.ma[p] = {f.odd ? reflectWhole(from + p, n) : reflectHalf(from + p, n), 1.0f};
    s.a.resize(std::size_t(len) * V);
    s.b.resize(std::size_t(n) * V);
    gather(L, s.ma.data(), len, s.a.data());
    float* lo = s.b.data() + (highFirst ? std::ptrdiff_t{nh} * V : 0);
    float* hi = s.b.data() + (highFirst ? 0 : std::ptrdiff_t{nl} * V);
    filterOutputs(s.a.data(), from, nl, 0, f.loFrom, f.lo, lo);
    filterOutputs(s.a.data(), from, nh, hiPhase, f.hiFrom, f.hi, hi);
    scatter(L, s.b.data());
}

// One output phase of the synthesis: sample 2i + p takes the sum of
// tap * lo[i + offset] and tap * hi[i + offset] over these lists.
struct Phase {
    std::vector<std::pair<float, int>> lo, hi;
};

void phases(const Filters& f, int loFrom, int hiFrom, Phase (&out)[2])
{
    const int shift = f.odd ? 1 : 0;
    for (int p = 0; p < 2; ++p) {
        out[p] = Phase{};
        for (int t = 0; t < static_cast<int>(f.g0.size()); ++t) {
            const int d = p - (f.g0From + t);
            if ((d & 1) == 0)
                out[p].lo.push_back({f.g0[t], d / 2 - loFrom});
        }
        for (int t = 0; t < static_cast<int>(f.g1.size()); ++t) {
            const int d = p - shift - (f.g1From + t);
            if ((d & 1) == 0)
                out[p].hi.push_back({f.g1[t], d / 2 - hiFrom});
        }
    }
}

KEZ_WSQ_CLONES
void synthesizeKernel(const float* lo, const float* hi, const Phase (&ph)[2], int n, float* out)
{
    for (int m = 0; m < n; ++m) {
        const Phase& p = ph[m & 1];
        const int i = m >> 1;
        float acc[V] = {};
        for (const auto& [c, off] : p.lo) {
            const float* x = lo + std::ptrdiff_t{i + off} * V;
            for (int l = 0; l < V; ++l)
                acc[l] += c * x[l];
        }
        for (const auto& [c, off] : p.hi) {
            const float* x = hi + std::ptrdiff_t{i + off} * V;
            for (int l = 0; l < V; ++l)
                acc[l] += c * x[l];
        }
        std::copy(acc, acc + V, out + std::ptrdiff_t{m} * V);
    }
}

void synthesizeLines(const Lines& L, bool highFirst, const Filters& f, Scratch& s)
{
    const int n = L.n;
    const int nl = (n + 1) / 2, nh = n / 2;
    const int phase = f.odd ? 1 : 0;
    const int g0n = static_cast<int>(f.g0.size()), g1n = static_cast<int>(f.g1.size());
    // x[m] = sum over k of g0[m - 2k] lo[k] + g1[m - 2k - phase] hi[k]: the
    // outputs need lo and hi a few samples beyond both ends.
    const int loFrom = (0 - (f.g0From + g0n - 1)) / 2 - 1;
    const int loTo = (n - 1 - f.g0From) / 2 + 1;
    const int hiFrom = (0 - phase - (f.g1From + g1n - 1)) / 2 - 1;
    const int hiTo = (n - 1 - phase - f.g1From) / 2 + 1;
    const int loLen = loTo - loFrom + 1, hiLen = hiTo - hiFrom + 1;

    Lines lo = L, hi = L;
    lo.base = L.base + (highFirst ? std::ptrdiff_t{nh} * L.posStride : 0);
    hi.base = L.base + (highFirst ? 0 : std::ptrdiff_t{nl} * L.posStride);
    s.ma.resize(loLen);
    s.mb.resize(hiLen);
    for (int k = 0; k < loLen; ++k)
        s.ma[k] = extendOutput(f.odd, true, loFrom + k, n);
    for (int k = 0; k < hiLen; ++k)
        s.mb[k] = extendOutput(f.odd, false, hiFrom + k, n);
    s.a.resize(std::size_t(loLen) * V);
    s.c.resize(std::size_t(hiLen) * V);
    s.b.resize(std::size_t(n) * V);
    gather(lo, s.ma.data(), loLen, s.a.data());
    gather(hi, s.mb.data(), hiLen, s.c.data());
    Phase ph[2];
    phases(f, loFrom, hiFrom, ph);
    synthesizeKernel(s.a.data(), s.c.data(), ph, n, s.b.data());
    scatter(L, s.b.data());
}

// Runs `op` over every row (rows = true) or column of a region, V at a time.
template <typename Op>
void forLines(float* plane, int width, const Rect& r, bool rows, Op op)
{
    const int lines = rows ? r.h : r.w;
    const int n = rows ? r.w : r.h;
    if (n < 2)
        return;  // a line of one sample stays as it is
    float* origin = plane + std::ptrdiff_t{r.y} * width + r.x;
    const std::ptrdiff_t lineStride = rows ? width : 1;
    const std::ptrdiff_t posStride = rows ? 1 : width;
    for (int l0 = 0; l0 < lines; l0 += V) {
        Lines L{origin + l0 * lineStride, lineStride, posStride, std::min(V, lines - l0), n};
        op(L);
    }
}

}  // namespace

bool prepareFilters(const FilterBank& bank, Filters& f, std::string& error)
{
    const int ll = bank.lowLength, hl = bank.highLength;
    // A one-tap filter makes the reference transform read outside the line.
    if (ll < 2 || hl < 2 || ll > 255 || hl > 255 || (ll % 2) != (hl % 2)) {
        error = "tabla de transformada con longitudes de filtro imposibles";
        return false;
    }
    if (static_cast<int>(bank.lowHalf.size()) != (ll + 1) / 2
        || static_cast<int>(bank.highHalf.size()) != (hl + 1) / 2) {
        error = "tabla de transformada incompleta";
        return false;
    }
    f = Filters{};
    f.odd = ll % 2 == 1;
    f.lo.assign(ll, 0.0f);
    f.hi.assign(hl, 0.0f);
    f.g0.assign(hl, 0.0f);
    f.g1.assign(ll, 0.0f);
    auto sign = [](int k) { return (k % 2 == 0) ? 1.0 : -1.0; };
    if (f.odd) {
        const int a = (ll - 1) / 2, b = (hl - 1) / 2;
        f.loFrom = -a;
        f.hiFrom = -b;
        for (int k = -a; k <= a; ++k)
            f.lo[k + a] = static_cast<float>(bank.lowHalf[std::abs(k)]);
        for (int k = -b; k <= b; ++k)
            f.hi[k + b] = static_cast<float>(bank.highHalf[std::abs(k)]);
        // Synthesis: g0[k] = (-1)^k h1[k], g1[k] = (-1)^k h0[k].
        f.g0From = -b;
        f.g1From = -a;
        for (int k = -b; k <= b; ++k)
            f.g0[k + b] = static_cast<float>(sign(k) * bank.highHalf[std::abs(k)]);
        for (int k = -a; k <= a; ++k)
            f.g1[k + a] = static_cast<float>(sign(k) * bank.lowHalf[std::abs(k)]);
    } else {
        // Here h0[k], h1[k] weigh sample 2j + k, and the carried taps are
        // those of the filters as convolved, from the centre out: h0[1-k] =
        // h0[k] = low[k-1] and h1[1-k] = -h1[k] = high[k-1], k = 1..len/2.
        const int a = ll / 2, b = hl / 2;
        auto h0 = [&](int k) { return k >= 1 ? bank.lowHalf[k - 1] : bank.lowHalf[-k]; };
        auto h1 = [&](int k) { return k >= 1 ? -bank.highHalf[k - 1] : bank.highHalf[-k]; };
        f.loFrom = 1 - a;
        f.hiFrom = 1 - b;
        for (int k = 1 - a; k <= a; ++k)
            f.lo[k - f.loFrom] = static_cast<float>(h0(k));
        for (int k = 1 - b; k <= b; ++k)
            f.hi[k - f.hiFrom] = static_cast<float>(h1(k));
        // Synthesis: g0[k] = (-1)^k h1[1-k], g1[k] = -(-1)^k h0[1-k].
        f.g0From = 1 - b;
        f.g1From = 1 - a;
        for (int k = 1 - b; k <= b; ++k)
            f.g0[k - f.g0From] = static_cast<float>(sign(k) * h1(1 - k));
        for (int k = 1 - a; k <= a; ++k)
            f.g1[k - f.g1From] = static_cast<float>(-sign(k) * h0(1 - k));
    }
    return true;
}

void decompose(float* plane, int width, const Tree& tree, const Filters& f)
{
    Scratch s;
    for (const Node& node : tree.nodes) {
        forLines(plane, width, node.r, true, [&](const Lines& L) { analyzeLines(L, node.invRows, f, s); });
        forLines(plane, width, node.r, false, [&](const Lines& L) { analyzeLines(L, node.invCols, f, s); });
    }
}

void reconstruct(float* plane, int width, const Tree& tree, const Filters& f)
{
    Scratch s;
    for (int i = kNodes - 1; i >= 0; --i) {
        const Node& node = tree.nodes[i];
        forLines(plane, width, node.r, false, [&](const Lines& L) { synthesizeLines(L, node.invCols, f, s); });
        forLines(plane, width, node.r, true, [&](const Lines& L) { synthesizeLines(L, node.invRows, f, s); });
    }
}

}  // namespace kez::wsq::detail
