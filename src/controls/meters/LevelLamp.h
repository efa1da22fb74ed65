#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/meters/LampLevel.h"

#include <windows.h>

#include <cstdint>
#include <memory>

namespace Controls {

// A small lamp whose brightness follows the mean of a signal in 63 steps: the audio side hands it
// blocks of lane-width samples, the GUI side's meter tick turns the mean since the previous tick
// into a step and repaints only when the step changes, by copying one of 63 pre-rendered frames.
//
// Threads: accumulate runs on the host's audio thread and never waits (LampLevel); everything else
// on the GUI thread.
class LevelLamp : public CustomWnd
{
public:
    // provider: the parent's background, whose colour frames the lamp; required.
    LevelLamp(BackgroundProvider* provider, bool bBipolar, bool bLog);

    // Audio thread: one block of lanes() samples (the processor level's lane count).
    void accumulate(const float* block) { _level.accumulate(block); }
    int lanes() const { return _level.lanes(); }
    // GUI thread, once per meter tick.
    void refresh();
    void setColour(COLORREF colour);
    int step() const { return _step; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    RECT lampRect() const;
    void layoutParts() override { updateFrameWidth(); }
    void updateFrameWidth();
    void buildStrip(HDC compatible, int width, int height);
    void paint();

    BackgroundProvider* _pProvider;
    LampLevel _level;
    COLORREF _colour = 0;
    std::uint8_t _step = 0;
    bool _bBipolar;
    bool _bLog;
    std::unique_ptr<ShapeBitmap> _strip;
};

}  // namespace Controls
