/*
 * Buffers MIDI events and plays them into parts step by step. Events go in through push, and
 * dispatchToPart then walks a part from its stored read position to the first event not yet due,
 * handing each one to s_applyEvent, which filters by channel and key range and turns the bytes
 * into note calls, controller targets or a pitch bend. The list is shared while read positions are
 * kept per part, so both are reset together when a block ends. The lane count from setup decides
 * how far ahead a step looks, so setup comes before dispatching.
 */
#include "synth/midi/MidiEventQueue.h"

#include "records/PartData.h"
#include "synth/midi/MidiPart.h"
#include "synth/modulation/ModValueRecord.h"
#include "synth/voice/Note.h"

namespace Synth {

namespace {
constexpr float s_bipolarScale = 0.015748031f;  // 1/63.5
constexpr float s_unitScale = 0.007874016f;     // 1/127
constexpr float s_octavesPerSemitone = 0.083333336f;
constexpr std::uint8_t s_allChannels = 255;
constexpr std::uint8_t s_mtsEspScale = 13;

// Maps 0 to -1 and 127 to +1. The centre falls between two values, so 64 gives about 0.008 and no
// input gives exactly 0.
float bipolar(std::uint8_t value)
{
    return (static_cast<float>(value) - 63.5f) * s_bipolarScale;
}
}  // namespace

MidiEventQueue::MidiEventQueue()
{
    _events.reserve(s_reservedEvents);
}

void MidiEventQueue::setup(std::int32_t sampleRate, std::int32_t blockSize, std::int32_t laneCount)
{
    _sampleRate = sampleRate;
    _blockSize = blockSize;
    _laneCount = laneCount;
    // For example, 480 frames at 48000 Hz give 10 ms.
    _msPerBlock = static_cast<float>(blockSize) * 1000.0f / static_cast<float>(sampleRate);
    rewind();
    _bConfigured = true;
}

void MidiEventQueue::push(const Event& event)
{
    _events.push_back(event);
}

void MidiEventQueue::endBlock()
{
    rewind();
}

void MidiEventQueue::rewind()
{
    _events.clear();
    // The entries stay in the map with position 0, so known parts need no new node in the next
    // block.
    for (auto& entry : _readPositions)
        entry.second = 0;
}

bool MidiEventQueue::dispatchToPart(MidiPart& part, std::int32_t stepStart, std::uint8_t flags)
{
    // Stored ahead of the early return, so getStepStart is also right for steps without events.
    _stepStart = stepStart;
    // Most steps have no event at all: no position to look up (a part without one reads from 0).
    if (_events.empty())
        return false;
    const bool bLastStep = (flags & LastStep) != 0;
    const bool bNoteOns = (flags & Silent) == 0;
    // The sum is taken in 64 bits so it cannot overflow. The bound is inclusive: step start 16
    // with 8 lanes takes offsets up to 24.
    const std::int64_t due = static_cast<std::int64_t>(stepStart) + _laneCount;
    // A part seen for the first time gets an entry with position 0 here.
    std::uint64_t& position = _readPositions[&part];
    const std::uint64_t first = position;
    // Offsets compare signed: an offset below 0 (a host fault) is due at once rather than never,
    // which would hold back every later event of the block.
    while (position < _events.size() && (bLastStep || _events[position].frameOffset <= due)) {
        s_applyEvent(part, _events[position], bNoteOns);
        ++position;
    }
    return position != first;
}

void MidiEventQueue::removePart(const MidiPart& part)
{
    // Positions are keyed by address, so a later part created at the same address would otherwise
    // inherit this one's position.
    _readPositions.erase(&part);
}

std::uint64_t MidiEventQueue::getReadPosition(const MidiPart& part) const
{
    const auto found = _readPositions.find(&part);
    return found == _readPositions.end() ? 0 : found->second;
}

void MidiEventQueue::s_applyEvent(MidiPart& part, const Event& event, bool bNoteOns)
{
    PartData& data = part.getMidiPartData();
    const std::uint8_t channel = event.status & 0x0F;
    const std::uint8_t partChannel = static_cast<std::uint8_t>(data.channel.load());
    if (partChannel != s_allChannels && partChannel != channel)
        return;

    const std::uint8_t d1 = event.data1;
    const std::uint8_t d2 = event.data2;
    switch (event.status & 0xF0) {
    case 0x80:
    case 0x90:
        // Both ends of the range are inclusive, and the test covers note-offs as well as note-ons.
        if (d1 < data.rangeLow.load() || d1 > data.rangeHigh.load())
            return;
        // A note-on with velocity 0 counts as a note-off and takes the else branch, so it still
        // gets through when note-ons are suppressed.
        if ((event.status & 0xF0) == 0x90 && d2 > 0) {
            if (!bNoteOns || (data.scale.load() == s_mtsEspScale && Note::s_shouldFilterMTSNote(d1, channel)))
                return;
            part.noteOn(channel, d1, d2);
        } else
            part.noteOff(d1, d2);
        return;
    case 0xA0:
        part.polyPressure(channel, d1, d2);
        return;
    case 0xB0:
        // The fixed numbers are matched first, so a part's assignable controller set to 1, 7, 10,
        // 64 or 123 does not receive them.
        switch (d1) {
        case 1:
            part.getModWheelRecord().setTarget(bipolar(d2));
            return;
        case 7:
            part.setOutputLevelFromMidi(static_cast<float>(d2) * s_unitScale);
            return;
        case 10:
            part.setPanFromMidi(bipolar(d2));
            return;
        case 64:
            part.setSustain(channel, d2 >= 64);
            return;
        case 123:
            part.releaseAll();
            return;
        default:
            // If both assignable controllers have the same number, only the first record gets the
            // value.
            if (d1 == data.controller1.load())
                part.getCtl1Record().setTarget(bipolar(d2));
            else if (d1 == data.controller2.load())
                part.getCtl2Record().setTarget(bipolar(d2));
            return;
        }
    case 0xD0:
        // Channel pressure carries its value in the first data byte.
        part.getChannelPressureRecord().setTarget(bipolar(d1));
        return;
    case 0xE0: {
        // The two 7-bit halves form a value from -8192 to 8191, with 0 at d2 = 64, d1 = 0.
        const int bend = (static_cast<int>(d2) - 64) * 128 + d1;
        const float range = static_cast<float>(static_cast<std::int8_t>(data.pitchBendRange.load()));
        // The result is in octaves: fully down with a range of 12 gives -1, and a negative range
        // inverts the wheel.
        data.pitchBend = static_cast<float>(bend) * (1.0f / 8192.0f) * range * s_octavesPerSemitone;
        return;
    }
    default:  // program change and anything else
        return;
    }
}

}  // namespace Synth
