#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/meters/PeakLevels.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Controls {

// Bars of the peak level of one or more channels, with a clip mark per channel that lights when a
// sample reaches full scale and stays lit for 2.5 seconds; a click on a channel puts its mark out.
// Layout 1 puts the channels side by side with bars growing up; any other value stacks them with
// bars growing right.
//
// Threads: accumulate is called on the host's audio thread and never waits (PeakLevels);
// refresh (once per editor timer tick), painting and everything else run on the GUI thread.
// configure may only run while no audio can reach the meter.
class PeakMeter : public CustomWnd
{
public:
    PeakMeter(int channelCount, std::uint8_t option, bool bPairs, std::uint8_t layout);

    void configure(int channelCount, std::uint8_t option, bool bPairs, std::uint8_t layout);
    // clipMarks {off, on}; bars {empty, stop 1, stop 2, stop 3, stop 4}.
    void setColours(COLORREF background, const COLORREF clipMarks[2], const COLORREF bars[5]);

    // Audio thread.
    void accumulate(int frameCount, const float* const* channels)
    {
        _levels.accumulate(frameCount, channels);
    }

    // GUI thread: what was accumulated since the last refresh becomes the bars; repaints what
    // changed.
    void refresh();
    // When processing starts: everything zeroed, the clock restarted. A refresh before the first
    // start starts the clock itself.
    void start();
    // When processing stops: the peaks zeroed; the bars stay.
    void clear();

    const PeakLevels& levels() const { return _levels; }
    const PeakMeterLayout& layout() const { return _layout; }
    std::uint8_t option() const { return _option; }
    // Kept for the owner; the meter does not read it.
    std::vector<std::uint8_t> pairs;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool isSideBySide() const { return _layoutKind == 1; }
    void layoutParts() override;
    void layoutCells();
    void releaseDrawing();
    void paint();
    void buildGradient(HDC compatible, int barExtent);
    RECT innerRect() const;

    PeakLevels _levels;
    PeakMeterLayout _layout;
    std::uint8_t _option = 0;
    bool _bPairs = false;
    std::uint8_t _layoutKind = 0xFF;
    int _frameWidth = 1;

    COLORREF _background = 0x303030;
    COLORREF _clipColours[2] = {0x00FF00, 0x0000FF};
    COLORREF _barColours[5] = {0x000000, 0x00FF00, 0x00FF00, 0x00FFFF, 0x0000FF};

    // Built on demand when painting; released when the size, layout or colours change.
    std::unique_ptr<ShapeBitmap> _clipMarks[2];
    std::unique_ptr<ShapeBitmap> _meter;
    std::unique_ptr<ShapeBitmap> _gradient;
};

}  // namespace Controls
