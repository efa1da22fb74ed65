/*
 * Computes one-pole filter poles from frequencies and back, and builds a high-pass from such a
 * pole.
 */
#include "DSP/FilterCoefficients.h"

#include "common/Assert.h"

#include <cmath>
#include <limits>

namespace Synth {

float expNeg2Pi(float x)
{
    return std::exp(x * -6.2831855f);
}

float poleToFrequency(float pole)
{
    if (pole == 0.0f)
        return std::numeric_limits<float>::max();
    return -std::log(pole) * 0.15915494f;
}

void FilterCoefficients::resize(int order)
{
    SOLVANE_ASSERT(order >= 0);
    b.assign(static_cast<std::size_t>(order) + 1, 0.0f);
    a.assign(static_cast<std::size_t>(order) + 1, 0.0f);
}

void FilterCoefficients::designHighpass(float normalisedFrequency, float gain)
{
    const float p = expNeg2Pi(normalisedFrequency);
    resize(1);
    // At Nyquist the response is (b0 - b1) / (1 + p), which is the gain; at 0 Hz b0 + b1 cancels.
    b[0] = (p + 1.0f) * 0.5f * gain;
    b[1] = -b[0];
    a[1] = p;
}

}  // namespace Synth
