#pragma once
// NFIQ 1.0 fingerprint quality (1 best .. 5 worst) of an 8-bit grey picture
// scanned at 500 pixels an inch, computed the way NIST's reference program
// does it, minutiae detector included. Plain C++: no Qt, nothing throws
// except std::bad_alloc.

#include <array>
#include <cstdint>
#include <vector>

namespace kez::nfiq {

// Result codes, as the grading library of the capture reports them.
enum Code : int {
    Graded = 0,
    EmptyImage = 1,      // nothing to analyse: no foreground block, or a picture under 25 x 25
    TooFewMinutiae = 2,  // 5 minutiae or fewer
};

inline constexpr int kFeatures = 11;
inline constexpr int kClasses = 5;

struct Result {
    int code = EmptyImage;
    int grade = 5;
    float confidence = 1.0f;  // winning activation
    int minutiae = 0;         // final minutiae count
    bool hasFeatures = false; // false on the two grade-5 shortcuts
    std::array<float, kFeatures> features{};
    std::array<float, kClasses> activations{};
};

// pixels: width x height bytes, rows top first, no padding.
Result grade(const std::uint8_t* pixels, int width, int height);

// The detector's output, for comparisons stage by stage.
struct Minutia {
    int x = 0, y = 0;        // feature pixel
    int ex = 0, ey = 0;      // its 4-adjacent edge pixel of the other colour
    int direction = 0;       // 0..31, 0 up, clockwise
    int type = 0;            // 1 ridge ending, 0 bifurcation (the pixel's colour)
    bool appearing = false;
    int feature = 0;         // pattern 0..9, 10 for loops
    double reliability = 0.0;
};

struct Analysis {
    int mapWidth = 0, mapHeight = 0;  // blocks of 8 x 8
    std::vector<int> direction;       // -1 invalid, 0..15
    std::vector<int> lowContrast, lowFlow, highCurvature, quality;
    std::vector<Minutia> minutiae;    // final list
    std::vector<std::uint8_t> binary; // 1 ridge, 0 valley, after detection and removal
};

// Runs the detector; false for pictures under 25 x 25 (nothing is analysed).
bool analyse(const std::uint8_t* pixels, int width, int height, Analysis& out);

// The feature vector and network on an analysis (the steps after the detector).
Result gradeAnalysis(const Analysis& a);

}  // namespace kez::nfiq
