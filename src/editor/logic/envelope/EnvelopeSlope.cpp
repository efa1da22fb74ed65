/*
 * Bends a linear progress into a logarithmic or exponential one, looked up by curve type. Dividing
 * by 2^c - 1, or by c after the logarithm, pins the ends, so 0 stays 0 and 1 stays 1 whatever the
 * curvature. The spans share their index with the slope table.
 */
#include "editor/logic/envelope/EnvelopeSlope.h"

#include <array>
#include <cmath>

namespace Editor {

namespace {

enum class Law
{
    Logarithmic,
    Linear,
    Exponential
};

struct SlopeKind
{
    Law law;
    float curvature;  // c: the larger, the more bent
};

constexpr std::array<SlopeKind, 9> s_slopes = {{
    {Law::Logarithmic, 4.5f},
    {Law::Logarithmic, 3.0f},
    {Law::Logarithmic, 1.5f},
    {Law::Linear, 0.0f},
    {Law::Exponential, 1.5f},
    {Law::Exponential, 3.0f},
    {Law::Exponential, 4.5f},
    {Law::Exponential, 6.0f},
    {Law::Exponential, 7.5f},
}};

// 2^c - 1 for each curvature and its negation; computed once, on first use (thread-safe).
struct Spans
{
    std::array<float, 9> rising{};
    std::array<float, 9> falling{};
};

const Spans& spans()
{
    static const Spans s = [] {
        Spans out;
        for (std::size_t i = 0; i < s_slopes.size(); ++i) {
            out.rising[i] = std::exp2(s_slopes[i].curvature) - 1.0f;
            out.falling[i] = std::exp2(-s_slopes[i].curvature) - 1.0f;
        }
        return out;
    }();
    return s;
}

}  // namespace

float envelopeSlopeShape(int type, bool bFalling, float u)
{
    // The range test must come before the table access. Linear leaves here too, since its
    // curvature of 0 would give 0 / 0 below; its u is passed on unclamped.
    if (type < 0 || type >= static_cast<int>(s_slopes.size()) ||
        s_slopes[static_cast<std::size_t>(type)].law == Law::Linear)
        return u;
    // Raster queries may reach a little past a segment's ends.
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    const SlopeKind& kind = s_slopes[static_cast<std::size_t>(type)];
    // Negating c mirrors the bend: type 5 (c = 3) at u = 0.5 gives 1.83 / 7 = 0.26 rising and
    // -0.65 / -0.875 = 0.74 falling.
    const float c = bFalling ? -kind.curvature : kind.curvature;
    const float span = bFalling ? spans().falling[static_cast<std::size_t>(type)]
                                : spans().rising[static_cast<std::size_t>(type)];
    if (kind.law == Law::Logarithmic)
        return std::log2(1.0f + span * u) / c;
    return (std::exp2(c * u) - 1.0f) / span;
}

}  // namespace Editor
