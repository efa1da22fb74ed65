// Placeholder until the effect kernels land: the step passes through unchanged.

#include "SIMD/Lanes.h"
#include "render/ChorusUnit.h"

namespace Synth {

void ChorusUnit::SIMD_NAME(render)(float* const*, int) {}

}  // namespace Synth
