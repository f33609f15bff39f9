// Any picture through the whole NFIQ path: a result code and a grade, never
// a fault, a hang or a grade made of NaN. The first bytes choose the size
// (1 x 1 to 2000 x 2000) and the kind of picture: flat, noise, stripes, or
// the input itself repeated.
#include "biometrics/nfiq/nfiq.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    // Half the inputs stay under 100 x 100, where the picture's edges are
    // close to everything, and run fast.
    const int limite = (data[4] & 0x80) ? 100 : 2000;
    const int w = 1 + (data[0] | data[1] << 8) % limite;
    const int h = 1 + (data[2] | data[3] << 8) % limite;
    const int kind = data[4] % 5;
    const std::uint8_t param = data[5];
    data += 6;
    size -= 6;
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h));
    std::uint32_t s = 2463534242u ^ param;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t v = param;
            switch (kind) {
            case 0: break;  // flat
            case 1:         // noise
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                v = std::uint8_t(s);
                break;
            case 2:  // stripes of a period and slant chosen by the input
                v = std::uint8_t(128 + 100 * std::sin((x + (param & 15) * y / 8.0) * 6.2832 / (4 + param % 13)));
                break;
            case 3:  // rings
                v = std::uint8_t(128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) * 6.2832 / (5 + param % 9)));
                break;
            default:
                v = size ? data[(std::size_t(y) * std::size_t(w) + std::size_t(x)) % size] : param;
                break;
            }
            px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
        }
    const kez::nfiq::Result r = kez::nfiq::grade(px.data(), w, h);
    if (r.grade < 1 || r.grade > 5 || !(r.confidence >= 0.0f && r.confidence <= 1.0f) || r.minutiae < 0)
        std::abort();
    if (r.code == kez::nfiq::Graded) {
        if (!r.hasFeatures || r.minutiae <= 5)
            std::abort();
        for (float f : r.features)
            if (!std::isfinite(f))
                std::abort();
        for (float a : r.activations)
            if (!std::isfinite(a))
                std::abort();
    } else if ((r.code != kez::nfiq::EmptyImage && r.code != kez::nfiq::TooFewMinutiae) || r.grade != 5) {
        std::abort();
    }
    if ((w < 25 || h < 25) && r.code != kez::nfiq::EmptyImage)
        std::abort();
    return 0;
}
