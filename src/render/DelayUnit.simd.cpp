// Placeholder until the effect kernels land: the step passes through unchanged.

#include "SIMD/Lanes.h"
#include "render/DelayUnit.h"

namespace Synth {

void DelayUnit::SIMD_NAME(render)(float* const*, int) {}

}  // namespace Synth
