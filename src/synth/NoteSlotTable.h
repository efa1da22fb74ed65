#pragma once

#include <cstdint>

namespace Synth {

class ModValueRecord;

// The part's table of sounding keys: the key of the part's last delivered note, and for every key
// that holds a voice a slot with that key's polyphonic pressure. The per-note values of the part
// and of its notes name it as their owner.
class NoteSlotTable
{
public:
    static constexpr std::uint8_t s_noKey = 255;

    // The key of the part's last delivered note; 255 = none.
    std::uint8_t getCurrentKey() const { return _currentKey; }
    void setCurrentKey(std::uint8_t key) { _currentKey = key; }

    // The pressure record of the slot that `key` holds, or null when the key has no slot (and so
    // no pressure). Kernels call it, so it is out of line.
    const ModValueRecord* findKeyPressure(std::uint8_t key) const;

private:
    std::uint8_t _currentKey = s_noKey;
};

}  // namespace Synth
