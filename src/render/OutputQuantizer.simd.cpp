// Placeholder until the bit-depth reduction lands: the step passes through unchanged.

#include "SIMD/Lanes.h"
#include "render/OutputQuantizer.h"

namespace Synth {

void OutputQuantizer::SIMD_NAME(process)(float*, std::int32_t, std::int32_t, bool) {}

}  // namespace Synth
