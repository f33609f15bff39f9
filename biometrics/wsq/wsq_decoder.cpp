// WSQ decoder: reads any conforming stream, checks every length and index
// against the data before using it.
#include "biometrics/wsq/wsq_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace kez::wsq {

using namespace detail;

namespace {

constexpr int kMaxTables = 8;
constexpr int kFastBits = 9;

struct Failure {
    std::string text;
};

// Segment bytes in order; every read checks what is left.
class Cursor {
public:
    Cursor(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool u8(std::uint8_t& v)
    {
        if (left() < 1)
            return false;
        v = *p_++;
        return true;
    }
    bool u16(std::uint16_t& v)
    {
        if (left() < 2)
            return false;
        v = static_cast<std::uint16_t>(p_[0] << 8 | p_[1]);
        p_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = std::uint32_t{p_[0]} << 24 | std::uint32_t{p_[1]} << 16 | std::uint32_t{p_[2]} << 8 | p_[3];
        p_ += 4;
        return true;
    }
    const std::uint8_t* pos() const { return p_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

struct HuffmanDecoder {
    bool defined = false;
    std::array<std::int32_t, 18> maxcode{};
    std::array<std::int32_t, 17> valptr{};
    std::array<std::int32_t, 17> mincode{};
    std::vector<std::uint8_t> values;
    std::array<std::uint16_t, 1 << kFastBits> fast{};  // length << 8 | symbol; 0: longer code
};

bool buildDecoder(const HuffmanSpec& spec, HuffmanDecoder& d)
{
    std::vector<std::uint16_t> codes;
    std::vector<std::uint8_t> lengths;
    if (!canonicalCodes(spec, codes, lengths))
        return false;
    d = HuffmanDecoder{};
    d.values = spec.symbols;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        if (spec.counts[len - 1] == 0) {
            d.maxcode[len] = -1;
            continue;
        }
        d.valptr[len] = k;
        d.mincode[len] = codes[k];
        k += spec.counts[len - 1];
        d.maxcode[len] = codes[k - 1];
    }
    d.maxcode[17] = 0x7FFFFFFF;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int len = lengths[i];
        if (len > kFastBits)
            continue;
        const int shift = kFastBits - len;
        const int first = codes[i] << shift;
        for (int j = 0; j < (1 << shift); ++j)
            d.fast[first + j] = static_cast<std::uint16_t>(len << 8 | spec.symbols[i]);
    }
    d.defined = true;
    return true;
}

// Entropy-coded bits of one block. Stops before any marker other than a
// stuffed 0xFF; beyond the data it reads ones, and says so through overrun.
class BitReader {
public:
    BitReader(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) { fill(); }

    std::uint32_t peek16()
    {
        if (bits_ < 16)
            fill();
        if (bits_ >= 16)
            return static_cast<std::uint32_t>(acc_ >> (bits_ - 16)) & 0xFFFF;
        const std::uint32_t have = static_cast<std::uint32_t>(acc_) & ((1u << bits_) - 1);
        return ((have << (16 - bits_)) | ((1u << (16 - bits_)) - 1)) & 0xFFFF;
    }
    void skip(int n)
    {
        if (n > bits_) {
            overrun_ = true;
            bits_ = 0;
            return;
        }
        bits_ -= n;
    }
    std::uint32_t read(int n)  // n <= 16
    {
        const std::uint32_t v = peek16() >> (16 - n);
        skip(n);
        return v;
    }
    bool overrun() const { return overrun_; }

    // At a restart marker with only padding ones left: skip both.
    void takeRestart()
    {
        if (bits_ < 16)
            fill();
        if (!atMarker_ || bits_ >= 8 || p_ + 1 >= end_ || (p_[1] & 0xF8) != RST0)
            return;
        const std::uint32_t rest = static_cast<std::uint32_t>(acc_) & ((1u << bits_) - 1);
        if (rest != (1u << bits_) - 1)
            return;
        bits_ = 0;
        p_ += 2;
        atMarker_ = false;
        fill();
    }

    // Bits left before the next marker, or at least 16.
    int available()
    {
        if (bits_ < 16)
            fill();
        return bits_;
    }

