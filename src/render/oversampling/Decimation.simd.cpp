// The decimators of one build: the oversampled output of a part brought back to the host rate,
// one channel and one step at a time, through the channel's windowed-sinc filter.

#include "SIMD/TransposeLanes.h"
#include "render/oversampling/DecimationStep.h"
#include "render/oversampling/OversamplingFilterCache.h"

namespace Synth {

namespace SIMD_NS {

namespace {

using Filter = OversamplingFilterCache::FilterEntry;

// Output j sees the history moved on by (j + 1) x factor samples. Rather than moving it sample by
// sample, the history and the step's input are laid end to end, so output j's slots start at
// float (j + 1) x factor of that line; its last `slots` floats are the next step's history.
template <int factorT> SIMD_INLINE void decimate(Filter& filter, float* pOut, const float* pIn)
{
    constexpr int slots = OversamplingFilterCache::slotsOf(factorT);
    constexpr int inputs = factorT * kLanes;
    static_assert(slots % kLanes == 0 && slots <= OversamplingFilterCache::s_maxSlots);

    alignas(32) float line[slots + inputs];
    for (int i = 0; i < slots; i += kLanes)
        Floats::load(filter.history + i).store(line + i);
    for (int i = 0; i < inputs; i += kLanes)
        Floats::loadUnaligned(pIn + i).store(line + slots + i);

    // Each output's products stay in one vector of partial sums; the transpose then lines up the
    // partial sums of every output in the same lane, and adding the rows finishes them all.
    Floats sums[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        const float* pSlots = line + (j + 1) * factorT;
        Floats sum = Floats::load(filter.coefficients) * Floats::loadUnaligned(pSlots);
        for (int k = kLanes; k < slots; k += kLanes)
            sum = mulAdd(Floats::load(filter.coefficients + k), Floats::loadUnaligned(pSlots + k), sum);
        sums[j] = sum;
    }
    transposeLanes(sums);
    sumRows(sums).storeUnaligned(pOut);

    for (int i = 0; i < slots; i += kLanes)
        Floats::load(line + inputs + i).store(filter.history + i);
}

}  // namespace

}  // namespace SIMD_NS

void OversamplingFilterCache::SIMD_NAME(decimate2)(FilterEntry& filter, float* pOut, const float* pIn)
{
    SIMD_NS::decimate<2>(filter, pOut, pIn);
}

void OversamplingFilterCache::SIMD_NAME(decimate3)(FilterEntry& filter, float* pOut, const float* pIn)
{
    SIMD_NS::decimate<3>(filter, pOut, pIn);
}

void OversamplingFilterCache::SIMD_NAME(decimate4)(FilterEntry& filter, float* pOut, const float* pIn)
{
    SIMD_NS::decimate<4>(filter, pOut, pIn);
}

void OversamplingFilterCache::SIMD_NAME(decimate)(float* pOut, const float* pIn, int channel)
{
    using SIMD_NS::Floats;
    switch (_factor) {
    case 1:
        Floats::loadUnaligned(pIn).storeUnaligned(pOut);
        return;
    case 2:
        SIMD_NAME(decimate2)(getFilter(channel), pOut, pIn);
        return;
    case 3:
        SIMD_NAME(decimate3)(getFilter(channel), pOut, pIn);
        return;
    default:
        SIMD_NAME(decimate4)(getFilter(channel), pOut, pIn);
        return;
    }
}

void SIMD_NAME(decimateStep)(OversamplingFilterCache& cache, float* pOut, const float* pIn, int channel)
{
    cache.SIMD_NAME(decimate)(pOut, pIn, channel);
}

}  // namespace Synth
