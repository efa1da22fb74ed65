#pragma once

#include <immintrin.h>

// The named builds of the fast vector maths. Kernels call the inline forms of their own build
// (SIMD/FastMathLanes.h); these entries serve everything else. The 4-lane forms run on every
// 64-bit processor, so scalar and control-rate code may call them at any level. The 8-lane forms
// take and return 8-lane registers, which only code compiled with AVX can pass, so they are
// declared only there.

namespace Synth {

__m128 FastSinSSE(__m128 x);
void FastSinCosSSE(__m128 x, __m128& sine, __m128& cosine);
__m128 FastExp2SSE(__m128 x);
__m128i FastPow2BitsSSE(__m128 x);
__m128 FastLog2SSE(__m128 x);
__m128 FastLog2BitsSSE(__m128i bits);

#if defined(__AVX__)
__m256 FastSinAVX(__m256 x);
void FastSinCosAVX(__m256 x, __m256& sine, __m256& cosine);
__m256i FastPow2BitsAVX(__m256 x);
__m256 FastLog2AVX(__m256 x);
__m256 FastLog2BitsAVX(__m256i bits);
#endif

#if defined(__AVX2__) && defined(__FMA__)
__m256 FastSinAVX2(__m256 x);
void FastSinCosAVX2(__m256 x, __m256& sine, __m256& cosine);
__m256i FastPow2BitsAVX2(__m256 x);
__m256 FastLog2AVX2(__m256 x);
__m256 FastLog2BitsAVX2(__m256i bits);
#endif

}  // namespace Synth
