// The bit-depth reduction of one step in one build.

#include "render/effects/FxLanes.h"
#include "render/output/OutputQuantizerKernel.h"

namespace Synth::SIMD_NS {

void quantize(float* pSamples, std::int32_t bitDepth, const float* pNoise)
{
    const Floats x = Floats::load(pSamples);
    if (pNoise == nullptr) {
        // 1 + |x| keeps bitDepth - 1 fraction bits under the mask, so magnitudes below 1 fall to a
        // multiple of 2^(1 - bitDepth); the sign comes back after.
        const Floats sign = Floats::fromBits(0x80000000u);
        const Floats one = Floats::broadcast(1.0f);
        const Floats mask = Floats::fromBits(0xFFFFFFFFu << (24 - bitDepth));
        const Floats cut = ((andNot(sign, x) + one) & mask) - one;
        (cut | (x & sign)).store(pSamples);
        return;
    }
    const float steps = static_cast<float>(1 << (bitDepth - 1));
    const Floats rounded =
        floorLanes(x * Floats::broadcast(steps) + Floats::load(pNoise) + Floats::broadcast(0.5f));
    (rounded * Floats::broadcast(1.0f / steps)).store(pSamples);
}

}  // namespace Synth::SIMD_NS
