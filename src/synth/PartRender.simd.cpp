// The lane work of the part render step in one build: the voice groups summed into the
// oversampled accumulators, and the step's level, reverb send, bit-depth reduction and output.

#include "SIMD/Lanes.h"
#include "synth/PartEngine.h"

namespace Synth {

using SIMD_NS::Floats;

void PartEngine::SIMD_NAME(accumulate)(float* const* ppStep, const float* pLeft, const float* pRight)
{
    (Floats::load(ppStep[0]) + Floats::load(pLeft)).store(ppStep[0]);
    (Floats::load(ppStep[1]) + Floats::load(pRight)).store(ppStep[1]);
}

void PartEngine::SIMD_NAME(scale)(float* const* ppStep, float gain)
{
    const Floats g = Floats::broadcast(gain);
    (Floats::load(ppStep[0]) * g).store(ppStep[0]);
    (Floats::load(ppStep[1]) * g).store(ppStep[1]);
}

void PartEngine::SIMD_NAME(mixStep)(float* const* outputs, int frameOffset, float* const* sends,
                                    float* const* ppPart, const float* pLevel, const float* pLevelMod,
                                    const float* pSendMod, const MixSettings& settings)
{
    // A modulation that is not a number ends at 0 (the maximum answers its second operand).
    const Floats zero = Floats::zero();
    const Floats level = SIMD_NS::min(SIMD_NS::max(Floats::load(pLevel) + Floats::load(pLevelMod), zero),
                                      Floats::broadcast(settings.maxLevel));
    const Floats send = SIMD_NS::min(
        SIMD_NS::max(Floats::broadcast(settings.reverbSend) + Floats::load(pSendMod), zero), Floats::broadcast(1.0f));
    for (int c = 0; c < 2; ++c) {
        float* const pPart = ppPart[c];
        const Floats x = Floats::load(pPart);
        const Floats post = x * level;
        // One fused multiply-add in the AVX2 build.
        SIMD_NS::mulAdd(send, settings.bPostSend ? post : x, Floats::loadUnaligned(sends[c]))
            .storeUnaligned(sends[c]);
        post.store(pPart);
        if (settings.bitDepth != 24)
            _quantizer.SIMD_NAME(process)(pPart, c, settings.bitDepth, settings.bDither);
        float* const pOut = outputs[c] + frameOffset;
        (Floats::loadUnaligned(pOut) + Floats::load(pPart)).storeUnaligned(pOut);
    }
}

}  // namespace Synth
