#pragma once

#include "controls/buttons/LedToggle.h"
#include "controls/meters/PeakMeter.h"
#include "editor/logic/main/EditorLayout.h"
#include "editor/main/ModSourceLamp.h"
#include "editor/operator/OperatorGrid.h"
#include "editor/partlist/PartListPanel.h"
#include "editor/partlist/VoiceDisplay.h"
#include "synth/EditorNotifier.h"

#include <array>
#include <atomic>
#include <functional>

namespace Editor {

// What the engine's audio side shows in the main window: the output meter, the modulation sources'
// lamps, the MIDI LED, the voice display, the part rows' meters and the operators' envelope feeds
// and lamps. The audio thread adds into the displays' accumulators and sets two events; each tick
// of the window's meter timer shows what gathered since the last. The displays are the window's
// members; this object is the only way the engine reaches them.
//
// Threads: blockOutput, partStepOutput, midiActivity, voicesChanged and getOperatorFeed on the
// audio thread, where they never wait and touch no window (they fill the displays' accumulators
// and set the events; the grid's operator windows are made with it and never replaced);
// processingStarted and processingStopped on any thread, handed to the window's onRunning, which
// carries them to the window's thread; everything else on the GUI thread.
class EditorLiveFeed final : public Synth::EditorNotifier
{
public:
    struct Displays
    {
        Controls::PeakMeter& outputMeter;
        std::array<ModSourceLamp, s_sourceCount>& sourceLamps;
        Controls::LedToggle& midiLed;
        VoiceDisplay& voiceDisplay;
        OperatorGrid& operators;
        PartListPanel& partList;
    };

    // onRunning(true) when the host resumes processing, (false) when it suspends, on its thread.
    EditorLiveFeed(const Displays& displays, std::function<void(bool bRunning)> onRunning)
        : _displays(displays), _onRunning(std::move(onRunning))
    {}

    // Synth::EditorNotifier.
    void processingStarted() override { _onRunning(true); }
    void processingStopped() override { _onRunning(false); }
    void blockOutput(int frames, int zero, float* const* pChannels) override;
    void partStepOutput() override;
    void midiActivity() override;
    void voicesChanged() override;
    Synth::OperatorEnvelopeFeed* getOperatorFeed(int op) override;

    // GUI thread: a new window starts with no events gathered.
    void clearEvents();
    // GUI thread: the displays follow the processing.
    void start();
    void stop();
    // GUI thread: one tick of the meter timer shows what gathered since the last.
    void tick();

private:
    Displays _displays;
    std::function<void(bool)> _onRunning;
    // Set by the audio thread, taken by the next tick: one bit each, however many events.
    std::atomic<bool> _midiEvent{false};
    std::atomic<bool> _voiceEvent{false};
};

}  // namespace Editor
