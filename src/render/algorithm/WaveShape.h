#pragma once

#include <cstdint>
#include <immintrin.h>

// The named builds of the operator waveform (render/algorithm/WaveShapeLanes.h). The operator steps call
// the lane form of their own build; these entries serve everything else, the editor's waveform
// icons among them. The 8-lane entries pass 8-lane registers, so they are declared only where AVX
// is enabled.

namespace Synth {

// Waveform code: bit 0 negates, bit 1 rectifies, bit 2 keeps the first half of each cycle only,
// bit 3 with bit 2 plays the whole shape in that half, bits 4 to 7 choose the family A to M.
__m128 waveShapeSSE(std::uint8_t code, __m128 x, __m128 depth);
#if defined(__AVX__)
__m256 waveShapeAVX(std::uint8_t code, __m256 x, __m256 depth);
#endif
#if defined(__AVX2__) && defined(__FMA__)
__m256 waveShapeAVX2(std::uint8_t code, __m256 x, __m256 depth);
#endif

// The waveform of one build over plain arrays of phases and depths (any count, no alignment
// asked). The blend test looks at the depths of each group of lanes, as the kernels do.
using WaveShapeBlockFn = void (*)(std::uint8_t code, const float* pX, const float* pDepth, float* pOut,
                                  int count);

namespace sse {
void waveShapeBlock(std::uint8_t code, const float* pX, const float* pDepth, float* pOut, int count);
}
namespace avx {
void waveShapeBlock(std::uint8_t code, const float* pX, const float* pDepth, float* pOut, int count);
}
namespace avx2 {
void waveShapeBlock(std::uint8_t code, const float* pX, const float* pDepth, float* pOut, int count);
}

// The block entry of the build of `level`: 1 SSE, 2 AVX, any other value AVX2 with FMA. The caller
// makes sure the processor runs that build.
WaveShapeBlockFn waveShapeBlock(std::int32_t level);

}  // namespace Synth