    // Past the padding and whatever restart markers end the block: where
    // the next segment starts.
    const std::uint8_t* finish()
    {
        bits_ = 0;
        while (p_ + 1 < end_ && p_[0] == 0xFF && (p_[1] & 0xF8) == RST0)
            p_ += 2;
        return p_;
    }

private:
    void fill()
    {
        while (bits_ <= 56 && !atMarker_) {
            if (p_ >= end_) {
                atMarker_ = true;
                break;
            }
            std::uint8_t b = *p_;
            if (b == 0xFF) {
                if (p_ + 1 >= end_ || p_[1] != 0x00) {
                    atMarker_ = true;
                    break;
                }
                p_ += 2;
            } else {
                ++p_;
            }
            acc_ = (acc_ << 8) | b;
            bits_ += 8;
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    bool atMarker_ = false;
    bool overrun_ = false;
};

// A code that the next marker cuts short ends the block: an encoder pads
// the last byte with such bits, ones as a rule, and the reference reader
// skips whatever they are. Only bits that form a whole code count.
constexpr int kCut = -2;

int decodeSymbol(BitReader& br, const HuffmanDecoder& d)
{
    const std::uint32_t look = br.peek16();
    const int have = br.available();
    const std::uint16_t e = d.fast[look >> (16 - kFastBits)];
    if (e != 0) {
        if ((e >> 8) > have)
            return kCut;
        br.skip(e >> 8);
        return e & 0xFF;
    }
    for (int len = kFastBits + 1; len <= 16; ++len) {
        if (len > have)
            return kCut;
        const std::int32_t code = static_cast<std::int32_t>(look >> (16 - len));
        if (code <= d.maxcode[len]) {
            br.skip(len);
            return d.values[d.valptr[len] + code - d.mincode[len]];
        }
    }
    return -1;
}

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> s) : begin_(s.data()), end_(s.data() + s.size()) {}

    DecodeResult run()
    {
        DecodeResult out;
        std::optional<Failure> f = parse();
        if (f) {
            out.error = "WSQ: " + f->text;
            return out;
        }
        out.ok = true;
        out.ppi = ppi_;
        out.image = finishImage();
        return out;
    }

private:
    std::optional<Failure> parse()
    {
        const std::uint8_t* p = begin_;
        if (end_ - p < 2 || p[0] != 0xFF || p[1] != SOI)
            return Failure{"no empieza con el marcador de inicio de imagen"};
        p += 2;
        int blocks = 0;
        for (;;) {
            if (end_ - p < 2)
                return Failure{"flujo truncado: falta el marcador de fin de imagen"};
            if (p[0] != 0xFF)
                return Failure{"se esperaba un marcador"};
            const std::uint8_t m = p[1];
            p += 2;
            if (m == EOI)
                return finishCoefficients(blocks);
            std::uint16_t len = 0;
            Cursor lc(p, end_);
            if (!lc.u16(len) || len < 2 || static_cast<std::size_t>(end_ - p) < len)
                return Failure{"flujo truncado en un segmento"};
            Cursor c(p + 2, p + len);
            std::optional<Failure> f;
            switch (m) {
            case COM: readComment(c); break;
            case DHT: f = readHuffman(c); break;
            case DRT: f = readRestart(c); break;
            case DTT:
            case DQT:
            case SOF: {
                // These tables have a fixed layout, and the reference reader
                // goes by it, not by the length: its encoder writes 58 for
                // the transform table whatever filters it carries. So when
                // a marker follows the content, that is where the next
                // segment starts.
                Cursor whole(p + 2, end_);
                f = m == DTT ? readTransform(whole) : m == DQT ? readQuant(whole) : readFrame(whole);
                if (f)
                    return f;
                const std::uint8_t* after = whole.pos();
                if (after != p + len && end_ - after >= 2 && after[0] == 0xFF && after[1] >= SOI && after[1] <= COM) {
                    p = after;
                    continue;
                }
                if (after > p + len)
                    return Failure{"segmento más corto que su contenido"};
                break;
            }
            case SOB:
                // The coded data starts after the table number, whatever the
                // length says (as the reference reads it).
                f = readBlock(Cursor(p + 2, end_), p + 3, blocks);
                if (!f) {
                    p = next_;
                    ++blocks;
                    continue;
                }
                break;
            default:
                return Failure{"marcador fuera de lugar"};
            }
            if (f)
                return f;
            p += len;
        }
    }

