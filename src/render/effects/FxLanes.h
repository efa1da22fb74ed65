#pragma once

// Lane operations shared by the effect kernels (kernel sources only; see SIMD/Lanes.h).

#include "SIMD/Lanes.h"
#include "render/RenderLanes.h"
#include "render/effects/FxRecords.h"

namespace Synth::SIMD_NS {

namespace fxLanes {
alignas(32) inline constexpr float kLaneIndices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
alignas(32) inline constexpr float kLaneNumbers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
}  // namespace fxLanes

// Lane j holds j; and j + 1.
SIMD_INLINE Floats laneIndices()
{
    return Floats::load(fxLanes::kLaneIndices);
}
SIMD_INLINE Floats laneNumbers()
{
    return Floats::load(fxLanes::kLaneNumbers);
}

// a x b + c on one float: one fused operation in the AVX2 build, as the vector mulAdd.
SIMD_INLINE float mulAddScalar(float a, float b, float c)
{
#if SIMD_LEVEL == 3
    return __builtin_fmaf(a, b, c);
#else
    return a * b + c;
#endif
}

// Each lane within 0..1; a lane that is not a number becomes 0 (the maximum answers its second
// operand).
SIMD_INLINE Floats clampUnit(Floats x)
{
    return min(max(x, Floats::zero()), Floats::broadcast(1.0f));
}

// Moves a smoother toward its target by `step` per frame; lane j holds frame j's value, and the
// value of frame count - 1 becomes the current one. A smoother at its target is settled.
SIMD_INLINE Floats advanceSmoother(ParamSmoother& smoother, float step, int count)
{
    if (smoother.current == smoother.target) {
        smoother.bSettled = 1;
        return Floats::broadcast(smoother.current);
    }
    const Floats current = Floats::broadcast(smoother.current);
    const Floats target = Floats::broadcast(smoother.target);
    const Floats result = smoother.current <= smoother.target
                              ? min(mulAdd(laneNumbers(), Floats::broadcast(step), current), target)
                              : max(negMulAdd(laneNumbers(), Floats::broadcast(step), current), target);
    smoother.current = lastLane(result, count);
    smoother.bSettled = 0;
    return result;
}

// The largest whole number not above each lane (exact; lanes of 2^23 and more are whole already).
SIMD_INLINE Floats floorLanes(Floats x)
{
#if SIMD_LEVEL == 1
    const Floats whole = toFloats(truncToInts(x));
    const Floats below = whole - (Floats::broadcast(1.0f) & cmpLt(x, whole));
    const Floats small = cmpLt(andNot(Floats::fromBits(0x80000000u), x), Floats::broadcast(8388608.0f));
    return select(small, below, x);
#else
    return _mm256_floor_ps(x.v);
#endif
}

// The lanes of x into 32-byte aligned integers.
SIMD_INLINE void storeInts(std::int32_t* pOut, Ints x)
{
#if SIMD_LEVEL == 1
    _mm_store_si128(reinterpret_cast<__m128i*>(pOut), x.v);
#else
    _mm256_store_si256(reinterpret_cast<__m256i*>(pOut), x.v);
#endif
}

// Lane j of the result is pSamples[pIndices[j]].
SIMD_INLINE Floats gatherLanes(const float* pSamples, const std::int32_t* pIndices)
{
#if SIMD_LEVEL == 3
    return _mm256_i32gather_ps(pSamples, _mm256_load_si256(reinterpret_cast<const __m256i*>(pIndices)), 4);
#else
    alignas(32) float values[kLanes];
    for (int j = 0; j < kLanes; ++j)
        values[j] = pSamples[pIndices[j]];
    return Floats::load(values);
#endif
}

}  // namespace Synth::SIMD_NS
