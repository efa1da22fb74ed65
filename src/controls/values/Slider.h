#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/base/Painters.h"
#include "controls/base/RawDragT.h"
#include "controls/values/SliderNotify.h"

#include <windows.h>

#include <cstdint>
#include <utility>

namespace Controls {

// A horizontal or vertical bar over a 16-bit integer range. A click sets the value under the
// pointer and a drag follows it; Ctrl or the right button held makes the drag a fine relative one
// through raw mouse input; the wheel moves one small step (a large one with Ctrl or the right
// button). Every change reaches the parent as WM_NOTIFY with a SliderNotify whose reason tells a
// wheel step from the begin, changes and end of a pointer gesture. Button-downs are forwarded to
// the parent, so a bound control sees every click; Ctrl+Shift+click is left to the parent (the
// lock gesture).
//
// Modes follow the range: bipolar (min < 0 < max) grows from a zero line, two-position
// (max = min + 1, min >= 0) shows one half or the other, anything else grows from the start.
//
// The mouse is never left captured: release, the pointer leaving, Escape, another window taking
// the capture, a cancelled mode and destruction all end the gesture (closing it with reason End
// when it had begun) and release capture and raw input.
//
// GUI thread only; notifications are sent synchronously, before the slider repaints.
class Slider : public RawDragT<Slider>
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);

    enum class Mode : std::uint8_t
    {
        Linear = 0,
        Bipolar = 1,
        TwoPosition = 2,
    };

    Slider();

    // orientation -1 keeps the current one (0 horizontal, 1 vertical); the source is taken only
    // when it names a frame colour (flag bits 2-4).
    Slider& setup(int orientation, bool bGlow, const BackgroundSource& source, bool bScaledFrame);
    Slider& setColours(COLORREF background, COLORREF trackColour, COLORREF barColourA, COLORREF barColourB);
    // Orders the pair, derives the mode and clamps the value (no repaint, no notification).
    void setRange(std::pair<int, int> range, float displayExponent, std::int16_t smallStep,
                  std::int16_t largeStep);

    std::int16_t getValue() const { return _value; }
    // Clamps; invalidates (without erasing) when it changed and repaint is set. Never notifies.
    bool setValue(int v, bool bRepaint);
    float getNormValue() const;
    bool setNormValue(float x, bool bRepaint);
    void notifyParent(SliderReason reason);

    // The look of a locked parameter: a fixed background colour in place of the parent's.
    void setBackgroundOverride(bool bOverridden, COLORREF colour);
    bool isBackgroundOverridden() const { return _look.highlighted != 0; }
    COLORREF background() const { return _look.background; }
    COLORREF currentBackground() const { return _look.currentBackground; }

    std::int16_t minimum() const { return _min; }
    std::int16_t maximum() const { return _max; }
    Mode mode() const { return _mode; }
    std::uint8_t orientation() const { return _orientation; }
    bool isHovered() const { return _bHover; }
    bool isDragging() const { return _bDragging; }
    COLORREF trackHighlight() const { return _trackHighlight; }
    COLORREF trackColour() const { return _trackColour; }
    COLORREF barColour(int end) const { return _barColours[end != 0 ? 1 : 0]; }

    // The track inside the frame: the client rectangle deflated by the frame width.
    RECT trackRect() const;
    // The lit part of the track for the current value.
    RECT barRect() const;
    // The value a point of the client area maps to (before clamping to a changed value).
    int valueFromPoint(POINT p) const;
    // The raw movement per step of a fine drag over this track.
    int fineStepSize() const;

    // Paints the track and the bar; the range bar draws with it too. The gradient puts colours[1]
    // at the bar's value end (right or top; left or bottom for a negative bipolar value).
    static void drawBar(ui::Dc* dc, int frameWidth, const RECT& track, const RECT& bar,
                        std::uint8_t orientation, COLORREF trackColour, const COLORREF colours[2], bool bGlow,
                        bool bNegative);
    // Each channel x 0.8, rounded: the look of a dimmed widget.
    static COLORREF dimmedColour(COLORREF c);

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override { layoutParts(); }

private:
    friend class RawDragT<Slider>;

    void layoutParts() override;
    void paint();
    bool setValueFromPoint(POINT p, SliderReason reason);
    void forwardToParent(UINT msg, WPARAM wParam, LPARAM lParam);
    void beginFineDrag();
    void applyRawSteps(int n);
    void rawDragEnded();
    void cancelGesture();
    void beginGestureOnce();

    WidgetBackground _look;
    std::uint8_t _orientation = 0;
    Mode _mode = Mode::TwoPosition;
    bool _bGlow = true;
    bool _bHover = false;
    bool _bDragging = false;
    bool _bGestureBegun = false;
    bool _bScaledFrame = true;
    std::int16_t _value = 0;
    std::int16_t _min = 0;
    std::int16_t _max = 1;
    std::int16_t _smallStep = 1;
    std::int16_t _largeStep = 4;
    float _displayExponent = 1.0f;
    COLORREF _barColours[2] = {0x505050, 0xE0E0E0};
    COLORREF _trackColour = 0x202020;
    COLORREF _trackHighlight = 0x2A2A2A;
};

// Each channel plus 10, capped at 255: a track under the pointer.
COLORREF trackHighlightOf(COLORREF c);

}  // namespace Controls
