#pragma once

#include "vsthost/midi/TimedMidiEvent.h"

#include <string_view>

namespace VstHost {

// The compact note list of the command line: comma-separated notes "time:key:velocity:duration",
// with an optional fifth field, the MIDI channel 1..16 (default 1). Times and durations are
// seconds, keys a number 0..127 or a name such as C4 (middle C, 60), F#3 or Bb2; velocities
// 1..127. Each note becomes a note-on and a note-off (velocity 64); at equal times note-offs come
// first, so a note may end exactly where the next one on its key begins.
// Throws std::runtime_error naming the faulty note.
TimedMidiEvents parseNoteList(std::string_view text);

// A key name (C-1 is 0, G9 is 127) or number; -1 when it is neither.
int parseKey(std::string_view text);

}  // namespace VstHost
