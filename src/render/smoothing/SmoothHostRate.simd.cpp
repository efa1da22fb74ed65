// The host-rate sampling entry of one build.

#include "render/smoothing/SmoothHostRate.h"

#include "render/smoothing/SmoothLanes.h"

namespace Synth {

void SIMD_NAME(pickHostRate)(int factor, int subStep, const float* pSubStep, float* pHostRate)
{
    SIMD_NS::pickHostRate(factor, subStep, pSubStep, pHostRate);
}

}  // namespace Synth
