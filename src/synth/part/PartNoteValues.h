#pragma once

#include "synth/modulation/ModValueRecord.h"

#include <cstdint>

namespace Synth {

class NoteSlotTable;

// The per-note values of the part's last delivered note, for routings to part-level
// destinations: six value records, "? On", "? Off", "?", "Vel On", "Vel Off" and "Vel" in this
// order. Unlike a voice's values they all glide, "? On" and "Vel On" included, so a part-level
// routing never jumps from one note to the next.
class PartNoteValues
{
public:
    static constexpr int s_recordCount = 6;
    static constexpr std::uint8_t s_noKey = 255;

    // `oversamplingFactor`: the factor of the part's rate record (see ModValueRecord).
    PartNoteValues(NoteSlotTable& owner, const std::uint8_t& oversamplingFactor);

    // The render delivered a note-on: `key` becomes the last key (the note-slot table's current key
    // too) and the values glide to the note's note-on values.
    void noteOn(std::uint8_t key, float randomOn, float velocityOn);
    // The render delivered a note-off: the note-off values become the targets.
    void noteOff(float randomOff, float velocityOff);
    // Counts a routing of a part-level destination that reads source `sourceId` in or out (see
    // ModValueRecord::changeUse); ids without a record here change nothing.
    void changeUse(bool add, int sourceId, int pos);

    std::uint8_t getLastKey() const { return _lastKey; }
    // Record 0..5 in the order above.
    ModValueRecord& getRecord(int index);
    const ModValueRecord& getRecord(int index) const;
    // The record of a matrix source id (9, 10, 11, 14, 15, 16), or null for any other id.
    const ModValueRecord* findRecord(int sourceId) const;

    // One oversampled sub-step of the part render, in the build named by the suffix: steps all six
    // records (ModValueRecord::stepSSE and its twins).
    void stepSSE(int subStep);
    void stepAVX(int subStep);
    void stepAVX2(int subStep);

    // The record index of a matrix source id, or -1 for an id without a record.
    static int recordIndex(int sourceId);

private:
    NoteSlotTable* _pOwner;
    std::uint8_t _lastKey = s_noKey;
    ModValueRecord _records[s_recordCount];
};

}  // namespace Synth
