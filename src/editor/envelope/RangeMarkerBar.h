#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/PanelCache.h"
#include "editor/logic/envelope/LoopMarkers.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

namespace Synth {
class EnvelopeGroup;
}

namespace Editor {

struct LoopMarkerImages;

// What the loop bar asks of the envelope graph it lies under.
class LoopBarOwner
{
public:
    // The pointer came onto the bar (true) or left it; a marker moved or the looping switch
    // changed (true): the panel's info line shows the loop.
    virtual void notifyBarHover(bool bInside) = 0;
    // A wheel turn over the bar while the envelope loops: the graph's own wheel step, as sent.
    virtual void forwardWheel(WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~LoopBarOwner() = default;
};

// The thin strip along the bottom of an envelope graph that shows and edits the envelope's loop:
// two markers at stage boundaries, the span between them, and whether looping is on. A press
// takes the nearer marker and a drag moves it to the nearest boundary it may take (LoopMarkers.h);
// any move switches looping on, a plain right click toggles it, the middle button randomises the
// loop, Ctrl+Shift+click locks or unlocks all three loop parameters together, and the wheel goes
// to the graph while looping is on. Right clicks with Shift or Ctrl reset "Loop Start Stage" as
// every bound control resets its parameter.
//
// The bar is bound to the three loop parameters of its graph's envelope; "Loop Start Stage" is
// the template's own parameter and its lock stands for the bar. The graph gives the boundaries'
// x positions and the colours. The marker images are shared by the bars of one editor window:
// the bar of operator 0 starts a new key and owns its images.
//
// GUI thread only; changes made on other threads arrive as WM_PARAM_UPDATE.
class RangeMarkerBar : public ParamCtrlWinT<Controls::CustomWnd>
{
public:
    RangeMarkerBar(std::uint8_t operatorIndex, LoopBarOwner* pOwner);
    ~RangeMarkerBar() override;

    void setEnvelope(Synth::EnvelopeGroup* pEnvelope);
    Synth::EnvelopeGroup* envelope() const { return _pEnvelope; }
    // The x of the ends of stages 1..6 in the graph's pixels (truncated); boundary 0 stays at 0.
    void setBoundaryPositions(std::span<const float, 6> stageEndX);
    void setColours(COLORREF frameLock, COLORREF frame, COLORREF fill, const COLORREF spanPair[2],
                    const COLORREF markerPair[2]);
    // The colours of a theme for a colour state (0 carrier, 1 modulator, 2 the modulation
    // envelope); frame is the panel's background where the bar lies.
    void setThemeColours(const ColourTheme& theme, int colourState, COLORREF frame);

    LoopMarker draggedMarker() const { return _dragMarker; }
    int boundaryX(int boundary) const { return _boundaryX[static_cast<std::size_t>(boundary)]; }
    std::int32_t cacheKey() const { return _markerImages.instance(); }
    bool isMouseInside() const { return _bMouseInside; }
    // Whether the span shows the loop as running: looping on and the operator's part flag set.
    bool showsLoopRunning() const;

    // ParamUIListener.
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

    // ParamCtrlWinT hooks.
    void toggleLock(bool wholeBlock) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    bool onLeftButtonUp(UINT flags, POINT point) override;
    bool onRightButtonDown(UINT flags, POINT point) override;
    bool onRightButtonUp(UINT flags, POINT point) override { return true; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void unlinkOthers();
    void moveMarker(int x);
    void randomiseLoop();
    void paint();
    void dropSharedImages();

    LoopBarOwner* const _pOwner;
    Synth::EnvelopeGroup* _pEnvelope = nullptr;
    Controls::PanelCacheSlot<LoopMarkerImages> _markerImages;
    const std::uint8_t _operatorIndex;
    LoopMarker _dragMarker = LoopMarker::None;
    bool _bMouseInside = false;
    std::array<int, s_loopBoundaryCount> _boundaryX{};
    COLORREF _frameLockColour = 0;
    COLORREF _frameColour = 0;
    COLORREF _fillColour = 0;
    COLORREF _spanColours[2] = {0, 0};
    COLORREF _markerColours[2] = {0, 0};
};

}  // namespace Editor
