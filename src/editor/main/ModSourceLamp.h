#pragma once

#include "controls/meters/LevelLamp.h"

#include <atomic>

namespace Editor {

// The activity lamp of one part modulator in the main window: a bipolar, linear level lamp that
// knows where its modulator writes each step's output. The editor points it at the shown part's
// modulator; the audio thread's step feed adds that output into the lamp, the meter timer repaints.
//
// Threads: setSource on the GUI thread; feed on the audio thread (it reads the pointer once and
// never waits). A part's modulator outputs live as long as the part, and the editor moves the
// lamps to the next part before the engine lets a shown part go.
class ModSourceLamp : public Controls::LevelLamp
{
public:
    explicit ModSourceLamp(Controls::BackgroundProvider* provider) : LevelLamp(provider, true, false) {}

    void setSource(const float* pOutput) { _pSource.store(pOutput, std::memory_order_release); }
    const float* source() const { return _pSource.load(std::memory_order_acquire); }
    // Audio thread: adds the source's current output; nothing without a source.
    void feed()
    {
        if (const float* p = source())
            accumulate(p);
    }

private:
    std::atomic<const float*> _pSource{nullptr};
};

}  // namespace Editor
