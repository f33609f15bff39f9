#pragma once
// Pieces shared by the WSQ encoder and decoder.

#include "biometrics/wsq/wsq.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kez::wsq::detail {

// Markers: the second byte after 0xFF.
enum Marker : std::uint8_t {
    SOI = 0xA0,
    EOI = 0xA1,
    SOF = 0xA2,
    SOB = 0xA3,
    DTT = 0xA4,
    DQT = 0xA5,
    DHT = 0xA6,
    DRT = 0xA7,
    COM = 0xA8,
    RST0 = 0xB0,  // restart markers 0xB0 to 0xB7
};

inline constexpr int kBands = 64;
inline constexpr int kNodes = 20;
inline constexpr int kCodedBands = 60;  // 60 to 63 are never coded
inline constexpr int kBlocks = 3;
inline constexpr std::array<int, kBlocks + 1> kBlockStart = {0, 19, 52, 60};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Node {
    Rect r;
    bool invRows = false;  // the row pass writes high-pass first
    bool invCols = false;  // the column pass writes high-pass first
};

// Where each split of the transform works and where each subband lies.
struct Tree {
    std::array<Node, kNodes> nodes;
    std::array<Rect, kBands> bands;
};
Tree buildTree(int width, int height);

// The reference transform mirrors a line once at each end: a line shorter
// than its filters reach makes it read past the line, so the format cannot
// carry a picture whose splits filter lines that short.
struct Filters;
bool linesLongEnough(const Tree& tree, const Filters& f);

// A filter pair ready for filtering.
// Analysis: low[j] = sum of lo[t] x[2j + loFrom + t], high[j] = sum of
// hi[t] x[2j + (odd ? 1 : 0) + hiFrom + t]. Synthesis: x[m] = sum of
// g0[t] low[k] where m = 2k + g0From + t, plus g1[t] high[k] where
// m = 2k + (odd ? 1 : 0) + g1From + t.
struct Filters {
    bool odd = true;  // odd lengths (whole-sample symmetry)
    int loFrom = 0, hiFrom = 0;
    std::vector<float> lo, hi;
    int g0From = 0, g1From = 0;
    std::vector<float> g0, g1;
};
// False when the pair cannot drive a transform (a single tap, lengths of
// different parity, more taps than the table can say).
bool prepareFilters(const FilterBank& bank, Filters& out, std::string& error);

// Forward and inverse transform of a plane width floats a row, in place.
void decompose(float* plane, int width, const Tree& tree, const Filters& f);
void reconstruct(float* plane, int width, const Tree& tree, const Filters& f);

// Quantization parameters of one stream.
struct QuantTable {
    double binCenter = 0.44;
    std::array<double, kBands> q{};  // bin width; 0: subband not coded
    std::array<double, kBands> z{};  // zero bin width
};

// Huffman table as carried: counts of codes of each length 1..16, then the symbols.
struct HuffmanSpec {
    std::array<std::uint8_t, 16> counts{};
    std::vector<std::uint8_t> symbols;
};

// Canonical code lengths and codes of a table, by its position in the
// symbol list. False when the counts describe more codes than fit.
bool canonicalCodes(const HuffmanSpec& spec, std::vector<std::uint16_t>& codes,
                    std::vector<std::uint8_t>& lengths);

// A value v / 10^scale with v an unsigned integer of `bits` bits, as close
// to x as the bits allow.
struct Scaled {
    std::uint8_t scale = 0;
    std::uint32_t value = 0;
};
Scaled toScaled(double x, int bits);
inline double fromScaled(std::uint8_t scale, std::uint32_t value)
{
    return value / std::pow(10.0, scale);
}

// Run-length symbols of the entropy coder.
inline constexpr int kMaxShortRun = 100;
inline constexpr int kSym8Pos = 101, kSym8Neg = 102, kSym16Pos = 103, kSym16Neg = 104;
inline constexpr int kSymRun8 = 105, kSymRun16 = 106;
inline constexpr int kSymValueBase = 180;  // 107..254: value + 180, value -73..74
inline constexpr int kMinShortValue = -73, kMaxShortValue = 74;

}  // namespace kez::wsq::detail
