/*
 * A horizontal bar with two ends that select a range of integers, with the two values written left
 * and right of it. Pointer, wheel and fine-drag input all change an end through setEnd, which
 * keeps the ends in range and in order and tells whether anything moved; the owner then hears of
 * it through valueChanged. A press picks the nearer end, and that end stays active for the drag.
 * Fine dragging takes relative steps instead of the pointer's position and can alternate with
 * normal dragging while the button is held. layoutParts must have run before points can be turned
 * into values.
 */
#include "controls/values/RangeBar.h"

#include "Parameters/GuiServices.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/Slider.h"
#include "controls/values/ValueRange.h"

#include <windowsx.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Controls {

namespace {

constexpr int kFontTenths = 83;

bool fineKeys(WPARAM keys)
{
    return (keys & (MK_CONTROL | MK_RBUTTON)) != 0;
}

POINT pointOf(LPARAM lParam)
{
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

std::string decimal(int v)
{
    // The longest int, -2147483648, has 11 characters, so the conversion cannot run out of room.
    char text[12];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

}  // namespace

RangeBar::RangeBar() : RawDragT<RangeBar>(0, nullptr, 0)
{
    _look.background = 0x303030;
    _look.currentBackground = 0x303030;
}

RangeBar& RangeBar::setup(int labelWidth, int barThickness, bool bGlow, const BackgroundSource& source)
{
    // Both sizes are stored unscaled and take effect at the next layoutParts.
    _labelWidth = static_cast<std::int16_t>(labelWidth);
    _barThickness = static_cast<std::int16_t>(barThickness);
    _bGlow = bGlow;
    // The two tests are independent: a source can serve as provider, as the look's source or as
    // both, and without the matching bits the earlier setting stays.
    if ((source.flags & 0x03) != 0)
        _pProvider = source.provider;
    if ((source.flags & 0x1C) != 0)
        _look.source = source;
    return *this;
}

RangeBar& RangeBar::setColours(COLORREF background, COLORREF trackColour, COLORREF barColourA,
                               COLORREF barColourB, COLORREF textColour)
{
    if (background != keepColour)
        _look.setColour(background);
    if (trackColour != keepColour) {
        _trackColour = trackColour;
        // Derived from the track colour, so the two must change together.
        _trackHighlight = trackHighlightOf(trackColour);
    }
    if (barColourA != keepColour)
        _barColours[0] = barColourA;
    if (barColourB != keepColour)
        _barColours[1] = barColourB;
    if (textColour != keepColour)
        _textColour = textColour;
    return *this;
}

void RangeBar::setBackgroundOverride(bool bOverridden, COLORREF colour)
{
    _look.setOverride(bOverridden, colour);
}

void RangeBar::setRange(std::pair<int, int> range)
{
    _min = static_cast<std::int16_t>(std::min(range.first, range.second));
    _max = static_cast<std::int16_t>(std::max(range.first, range.second));
    int low = std::clamp(std::min<int>(_values[Low], _values[High] - 1), int{_min}, int{_max});
    // Measures from the low end already moved. With ends 0 and 5 and a new range of 10 to 20, low
    // becomes 10 and high 11.
    const int high = std::clamp(std::max<int>(_values[High], low + 1), int{_min}, int{_max});
    // A range below both ends pulls them onto its top: keep them apart there too.
    if (low >= high && _min < _max)
        low = high - 1;
    // For ends 20 and 30 and a new range of 0 to 10, both were clamped to 10 and low was then set
    // to 9. In a range of a single value both ends hold that value.
    _values[Low] = static_cast<std::int16_t>(low);
    _values[High] = static_cast<std::int16_t>(high);
}

void RangeBar::getValueTexts(std::string out[2])
{
    out[0] = decimal(_values[Low]);
    out[1] = decimal(_values[High]);
}

// An end stops one short of the other instead of crossing it: with ends 3 and 7, moving the low
// one to 9 stores 6. The answer is false when the stored value stays the same, and callers use
// that to skip notification and repaint.
bool RangeBar::setEnd(int end, int v)
{
    const int constrained = end == Low ? std::min(v, _values[High] - 1) : std::max(v, _values[Low] + 1);
    const auto stored = static_cast<std::int16_t>(std::clamp(constrained, int{_min}, int{_max}));
    std::int16_t& slot = _values[end == Low ? Low : High];
    if (stored == slot)
        return false;
    slot = stored;
    return true;
}

void RangeBar::setNormValue(int end, float x, bool bRepaint)
{
    // Neither this nor setNormValues calls valueChanged, so values set by the program are not
    // reported as the user's.
    if (setEnd(end, valueFromNorm(x, _min, _max)) && bRepaint && hwnd() != nullptr)
        invalidate(true);
}

void RangeBar::setNormValues(float low, float high, bool bRepaint)
{
    // Both ends are worked out together because setting them in turn would catch on the old value
    // of the other: going from 2 and 4 to 6 and 8, the low end would stop at 3.
    const RangeEnds ends =
        rangeBarEnds(valueFromNorm(low, _min, _max), valueFromNorm(high, _min, _max), _min, _max);
    const bool bMoved = ends.low != _values[Low] || ends.high != _values[High];
    _values[Low] = static_cast<std::int16_t>(ends.low);
    _values[High] = static_cast<std::int16_t>(ends.high);
    if (bMoved && bRepaint && hwnd() != nullptr)
        invalidate(true);
}

float RangeBar::getNormValue(int end) const
{
    return normFromValue(_values[end == Low ? Low : High], _min, _max);
}

int RangeBar::valueFromPoint(POINT p) const
{
    const int span = _barRect.right - _barRect.left - 1;
    float f = span > 0 ? static_cast<float>(p.x - _barRect.left) / static_cast<float>(span) : 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    return _min + std::min(static_cast<int>(static_cast<float>(_max - _min + 1) * f), _max - _min);
}

int RangeBar::nearerEnd(int v) const
{
    // A tie goes to the high end: with ends 4 and 6, a press at 5 moves the 6.
    return std::abs(v - _values[High]) <= std::abs(v - _values[Low]) ? High : Low;
}

int RangeBar::fineStepSize() const
{
    return fineStepFor(_barRect.right - _barRect.left, _min, _max);
}

void RangeBar::layoutParts()
{
    // A new size changes which value a pixel stands for, so a running drag is ended first.
    if (_bDragging || isRawDragRunning())
        cancelGesture();
    _bHover = false;
    const RECT c = getClientRect();
    if (IsRectEmpty(&c))
        return;
    const ScalePair scale = getUIScale(hwnd());
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    _fontSize = static_cast<std::int16_t>(roundHalfAway(static_cast<float>(kFontTenths) * getScaleFactor()));
    const int w = std::max(roundHalfAway(static_cast<float>(_labelWidth) * scale.x()), 0);
    _textRects[Low] = RECT{0, 0, w, ch};
    _textRects[High] = RECT{cw - w, 0, cw, ch};
    const int f = roundHalfAway(scale.x());
    _pixelUnit = static_cast<std::int8_t>(f);
    _look.frameWidth = static_cast<std::int8_t>(f);
    const int t = roundHalfAway(static_cast<float>(_barThickness) * scale.y());
    // _barRect is the track without its frame, which paint draws f pixels outside it. At scale 1
    // with labels of 30, a thickness of 10 and a client area of 200 by 20, the track runs from 32
    // to 168 and from 6 to 14.
    _barRect.left = w + 1 + f;
    _barRect.right = cw - w - f - 1;
    _barRect.top = (ch - t) / 2 + f;
    _barRect.bottom = _barRect.top + t - 2 * f;
}

void RangeBar::beginGestureOnce()
{
    // Begin goes out with the first real change, so a drag that moves nothing does not open a
    // gesture here.
    if (_bGestureBegun)
        return;
    _bGestureBegun = true;
    valueChanged(static_cast<int>(SliderReason::Begin));
}

void RangeBar::applyRawSteps(int n)
{
    // The steps count from the current value, so the end does not jump to the pointer.
    if (_activeEnd < 0 || !setEnd(_activeEnd, _values[_activeEnd] + n))
        return;
    beginGestureOnce();
    valueChanged(static_cast<int>(SliderReason::Change));
    invalidate(false);
}

void RangeBar::rawDragEnded()
{
    // The fine part of a gesture is closed for the host; a pointer drag that follows opens a new one.
    if (!_bGestureBegun)
        return;
    _bGestureBegun = false;
    valueChanged(static_cast<int>(SliderReason::End));
}

void RangeBar::cancelGesture()
{
    const bool bWasDragging = _bDragging;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
    // once and that handler would otherwise come back here.
    _bDragging = false;
    // While a fine drag runs, End is left to rawDragEnded; sending it here as well would risk
    // closing the gesture twice.
    if (isRawDragRunning())
        endRawDrag();
    else if (bWasDragging && _bGestureBegun)
        valueChanged(static_cast<int>(SliderReason::End));
    _bGestureBegun = false;
    _activeEnd = -1;
    if (hwnd() != nullptr && GetCapture() == hwnd())
        ReleaseCapture();
}

LRESULT RangeBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN: {
        RawDragT::windowProc(msg, wParam, lParam);
        if ((wParam & MK_CONTROL) != 0 && (wParam & MK_SHIFT) != 0)
            return 0;
        const POINT p = pointOf(lParam);
        // A press on the labels or the margin belongs to the parent and is passed on in the
        // parent's coordinates.
        if (!PtInRect(&_barRect, p)) {
            if (const HWND parent = GetParent(hwnd())) {
                POINT q = p;
                MapWindowPoints(hwnd(), parent, &q, 1);
                SendMessageA(parent, msg, wParam, MAKELPARAM(q.x, q.y));
            }
            return 0;
        }
        if (hwnd() == nullptr)
            return 0;
        _bDragging = true;
        _bGestureBegun = false;
        SetCapture(hwnd());
        const int v = valueFromPoint(p);
        _activeEnd = static_cast<std::int8_t>(nearerEnd(v));
        // A fine press leaves the value alone; a normal press moves the end to the pointer, and
        // Begin is sent with the new value already stored.
        if (fineKeys(wParam)) {
            beginRawDrag(0, 1, fineStepSize());
        } else if (setEnd(_activeEnd, v)) {
            _bGestureBegun = true;
            valueChanged(static_cast<int>(SliderReason::Begin));
            invalidate(true);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (trackPointerEntry(_bHover))
            InvalidateRect(hwnd(), &_barRect, FALSE);
        if (!_bDragging || abandoned())
            return 0;
        if (fineKeys(wParam)) {
            if (!isRawDragRunning())
                beginRawDrag(0, 1, fineStepSize());
            // With raw input registered the movement arrives as steps through applyRawSteps; using
            // the pointer's position too would apply it twice. Without it, the position is used
            // even with the fine keys held.
            if (_drag.rawRegistered)
                return 0;
        } else if (isRawDragRunning()) {
            endRawDrag();
        }
        const int v = valueFromPoint(pointOf(lParam));
        if (_activeEnd < 0)
            _activeEnd = static_cast<std::int8_t>(nearerEnd(v));
        if (setEnd(_activeEnd, v)) {
            beginGestureOnce();
            valueChanged(static_cast<int>(SliderReason::Change));
            invalidate(true);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!_bDragging)
            return 0;
        // Cleared first so that the release of the capture below is not taken for a cancelled
        // drag.
        _bDragging = false;
        if (GetCapture() == hwnd())
            ReleaseCapture();
        if (isRawDragRunning()) {
            endRawDrag();
            return 0;
        }
        const int v = valueFromPoint(pointOf(lParam));
        if (_activeEnd < 0)
            _activeEnd = static_cast<std::int8_t>(nearerEnd(v));
        // The position of the release is stored before End is sent, so End carries the final value
        // without a separate Change.
        const bool bChanged = setEnd(_activeEnd, v);
        valueChanged(static_cast<int>(SliderReason::End));
        if (bChanged)
            invalidate(true);
        _activeEnd = -1;
        return 0;
    }
    case WM_MOUSEWHEEL: {
        RawDragT::windowProc(msg, wParam, lParam);
        POINT p = pointOf(lParam);
        // Wheel messages give screen coordinates, unlike the button and move messages.
        ScreenToClient(hwnd(), &p);
        const int end = nearerEnd(valueFromPoint(p));
        const int step = fineKeys(GET_KEYSTATE_WPARAM(wParam)) ? 4 : 1;
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (isWheelDownPositive(WheelTarget::ValueControls))
            delta = -delta;
        // The sign of the delta alone counts, so a larger turn reported in one message still moves
        // the nearer end by one step size.
        if (setEnd(end, _values[end] + (delta > 0 ? step : -step))) {
            valueChanged(static_cast<int>(SliderReason::WheelStep));
            invalidate(true);
        }
        return TRUE;
    }
    case WM_MOUSELEAVE:
        _bHover = false;
        invalidate(true);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so no button release will arrive and the gesture has to
        // be closed here.
        if (_bDragging && reinterpret_cast<HWND>(lParam) != hwnd())
            cancelGesture();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_CANCELMODE:
    case WM_DESTROY:
        cancelGesture();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_PAINT:
        paint();
        return 0;
    default:
        return RawDragT::windowProc(msg, wParam, lParam);
    }
}

void RangeBar::eraseBackground(ui::Dc* dc)
{
    RECT box{};
    if (_pProvider != nullptr && dc->getClipBox(box) != NULLREGION && !IsRectEmpty(&box))
        _pProvider->drawBackground(this, &box, dc);
}

RECT RangeBar::litRect() const
{
    RECT s = _barRect;
    const int d = _barRect.right - _barRect.left;
    const float r = static_cast<float>(_max - _min);
    // Rounds a value's share of the width to a pixel. On a track from 32 to 168 with a range of 0
    // to 10, the value 5 lands at 32 + 68 = 100. An empty range puts everything at the left edge.
    auto at = [&](int v) {
        return _barRect.left +
               (r > 0.0f ? roundHalfAway(static_cast<float>(v - _min) / r * static_cast<float>(d)) : 0);
    };
    s.left = at(_values[Low]);
    s.right = at(_values[High]);
    // Close values can fall on the same pixel; the lit part is then widened to one pixel, to the
    // left if it already touches the right edge.
    if (s.left == s.right) {
        if (s.right + 1 <= _barRect.right)
            ++s.right;
        else
            --s.left;
    }
    return s;
}

void RangeBar::paint()
{
    ClientPaintDC dc(this);
    const int f = _pixelUnit;
    RECT frame = _barRect;
    InflateRect(&frame, f, f);
    paintWidgetBackground(_look, this, &dc, &frame, 2);
    Slider::drawBar(&dc, f, _barRect, litRect(), 0, _bHover ? _trackHighlight : _trackColour, _barColours,
                    _bGlow, false);

    std::string texts[2];
    getValueTexts(texts);
    const HFONT font = getFont(1, _fontSize);
    const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(_textColour);
    RECT low = _textRects[Low], high = _textRects[High];
    // The low value is aligned right and the high value left, so both stand next to the bar.
    dc.drawText(texts[0].c_str(), static_cast<int>(texts[0].size()), low,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    dc.drawText(texts[1].c_str(), static_cast<int>(texts[1].size()), high, DT_SINGLELINE | DT_VCENTER);
    // The previous font goes back in before the paint context ends, so the context does not keep
    // hold of the one from getFont.
    if (oldFont != nullptr)
        dc.selectObject(oldFont);
}

}  // namespace Controls
