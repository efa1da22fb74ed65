#pragma once

#include <cstdint>

namespace Synth {

class ModValueRecord;
struct PartData;

// What the MIDI dispatch needs of a part: its run-time record (channel, key range, scale,
// controller numbers, pitch bend range, and the pitch bend it writes), its voice allocator's note
// entry points, its controller value records, and host-origin changes of "Output Level" and "Pan"
// (made through the parameters, so bound controls and the host hear of them).
class MidiPart
{
public:
    virtual ~MidiPart() = default;

    virtual PartData& getMidiPartData() = 0;

    virtual void noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) = 0;
    virtual void noteOff(std::uint8_t key, std::uint8_t velocity) = 0;
    virtual void polyPressure(std::uint8_t channel, std::uint8_t key, std::uint8_t value) = 0;
    virtual void setSustain(std::uint8_t channel, bool bDown) = 0;
    virtual void releaseAll() = 0;

    virtual ModValueRecord& getModWheelRecord() = 0;
    virtual ModValueRecord& getCtl1Record() = 0;
    virtual ModValueRecord& getCtl2Record() = 0;
    virtual ModValueRecord& getChannelPressureRecord() = 0;

    // Set as the host would automate them (origin host, posted to the editor), when the parameter
    // allows the change.
    virtual void setOutputLevelFromMidi(float value) = 0;
    virtual void setPanFromMidi(float value) = 0;
};

}  // namespace Synth
