/*
 * Keeps tempo as a sorted list of segments, each with its start in ticks and in seconds and its
 * constant tempo. addChange inserts or alters a segment and rebuildSecondsFrom renews the starts
 * from there on; the queries find the segment around their argument and extend from its start. The
 * constructor's segment at tick 0 is never removed, so a search has something to land on.
 */
#include "vsthost/midi/TempoMap.h"

#include <algorithm>

namespace VstHost {

TempoMap::TempoMap(double bpm, std::uint32_t ticksPerQuarter)
    : _ticksPerQuarter(ticksPerQuarter == 0 ? 960 : ticksPerQuarter)
{
    _segments.push_back({0, 0.0, 60'000'000.0 / bpm});
}

void TempoMap::addChange(std::uint64_t tick, std::uint32_t microsPerQuarter)
{
    if (microsPerQuarter == 0)
        return;  // a zero tempo would stop time; such an event is ignored
    auto it = std::lower_bound(_segments.begin(), _segments.end(), tick,
                               [](const Segment& s, std::uint64_t t) { return s.tick < t; });
    // A change at tick 0 takes this branch and so replaces the constructor's bpm.
    if (it != _segments.end() && it->tick == tick)
        it->microsPerQuarter = microsPerQuarter;
    else
        it = _segments.insert(it, {tick, 0.0, static_cast<double>(microsPerQuarter)});
    // Only the segments from the change on move: a file's changes in tick order make the
    // map in linear time.
    rebuildSecondsFrom(static_cast<std::size_t>(it - _segments.begin()));
}

void TempoMap::rebuildSecondsFrom(std::size_t first)
{
    // Goes upwards because each start rests on the one before; segment 0 stays at 0 s. With 960
    // ticks and 500000 microseconds per quarter, a change at tick 1920 starts at 1920 * 500000 /
    // (1e6 * 960) = 1 s.
    for (size_t i = std::max<std::size_t>(first, 1); i < _segments.size(); ++i) {
        const Segment& prev = _segments[i - 1];
        _segments[i].seconds = prev.seconds + static_cast<double>(_segments[i].tick - prev.tick) *
                                                  prev.microsPerQuarter / (1e6 * _ticksPerQuarter);
    }
}

double TempoMap::secondsAtTick(std::uint64_t tick) const
{
    // The result is never begin(), as no unsigned tick lies below the first segment's 0, so
    // stepping back one is valid.
    auto it = std::upper_bound(_segments.begin(), _segments.end(), tick,
                               [](std::uint64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    return s.seconds + static_cast<double>(tick - s.tick) * s.microsPerQuarter / (1e6 * _ticksPerQuarter);
}

const TempoMap::Segment& TempoMap::segmentAtSeconds(double seconds) const
{
    auto it = std::upper_bound(_segments.begin(), _segments.end(), seconds,
                               [](double t, const Segment& s) { return t < s.seconds; });
    // Times before 0 s use the first segment; a time exactly at a change already has the new
    // tempo.
    return it == _segments.begin() ? _segments.front() : *(it - 1);
}

double TempoMap::quarterNotesAtSeconds(double seconds) const
{
    const Segment& s = segmentAtSeconds(seconds);
    return static_cast<double>(s.tick) / _ticksPerQuarter + (seconds - s.seconds) * 1e6 / s.microsPerQuarter;
}

double TempoMap::bpmAtSeconds(double seconds) const
{
    return 60'000'000.0 / segmentAtSeconds(seconds).microsPerQuarter;
}

}  // namespace VstHost
