// A voice's modulation source values in one build: its modulators (own or the part's) with the
// fade-in before their delay, the part's controllers, and the per-note values of its note.

#include "synth/ModValueLanes.h"
#include "synth/PartEngine.h"
#include "synth/Voice.h"

namespace Synth {

using SIMD_NS::Floats;

namespace SIMD_NS {
namespace {

alignas(32) constexpr float kLaneIndices[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};

}  // namespace
}  // namespace SIMD_NS

void Voice::SIMD_NAME(getModSource)(int source, int polarity, bool bStepLevel, float* pOut)
{
    if (source >= 4 && source <= 7) {
        _pPart->SIMD_NAME(getModSource)(source, polarity, bStepLevel, pOut);
        return;
    }
    if (source > 7) {
        _note.SIMD_NAME(getSourceValue)(source, polarity, bStepLevel, pOut);
        return;
    }
    float* pCache = _modulatorCache[source];
    if (_bCached[source] == 0) {
        _bCached[source] = 1;
        const std::int32_t delay = getModulatorDelay(source);
        const std::int32_t n = _sampleCounter;
        const std::int32_t fade = _fadeLength;
        if (n < delay - fade) {
            Floats::zero().store(pCache);
        } else {
            _pModulators[source]->SIMD_NAME(evaluate)(0, bStepLevel, pCache);
            if (n < delay) {
                // A squared fade-in over the last `c` samples before the delay, full at the delay.
                const std::int32_t c = delay < fade ? delay : fade;
                const Floats t = (Floats::broadcast(static_cast<float>(n - delay + c)) +
                                  Floats::load(SIMD_NS::kLaneIndices)) *
                                 SIMD_NS::approxReciprocal(Floats::broadcast(static_cast<float>(c)));
                (Floats::load(pCache) * t * t).store(pCache);
            }
        }
    }
    SIMD_NS::applyPolarity(Floats::load(pCache), polarity).storeUnaligned(pOut);
}

}  // namespace Synth
