// The part's modulation source values in one build: what a routing of a part-level destination,
// or a voice reading a controller, sees.

#include "synth/PartEngine.h"
#include "records/ModValueLanes.h"
#include "render/StartupTables.h"

namespace Synth {

using SIMD_NS::Floats;

void PartEngine::SIMD_NAME(getModSource)(int source, int polarity, bool bStepLevel, float* pOut)
{
    if (source >= 0 && source <= 3) {
        _pModulators[source]->SIMD_NAME(evaluate)(polarity, bStepLevel, pOut);
        return;
    }
    if (source >= 4 && source <= 7) {
        // "MW", "CTL1", "CTL2", "AT C"
        _midiRecords[source - 4].SIMD_NAME(getValue)(polarity, bStepLevel, pOut);
        return;
    }
    if (source == 17) {
        SIMD_NS::applyPolarity(Floats::broadcast(_partNote.getUnisonValue()), polarity).storeUnaligned(pOut);
        return;
    }
    const PartNoteValues& values = _partNote.getValues();
    const std::uint8_t key = values.getLastKey();
    if (key == PartNoteValues::s_noKey) {
        // Before the first note every per-note source reads 0, as the polarity maps it.
        SIMD_NS::applyPolarity(Floats::zero(), polarity).storeUnaligned(pOut);
        return;
    }
    switch (source) {
    case 8:  // "AT P" of the last note's key
        _noteSlots.SIMD_NAME(getPressure)(key, polarity, bStepLevel, pOut);
        return;
    case 12:  // "KeyLin"
        SIMD_NS::applyPolarity(Floats::broadcast(StartupTables::s_keyLin[key & 127]), polarity)
            .storeUnaligned(pOut);
        return;
    case 13:  // "KeyExp"
        SIMD_NS::applyPolarity(Floats::broadcast(StartupTables::s_keyExp[key & 127]), polarity)
            .storeUnaligned(pOut);
        return;
    default:  // "? On", "? Off", "?", "Vel On", "Vel Off", "Vel"
        values.findRecord(source)->SIMD_NAME(getValue)(polarity, bStepLevel, pOut);
        return;
    }
}

}  // namespace Synth
