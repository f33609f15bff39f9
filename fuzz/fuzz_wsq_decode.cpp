// Any bytes through the WSQ decoder: a result or an error, never a fault.
// What decodes is encoded again, so odd sizes reach the encoder too.
#include "biometrics/wsq/wsq.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kez::wsq::DecodeResult r = kez::wsq::decode({data, size});
    if (!r.ok) {
        if (r.error.empty() || !r.image.pixels.empty())
            std::abort();
        return 0;
    }
    const auto& img = r.image;
    if (img.width < 1 || img.height < 1 || img.pixels.size() != std::size_t(img.width) * img.height)
        std::abort();
    // The standard filters take pictures from 65 pixels either way; a
    // stream with shorter filters may hold a smaller one.
    if (img.width >= 65 && img.height >= 65 && img.pixels.size() <= 1 << 18) {
        const kez::wsq::EncodeResult e = kez::wsq::encode(img.pixels, img.width, img.height);
        if (!e.ok || !kez::wsq::decode(e.data).ok)
            std::abort();
    }
    return 0;
}
