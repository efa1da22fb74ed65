#pragma once

#include "synth/part/PartNoteValues.h"
#include "synth/voice/Note.h"

#include <cstdint>

namespace Synth {

// The part's own note: the last note the part's render delivered, with the per-note value block
// that the part-level modulation sources read. Starting it from a note (`init`) glides the block
// to that note's note-on random and velocity; taking a note's new key and release velocity
// (`legatoUpdate`) glides it to the note-off values. Empty (key 255) until the first note.
class PartNote : public Note
{
public:
    // `oversamplingFactor`: the factor of the part's rate record (see ModValueRecord).
    PartNote(NoteSlotTable& noteSlots, const std::uint8_t& oversamplingFactor);

    PartNoteValues& getValues() { return _values; }
    const PartNoteValues& getValues() const { return _values; }

private:
    void refreshVoiceValues(PerNoteValues values) override;

    PartNoteValues _values;
};

}  // namespace Synth
