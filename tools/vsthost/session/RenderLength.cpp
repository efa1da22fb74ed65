/*
 * Turns the options and the timed events into a frame count, or throws a HostError when the render
 * would be too long. checkEventTimes has to run first: planRenderFrames takes the event times as
 * they are, and a NaN among them would upset its search for the last event.
 */
#include "vsthost/session/RenderLength.h"

#include "vsthost/HostError.h"
#include "vsthost/files/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VstHost {

namespace {

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g s", seconds);
    return text;
}

}  // namespace

void checkEventTimes(const TimedMidiEvents& events, const std::string& source)
{
    // The comparison is negated so that NaN, which compares false with everything, is refused too.
    for (const TimedMidiEvent& e : events)
        if (!(e.seconds <= s_maxRenderSeconds))
            throw HostError(ExitCode::inputError, source + ": an event at " + secondsText(e.seconds) +
                                                      " lies past the longest render (" +
                                                      secondsText(s_maxRenderSeconds) + ")");
}

std::int64_t planRenderFrames(const HostOptions& options, const TimedMidiEvents& events)
{
    auto byTime = [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.seconds < b.seconds; };
    const double rate = options.sampleRate;
    const auto longest = static_cast<std::int64_t>(std::floor(s_maxRenderSeconds * rate));
    std::int64_t frames;
    if (options.frames) {
        frames = *options.frames;
        if (frames > longest)
            throw HostError(ExitCode::usage, "--frames " + std::to_string(frames) + " lasts longer than " +
                                                 secondsText(s_maxRenderSeconds) + " at " +
                                                 std::to_string(options.sampleRate) + " Hz");
    } else {
        // The latest event is searched for, so the list need not be sorted. A last event at 2.5 s
        // gives 3.5 s, or 168000 frames at 48000 Hz; no events give one second.
        double seconds = 0.0;
        if (options.seconds)
            seconds = *options.seconds;
        else
            seconds =
                (events.empty() ? 0.0 : std::max_element(events.begin(), events.end(), byTime)->seconds) +
                1.0;
        // A length from --seconds or the events is cut to the longest render, where --frames is
        // refused above.
        frames = std::min(longest, static_cast<std::int64_t>(std::llround(seconds * rate)));
    }
    // Only a run with an output path is held to the WAV limit.
    if (!options.outPath.empty() && static_cast<std::uint64_t>(frames) > WavWriter::s_maxFrames)
        throw HostError(ExitCode::outputError, "a WAV file holds at most " +
                                                   std::to_string(WavWriter::s_maxFrames) +
                                                   " frames (4 GiB); " + std::to_string(frames) +
                                                   " frames at " + std::to_string(options.sampleRate) +
                                                   " Hz do not fit in \"" + options.outPath + "\"");
    return frames;
}

}  // namespace VstHost
