/*
 * Prepares an envelope segment for its curve kernels: setSegmentTarget derives the ratio,
 * difference and direction bits from two levels, while buildCurveTables turns the signed rates
 * into the coefficients that curveIndex later selects.
 */
#include "render/envelope/EnvelopeSegment.h"

#include <cmath>

namespace Synth {

// Pairs by curve type, rising then falling.
// clang-format off
const float EnvelopeSegment::s_curveRate[18] = {
    4.0f, -4.0f,  2.0f, -2.0f,  1.0f, -1.0f,  0.0f, -0.0f,  1.0f, -1.0f,
    2.0f, -2.0f,  4.0f, -4.0f,  8.0f, -8.0f,  16.0f, -16.0f,
};

const float EnvelopeSegment::s_curveScale[18] = {
    0.25f, -0.25f,  0.5f, -0.5f,  1.0f, -1.0f,  0.0f, 0.0f,  1.0f, -1.0f,
    0.5f, -0.5f,  0.25f, -0.25f,  0.125f, -0.125f,  0.0625f, -0.0625f,
};
// clang-format on

void EnvelopeSegment::buildCurveTables(float* pLogCoef, float* pExpRecip)
{
    for (int i = 0; i < 18; ++i)
        pLogCoef[i] = std::exp2(s_curveRate[i]) - 1.0f;
    // exp2 of 0.0 or -0.0 is 1, so both line entries have coefficient 0 and get 0 here instead of
    // an infinite reciprocal.
    for (int i = 0; i < 18; ++i)
        pExpRecip[i] = pLogCoef[i] == 0.0f ? 0.0f : 1.0f / pLogCoef[i];
}

std::uint8_t EnvelopeSegment::setSegmentTarget(float target)
{
    // Written as comparisons so that a NaN level falls to the floor as well.
    if (!(startLevel > s_levelFloor))
        startLevel = s_levelFloor;
    const float m = target > s_levelFloor ? target : s_levelFloor;
    // From 1.0 to 0.25 this gives -2, the difference is -0.75, and both direction bits are set.
    log2Ratio = std::log2(m / startLevel);
    levelDelta = m - startLevel;
    std::uint8_t f = flags & static_cast<std::uint8_t>(~(s_flagFalling | s_flagShrinking));
    if (levelDelta < 0.0f)
        f |= s_flagFalling;
    if (std::fabs(startLevel) > std::fabs(m))
        f |= s_flagShrinking;
    flags = f;
    return flags;
}

std::uint32_t ilog2(std::uint32_t n)
{
    std::uint32_t result = 0;
    while (n >= 2) {
        n /= 2;
        ++result;
    }
    return result;
}

}  // namespace Synth
