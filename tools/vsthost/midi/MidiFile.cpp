/*
 * Parses a Standard MIDI File from memory into channel events timed in seconds. parse checks the
 * header and gives each track's bytes to readTrack, which collects events and tempo changes at
 * absolute ticks. Ticks become seconds only after all tracks are read and sorted, because a tempo
 * change in one track also times the events of the others. All bytes are read through Reader,
 * whose bounds check throws std::runtime_error, so a damaged file ends the parsing.
 */
#include "vsthost/midi/MidiFile.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace VstHost {

namespace {

// A read position over bytes it does not own, so the buffer must outlive it. Every method that
// moves _pos calls `need` first, directly or through `byte`, so _pos never passes _size.
class Reader
{
public:
    Reader(const std::uint8_t* p, size_t size) : _p(p), _size(size) {}

    bool atEnd() const { return _pos >= _size; }
    size_t remaining() const { return _size - _pos; }

    std::uint8_t byte()
    {
        need(1);
        return _p[_pos++];
    }
    std::uint8_t peek()
    {
        need(1);
        return _p[_pos];
    }
    std::uint32_t bigEndian(int bytes)
    {
        std::uint32_t v = 0;
        // The first byte ends up highest: 01 E0 gives 480.
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // A variable-length quantity: at most four bytes, seven bits each.
    std::uint32_t variableLength()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = byte();
            // A set high bit says that another byte follows: 81 48 gives 1 * 128 + 72 = 200.
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        throw std::runtime_error("variable-length number longer than four bytes at byte " +
                                 std::to_string(_pos));
    }
    void skip(size_t n)
    {
        need(n);
        _pos += n;
    }
    const std::uint8_t* take(size_t n)
    {
        need(n);
        const std::uint8_t* p = _p + _pos;
        _pos += n;
        return p;
    }

private:
    void need(size_t n) const
    {
        // Subtracting cannot wrap, as _pos is at most _size; adding a large `n` to _pos could.
        if (n > _size - _pos)
            throw std::runtime_error("file ends inside a chunk or event");
    }

