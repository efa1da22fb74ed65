#pragma once

#include <cstdint>

// The logo's tint: the editor shows its logo coloured by a left-to-right gradient of two theme
// colours. Free of Windows, so it is tested natively.
namespace Editor {

// The columns the gradient runs from the first colour to the second over; it runs back over
// the rest. round(width x 0.7).
int logoTintSplit(int width);

// A channel c under a tint channel t: ((c + 1) x t) >> 8, so 255 under 255 stays 255.
constexpr std::uint32_t tintChannel(std::uint32_t c, std::uint32_t t)
{
    return ((c + 1) * t) >> 8;
}

// Tints `count` 32-bit pixels (blue, green, red, alpha from the low byte) by the tint pixels in
// the same places; a pixel of alpha 0 is left as it is, and every alpha stays.
void tintLogoPixels(std::uint32_t* pixels, const std::uint32_t* tint, int count);

}  // namespace Editor
