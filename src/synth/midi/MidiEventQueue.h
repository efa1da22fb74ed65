#pragma once

#include "synth/tuning/MtsClientHold.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Synth {

class MidiPart;

// The MIDI events of one host block. Each part reads them step by step at its own position, so
// parts take the same events independently. Used on the host's audio thread only.
class MidiEventQueue
{
public:
    struct Event
    {
        std::uint8_t status = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
        std::int32_t frameOffset = 0;  // within the host block
    };

    static constexpr std::size_t s_reservedEvents = 100;

    MidiEventQueue();

    void setup(std::int32_t sampleRate, std::int32_t blockSize, std::int32_t laneCount);
    // Appends in the host's order; offsets are not sorted.
    void push(const Event& event);
    // The block is over: no events, every part reads from the start again.
    void endBlock();
    // Hands the events not yet rendered to `into` (its old content is dropped), leaving the queue
    // empty and the parts' read positions as they are: the plug-in takes a host block's events
    // out before the block's first render and gives them back render by render when the block is
    // longer than the engine's. Swaps storage, so nothing is allocated.
    void takeEvents(std::vector<Event>& into)
    {
        into.clear();
        _events.swap(into);
    }
    // How a part takes the events of a step (dispatchToPart's flags).
    enum DispatchFlag : std::uint8_t
    {
        // The last step of a render: every event left is due, so one that a host stamped at or past
        // the end of its block plays on the block's last step instead of being lost (a lost
        // note-off would hang its note).
        LastStep = 0x01,
        // The part is muted (its level may still be fading out): it starts no note, but takes every
        // other event, so a note released meanwhile does not sound again once the part is heard.
        Silent = 0x02,
    };

    // Applies to `part`, in list order, every event it has not read yet whose offset is at most
    // stepStart + lane count, i.e. every event due before the step at `stepStart` is rendered;
    // answers whether it applied any.
    bool dispatchToPart(MidiPart& part, std::int32_t stepStart, std::uint8_t flags = 0);
    void removePart(const MidiPart& part);

    // One channel event applied to a part, whatever its offset; with bNoteOns false a note-on is
    // skipped.
    static void s_applyEvent(MidiPart& part, const Event& event, bool bNoteOns = true);

    std::int32_t getSampleRate() const { return _sampleRate; }
    std::int32_t getBlockSize() const { return _blockSize; }
    std::int32_t getLaneCount() const { return _laneCount; }
    float getMsPerBlock() const { return _msPerBlock; }
    std::int32_t getStepStart() const { return _stepStart; }
    bool isConfigured() const { return _bConfigured; }
    const std::vector<Event>& getEvents() const { return _events; }
    // The part's next event index; 0 for a part that has not read yet.
    std::uint64_t getReadPosition(const MidiPart& part) const;

private:
    void rewind();

    // The first queue of the process registers the MTS-ESP client, the last releases it.
    MtsClientHold _mtsHold;
    std::int32_t _sampleRate = 0;
    std::int32_t _blockSize = 0;
    std::int32_t _laneCount = 0;
    float _msPerBlock = 0.0f;
    std::vector<Event> _events;
    std::unordered_map<const MidiPart*, std::uint64_t> _readPositions;
    std::int32_t _stepStart = 0;
    bool _bConfigured = false;
};

}  // namespace Synth
