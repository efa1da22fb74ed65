#pragma once

// The two lane operations every modulation value goes through, for the kernels of each build to
// inline (kernel sources only; see SIMD/Lanes.h): the glide of a value toward its target, and the
// polarity with which a routing reads a source.

#include "SIMD/Lanes.h"

namespace Synth::SIMD_NS {

// The glide increments 0.001, 0.002, ... 0.008 as the floats nearest to them (not multiples of
// the float 0.001), lane k holding the increment of frame k.
alignas(32) inline constexpr float kRampIncrements[8] = {0.001f, 0.002f, 0.003f, 0.004f,
                                                         0.005f, 0.006f, 0.007f, 0.008f};

// Frame k of a step that moves from `start` toward `end` by at most 0.001 per frame: start moved
// by the increment of frame k, clamped at end.
SIMD_INLINE Floats rampToward(float start, float end)
{
    const Floats increments = Floats::load(kRampIncrements);
    if (start <= end)
        return min(Floats::broadcast(start) + increments, Floats::broadcast(end));
    return max(Floats::broadcast(start) - increments, Floats::broadcast(end));
}

// Polarity 0 keeps the value (bipolar), 1 maps -1..+1 onto 0..1 (monopolar; one fused
// multiply-add in the AVX2 build), any other value takes its magnitude (rectified).
SIMD_INLINE Floats applyPolarity(Floats value, int polarity)
{
    if (polarity == 0)
        return value;
    if (polarity == 1)
        return mulAdd(value, Floats::broadcast(0.5f), Floats::broadcast(0.5f));
    return andNot(Floats::fromBits(0x80000000u), value);
}

}  // namespace Synth::SIMD_NS