    void readComment(Cursor& c)
    {
        const std::string text(reinterpret_cast<const char*>(c.pos()), c.left());
        if (text.rfind("NIST_COM", 0) != 0)
            return;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t eol = text.find('\n', at);
            if (eol == std::string::npos)
                eol = text.size();
            const std::string line = text.substr(at, eol - at);
            if (line.rfind("PPI ", 0) == 0) {
                int v = 0;
                bool digits = line.size() > 4;
                for (std::size_t i = 4; i < line.size() && digits; ++i) {
                    if (line[i] < '0' || line[i] > '9' || v > 100000)
                        digits = false;
                    else
                        v = v * 10 + (line[i] - '0');
                }
                if (digits)
                    ppi_ = v;
            }
            at = eol + 1;
        }
    }

    std::optional<Failure> readTransform(Cursor& c)
    {
        std::uint8_t l0 = 0, l1 = 0;
        if (!c.u8(l0) || !c.u8(l1))
            return Failure{"tabla de transformada truncada"};
        FilterBank bank;
        bank.lowLength = l0;
        bank.highLength = l1;
        for (int i = 0; i < (l0 + 1) / 2 + (l1 + 1) / 2; ++i) {
            std::uint8_t sign = 0, scale = 0;
            std::uint32_t v = 0;
            if (!c.u8(sign) || !c.u8(scale) || !c.u32(v))
                return Failure{"tabla de transformada truncada"};
            const double tap = (sign ? -1.0 : 1.0) * fromScaled(scale, v);
            (i < (l0 + 1) / 2 ? bank.lowHalf : bank.highHalf).push_back(tap);
        }
        std::string error;
        if (!prepareFilters(bank, filters_, error))
            return Failure{error};
        haveTransform_ = true;
        return std::nullopt;
    }

    std::optional<Failure> readQuant(Cursor& c)
    {
        std::uint8_t s = 0;
        std::uint16_t v = 0;
        if (!c.u8(s) || !c.u16(v))
            return Failure{"tabla de cuantificación truncada"};
        quant_.binCenter = fromScaled(s, v);
        for (int k = 0; k < kBands; ++k) {
            std::uint8_t qs = 0, zs = 0;
            std::uint16_t qv = 0, zv = 0;
            if (!c.u8(qs) || !c.u16(qv) || !c.u8(zs) || !c.u16(zv))
                return Failure{"tabla de cuantificación truncada"};
            quant_.q[k] = fromScaled(qs, qv);
            quant_.z[k] = fromScaled(zs, zv);
        }
        haveQuant_ = true;
        return std::nullopt;
    }

    std::optional<Failure> readHuffman(Cursor& c)
    {
        if (c.left() == 0)
            return Failure{"tabla Huffman vacía"};
        while (c.left() > 0) {
            std::uint8_t id = 0;
            c.u8(id);
            if (id >= kMaxTables)
                return Failure{"número de tabla Huffman inexistente"};
            HuffmanSpec spec;
            int total = 0;
            for (auto& n : spec.counts) {
                if (!c.u8(n))
                    return Failure{"tabla Huffman truncada"};
                total += n;
            }
            if (total == 0 || total > 256)
                return Failure{"tabla Huffman con un número imposible de códigos"};
            spec.symbols.resize(total);
            for (auto& sym : spec.symbols)
                if (!c.u8(sym))
                    return Failure{"tabla Huffman truncada"};
            if (!buildDecoder(spec, tables_[id]))
                return Failure{"tabla Huffman imposible"};
        }
        return std::nullopt;
    }

    std::optional<Failure> readRestart(Cursor& c)
    {
        std::uint16_t interval = 0;
        if (!c.u16(interval))
            return Failure{"intervalo de reinicio truncado"};
        // Restart markers are recognised where they stand; the interval
        // itself is not needed.
        return std::nullopt;
    }

