/*
 * Gathers the audio side's reports and shows them from a timer. Audio calls feed accumulators or
 * store flags; tick exchanges each flag for false in one atomic step, so an event landing
 * meanwhile is kept for the next tick.
 */
#include "editor/main/EditorLiveFeed.h"

namespace Editor {

void EditorLiveFeed::blockOutput(int frames, int, float* const* pChannels)
{
    _displays.outputMeter.accumulate(frames, pChannels);
}

void EditorLiveFeed::partStepOutput()
{
    for (ModSourceLamp& lamp : _displays.sourceLamps)
        lamp.feed();
}

void EditorLiveFeed::midiActivity()
{
    _midiEvent.store(true, std::memory_order_relaxed);
}

void EditorLiveFeed::voicesChanged()
{
    _voiceEvent.store(true, std::memory_order_relaxed);
}

Synth::OperatorEnvelopeFeed* EditorLiveFeed::getOperatorFeed(int op)
{
    // An operator number outside the grid gives null, not a feed.
    return op >= 0 && op < s_gridOperatorCount ? _displays.operators.window(op).getOperatorFeed() : nullptr;
}

void EditorLiveFeed::clearEvents()
{
    // Events left from an earlier window would otherwise show on the first tick.
    _midiEvent.store(false, std::memory_order_relaxed);
    _voiceEvent.store(false, std::memory_order_relaxed);
}

void EditorLiveFeed::start()
{
    _displays.outputMeter.start();
}

void EditorLiveFeed::stop()
{
    _displays.outputMeter.clear();
    // Invalidated directly, without waiting for a voice event to reach tick.
    _displays.voiceDisplay.invalidateCells();
}

void EditorLiveFeed::tick()
{
    // A MIDI event since the last tick lights the LED for this tick; a stream keeps it lit.
    _displays.midiLed.setOn(_midiEvent.exchange(false, std::memory_order_relaxed), true);
    for (ModSourceLamp& lamp : _displays.sourceLamps)
        lamp.refresh();
    _displays.outputMeter.refresh();
    _displays.partList.refreshMeters();
    for (int op = 0; op < s_gridOperatorCount; ++op)
        _displays.operators.window(op).refreshLamp();
    if (_voiceEvent.exchange(false, std::memory_order_relaxed))
        _displays.voiceDisplay.invalidateCells();
}

}  // namespace Editor
