/*
 * Turns event times into frame numbers once, in the constructor, and then hands the events out
 * block by block. _midi and _frames share their indices and are sorted by frame; takeBlock moves
 * _next forward through them, so each event is delivered once.
 */
#include "vsthost/midi/EventScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VstHost {

EventScheduler::EventScheduler(const TimedMidiEvents& events, double sampleRate)
{
    std::vector<size_t> order(events.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto frameOfEvent = [&](size_t i) {
        return static_cast<std::int64_t>(std::llround(events[i].seconds * sampleRate));
    };
    // Sorted by rounded frame and stably, so events that fall on the same frame keep the order
    // they came in.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return frameOfEvent(a) < frameOfEvent(b); });
    for (size_t i : order) {
        VstMidiEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        for (int b = 0; b < 3; ++b)
            e.midiData[b] = static_cast<char>(events[i].bytes[b]);
        _midi.push_back(e);
        _frames.push_back(frameOfEvent(i));
    }
    // Sized for all events at once and not resized later, so the addresses put in the list stay
    // good.
    _blockMidi.resize(_midi.size());
    size_t pointers = std::max<size_t>(_midi.size(), 2);
    _listStorage.assign(offsetof(VstEvents, events) + pointers * sizeof(VstEvent*), 0);
    _pEvents = reinterpret_cast<VstEvents*>(_listStorage.data());
}

VstEvents* EventScheduler::takeBlock(std::int64_t start, std::int32_t frames)
{
    std::int32_t count = 0;
    // Events before the block (only possible for negative times) go to its first frame.
    while (_next < _midi.size() && _frames[_next] < start + frames) {
        VstMidiEvent& e = _blockMidi[count];
        e = _midi[_next];
        // An event at frame 1030 in a block starting at 1024 gets 6.
        e.deltaFrames = static_cast<std::int32_t>(std::max<std::int64_t>(0, _frames[_next] - start));
        _pEvents->events[count] = reinterpret_cast<VstEvent*>(&e);
        ++count;
        ++_next;
    }
    _pEvents->numEvents = count;
    return _pEvents;
}

}  // namespace VstHost
