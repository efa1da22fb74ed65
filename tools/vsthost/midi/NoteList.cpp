/*
 * Turns the command line's note text into MIDI messages sorted by time. parseNoteList cuts the
 * text at commas into notes and each note at colons into fields, checks the fields through the
 * small readers and parseKey, and appends a note-on and a note-off per note before one final sort.
 * The readers report failure by their return value; parseNoteList turns that into an exception, so
 * one faulty note means no list at all.
 */
#include "vsthost/midi/NoteList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace VstHost {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole trimmed text is one finite number: "1.5s" stops before the s and
// fails, and "inf", which from_chars accepts, is caught by isfinite. A leading plus is cut off
// first because from_chars does not take one.
bool parseNumber(std::string_view s, double& value)
{
    s = trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

bool parseInteger(std::string_view s, int& value)
{
    s = trim(s);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

int parseKey(std::string_view text)
{
    text = trim(text);
    int number = 0;
    if (parseInteger(text, number))
        return number >= 0 && number <= 127 ? number : -1;
    if (text.empty())
        return -1;
    // An octave starts at C, so A and B are its top semitones, 9 and 11, although they come first
    // in the alphabet.
    static const int s_semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char letter = static_cast<char>(text.front() & ~0x20);
    if (letter < 'A' || letter > 'G')
        return -1;
    int key = s_semitones[letter - 'A'];
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '#') {
        ++key;
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == 'b') {
        --key;
        text.remove_prefix(1);
    }
    int octave = 0;
    if (!parseInteger(text, octave))
        return -1;
    // Octave -1 starts at key 0. C4 gives 0 + 5 * 12 = 60 and Bb2 gives 10 + 3 * 12 = 46; Cb4
    // reaches down to 59, while G#9 comes to 128 and is refused.
    key += (octave + 1) * 12;
    return key >= 0 && key <= 127 ? key : -1;
}

TimedMidiEvents parseNoteList(std::string_view text)
{
    struct Ordered
    {
        TimedMidiEvent event;
        int order;  // 0 note-off, 1 note-on
    };
    std::vector<Ordered> events;
    // Only a wholly blank list means no notes. A blank note among others, as after a trailing
    // comma, has one field and fails the count below.
    if (trim(text).empty())
        return {};
    int noteNumber = 0;
    while (true) {
        size_t comma = text.find(',');
        std::string_view note = text.substr(0, comma);
        ++noteNumber;
        auto fail = [&](const std::string& what) {
            throw std::runtime_error("note " + std::to_string(noteNumber) + " \"" + std::string(trim(note)) +
                                     "\": " + what);
        };

        std::vector<std::string_view> fields;
        std::string_view rest = note;
        while (true) {
            size_t colon = rest.find(':');
            fields.push_back(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        if (fields.size() != 4 && fields.size() != 5)
            fail("expected time:key:velocity:duration[:channel]");
        double time = 0, duration = 0;
        int velocity = 0, channel = 1;
        if (!parseNumber(fields[0], time) || time < 0)
            fail("time must be a number of seconds, 0 or more");
        int key = parseKey(fields[1]);
        if (key < 0)
            fail("key must be 0..127 or a name such as C4 or F#3");
        if (!parseInteger(fields[2], velocity) || velocity < 1 || velocity > 127)
            fail("velocity must be 1..127");
        if (!parseNumber(fields[3], duration) || duration <= 0)
            fail("duration must be a number of seconds above 0");
        if (fields.size() == 5 && (!parseInteger(fields[4], channel) || channel < 1 || channel > 16))
            fail("channel must be 1..16");

        auto ch = static_cast<std::uint8_t>(channel - 1);
        auto k = static_cast<std::uint8_t>(key);
        // The low half of the status byte is the channel counted from 0: channel 10 gives 0x99
        // here and 0x89 for the note-off.
        events.push_back(
            {{time, {static_cast<std::uint8_t>(0x90 | ch), k, static_cast<std::uint8_t>(velocity)}}, 1});
        events.push_back({{time + duration, {static_cast<std::uint8_t>(0x80 | ch), k, 64}}, 0});

        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // Events were appended note by note, so "1:60:100:1,0:60:100:1" stands as on at 1, off at 2,
    // on at 0, off at 1 and becomes on 0, off 1, on 1, off 2. Stability keeps the notes of a chord
    // as listed.
    std::stable_sort(events.begin(), events.end(), [](const Ordered& a, const Ordered& b) {
        return a.event.seconds != b.event.seconds ? a.event.seconds < b.event.seconds : a.order < b.order;
    });
    TimedMidiEvents result;
    for (const Ordered& o : events)
        result.push_back(o.event);
    return result;
}

}  // namespace VstHost
