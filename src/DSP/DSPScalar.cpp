/*
 * Small scalar helpers that assert their input range and then use the C++ library or a plain
 * conversion.
 */
#include "DSP/DSPScalar.h"

#include "common/Assert.h"

#include <cmath>

namespace DSPScalar {

float signedPow(float baseNormal, float exp)
{
    SOLVANE_ASSERT(baseNormal >= -1.0f && baseNormal <= 1.0f && exp > 0);
    // The power is taken of the magnitude, since a negative base with a fractional exponent gives
    // NaN.
    const float magnitude = std::pow(std::fabs(baseNormal), exp);
    return baseNormal < 0.0f ? -magnitude : magnitude;
}

int truncNonNegative(float f)
{
    SOLVANE_ASSERT(f >= 0.0f);
    return static_cast<int>(f);
}

int roundHalfUp(float f)
{
    SOLVANE_ASSERT(f >= 0.0f);
    return static_cast<int>(f + 0.5f);
}

}  // namespace DSPScalar
