#pragma once

// The host-rate sampling of a value that moves at the oversampled rate, for the kernels of each
// build to inline (kernel sources only; see SIMD/Lanes.h).

#include "SIMD/Lanes.h"

namespace Synth::SIMD_NS {

// Host frame j of a step is oversampled frame j x factor of the step's factor x kLanes frames;
// sub-step `subStep` holds frames subStep x kLanes onwards. Writes the host frames this sub-step
// owns from its vector `pSubStep` into `pHostRate` (kLanes floats); the others stay as they are,
// so the host-rate vector is whole after the step's last sub-step. No filtering: a value that
// glides needs none.
SIMD_INLINE void pickHostRate(int factor, int subStep, const float* pSubStep, float* pHostRate)
{
    for (int j = 0; j < kLanes; ++j) {
        const int frame = j * factor - subStep * kLanes;
        if (frame >= 0 && frame < kLanes)
            pHostRate[j] = pSubStep[frame];
    }
}

}  // namespace Synth::SIMD_NS
