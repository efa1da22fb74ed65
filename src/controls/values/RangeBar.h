#pragma once

#include "controls/base/Painters.h"
#include "controls/base/RawDragT.h"
#include "controls/values/SliderNotify.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Controls {

// A span inside an integer range: a low and a high end, each with its value as text (the low one
// right-aligned on the left, the high one on the right), and a bar between them lit from low to
// high. A click moves the nearer end (ties go to the high end), a drag moves it directly or, with
// Ctrl or the right button, in fine steps through raw mouse input, and the wheel nudges the end
// nearer to the pointer. The ends never cross: low stays at least one below high.
//
// Every change calls valueChanged with a SliderReason; the bound range bar writes its parameters
// there. As with the slider, the mouse is never left captured: release, leave, Escape, capture
// loss, a cancelled mode and destruction end the gesture.
//
// GUI thread only.
class RangeBar : public RawDragT<RangeBar>
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    enum End : int
    {
        Low = 0,
        High = 1,
    };

    RangeBar();

    RangeBar& setup(int labelWidth, int barThickness, bool bGlow, const BackgroundSource& source);
    RangeBar& setColours(COLORREF background, COLORREF trackColour, COLORREF barColourA, COLORREF barColourB,
                         COLORREF textColour);
    // Orders the pair and pulls both ends inside, low below high where the range allows.
    virtual void setRange(std::pair<int, int> range);
    virtual void getValueTexts(std::string out[2]);
    // reason: a SliderReason code. Nothing here.
    virtual void valueChanged(int reason) {}

    // Constrains v against the other end and the range; answers whether the end moved.
    bool setEnd(int end, int v);
    void setNormValue(int end, float x, bool bRepaint);
    // Both ends from a pair of values as fractions, as rangeBarEnds places them: what the bar
    // showed before plays no part.
    void setNormValues(float low, float high, bool bRepaint);
    float getNormValue(int end) const;
    std::int16_t value(int end) const { return _values[end]; }

    // The look of a locked parameter: a fixed background colour in place of the parent's.
    void setBackgroundOverride(bool bOverridden, COLORREF colour);
    bool isBackgroundOverridden() const { return _look.highlighted != 0; }
    COLORREF background() const { return _look.background; }
    COLORREF currentBackground() const { return _look.currentBackground; }

    std::int16_t minimum() const { return _min; }
    std::int16_t maximum() const { return _max; }
    int activeEnd() const { return _activeEnd; }
    bool isHovered() const { return _bHover; }
    bool isDragging() const { return _bDragging; }
    const RECT& barRect() const { return _barRect; }
    const RECT& lowTextRect() const { return _textRects[0]; }
    const RECT& highTextRect() const { return _textRects[1]; }
    // The lit part of the bar.
    RECT litRect() const;
    int valueFromPoint(POINT p) const;
    int nearerEnd(int v) const;
    int fineStepSize() const;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override { layoutParts(); }
    void eraseBackground(ui::Dc* dc) override;

private:
    friend class RawDragT<RangeBar>;

    void layoutParts() override;
    void paint();
    void beginGestureOnce();
    void applyRawSteps(int n);
    void rawDragEnded();
    void cancelGesture();

    BackgroundProvider* _pProvider = nullptr;
    WidgetBackground _look;
    std::int16_t _min = 0;
    std::int16_t _max = 1;
    std::int16_t _values[2] = {0, 1};
    std::int8_t _activeEnd = -1;
    std::int16_t _labelWidth = -1;
    std::int16_t _barThickness = 8;
    std::int16_t _fontSize = 83;
    RECT _barRect{};
    RECT _textRects[2]{};
    COLORREF _trackColour = 0x202020;
    COLORREF _trackHighlight = 0x2A2A2A;
    COLORREF _barColours[2] = {0xE0E0E0, 0xE0E0E0};
    COLORREF _textColour = 0x080808;
    bool _bHover = false;
    bool _bDragging = false;
    bool _bGestureBegun = false;
    bool _bGlow = true;
};

}  // namespace Controls