    std::optional<Failure> readFrame(Cursor& c)
    {
        if (haveFrame_)
            return Failure{"cabecera de imagen repetida"};
        std::uint8_t black = 0, white = 0, ms = 0, rs = 0, encoder = 0;
        std::uint16_t h = 0, w = 0, mv = 0, rv = 0, software = 0;
        if (!c.u8(black) || !c.u8(white) || !c.u16(h) || !c.u16(w) || !c.u8(ms) || !c.u16(mv)
            || !c.u8(rs) || !c.u16(rv) || !c.u8(encoder) || !c.u16(software))
            return Failure{"cabecera de imagen truncada"};
        if (w == 0 || h == 0 || std::int64_t{w} * h > kMaxPixels)
            return Failure{"dimensiones de imagen imposibles"};
        width_ = w;
        height_ = h;
        shift_ = fromScaled(ms, mv);
        scale_ = fromScaled(rs, rv);
        tree_ = buildTree(w, h);
        haveFrame_ = true;
        return std::nullopt;
    }

    // Like the reference reader, the coefficients of all blocks make one
    // sequence, subband after subband: how an encoder splits it into blocks
    // does not matter, only that the picture gets exactly its coefficients.
    // They are kept as quantized indices until the end of the stream, and
    // turned into values with the tables as they stand then.
    std::optional<Failure> readBlock(Cursor c, const std::uint8_t* dataStart, int block)
    {
        if (!haveFrame_ || !haveQuant_)
            return Failure{"bloque de datos antes de la cabecera de imagen o de la tabla de cuantificación"};
        std::uint8_t id = 0;
        if (!c.u8(id))
            return Failure{"cabecera de bloque truncada"};
        if (id >= kMaxTables || !tables_[id].defined)
            return Failure{"el bloque usa una tabla Huffman inexistente"};
        const HuffmanDecoder& table = tables_[id];
        if (plane_.empty()) {
            plane_.assign(std::size_t(width_) * height_, 0.0f);
            for (int k = 0; k < kCodedBands; ++k)
                coded_[k] = quant_.q[k] > 0.0;
            skipUncoded();
        }

        // Symbols after the picture's last coefficient are left unread by
        // the reference reader; they are let pass in the last of the three
        // blocks when the first two ended where the format ends them (a
        // frame of the wrong size would shift those ends instead).
        const bool mayOverrun = band_ < kCodedBands && block == kBlocks - 1 && splitAsTheFormat_;
        std::uint64_t beyond = 0;
        const std::uint64_t room = std::uint64_t(width_) * height_;

        BitReader br(dataStart, end_);
        for (;;) {
            br.takeRestart();
            const int sym = decodeSymbol(br, table);
            if (sym == kCut)
                break;
            if (sym < 0)
                return Failure{"código Huffman inválido"};
            std::uint32_t zeros = 0;
            bool value = false;
            int v = 0;
            if (sym >= 1 && sym <= kMaxShortRun) {
                zeros = static_cast<std::uint32_t>(sym);
            } else if (sym == kSymRun8 || sym == kSymRun16) {
                zeros = br.read(sym == kSymRun8 ? 8 : 16);
            } else if (sym >= kSym8Pos && sym <= kSym16Neg) {
                v = static_cast<int>(br.read(sym <= kSym8Neg ? 8 : 16));
                v = (sym == kSym8Pos || sym == kSym16Pos) ? v : -v;
                value = true;
            } else if (sym > kSymRun16) {
                v = sym - kSymValueBase;
                value = true;
            } else {
                return Failure{"símbolo Huffman sin significado"};
            }
            if (br.overrun())
                return Failure{"datos de bloque truncados"};
            // Coded data beyond the subbands means the frame does not
            // describe this data (a damaged size, say): no picture is better
            // than a wrong one.
            if (!(value ? put(v) : skipZeros(zeros))) {
                beyond += value ? 1 : zeros;
                if (!mayOverrun || beyond > room)
                    return Failure{"los datos del bloque no caben en las dimensiones de la imagen"};
            }
        }
        if (block < kBlocks - 1)
            splitAsTheFormat_ = splitAsTheFormat_ && row_ == 0 && col_ == 0 && band_ == firstCoded(kBlockStart[block + 1]);
        next_ = br.finish();
        return std::nullopt;
    }

    int firstCoded(int band) const
    {
        while (band < kCodedBands && (!coded_[band] || tree_.bands[band].w == 0 || tree_.bands[band].h == 0))
            ++band;
        return band;
    }

