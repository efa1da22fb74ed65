#include "editor/logic/operator/OperatorBackground.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    return static_cast<std::uint32_t>(std::lround(x + (y - x) * t)) << shift;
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
    const float tx = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) : 0.0f;
    const float ty = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
    const float blend = operatorBackgroundBlend(0.5f * (tx + ty));
    const std::uint32_t a = swapRedBlue(edge);
    const std::uint32_t b = swapRedBlue(centre);
    const std::uint32_t gradient = mix(a, b, blend, 16) | mix(a, b, blend, 8) | mix(a, b, blend, 0);
    const float cover = operatorBackgroundCoverage(x, y, w, h);
    return mix(under, gradient, cover, 16) | mix(under, gradient, cover, 8) | mix(under, gradient, cover, 0);
}

}  // namespace Editor
