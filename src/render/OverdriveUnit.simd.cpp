// Placeholder until the effect kernels land: the step passes through unchanged.

#include "SIMD/Lanes.h"
#include "render/OverdriveUnit.h"

namespace Synth {

void OverdriveUnit::SIMD_NAME(render)(float* const*, int) {}

}  // namespace Synth
