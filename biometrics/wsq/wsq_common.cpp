#include "biometrics/wsq/wsq_internal.h"

#include <cmath>

namespace kez::wsq {

FilterBank FilterBank::standard()
{
    FilterBank b;
    b.lowLength = 9;
    b.highLength = 7;
    b.lowHalf = {0.85269867900940344, 0.37740285561265380, -0.11062440441842342,
                 -0.02384946501938000, 0.03782845550699546};
    b.highHalf = {0.78848561640566439, -0.41809227322221221, -0.04068941760955844,
                  0.06453888262893845};
    return b;
}

}  // namespace kez::wsq

namespace kez::wsq::detail {

Scaled toScaled(double x, int bits)
{
    // The largest scale whose value still fits keeps the most digits.
    const double limit = bits >= 32 ? 4294967295.0 : double((std::uint32_t{1} << bits) - 1);
    x = std::fabs(x);
    if (!(x <= limit))
        return {0, static_cast<std::uint32_t>(limit)};
    Scaled s;
    if (x != 0.0)
        while (s.scale < 20 && std::round(x * std::pow(10.0, s.scale + 1)) <= limit)
            ++s.scale;
    s.value = static_cast<std::uint32_t>(std::round(x * std::pow(10.0, s.scale)));
    return s;
}

bool canonicalCodes(const HuffmanSpec& spec, std::vector<std::uint16_t>& codes,
                    std::vector<std::uint8_t>& lengths)
{
    codes.clear();
    lengths.clear();
    std::uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < spec.counts[len - 1]; ++i) {
            if (code >= (std::uint32_t{1} << len))
                return false;
            codes.push_back(static_cast<std::uint16_t>(code));
            lengths.push_back(static_cast<std::uint8_t>(len));
            ++code;
        }
        code <<= 1;
    }
    return codes.size() == spec.symbols.size();
}

}  // namespace kez::wsq::detail
