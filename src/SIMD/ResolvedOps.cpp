#include "SIMD/ResolvedOps.h"

#include "SIMD/CpuFeatures.h"

#include <smmintrin.h>

namespace Synth {

namespace {

using FloorFn = __m128 (*)(__m128);
using PopCountFn = int (*)(std::uint64_t);

__m128 resolveFloor(__m128 x);
int resolvePopCount(std::uint64_t word);

// Read and written with relaxed atomic operations: two threads resolving at once store the same
// value, and the code pointed to needs no ordering with anything else.
FloorFn s_floorSSE = &resolveFloor;
PopCountFn s_popCount = &resolvePopCount;

__m128 resolveFloor(__m128 x)
{
    const FloorFn form = CpuFeatures::get(0).bSSE41 ? &floorSSE41 : &floorSSE2;
    __atomic_store_n(&s_floorSSE, form, __ATOMIC_RELAXED);
    return form(x);
}

int resolvePopCount(std::uint64_t word)
{
    const PopCountFn form = CpuFeatures::get(0).bPOPCNT ? &popCountInstruction : &popCountLoop;
    __atomic_store_n(&s_popCount, form, __ATOMIC_RELAXED);
    return form(word);
}

}  // namespace

__m128 floorSSE(__m128 x)
{
    return __atomic_load_n(&s_floorSSE, __ATOMIC_RELAXED)(x);
}

__m128 floorSSE2(__m128 x)
{
    // 0.99999988 is 1 - 2^-23 (bits 0x3F7FFFFE): it pulls a negative integer just above itself,
    // so that truncation after subtracting 1 lands on it rather than one below.
    const __m128 nonNegative = _mm_cmpge_ps(x, _mm_setzero_ps());
    const __m128 shifted = _mm_sub_ps(_mm_mul_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x3F7FFFFE))),
                                      _mm_set1_ps(1.0f));
    const __m128 source = _mm_or_ps(_mm_and_ps(nonNegative, x), _mm_andnot_ps(nonNegative, shifted));
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(source));
}

__attribute__((target("sse4.1"))) __m128 floorSSE41(__m128 x)
{
    return _mm_floor_ps(x);
}

int popCount(std::uint64_t word)
{
    return __atomic_load_n(&s_popCount, __ATOMIC_RELAXED)(word);
}

int popCountLoop(std::uint64_t word)
{
    int count = 0;
    for (; word != 0; word >>= 1)
        count += static_cast<int>(word & 1u);
    return count;
}

__attribute__((target("popcnt"))) int popCountInstruction(std::uint64_t word)
{
    return __builtin_popcountll(word);
}

}  // namespace Synth
