// WSQ encoder: normalizes the picture, transforms it, quantizes each subband
// for the target bit rate and codes the three blocks with two Huffman tables.
#include "biometrics/wsq/wsq_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace kez::wsq {

using namespace detail;

namespace {

// ---- Writing bytes --------------------------------------------------------

class Out {
public:
    std::vector<std::uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void marker(Marker m)
    {
        u8(0xFF);
        u8(m);
    }
    // Starts a segment; returns where its length goes.
    std::size_t begin(Marker m)
    {
        marker(m);
        const std::size_t at = bytes.size();
        u16(0);
        return at;
    }
    void end(std::size_t at)
    {
        const std::size_t len = bytes.size() - at;
        bytes[at] = static_cast<std::uint8_t>(len >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(len);
    }
    void scaled16(double x)
    {
        const Scaled s = toScaled(x, 16);
        u8(s.scale);
        u16(s.value);
    }
};

double roundTrip16(double x)
{
    const Scaled s = toScaled(x, 16);
    return fromScaled(s.scale, s.value);
}

// Entropy-coded bits: most significant first, 0xFF followed by a stuffed 0x00.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t code, int len)
    {
        acc_ = (acc_ << len) | (code & ((1u << len) - 1));
        bits_ += len;
        while (bits_ >= 8) {
            bits_ -= 8;
            emit(static_cast<std::uint8_t>(acc_ >> bits_));
        }
    }
    // Pads the last byte with ones.
    void flush()
    {
        if (bits_ > 0)
            put((1u << (8 - bits_)) - 1, 8 - bits_);
        acc_ = 0;
    }

private:
    void emit(std::uint8_t b)
    {
        out_.push_back(b);
        if (b == 0xFF)
            out_.push_back(0x00);
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// ---- Symbols --------------------------------------------------------------

struct Symbol {
    std::uint8_t sym;
    std::uint8_t extraBits;  // 0, 8 or 16
    std::uint16_t extra;
};

void addRun(std::vector<Symbol>& s, std::uint32_t run)
{
    while (run > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(run, 0xFFFF);
        if (n <= kMaxShortRun)
            s.push_back({static_cast<std::uint8_t>(n), 0, 0});
        else if (n <= 0xFF)
            s.push_back({kSymRun8, 8, static_cast<std::uint16_t>(n)});
        else
            s.push_back({kSymRun16, 16, static_cast<std::uint16_t>(n)});
        run -= n;
    }
}

void addValue(std::vector<Symbol>& s, int v)
{
    if (v >= kMinShortValue && v <= kMaxShortValue) {
        s.push_back({static_cast<std::uint8_t>(v + kSymValueBase), 0, 0});
        return;
    }
    const int mag = std::min(std::abs(v), 0xFFFF);
    if (mag <= 0xFF)
        s.push_back({static_cast<std::uint8_t>(v > 0 ? kSym8Pos : kSym8Neg), 8, static_cast<std::uint16_t>(mag)});
    else
        s.push_back({static_cast<std::uint8_t>(v > 0 ? kSym16Pos : kSym16Neg), 16, static_cast<std::uint16_t>(mag)});
}

// ---- Huffman tables -------------------------------------------------------

// Code lengths limited to 16 bits, one code point kept free so that no code
// is all ones (the padding before a marker can then never read as a symbol).
HuffmanSpec buildSpec(const std::array<std::uint32_t, 256>& counts)
{
    std::array<std::int64_t, 257> freq{};
    for (int i = 0; i < 256; ++i)
        freq[i] = counts[i];
    if (std::all_of(freq.begin(), freq.begin() + 256, [](std::int64_t f) { return f == 0; }))
        freq[1] = 1;  // an empty block still needs a well-formed table
    freq[256] = 1;
    std::array<int, 257> size{};
    std::array<int, 257> next{};
    next.fill(-1);
    for (;;) {
        // The two least frequent live entries; ties go to the higher symbol.
        int v1 = -1, v2 = -1;
        for (int i = 0; i < 257; ++i) {
            if (freq[i] == 0)
                continue;
            if (v1 < 0 || freq[i] <= freq[v1]) {
                v2 = v1;
                v1 = i;
            } else if (v2 < 0 || freq[i] <= freq[v2]) {
                v2 = i;
            }
        }
        if (v2 < 0)
            break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        for (int i = v1;; i = next[i]) {
            ++size[i];
            if (next[i] < 0) {
                next[i] = v2;
                break;
            }
        }
        for (int i = v2; i >= 0; i = next[i])
            ++size[i];
    }
    std::array<int, 64> bits{};
    for (int i = 0; i < 257; ++i)
        if (size[i] > 0)
            ++bits[size[i]];
    for (int i = 63; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int last = 16;
    while (bits[last] == 0)
        --last;
    bits[last] -= 1;  // the free code point

    HuffmanSpec spec;
    for (int len = 1; len <= 16; ++len)
        spec.counts[len - 1] = static_cast<std::uint8_t>(bits[len]);
    for (int len = 1; len < 64; ++len)
        for (int i = 0; i < 256; ++i)
            if (size[i] == len)
                spec.symbols.push_back(static_cast<std::uint8_t>(i));
    return spec;
}

struct HuffmanEncoder {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

HuffmanEncoder buildEncoder(const HuffmanSpec& spec)
{
    std::vector<std::uint16_t> codes;
    std::vector<std::uint8_t> lengths;
    canonicalCodes(spec, codes, lengths);
    HuffmanEncoder e;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        e.code[spec.symbols[i]] = codes[i];
        e.length[spec.symbols[i]] = lengths[i];
    }
    return e;
}

// ---- Quantization ---------------------------------------------------------

// Variance of a subband over its central part (or all of it).
double variance(const float* plane, int width, const Rect& r, bool central)
{
    int x0 = r.x, y0 = r.y, w = r.w, h = r.h;
    if (central) {
        x0 += r.w / 8;
        y0 += (9 * r.h) / 32;
        w = (3 * r.w) / 4;
        h = (7 * r.h) / 16;
    }
    const std::int64_t n = std::int64_t{w} * h;
    if (n == 0)
        return 0.0;
    double sum = 0.0, sum2 = 0.0;
    for (int y = y0; y < y0 + h; ++y) {
        const float* row = plane + std::size_t(y) * width + x0;
        for (int x = 0; x < w; ++x) {
            sum += row[x];
            sum2 += double(row[x]) * row[x];
        }
    }
    if (n == 1)
        return sum2;  // one coefficient: its spread about zero
    return (sum2 - sum * sum / double(n)) / double(n - 1);
}

double largest(const float* plane, int width, const Rect& r)
{
    float m = 0.0f;
    for (int y = r.y; y < r.y + r.h; ++y) {
        const float* row = plane + std::size_t(y) * width + r.x;
        for (int x = 0; x < r.w; ++x)
            m = std::max(m, std::fabs(row[x]));
    }
    return m;
}

QuantTable chooseQuantization(const float* plane, int width, const Tree& tree, double bitRate)
{
    std::array<double, kBands> var{};
    std::array<double, kBands> peak{};
    for (int k = 0; k < kCodedBands; ++k)
        peak[k] = largest(plane, width, tree.bands[k]);
    double lowSum = 0.0;
    for (int k = 0; k < 4; ++k)
        lowSum += variance(plane, width, tree.bands[k], true);
    const bool central = lowSum >= 20000.0;
    for (int k = 0; k < kCodedBands; ++k)
        var[k] = variance(plane, width, tree.bands[k], central);

    static constexpr std::array<double, 8> kHighA = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
    std::array<double, kBands> rel{};  // relative bin widths
    std::array<bool, kBands> coded{};
    for (int k = 0; k < kCodedBands; ++k) {
        const Rect& r = tree.bands[k];
        if (var[k] < 1.01 || r.w == 0 || r.h == 0)
            continue;
        coded[k] = true;
        if (k < 4)
            rel[k] = 1.0;
        else
            rel[k] = 10.0 / ((k >= 52 ? kHighA[k - 52] : 1.0) * std::log(var[k]));
    }
    // Share of the picture each subband covers (51 is a whole sixteenth).
    auto weight = [](int k) { return k < 4 ? 1.0 / 1024 : k < 51 ? 1.0 / 256 : 1.0 / 16; };

    // Expected rate of a uniform quantizer: each subband costs
    // log2(2.5 sigma / Q) + 1 bits a coefficient. Solve for q; a subband whose
    // bin would be five deviations wide or more yields almost nothing but
    // zeros, so leave it out of the estimate (it is still coded) and solve
    // again.
    std::array<bool, kBands> inEstimate = coded;
    double q = 0.0;
    for (;;) {
        double s = 0.0, logP = 0.0;
        for (int k = 0; k < kCodedBands; ++k) {
            if (!inEstimate[k])
                continue;
            s += weight(k);
            logP += weight(k) * std::log(std::sqrt(var[k]) / rel[k]);
        }
        if (s <= 0.0)
            break;
        q = std::pow(2.0, bitRate / s - 1.0) / 2.5 / std::exp(logP / s);
        bool dropped = false;
        for (int k = 0; k < kCodedBands; ++k) {
            if (inEstimate[k] && rel[k] / q >= 5.0 * std::sqrt(var[k])) {
                inEstimate[k] = false;
                dropped = true;
            }
        }
        if (!dropped)
            break;
    }

    QuantTable t;
    t.binCenter = 0.44;
    for (int k = 0; k < kCodedBands; ++k) {
        if (!coded[k] || !(q > 0.0))
            continue;
        // Indices must fit the 16 bits the coded data gives them, and the
        // widths the 16 bits of the table. The coefficients are quantized
        // with the exact widths, as the reference encoder does: the table
        // rounds them to five digits, a shift of a few parts in a million.
        const double width = std::clamp(std::max(rel[k] / q, peak[k] / 65000.0), 1e-4, 65535.0 / 1.2);
        t.q[k] = width;
        t.z[k] = 1.2 * width;
    }
    return t;
}

int quantize(float a, double q, double halfZ)
{
    double v;
    if (a > halfZ)
        v = std::floor((a - halfZ) / q) + 1.0;
    else if (a < -halfZ)
        v = std::ceil((a + halfZ) / q) - 1.0;
    else
        return 0;
    return static_cast<int>(std::clamp(v, -65535.0, 65535.0));
}

// ---- Segments -------------------------------------------------------------

void writeComment(Out& o, int width, int height, int ppi, double rate)
{
    char text[256];
    const int n = std::snprintf(text, sizeof text,
                                "NIST_COM 9\nPIX_WIDTH %d\nPIX_HEIGHT %d\nPIX_DEPTH 8\nPPI %d\nLOSSY 1\n"
                                "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE %f",
                                width, height, ppi, rate);
    const std::size_t at = o.begin(COM);
    for (int i = 0; i < n && i < int(sizeof text) - 1; ++i)
        o.u8(static_cast<unsigned char>(text[i]));
    o.end(at);
}

void writeTransform(Out& o, const FilterBank& b)
{
    const std::size_t at = o.begin(DTT);
    o.u8(b.lowLength);
    o.u8(b.highLength);
    for (const auto* half : {&b.lowHalf, &b.highHalf}) {
        for (double tap : *half) {
            const Scaled s = toScaled(tap, 32);
            o.u8(tap < 0.0 ? 1 : 0);
            o.u8(s.scale);
            o.u32(s.value);
        }
    }
    o.end(at);
}

// The filter pair exactly as the decoder will read it back.
FilterBank asCarried(const FilterBank& b)
{
    FilterBank r = b;
    for (auto* half : {&r.lowHalf, &r.highHalf})
        for (double& tap : *half) {
            const Scaled s = toScaled(tap, 32);
            tap = (tap < 0.0 ? -1.0 : 1.0) * fromScaled(s.scale, s.value);
        }
    return r;
}

void writeQuant(Out& o, const QuantTable& t)
{
    const std::size_t at = o.begin(DQT);
    o.scaled16(t.binCenter);
    for (int k = 0; k < kBands; ++k) {
        o.scaled16(t.q[k]);
        o.scaled16(t.z[k]);
    }
    o.end(at);
}

void writeHuffman(Out& o, int id, const HuffmanSpec& spec)
{
    const std::size_t at = o.begin(DHT);
    o.u8(id);
    for (auto c : spec.counts)
        o.u8(c);
    for (auto s : spec.symbols)
        o.u8(s);
    o.end(at);
}

void writeBlock(Out& o, int id, const std::vector<Symbol>& symbols, const HuffmanEncoder& e, int restart)
{
    const std::size_t at = o.begin(SOB);
    o.u8(id);
    o.end(at);
    BitWriter bw(o.bytes);
    int sinceRestart = 0, restarts = 0;
    for (const Symbol& s : symbols) {
        if (restart > 0 && sinceRestart == restart) {
            bw.flush();
            o.u8(0xFF);
            o.u8(RST0 + (restarts++ & 7));
            sinceRestart = 0;
        }
        bw.put(e.code[s.sym], e.length[s.sym]);
        if (s.extraBits)
            bw.put(s.extra, s.extraBits);
        ++sinceRestart;
    }
    bw.flush();
}

EncodeResult encodeOrThrow(std::span<const std::uint8_t> pixels, int width, int height, const EncodeOptions& options)
{
    EncodeResult result;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF
        || std::int64_t{width} * height > kMaxPixels) {
        result.error = "WSQ: dimensiones de imagen imposibles";
        return result;
    }
    const std::size_t n = std::size_t(width) * height;
    if (pixels.size() < n) {
        result.error = "WSQ: faltan píxeles para las dimensiones dadas";
        return result;
    }
    if (!(options.bitRate > 0.0 && options.bitRate < 64.0)) {
        result.error = "WSQ: tasa de bits imposible";
        return result;
    }
    if (options.ppi < 1 || options.ppi > 100000 || options.restartInterval < 0 || options.restartInterval > 0xFFFF) {
        result.error = "WSQ: opciones de compresión imposibles";
        return result;
    }
    const FilterBank bank = asCarried(options.filters.lowLength ? options.filters : FilterBank::standard());
    Filters filters;
    if (std::string error; !prepareFilters(bank, filters, error)) {
        result.error = "WSQ: " + error;
        return result;
    }
    const Tree tree = buildTree(width, height);
    if (!linesLongEnough(tree, filters)) {
        result.error = "WSQ: imagen demasiado pequeña para la transformada";
        return result;
    }

    // Shift by the mean and scale so the picture spans about -128..128.
    std::uint64_t sum = 0;
    std::uint8_t lo = 255, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += pixels[i];
        lo = std::min(lo, pixels[i]);
        hi = std::max(hi, pixels[i]);
    }
    // The exact mean and scale normalize the picture and the frame carries
    // them rounded, as the reference encoder does, so that both quantize
    // alike (the rounding moves the picture by well under a grey level).
    const double mean = double(sum) / double(n);
    const double shift = mean;
    double scale = std::max(mean - lo, hi - mean) / 128.0;
    if (roundTrip16(scale) <= 0.0)
        scale = 1.0;  // a flat picture: any scale reproduces it

    std::vector<float> plane(n);
    const float fs = static_cast<float>(shift), fr = static_cast<float>(scale);
    for (std::size_t i = 0; i < n; ++i)
        plane[i] = (pixels[i] - fs) / fr;

    decompose(plane.data(), width, tree, filters);
    const QuantTable quant = chooseQuantization(plane.data(), width, tree, options.bitRate);

    std::array<std::vector<Symbol>, kBlocks> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        std::uint32_t run = 0;
        auto& s = blocks[b];
        for (int k = kBlockStart[b]; k < kBlockStart[b + 1]; ++k) {
            const double q = quant.q[k];
            if (q <= 0.0)
                continue;
            const double halfZ = quant.z[k] / 2.0;
            const Rect& r = tree.bands[k];
            for (int y = r.y; y < r.y + r.h; ++y) {
                const float* row = plane.data() + std::size_t(y) * width + r.x;
                for (int x = 0; x < r.w; ++x) {
                    const int v = quantize(row[x], q, halfZ);
                    if (v == 0) {
                        ++run;
                        continue;
                    }
                    addRun(s, run);
                    run = 0;
                    addValue(s, v);
                }
            }
        }
        addRun(s, run);
    }

