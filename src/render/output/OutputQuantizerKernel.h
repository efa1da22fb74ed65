#pragma once

#include <cstdint>

// The bit-depth reduction of one step, one entry per build: `pSamples` (the build's lane count,
// 32-byte aligned) reduced in place to `bitDepth` bits (1..24): truncated toward zero without
// noise, rounded to the nearest step with the noise added when `pNoise` is given.

namespace Synth {

namespace sse {
void quantize(float* pSamples, std::int32_t bitDepth, const float* pNoise);
}
namespace avx {
void quantize(float* pSamples, std::int32_t bitDepth, const float* pNoise);
}
namespace avx2 {
void quantize(float* pSamples, std::int32_t bitDepth, const float* pNoise);
}

}  // namespace Synth
