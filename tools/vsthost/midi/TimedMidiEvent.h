#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VstHost {

// One MIDI channel message at a time in seconds from the start of the render.
struct TimedMidiEvent
{
    double seconds;
    std::array<std::uint8_t, 3> bytes;
};

using TimedMidiEvents = std::vector<TimedMidiEvent>;

}  // namespace VstHost
