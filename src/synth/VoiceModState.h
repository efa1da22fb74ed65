#pragma once

#include "synth/ModSourceValues.h"

namespace Synth {

// The per-note modulation values shared by the voices that play one note (the voices of its
// unison group), one per voice of the part, owned by the voice allocation. A voice's note refers
// to the state of its note.
class alignas(32) VoiceModState
{
public:
    explicit VoiceModState(NoteSlotTable& owner) : _values(owner) {}

    ModSourceValues& getValues() { return _values; }
    const ModSourceValues& getValues() const { return _values; }

private:
    ModSourceValues _values;
};

}  // namespace Synth
