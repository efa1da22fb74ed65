/*
 * Feeds the part's value block from the note's modulation state: a Start refresh sets the note-on
 * random and velocity as targets, any other refresh the note-off pair.
 */
#include "synth/part/PartNote.h"

#include "synth/voice/VoiceModState.h"

namespace Synth {

PartNote::PartNote(NoteSlotTable& noteSlots, const std::uint8_t& oversamplingFactor)
    : _values(noteSlots, oversamplingFactor)
{}

void PartNote::refreshVoiceValues(PerNoteValues values)
{
    const VoiceModState* pState = getModState();
    // Without a modulation state the block keeps its previous targets.
    if (pState == nullptr)
        return;
    const ModSourceValues& source = pState->getValues();
    if (values == PerNoteValues::Start)
        _values.noteOn(getKey(), source.getValue(ModSourceValues::Value::RandomOn),
                       source.getValue(ModSourceValues::Value::VelocityOn));
    else
        _values.noteOff(source.getValue(ModSourceValues::Value::RandomOff),
                        source.getValue(ModSourceValues::Value::VelocityOff));
}

}  // namespace Synth
