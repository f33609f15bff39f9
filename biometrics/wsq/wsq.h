#pragma once
// WSQ (Wavelet Scalar Quantization) codec for 8-bit grey fingerprint images.
// Plain C++: no Qt. Errors come back as values; nothing throws out of here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kez::wsq {

// An 8-bit grey picture, rows from the top, width bytes a row, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The analysis filter pair as the transform table carries it: the length of
// each filter and its taps from the centre outwards (half of a symmetric
// filter), as the filter is convolved with a line. Odd lengths are
// whole-sample symmetric; for even lengths the taps are those right of the
// half-sample centre, the low-pass symmetric and the high-pass antisymmetric
// about it (so the first high-pass tap of a Haar pair is negative).
struct FilterBank {
    int lowLength = 0;
    int highLength = 0;
    std::vector<double> lowHalf;
    std::vector<double> highHalf;

    // The 9/7 pair every encoder of fingerprints for exchange uses.
    static FilterBank standard();
};

struct EncodeOptions {
    double bitRate = 0.75;  // target bits per pixel
    int ppi = 500;          // declared in the NIST_COM comment
    // Restart markers after every this many Huffman symbols; 0 writes none.
    // Meant for exercising decoders: exchange streams carry none.
    int restartInterval = 0;
    // Another filter pair (tests of decoders); the standard pair when empty.
    FilterBank filters;
};

struct EncodeResult {
    bool ok = false;
    std::string error;  // why, when !ok
    std::vector<std::uint8_t> data;
};

struct DecodeResult {
    bool ok = false;
    std::string error;  // why, when !ok
    Image image;
    int ppi = -1;       // from the NIST_COM comment; -1 when the stream declares none
};

// Largest picture either direction accepts, in pixels (8192 x 8192): more
// than any fingerprint card, and a bound on what a corrupt header can make
// the decoder allocate.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

EncodeResult encode(std::span<const std::uint8_t> pixels, int width, int height,
                    const EncodeOptions& options = {});
DecodeResult decode(std::span<const std::uint8_t> stream);

}  // namespace kez::wsq