    void skipUncoded() { band_ = firstCoded(band_); }

    // At the end of a row, the next row; after the last, the next band.
    void advanceRow(const Rect& r)
    {
        if (col_ != r.w)
            return;
        col_ = 0;
        if (++row_ == r.h) {
            row_ = 0;
            ++band_;
            skipUncoded();
        }
    }

    bool put(int value)
    {
        if (band_ >= kCodedBands)
            return false;
        const Rect& r = tree_.bands[band_];
        plane_[std::size_t(r.y + row_) * width_ + r.x + col_] = static_cast<float>(value);
        ++col_;
        advanceRow(r);
        return true;
    }

    // The plane starts at zero: a run only moves on.
    bool skipZeros(std::uint32_t n)
    {
        while (n > 0) {
            if (band_ >= kCodedBands)
                return false;
            const Rect& r = tree_.bands[band_];
            const std::uint32_t step = std::min(n, static_cast<std::uint32_t>(r.w - col_));
            n -= step;
            col_ += static_cast<int>(step);
            advanceRow(r);
        }
        return true;
    }

    // At the end of the stream, with the tables as they stand then.
    std::optional<Failure> finishCoefficients(int blocks)
    {
        if (blocks == 0 || band_ < kCodedBands)
            return Failure{"faltan bloques de datos"};
        if (!haveTransform_)
            return Failure{"falta la tabla de transformada"};
        for (int k = 0; k < kCodedBands; ++k)
            if ((quant_.q[k] > 0.0) != coded_[k])
                return Failure{"la tabla de cuantificación cambia entre bloques las subbandas codificadas"};
        if (!linesLongEnough(tree_, filters_))
            return Failure{"imagen demasiado pequeña para la transformada"};
        return std::nullopt;
    }

    float dequantize(int v, int band) const
    {
        if (v == 0)
            return 0.0f;
        const double q = quant_.q[band], z = quant_.z[band], cb = quant_.binCenter;
        return static_cast<float>(v > 0 ? (v - cb) * q + z / 2 : (v + cb) * q - z / 2);
    }

    Image finishImage()
    {
        for (int k = 0; k < kCodedBands; ++k) {
            if (!coded_[k])
                continue;
            const Rect& r = tree_.bands[k];
            for (int y = r.y; y < r.y + r.h; ++y) {
                float* row = &plane_[std::size_t(y) * width_ + r.x];
                for (int x = 0; x < r.w; ++x)
                    row[x] = dequantize(static_cast<int>(row[x]), k);
            }
        }
        reconstruct(plane_.data(), width_, tree_, filters_);
        Image img;
        img.width = width_;
        img.height = height_;
        img.pixels.resize(plane_.size());
        const float r = static_cast<float>(scale_), m = static_cast<float>(shift_);
        for (std::size_t i = 0; i < plane_.size(); ++i) {
            const float v = plane_[i] * r + m + 0.5f;
            // Written so that a NaN from absurd tables lands on 0.
            img.pixels[i] = static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0);
        }
        return img;
    }

    const std::uint8_t* begin_;
    const std::uint8_t* end_;
    const std::uint8_t* next_ = nullptr;
    bool haveFrame_ = false, haveQuant_ = false, haveTransform_ = false;
    int width_ = 0, height_ = 0;
    double shift_ = 0.0, scale_ = 1.0;
    int ppi_ = -1;
    Tree tree_;
    Filters filters_;
    QuantTable quant_;
    std::array<HuffmanDecoder, kMaxTables> tables_;
    std::vector<float> plane_;  // quantized indices until the end of the stream
    std::array<bool, kCodedBands> coded_{};  // subbands with data, as at the first block
    int band_ = 0, row_ = 0, col_ = 0;       // where the next coefficient goes
    bool splitAsTheFormat_ = true;           // blocks so far ended where the format ends them
};

}  // namespace

DecodeResult decode(std::span<const std::uint8_t> stream)
{
    try {
        return Decoder(stream).run();
    } catch (const std::bad_alloc&) {
        DecodeResult r;
        r.error = "WSQ: memoria insuficiente para la imagen";
        return r;
    }
}

}  // namespace kez::wsq
