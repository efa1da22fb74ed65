#pragma once

namespace Synth {

// The live envelope display of one operator in the editor: the audio thread pushes each step's
// envelope levels of the newest voice. It never waits.
class OperatorEnvelopeFeed
{
public:
    // count (4 or 8) levels of one step.
    virtual void push(const float* pLevels, int count) = 0;

protected:
    ~OperatorEnvelopeFeed() = default;
};

// How the engine side tells the editor what happens on the audio side. The editor's main window
// implements it and installs it with Engine::setEditorNotifier while its window exists; the engine
// hands it to the current part only, so only the part the editor shows feeds the live displays.
//
// The audio-thread operations only add into accumulators and set events that the editor's timer
// polls: they never wait and never touch a window.
class EditorNotifier
{
public:
    // Host resume: the editor starts its meter timer.
    virtual void processingStarted() = 0;
    // Host suspend: the editor stops the timer and clears its meters.
    virtual void processingStopped() = 0;
    // Audio thread, once per host block after the last step: the block's output, `frames` frames
    // per channel from frame 0. The engine passes 0 as the second argument.
    virtual void blockOutput(int frames, int zero, float* const* pChannels) = 0;
    // Audio thread, once per step of the part the editor shows: the source lamps read the part's
    // modulator outputs.
    virtual void partStepOutput() = 0;
    // Audio thread: a MIDI event arrived.
    virtual void midiActivity() = 0;
    // Audio thread: a voice of the shown part started, was released or stopped.
    virtual void voicesChanged() = 0;
    // Audio thread: the envelope display of operator op (0..5), or none when it shows nothing.
    virtual OperatorEnvelopeFeed* getOperatorFeed(int /*op*/) { return nullptr; }

protected:
    ~EditorNotifier() = default;
};

}  // namespace Synth
