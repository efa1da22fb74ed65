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

// Two channels' frames side by side for their sample-by-sample chains: frame j's left and right
// in floats 2j and 2j + 1, so that both chains step in the two low lanes of one 4-lane vector
// (each lane the same operations as a scalar, half the instructions).
SIMD_INLINE void interleavePairs(const float* pLeft, const float* pRight, float* pPairs)
{
    for (int j = 0; j < kLanes; j += 4) {
        const __m128 left = _mm_load_ps(pLeft + j);
        const __m128 right = _mm_load_ps(pRight + j);
        _mm_store_ps(pPairs + 2 * j, _mm_unpacklo_ps(left, right));
        _mm_store_ps(pPairs + 2 * j + 4, _mm_unpackhi_ps(left, right));
    }
}

SIMD_INLINE void deinterleavePairs(const float* pPairs, float* pLeft, float* pRight)
{
    for (int j = 0; j < kLanes; j += 4) {
        const __m128 low = _mm_load_ps(pPairs + 2 * j);
        const __m128 high = _mm_load_ps(pPairs + 2 * j + 4);
        _mm_store_ps(pLeft + j, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_store_ps(pRight + j, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

// A pair of floats in the two low lanes, the others 0.
SIMD_INLINE __m128 loadPair(const float* p)
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

SIMD_INLINE void storePair(float* p, __m128 x)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), x);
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
    return approxReciprocal(approxReciprocalSqrt(a));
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
