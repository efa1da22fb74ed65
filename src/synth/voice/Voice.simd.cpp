// A voice's modulation source values in one build: its modulators (own or the part's), silent
// until their delay, the part's controllers, and the per-note values of its note.

#include "synth/voice/Voice.h"
#include "records/ModValueLanes.h"
#include "synth/PartEngine.h"

namespace Synth {

using SIMD_NS::Floats;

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
    if ((_cachedModulators & (1u << source)) == 0) {
        _cachedModulators = static_cast<std::uint8_t>(_cachedModulators | (1u << source));
        const std::int32_t delay = getModulatorDelay(source);
        if (isModulatorSilent(source)) {
            Floats::zero().store(pCache);
        } else {
            _pModulators[source]->SIMD_NAME(evaluate)(0, bStepLevel, pCache);
            if (_sampleCounter < delay) {
                // The fade-in over the last c frames of the delay: frame k of the step at
                // t^2, t = (N - D + c + k) / c, reaching the whole value at the delay's end. Scalar
                // and without fused steps, so that every build fades alike.
                const std::int32_t length = std::min(delay, _fadeLength);
                const float reciprocal = 1.0f / static_cast<float>(length);
                alignas(32) float weights[SIMD_NS::kLanes];
                for (int k = 0; k < SIMD_NS::kLanes; ++k) {
                    const float t = static_cast<float>(_sampleCounter - delay + length + k) * reciprocal;
                    weights[k] = t * t;
                }
                (Floats::load(pCache) * Floats::load(weights)).store(pCache);
            }
        }
    }
    SIMD_NS::applyPolarity(Floats::load(pCache), polarity).storeUnaligned(pOut);
}

}  // namespace Synth
