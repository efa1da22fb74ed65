#pragma once

// Lane operations that the operator kernels need beyond the common lane wrapper (kernel sources
// only; see SIMD/Lanes.h).

#include "SIMD/Lanes.h"

namespace Synth::SIMD_NS {

// Conversion by the rounding mode in force, which the render keeps at nearest (ties to even); a
// lane outside the 32-bit range (or NaN) gives -2147483648.
SIMD_INLINE Ints roundToInts(Floats a)
{
#if SIMD_LEVEL == 1
    return _mm_cvtps_epi32(a.v);
#else
    return _mm256_cvtps_epi32(a.v);
#endif
}

// Lane `lane` of x in every lane.
template <int lane> SIMD_INLINE Floats broadcastLane(Floats x)
{
#if SIMD_LEVEL == 1
    return _mm_shuffle_ps(x.v, x.v, _MM_SHUFFLE(lane, lane, lane, lane));
#elif SIMD_LEVEL == 2
    const __m256 inHalves = _mm256_permute_ps(x.v, _MM_SHUFFLE(lane % 4, lane % 4, lane % 4, lane % 4));
    return _mm256_permute2f128_ps(inHalves, inHalves, lane < 4 ? 0x00 : 0x11);
#else
    return _mm256_permutevar8x32_ps(x.v, _mm256_set1_epi32(lane));
#endif
}

// Lane 0 of x, without a trip through memory.
SIMD_INLINE float firstLane(Floats x)
{
#if SIMD_LEVEL == 1
    return _mm_cvtss_f32(x.v);
#else
    return _mm256_cvtss_f32(x.v);
#endif
}

// Lane count - 1 of x: the value a ramp of `count` frames ends on.
SIMD_INLINE float lastLane(Floats x, int count)
{
    alignas(32) float lanes[kLanes];
    x.store(lanes);
    return lanes[count - 1];
}

SIMD_INLINE Floats absolute(Floats a)
{
    return andNot(Floats::fromBits(0x80000000u), a);
}
SIMD_INLINE Floats negate(Floats a)
{
    return a ^ Floats::fromBits(0x80000000u);
}

// The approximate square root: the approximate reciprocal of the approximate reciprocal square
// root (both 12-bit estimates of the processor); 0 gives 0.
SIMD_INLINE Floats approxSqrt(Floats a)
{
#if SIMD_LEVEL == 1
    return approxReciprocal(_mm_rsqrt_ps(a.v));
#else
    return approxReciprocal(_mm256_rsqrt_ps(a.v));
#endif
}

// Whether every lane of a comparison's mask is true.
SIMD_INLINE bool allLanes(Floats mask)
{
#if SIMD_LEVEL == 1
    return _mm_movemask_ps(mask.v) == 0xF;
#else
    return _mm256_movemask_ps(mask.v) == 0xFF;
#endif
}

// Whether any lane of a comparison's mask is true.
SIMD_INLINE bool anyLane(Floats mask)
{
#if SIMD_LEVEL == 1
    return _mm_movemask_ps(mask.v) != 0;
#else
    return _mm256_movemask_ps(mask.v) != 0;
#endif
}

}  // namespace Synth::SIMD_NS
