#pragma once

#include "synth/modulation/ModSourceValues.h"

#include <cstdint>

namespace Synth {

// The per-note modulation values shared by the voices that play one note (the voices of its
// unison group), one per voice of the part, owned by the voice allocation. A voice's note refers
// to the state of its note; the voice mask says which voices those are, and a state with an
// empty mask is free for the next note.
class alignas(32) VoiceModState
{
public:
    explicit VoiceModState(NoteSlotTable& owner) : _values(owner) {}

    ModSourceValues& getValues() { return _values; }
    const ModSourceValues& getValues() const { return _values; }

    void setSlot(int voice) { _mask |= bit(voice); }
    void toggleSlot(int voice) { _mask ^= bit(voice); }
    // No note and no voice.
    void clear()
    {
        _values.reset();
        _mask = 0;
    }
    // Whether `voice` is the lowest voice of the note: the one through which the shared values
    // are updated, so that a note of several voices updates them once.
    bool isFirstSlot(int voice) const { return (_mask & (bit(voice) - 1)) == 0; }
    bool isFree() const { return _mask == 0; }
    std::uint64_t getVoiceMask() const { return _mask; }

private:
    static std::uint64_t bit(int voice) { return std::uint64_t(1) << voice; }

    ModSourceValues _values;
    std::uint64_t _mask = 0;
};

}  // namespace Synth
