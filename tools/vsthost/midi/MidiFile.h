#pragma once

#include "vsthost/midi/TempoMap.h"
#include "vsthost/midi/TimedMidiEvent.h"

#include <cstdint>
#include <vector>

namespace VstHost {

// A Standard MIDI File of type 0 or 1 read into channel messages at their times in seconds, with
// the tempo map that timed them (every track's tempo events count, as in a type 1 file's conductor
// track). System exclusive and meta events other than tempo are read past. Files with SMPTE time
// division are timed by their frame rate. Until a file's first tempo event, and throughout a file
// without one, the tempo is `defaultBpm` (120 in the MIDI standard, or the user's choice).
struct MidiFile
{
    TimedMidiEvents events;  // in time order; events at the same time keep track order, then file order
    TempoMap tempoMap;

    // How many of its events are program changes.
    std::size_t countProgramChanges() const;

    // Throws std::runtime_error naming what is wrong for anything that is not such a file.
    static MidiFile parse(const std::vector<std::uint8_t>& bytes, double defaultBpm = 120.0);
};

}  // namespace VstHost
