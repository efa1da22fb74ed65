/*
 * Finds the column where the logo's gradient turns and multiplies a row of tint pixels into the
 * logo's pixels in place.
 */
#include "editor/logic/main/LogoTint.h"

#include <cmath>

namespace Editor {

int logoTintSplit(int width)
{
    return static_cast<int>(std::lround(static_cast<double>(width) * 0.7));
}

void tintLogoPixels(std::uint32_t* pixels, const std::uint32_t* tint, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        if ((p >> 24) == 0)
            continue;
        const std::uint32_t t = tint[i];
        std::uint32_t out = p & 0xFF000000u;
        // Colour channels only, as alpha is already in out. 128 under 128 gives 129 x 128 >> 8 =
        // 64.
        for (int shift = 0; shift < 24; shift += 8)
            out |= tintChannel((p >> shift) & 0xFFu, (t >> shift) & 0xFFu) << shift;
        pixels[i] = out;
    }
}

}  // namespace Editor
