#pragma once

#include "vsthost/midi/TimedMidiEvent.h"
#include "vsthost/options/HostOptions.h"

#include <cstdint>
#include <string>

namespace VstHost {

// Refuses events past the longest render (HostError, inputError), naming their `source`: a time
// such as 1e300 is a mistake in the notes or the MIDI file, never a wish for an endless render.
void checkEventTimes(const TimedMidiEvents& events, const std::string& source);

// The frames a render runs: --frames, else --seconds, else until a second after the last event
// (events checked by checkEventTimes). Checked before anything is loaded or written: a length past
// the longest render is a usage error, and one whose WAV file would pass the format's 4 GiB an
// output error.
std::int64_t planRenderFrames(const HostOptions& options, const TimedMidiEvents& events);

}  // namespace VstHost
