// A voice's modulation source values in one build: its modulators (own or the part's), silent
// until their delay, the part's controllers, and the per-note values of its note.

#include "synth/Voice.h"
#include "synth/ModValueLanes.h"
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
    if (_bCached[source] == 0) {
        _bCached[source] = 1;
        // Nothing until the voice has rendered the modulator's delay, then the whole value.
        if (_sampleCounter < getModulatorDelay(source))
            Floats::zero().store(pCache);
        else
            _pModulators[source]->SIMD_NAME(evaluate)(0, bStepLevel, pCache);
    }
    SIMD_NS::applyPolarity(Floats::load(pCache), polarity).storeUnaligned(pOut);
}

}  // namespace Synth
