#pragma once

#include "platform/vst/VstAbi.h"
#include "vsthost/midi/TimedMidiEvent.h"

#include <cstdint>
#include <vector>

namespace VstHost {

// Turns timed MIDI events into the per-block event lists a host hands its plug-in: each event lands
// on the frame nearest its time, delivered in the block that contains that frame with its offset
// inside the block as deltaFrames. Events keep their order; blocks may have any length.
class EventScheduler
{
public:
    EventScheduler(const TimedMidiEvents& events, double sampleRate);

    // The events of the block [start, start + frames), ready for effProcessEvents; their list stays
    // valid until the next call. Blocks must follow each other without gaps.
    VstEvents* takeBlock(std::int64_t start, std::int32_t frames);
    std::int32_t getLastCount() const { return _pEvents->numEvents; }

    size_t size() const { return _frames.size(); }
    std::int64_t frameOf(size_t i) const { return _frames[i]; }

private:
    std::vector<std::int64_t> _frames;
    std::vector<VstMidiEvent> _midi;
    std::vector<VstMidiEvent> _blockMidi;
    std::vector<unsigned char> _listStorage;  // a VstEvents with room for every event
    VstEvents* _pEvents;
    size_t _next = 0;
};

}  // namespace VstHost