    // Table 0 codes the first block, table 1 the other two.
    std::array<std::array<std::uint32_t, 256>, 2> counts{};
    for (int b = 0; b < kBlocks; ++b)
        for (const Symbol& s : blocks[b])
            ++counts[b == 0 ? 0 : 1][s.sym];
    const HuffmanSpec spec0 = buildSpec(counts[0]);
    const HuffmanSpec spec1 = buildSpec(counts[1]);

    Out o;
    o.bytes.reserve(n / 8 + 4096);
    o.marker(SOI);
    writeComment(o, width, height, options.ppi, options.bitRate);
    writeTransform(o, bank);
    writeQuant(o, quant);
    {
        const std::size_t at = o.begin(SOF);
        o.u8(0);    // black
        o.u8(255);  // white
        o.u16(height);
        o.u16(width);
        o.scaled16(shift);
        o.scaled16(scale);
        o.u8(2);   // encoder number, as the reference encoder writes
        o.u16(0);  // software implementation number
        o.end(at);
    }
    if (options.restartInterval > 0) {
        const std::size_t at = o.begin(DRT);
        o.u16(options.restartInterval);
        o.end(at);
    }
    writeHuffman(o, 0, spec0);
    writeBlock(o, 0, blocks[0], buildEncoder(spec0), options.restartInterval);
    const HuffmanEncoder e1 = buildEncoder(spec1);
    writeHuffman(o, 1, spec1);
    writeBlock(o, 1, blocks[1], e1, options.restartInterval);
    writeBlock(o, 1, blocks[2], e1, options.restartInterval);
    o.marker(EOI);

    result.ok = true;
    result.data = std::move(o.bytes);
    return result;
}

}  // namespace

// A picture too large for the memory at hand ends as an error, like any other.
EncodeResult encode(std::span<const std::uint8_t> pixels, int width, int height, const EncodeOptions& options)
{
    try {
        return encodeOrThrow(pixels, width, height, options);
    } catch (const std::bad_alloc&) {
        EncodeResult r;
        r.error = "WSQ: memoria insuficiente para la imagen";
        return r;
    }
}

}  // namespace kez::wsq
