#include "editor/logic/operator/OperatorBackground.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Editor {

namespace {

constexpr std::array<float, 9> s_positions = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
constexpr std::array<float, 9> s_factors = {0.0f, 0.12f, 0.22f, 0.53f, 1.0f, 0.53f, 0.22f, 0.12f, 0.0f};
constexpr float s_radius = 3.0f;
constexpr int s_samples = 4;

// Whether a point lies inside the rounded rectangle (0, 0, w - 1, h - 1): the arcs' boxes are
// 6 x 6 at the corners, as the window draws them one pixel in from the right and bottom edges.
bool inside(float x, float y, float w, float h)
{
    const float right = w - 1.0f;
    const float bottom = h - 1.0f;
    if (x < 0.0f || y < 0.0f || x > right || y > bottom)
        return false;
    const float cx = std::clamp(x, s_radius, right - s_radius);
    const float cy = std::clamp(y, s_radius, bottom - s_radius);
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy <= s_radius * s_radius;
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t, int shift)
{
    const float x = static_cast<float>((a >> shift) & 0xFFu);
    const float y = static_cast<float>((b >> shift) & 0xFFu);
    // Rounds half up as lround does for these values (never below 0), without its library call:
    // the window fills every pixel this way, and the sum is exact in double.
    const double v = static_cast<double>(x + (y - x) * t);
    return static_cast<std::uint32_t>(v + 0.5) << shift;
}

std::uint32_t mixColour(std::uint32_t a, std::uint32_t b, float t)
{
    return mix(a, b, t, 16) | mix(a, b, t, 8) | mix(a, b, t, 0);
}

std::uint32_t gradientAt(std::uint32_t a, std::uint32_t b, float tx, float ty)
{
    return mixColour(a, b, operatorBackgroundBlend(0.5f * (tx + ty)));
}

float along(int i, int n)
{
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

std::uint32_t swapRedBlue(std::uint32_t c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace

float operatorBackgroundBlend(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    for (std::size_t i = 1; i < s_positions.size(); ++i)
        if (t <= s_positions[i]) {
            const float u = (t - s_positions[i - 1]) / (s_positions[i] - s_positions[i - 1]);
            return s_factors[i - 1] + (s_factors[i] - s_factors[i - 1]) * u;
        }
    return s_factors.back();
}

float operatorBackgroundCoverage(int x, int y, int w, int h)
{
    int hits = 0;
    for (int sy = 0; sy < s_samples; ++sy)
        for (int sx = 0; sx < s_samples; ++sx)
            if (inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / s_samples - 0.5f,
                       static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / s_samples - 0.5f,
                       static_cast<float>(w), static_cast<float>(h)))
                ++hits;
    return static_cast<float>(hits) / static_cast<float>(s_samples * s_samples);
}

std::uint32_t operatorBackgroundPixel(int x, int y, int w, int h, std::uint32_t edge, std::uint32_t centre,
                                      std::uint32_t under)
{
    const std::uint32_t gradient =
        gradientAt(swapRedBlue(edge), swapRedBlue(centre), along(x, w), along(y, h));
    return mixColour(under, gradient, operatorBackgroundCoverage(x, y, w, h));
}

std::vector<std::uint32_t> operatorBackgroundGradient(int w, int h, std::uint32_t edge, std::uint32_t centre)
{
    if (w <= 0 || h <= 0)
        return {};
    const std::uint32_t a = swapRedBlue(edge);
    const std::uint32_t b = swapRedBlue(centre);
    std::vector<float> tx(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        tx[static_cast<std::size_t>(x)] = along(x, w);
    std::vector<std::uint32_t> gradient(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const float ty = along(y, h);
        std::uint32_t* row = gradient.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | gradientAt(a, b, tx[static_cast<std::size_t>(x)], ty);
    }
    return gradient;
}

void layOperatorBackground(std::uint32_t* pixels, const std::uint32_t* gradient, int w, int h, bool edgesOnly)
{
    // A pixel a whole pixel in from every edge is covered whole unless it lies in a corner's square
    // of four: its sixteen samples lie within the rectangle and off every arc.
    constexpr int clear = s_operatorBackgroundBand;
    static_assert(clear == static_cast<int>(s_radius) + 1);
    for (int y = 0; y < h; ++y) {
        const bool rowInside = y >= 1 && y <= h - 2;
        const bool rowOffCorners = y >= clear && y <= h - 1 - clear;
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        std::uint32_t* row = pixels + start;
        const std::uint32_t* colours = gradient + start;
        const bool rowInBand = y < clear || y > h - 1 - clear;
        // Off the band's rows only the band's columns at either end.
        const int skipFrom = clear;
        const int skipTo = w - 1 - clear;
        for (int x = 0; x < w; ++x) {
            if (edgesOnly && !rowInBand && x >= skipFrom && x <= skipTo) {
                x = skipTo;
                continue;
            }
            const bool covered =
                rowInside && x >= 1 && x <= w - 2 && (rowOffCorners || (x >= clear && x <= w - 1 - clear));
            row[x] = covered ? colours[x]
                             : 0xFF000000u | mixColour(row[x] & 0x00FFFFFFu, colours[x] & 0x00FFFFFFu,
                                                       operatorBackgroundCoverage(x, y, w, h));
        }
    }
}

}  // namespace Editor
