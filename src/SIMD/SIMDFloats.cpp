#include "SIMD/SIMDFloats.h"

#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"

#include <cstring>

namespace Synth {

std::int32_t SIMDFloatsBase::s_lanes = 0;

std::int32_t SIMDFloatsBase::lanes()
{
    // Every thread that gets here first stores the same value; the atomic operations keep two
    // first blocks built at once on different threads from racing.
    std::int32_t lanes = __atomic_load_n(&s_lanes, __ATOMIC_RELAXED);
    if (lanes == 0) {
        lanes = CpuFeatures::get(0).laneCount;
        __atomic_store_n(&s_lanes, lanes, __ATOMIC_RELAXED);
    }
    return lanes;
}

void SIMDFloatsBase::checkAndClear(const float* pSamples, std::size_t count)
{
    // The address is taken here, out of line, where the compiler cannot assume the member's
    // declared alignment and fold the check away.
    const float* volatile pAddress = pSamples;
    if (reinterpret_cast<std::uintptr_t>(pAddress) % 32 != 0)
        ::Solvane::assertionFailed("(size_t)&_paSamples % 32 == 0", __FILE__, __LINE__);
    std::memset(const_cast<float*>(pSamples), 0, count * sizeof(float));
}

}  // namespace Synth
