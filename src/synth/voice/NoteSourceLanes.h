#pragma once

// The values of a note's own modulation sources as lane vectors, for the kernels of each build to
// inline (kernel sources only; see SIMD/Lanes.h): the note's reads and the voice step's sums of
// its own destinations share this one definition.

#include "SIMD/Lanes.h"
#include "common/Assert.h"
#include "records/ModValueLanes.h"
#include "render/StartupTables.h"
#include "synth/modulation/ModSourceValues.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/part/NoteSlotTable.h"
#include "synth/voice/Note.h"
#include "synth/voice/VoiceModState.h"

namespace Synth::SIMD_NS {

// Source `sourceId` (8..17) of `note` with `polarity`; a note without values reads 0 (as it is,
// without the polarity), except its unison position, which every note has.
SIMD_INLINE Floats noteSourceValue(const Note& note, int sourceId, int polarity)
{
    SOLVANE_ASSERT(sourceId >= 8 && sourceId <= 17);
    if (sourceId == 17)
        return applyPolarity(Floats::broadcast(note.getUnisonValue()), polarity);
    const VoiceModState* pModState = note.getModState();
    const ModSourceValues* pValues = pModState != nullptr ? &pModState->getValues() : nullptr;
    if (pValues == nullptr || pValues->getKey() == ModSourceValues::s_noKey)
        return Floats::zero();
    using Source = ModSourceValues::Source;
    const std::uint8_t key = note.getKey();
    Floats value;
    switch (sourceId) {
    case 8: {  // "AT P": the pressure of the note's key; a key without a slot has none (0)
        const ModValueRecord* pPressure = pValues->getOwner().findKeyPressure(key);
        value = pPressure != nullptr ? Floats::load(pPressure->getVector(0)) : Floats::zero();
        break;
    }
    case 9:  // "? On"
        value = Floats::broadcast(pValues->getRandomOn());
        break;
    case 10:  // "? Off"
        value = Floats::load(pValues->getVector(Source::RandomOff));
        break;
    case 11:  // "?"
        value = Floats::load(pValues->getVector(Source::Random));
        break;
    case 12:  // "KeyLin"
        SOLVANE_ASSERT(key < 128);
        value = Floats::broadcast(StartupTables::s_keyLin[key]);
        break;
    case 13:  // "KeyExp"
        SOLVANE_ASSERT(key < 128);
        value = Floats::broadcast(StartupTables::s_keyExp[key]);
        break;
    case 14:  // "Vel On"
        value = Floats::broadcast(pValues->getVelocityOn());
        break;
    case 15:  // "Vel Off"
        value = Floats::load(pValues->getVector(Source::VelocityOff));
        break;
    default:  // 16 "Vel"
        value = Floats::load(pValues->getVector(Source::Velocity));
        break;
    }
    return applyPolarity(value, polarity);
}

}  // namespace Synth::SIMD_NS
