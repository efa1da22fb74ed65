#pragma once

#include "render/envelope/EnvelopeSegment.h"

#include <cstdint>
#include <immintrin.h>

// The named builds of the envelope segment curve (render/envelope/EnvelopeCurveLanes.h). The envelope
// kernels inline the lane form of their own build; these entries serve the envelope state's
// curve operations. The 8-lane entries pass 8-lane registers, so they are declared only where
// AVX is enabled.

namespace Synth {

__m128 curveSSE(const EnvelopeSegment& segment, __m128 x, float startLevel);
#if defined(__AVX__)
__m256 curveAVX(const EnvelopeSegment& segment, __m256 x, float startLevel);
#endif
#if defined(__AVX2__) && defined(__FMA__)
__m256 curveAVX2(const EnvelopeSegment& segment, __m256 x, float startLevel);
#endif

// The curve of one build over a plain array of positions (any count, no alignment asked), for
// code outside the kernels: tests, drawings.
using EnvelopeCurveBlockFn = void (*)(const EnvelopeSegment& segment, const float* pX, float startLevel,
                                      float* pOut, int count);

namespace sse {
void envelopeCurveBlock(const EnvelopeSegment& segment, const float* pX, float startLevel, float* pOut,
                        int count);
}
namespace avx {
void envelopeCurveBlock(const EnvelopeSegment& segment, const float* pX, float startLevel, float* pOut,
                        int count);
}
namespace avx2 {
void envelopeCurveBlock(const EnvelopeSegment& segment, const float* pX, float startLevel, float* pOut,
                        int count);
}

// The block entry of the build of `level`: 1 SSE, 2 AVX, any other value AVX2 with FMA. The caller
// makes sure the processor runs that build.
EnvelopeCurveBlockFn envelopeCurveBlock(std::int32_t level);

}  // namespace Synth
