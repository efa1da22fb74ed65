#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VstHost {

// Tempo changes on a tick grid, and the conversions between ticks, seconds and quarter notes that a
// MIDI file's timing and the host's time information need.
class TempoMap
{
public:
    // A constant tempo; `ticksPerQuarter` sets the tick grid for later changes.
    explicit TempoMap(double bpm = 120.0, std::uint32_t ticksPerQuarter = 960);

    // A tempo change at a tick, in microseconds per quarter note as MIDI files store it. Changes are
    // taken in any order; a later change at the same tick replaces an earlier one. A change at or
    // after the last one costs a search, one before it also the time of the segments after it.
    void addChange(std::uint64_t tick, std::uint32_t microsPerQuarter);

    double secondsAtTick(std::uint64_t tick) const;
    double quarterNotesAtSeconds(double seconds) const;
    double bpmAtSeconds(double seconds) const;
    std::uint32_t getTicksPerQuarter() const { return _ticksPerQuarter; }

private:
    struct Segment
    {
        std::uint64_t tick;
        double seconds;  // where the segment starts
        double microsPerQuarter;
    };
    const Segment& segmentAtSeconds(double seconds) const;
    // The start in seconds of each segment from `first` on.
    void rebuildSecondsFrom(std::size_t first);

    std::uint32_t _ticksPerQuarter;
    std::vector<Segment> _segments;  // sorted by tick, the first at tick 0
};

}  // namespace VstHost