    const std::uint8_t* _p;
    size_t _size;
    size_t _pos = 0;
};

struct RawEvent
{
    // Counted from the start of the track, in 64 bits because many long delta times can add up
    // past 32.
    std::uint64_t tick;
    std::array<std::uint8_t, 3> bytes;
};

int dataBytesOf(std::uint8_t status)
{
    // Program change and channel pressure carry one data byte, the other channel messages two.
    // Only meant for status bytes below 0xF0.
    std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

void readTrack(Reader track, int trackIndex, std::vector<RawEvent>& events,
               std::vector<std::pair<std::uint64_t, std::uint32_t>>& tempos)
{
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (!track.atEnd()) {
        tick += track.variableLength();
        // Only looked at, not taken: under running status this byte is already the event's first
        // data byte. In 90 3C 40 00 3E 40, the second event follows its delta time 00 without a
        // status and uses 90 again.
        std::uint8_t status = track.peek();
        if (status & 0x80) {
            track.byte();
        } else if (runningStatus) {
            status = runningStatus;
        } else {
            throw std::runtime_error("track " + std::to_string(trackIndex) + ": data byte without a status");
        }

        if (status == 0xFF) {
            std::uint8_t type = track.byte();
            std::uint32_t length = track.variableLength();
            // Taken for every meta event, used or not, so that the position moves on to the next
            // delta time.
            const std::uint8_t* data = track.take(length);
            // Microseconds per quarter note: 07 A1 20 is 500000, or 120 beats per minute.
            if (type == 0x51 && length == 3)
                tempos.emplace_back(tick,
                                    (std::uint32_t(data[0]) << 16) | (std::uint32_t(data[1]) << 8) | data[2]);
            if (type == 0x2F)
                return;  // end of track
            // Meta and system exclusive events end running status, so the next event must bring
            // its own status byte.
            runningStatus = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            track.skip(track.variableLength());
            runningStatus = 0;
        } else if (status >= 0xF1) {
            throw std::runtime_error("track " + std::to_string(trackIndex) + ": system message " +
                                     std::to_string(status) + " is not allowed in a MIDI file");
        } else {
            // For messages with one data byte the third byte stays 0.
            RawEvent e{tick, {status, 0, 0}};
            for (int i = 0; i < dataBytesOf(status); ++i) {
                std::uint8_t d = track.byte();
                if (d & 0x80)
                    throw std::runtime_error("track " + std::to_string(trackIndex) +
                                             ": status byte where data was due");
                e.bytes[1 + i] = d;
            }
            events.push_back(e);
            runningStatus = status;
        }
    }
}

}  // namespace

MidiFile MidiFile::parse(const std::vector<std::uint8_t>& bytes, double defaultBpm)
{
    Reader file(bytes.data(), bytes.size());
    // The size is tested first, so a tiny file gets this message and not the reader's. 14 bytes
    // are the id, the length and the three 16-bit fields.
    if (bytes.size() < 14 || std::string(reinterpret_cast<const char*>(file.take(4)), 4) != "MThd")
        throw std::runtime_error("not a Standard MIDI File (no MThd header)");
    std::uint32_t headerLength = file.bigEndian(4);
    if (headerLength < 6)
        throw std::runtime_error("MThd header shorter than 6 bytes");
    std::uint32_t format = file.bigEndian(2);
    std::uint32_t trackCount = file.bigEndian(2);
    std::uint32_t division = file.bigEndian(2);
    // The length may exceed 6; the extra header bytes are passed over.
    file.skip(headerLength - 6);
    if (format > 1)
        throw std::runtime_error("MIDI file type " + std::to_string(format) +
                                 " is not supported (only 0 and 1)");
    if (division == 0)
        throw std::runtime_error("MIDI file with a time division of 0");

    std::vector<RawEvent> raw;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    std::uint32_t tracksRead = 0;
    // Stops after the announced number of tracks, so anything behind the last one is not looked
    // at.
    while (!file.atEnd() && tracksRead < trackCount) {
        std::string id(reinterpret_cast<const char*>(file.take(4)), 4);
        std::uint32_t length = file.bigEndian(4);
        if (length > file.remaining())
            throw std::runtime_error("chunk " + id + " is longer than the file");
        // Taken before the id is tested, so an unknown chunk is already stepped over when the loop
        // continues. It also does not count as a track.
        const std::uint8_t* body = file.take(length);
        if (id != "MTrk")
            continue;  // unknown chunks are skipped, as the format asks
        readTrack(Reader(body, length), static_cast<int>(tracksRead), raw, tempos);
        ++tracksRead;
    }
    if (tracksRead < trackCount)
        throw std::runtime_error("MIDI file has " + std::to_string(tracksRead) + " of its " +
                                 std::to_string(trackCount) + " tracks");

    // Tracks were read in order, so a stable sort by tick keeps track order, then file order.
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawEvent& a, const RawEvent& b) { return a.tick < b.tick; });

    MidiFile result;
    if (division & 0x8000) {
        // SMPTE timing: frames per second (29 means 29.97 drop-frame) times ticks per frame.
        int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        // Ticks in each frame, from the low byte. A division of E7 28 means 25 frames of 40 ticks,
        // so 1000 ticks per second.
        int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || ticksPerFrame == 0)
            throw std::runtime_error("MIDI file with an invalid SMPTE time division");
        double ticksPerSecond = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
        // In this timing a tick has a fixed length, so the tempo changes collected from the tracks
        // are not used.
        result.tempoMap = TempoMap(defaultBpm);
        for (const RawEvent& e : raw)
            result.events.push_back({static_cast<double>(e.tick) / ticksPerSecond, e.bytes});
        return result;
    }
    result.tempoMap = TempoMap(defaultBpm, division);
    // In tick order (a later change at one tick still replacing an earlier one), each change
    // extends the map at its end.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tick, micros] : tempos)
        result.tempoMap.addChange(tick, micros);
    // The map must be complete before the first lookup, as each event's time depends on the
    // changes before its tick.
    for (const RawEvent& e : raw)
        result.events.push_back({result.tempoMap.secondsAtTick(e.tick), e.bytes});
    return result;
}

std::size_t MidiFile::countProgramChanges() const
{
    // The mask drops the channel, so program changes on all 16 channels are counted.
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const TimedMidiEvent& e) {
        return (e.bytes[0] & 0xF0) == 0xC0;
    }));
}

}  // namespace VstHost
