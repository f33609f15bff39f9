// NFIQ 1.0: the detector's quality map and minutiae turned into eleven
// features, z-normalised and fed to the published 11-22-5 network.
#include "biometrics/nfiq/nfiq.h"
#include "biometrics/nfiq/nfiq_interno.h"

#include <cmath>
#include <cstddef>

namespace kez::nfiq {

namespace {

#include "nfiq_pesos.inc"

// The included tables must match the shape the loops below index: k_znorm holds two values per
// feature, and the weight arrays are laid out row by row, one row of kFeatures per hidden unit and
// one row of 22 per class.
static_assert(sizeof(k_znorm) / sizeof(float) == kFeatures * 2);
static_assert(sizeof(k_hidden_weights) / sizeof(float) == 22 * kFeatures);
static_assert(sizeof(k_hidden_bias) / sizeof(float) == 22);
static_assert(sizeof(k_output_weights) / sizeof(float) == kClasses * 22);
static_assert(sizeof(k_output_bias) / sizeof(float) == kClasses);

// Smallest side holding one 24 x 24 analysis window and the pixel the
// reference never analyses.
constexpr int kMinSide = 25;

// Squashes a sum into 0..1 as 0.5 * (1 + sin(a / 2)), computed in double; a = 0 gives 0.5 and a =
// pi gives 1.
float activation(float a)
{
    const float s = static_cast<float>(std::sin(static_cast<double>(a) / 2.0));
    return static_cast<float>(0.5 * (1.0 + static_cast<double>(s)));
}

void network(Result& r)
{
    float z[kFeatures];
    // Each feature is shifted by the first value of its pair in k_znorm and divided by the second.
    for (int i = 0; i < kFeatures; ++i)
        z[i] = (r.features[std::size_t(i)] - k_znorm[2 * i]) / k_znorm[2 * i + 1];
    float hidden[22];
    for (int j = 0; j < 22; ++j) {
        float sum = 0.0f;
        for (int i = 0; i < kFeatures; ++i)
            sum += k_hidden_weights[j * kFeatures + i] * z[i];
        hidden[j] = activation(k_hidden_bias[j] + sum);
    }
    // The strict comparison keeps the lowest class on a tie, so equal activations favour the
    // better grade; grade is the class index plus one, 1..5.
    int best = 0;
    for (int k = 0; k < kClasses; ++k) {
        float sum = 0.0f;
        for (int j = 0; j < 22; ++j)
            sum += k_output_weights[k * 22 + j] * hidden[j];
        r.activations[std::size_t(k)] = activation(k_output_bias[k] + sum);
        if (r.activations[std::size_t(k)] > r.activations[std::size_t(best)])
            best = k;
    }
    r.grade = best + 1;
    r.confidence = r.activations[std::size_t(best)];
}

}  // namespace

bool analyse(const std::uint8_t* pixels, int width, int height, Analysis& out)
{
    // Clearing first means a false return leaves out empty.
    out = Analysis{};
    if (!pixels || width < kMinSide || height < kMinSide)
        return false;
    using namespace detail;
    Work wk;
    wk.w = width;
    wk.h = height;
    // Map sides round up, so a partial block at the right or bottom edge still gets an entry: a
    // width of 30 gives (30 + 7) / 8 = 4 blocks.
    wk.mw = (width + kBlock - 1) / kBlock;
    wk.mh = (height + kBlock - 1) / kBlock;
    wk.pw = width + 2 * kPad;
    wk.ph = height + 2 * kPad;
    // The border is filled with 32, the middle of the 6-bit range the pixels are shifted into
    // below, and the picture sits kPad pixels in from each side.
    wk.padded.assign(std::size_t(wk.pw) * std::size_t(wk.ph), std::uint8_t(128 >> 2));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + std::size_t(y) * std::size_t(width);
        std::uint8_t* dst = wk.padded.data() + std::size_t(y + kPad) * std::size_t(wk.pw) + kPad;
        for (int x = 0; x < width; ++x)
            dst[x] = std::uint8_t(src[x] >> 2);
    }
    // removeFalse reads dir, lfm, hcm, bin and list, so it must follow the first three stages;
    // reliability reads qm and is the only stage given the original 8-bit pixels rather than the
    // padded 6-bit copy.
    buildMaps(wk);
    binarise(wk);
    detect(wk);
    removeFalse(wk);
    buildQuality(wk);
    reliability(wk, pixels);

    out.mapWidth = wk.mw;
    out.mapHeight = wk.mh;
    out.direction = std::move(wk.dir);
    out.lowContrast = std::move(wk.lcm);
    out.lowFlow = std::move(wk.lfm);
    out.highCurvature = std::move(wk.hcm);
    out.quality = std::move(wk.qm);
    out.minutiae = std::move(wk.list);
    out.binary = std::move(wk.bin);
    return true;
}

Result gradeAnalysis(const Analysis& a)
{
    Result r;
    r.minutiae = int(a.minutiae.size());
    // Five minutiae or fewer stop here with the default grade 5 and no features.
    if (r.minutiae <= 5) {
        r.code = TooFewMinutiae;
        return r;
    }
    int count[5] = {};
    // Quality 0 blocks and any value outside 0..4 are left out of the foreground count.
    for (int q : a.quality)
        if (q >= 0 && q <= 4)
            ++count[q];
    const int fg = count[1] + count[2] + count[3] + count[4];
    if (fg == 0) {
        r.code = EmptyImage;
        return r;
    }
    int above[5] = {};
    static const double thresholds[5] = {0.5, 0.6, 0.7, 0.8, 0.9};
    // The thresholds rise, so the inner loop stops at the first one not exceeded and the counts
    // are cumulative: a reliability of 0.75 adds to above[0], above[1] and above[2]. With
    // reliabilities from reliability(), only minutiae in quality-4 blocks can pass 0.5.
    for (const Minutia& m : a.minutiae)
        for (int t = 0; t < 5 && m.reliability > thresholds[t]; ++t)
            ++above[t];
    // Feature layout: 0 foreground blocks, 1 minutiae, 2..6 counts above each threshold, 7..10 the
    // share of foreground blocks at quality 1..4.
    r.features[0] = float(fg);
    r.features[1] = float(r.minutiae);
    for (int t = 0; t < 5; ++t)
        r.features[std::size_t(2 + t)] = float(above[t]);
    for (int q = 1; q <= 4; ++q)
        r.features[std::size_t(6 + q)] = float(count[q]) / float(fg);
    r.hasFeatures = true;
    network(r);
    r.code = Graded;
    return r;
}

Result grade(const std::uint8_t* pixels, int width, int height)
{
    Analysis a;
    // A null pointer or a picture under 25 x 25 gives the default Result: EmptyImage, grade 5.
    if (!analyse(pixels, width, height, a))
        return Result{};
    return gradeAnalysis(a);
}

}  // namespace kez::nfiq
