#pragma once
// Shared pieces of the detector behind NFIQ.

#include "biometrics/nfiq/nfiq.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kez::nfiq::detail {

inline constexpr int kBlock = 8;
inline constexpr int kWin = 24;
inline constexpr int kDirs = 16;
inline constexpr int kPad = 13;
inline constexpr int kInvalid = -1;

// The reference cuts doubles to 1/16384 before rounding or comparing them.
inline double snap(double v)
{
    const double t = v * 16384.0;
    return double(static_cast<long long>(t < 0.0 ? t - 0.5 : t + 0.5)) / 16384.0;
}

inline int roundHalf(double v) { return static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5); }

struct Work {
    int w = 0, h = 0, mw = 0, mh = 0, pw = 0, ph = 0;
    std::vector<std::uint8_t> padded;  // 6-bit copy with a 13-pixel border
    std::vector<int> dir, lcm, lfm, hcm, qm;
    std::vector<std::uint8_t> bin;     // 1 ridge, 0 valley
    std::vector<Minutia> list;
};

int validNeighbours(const std::vector<int>& dm, int mw, int mh, int bx, int by);
void buildMaps(Work& wk);
void buildQuality(Work& wk);
void binarise(Work& wk);
void detect(Work& wk);
void removeFalse(Work& wk);
void reliability(Work& wk, const std::uint8_t* pixels);

}  // namespace kez::nfiq::detail
