/*
 * Turns mouse input into a clamped 16-bit value, reports it to the parent window and draws the bar
 * that shows it. windowProc sends pointer positions through valueFromPoint and setValueFromPoint,
 * while fine drags arrive as step counts in applyRawSteps; both store _value before notifying, so
 * the parent reads the new value, and the repaint is requested last. _bDragging and _bGestureBegun
 * track a gesture, and cancelGesture closes one that is interrupted. layoutParts must run before
 * hit testing or painting, since it sets the frame width that trackRect deflates by. For drawing,
 * barRect maps the value back to a rectangle that drawBar fills.
 */
#include "controls/values/Slider.h"

#include "Parameters/GuiServices.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/drawing/PixelCanvas.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/ValueRange.h"
#include "platform/ui/GdiObjects.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Controls {

namespace {

bool fineKeys(WPARAM keys)
{
    return (keys & (MK_CONTROL | MK_RBUTTON)) != 0;
}

POINT pointOf(LPARAM lParam)
{
    // The macros sign-extend, which matters while the mouse is captured: a pointer 5 pixels left
    // of the window is -5, where a plain LOWORD would give 65531.
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

int width(const RECT& r)
{
    return r.right - r.left;
}

int height(const RECT& r)
{
    return r.bottom - r.top;
}

}  // namespace

COLORREF trackHighlightOf(COLORREF c)
{
    // RGB keeps only the low byte of a channel, so without the cap 250 would become 260 and wrap
    // to 4.
    auto up = [](int ch) { return std::min(ch + 10, 255); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF Slider::dimmedColour(COLORREF c)
{
    // Adding 0.5 before the truncating cast rounds to nearest: 224 gives 179.2 + 0.5 and becomes
    // 179.
    auto dim = [](int ch) {
        return std::clamp(static_cast<int>(static_cast<float>(ch) * 0.8f + 0.5f), 0, 255);
    };
    return RGB(dim(GetRValue(c)), dim(GetGValue(c)), dim(GetBValue(c)));
}

Slider::Slider() : RawDragT<Slider>(0, nullptr, 0)
{
    _look.background = 0x303030;
    _look.currentBackground = 0x303030;
}

Slider& Slider::setup(int orientation, bool bGlow, const BackgroundSource& source, bool bScaledFrame)
{
    if (orientation != -1)
        _orientation = static_cast<std::uint8_t>(orientation != 0 ? 1 : 0);
    _bGlow = bGlow;
    if ((source.flags & 0x1C) != 0)
        _look.source = source;
    // Only stored here; layoutParts reads it to pick the scale, so a change takes effect at the
    // next layout.
    _bScaledFrame = bScaledFrame;
    return *this;
}

Slider& Slider::setColours(COLORREF background, COLORREF trackColour, COLORREF barColourA,
                           COLORREF barColourB)
{
    if (background != keepColour)
        _look.setColour(background);
    if (trackColour != keepColour)
        _trackColour = trackColour;
    _trackHighlight = trackHighlightOf(_trackColour);
    if (barColourA != keepColour)
        _barColours[0] = barColourA;
    if (barColourB != keepColour)
        _barColours[1] = barColourB;
    return *this;
}

void Slider::setBackgroundOverride(bool bOverridden, COLORREF colour)
{
    _look.setOverride(bOverridden, colour);
}

void Slider::setRange(std::pair<int, int> range, float displayExponent, std::int16_t smallStep,
                      std::int16_t largeStep)
{
    // The pair is ordered first because std::clamp, used below and in setValue and valueFromPoint,
    // requires _min <= _max.
    _min = static_cast<std::int16_t>(std::min(range.first, range.second));
    _max = static_cast<std::int16_t>(std::max(range.first, range.second));
    _displayExponent = displayExponent;
    _smallStep = smallStep;
    _largeStep = largeStep;
    // Ranges -50..50, 3..4 and 0..100 give bipolar, two-position and linear. Equal ends such as
    // 0..0 also become linear, whose bar code guards against an empty range.
    if (_min < 0 && _max > 0)
        _mode = Mode::Bipolar;
    else if (std::abs(_max) - std::abs(_min) == 1)
        _mode = Mode::TwoPosition;
    else
        _mode = Mode::Linear;
    _value = static_cast<std::int16_t>(std::clamp<int>(_value, _min, _max));
}

// Answers false when v clamps to the current value, so wheel or raw steps pushed past an end
// neither notify nor repaint.
bool Slider::setValue(int v, bool bRepaint)
{
    const auto clamped = static_cast<std::int16_t>(std::clamp<int>(v, _min, _max));
    if (clamped == _value)
        return false;
    _value = clamped;
    if (bRepaint && hwnd() != nullptr)
        invalidate(false);
    return true;
}

float Slider::getNormValue() const
{
    return normFromValue(_value, _min, _max);
}

bool Slider::setNormValue(float x, bool bRepaint)
{
    return setValue(valueFromNorm(x, _min, _max), bRepaint);
}

void Slider::notifyParent(SliderReason reason)
{
    // SendMessageA returns only after the parent has handled the message, so the notification can
    // live on the stack; a handler must not keep its address.
    SliderNotify notify{{hwnd(), static_cast<UINT_PTR>(getDlgCtrlID()), s_valueNotifyCode},
                        static_cast<std::int32_t>(reason)};
    SendMessageA(GetParent(hwnd()), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
}

RECT Slider::trackRect() const
{
    RECT r = getClientRect();
    InflateRect(&r, -_pixelUnit, -_pixelUnit);
    return r;
}

int Slider::valueFromPoint(POINT p) const
{
    const RECT r = trackRect();
    const bool bVertical = _orientation == 1;
    // One less than the length, so the last pixel reaches exactly 1.0. A track of one pixel or
    // less skips the division by zero.
    const int span = (bVertical ? height(r) : width(r)) - 1;
    float f = 0.0f;
    if (span > 0)
        f = static_cast<float>(bVertical ? p.y - r.top : p.x - r.left) / static_cast<float>(span);
    f = std::clamp(f, 0.0f, 1.0f);
    // Screen y grows downward, but a vertical slider grows upward.
    if (bVertical)
        f = 1.0f - f;
    // An exponent of 2 turns the middle, 0.5, into 0.25 and so gives low values more of the track;
    // barRect applies the inverse in linear mode.
    if (_displayExponent != 1.0f)
        f = std::pow(f, _displayExponent);
    int v = 0;
    if (_mode == Mode::Bipolar) {
        // m is where zero lies on the track, and each side is scaled on its own. For -50..50, m is
        // 0.5; f = 0.25 gives e = -0.25, which is half of the negative side, so -25. Neither
        // divisor can be zero because this mode needs _min < 0 < _max.
        const float m = static_cast<float>(-_min) / static_cast<float>(_max - _min);
        const float e = f - m;
        v = e >= 0.0f ? static_cast<int>(e / (1.0f - m) * static_cast<float>(_max))
                      : static_cast<int>(e / -m * static_cast<float>(_min));
    } else {
        // Gives the values equal shares of the track. For 0..3, f = 0.49 gives 1.96 and so 1; f =
        // 1.0 gives 4, which the inner min brings back to 3.
        v = _min + std::min(static_cast<int>(static_cast<float>(_max - _min + 1) * f), _max - _min);
    }
    // Snaps to multiples of the step counted from zero, not from _min. With step 5, 13 leaves 3
    // and goes up to 15, while 12 leaves 2 and goes down to 10.
    if (_smallStep > 1) {
        const int r = v % _smallStep;
        if (r > _smallStep / 2)
            v = std::min(v + _smallStep - r, int{_max});
        else
            v -= r;
    }
    // Snapping down can pass _min: with step 5 and a minimum of 6, 7 snaps to 5 and is pulled back
    // to 6.
    return std::clamp<int>(v, _min, _max);
}

// An unchanged value is reported only for End, so the parent still hears of the release. A click
// that changes nothing sends no Begin; the first Change that moves the value sends it through
// beginGestureOnce.
bool Slider::setValueFromPoint(POINT p, SliderReason reason)
{
    const int v = valueFromPoint(p);
    const bool bChanged = v != _value;
    _value = static_cast<std::int16_t>(v);
    if (!bChanged && reason != SliderReason::End)
        return false;
    if (reason == SliderReason::Change)
        beginGestureOnce();
    notifyParent(reason);
    if (reason == SliderReason::Begin)
        _bGestureBegun = true;
    return bChanged;
}

void Slider::beginGestureOnce()
{
    if (_bGestureBegun)
        return;
    // Set before notifying, so a handler that leads back here cannot cause a second Begin.
    _bGestureBegun = true;
    notifyParent(SliderReason::Begin);
}

int Slider::fineStepSize() const
{
    const RECT r = trackRect();
    return fineStepFor(_orientation == 1 ? height(r) : width(r), _min, _max);
}

void Slider::beginFineDrag()
{
    beginRawDrag(_orientation, 1, fineStepSize());
}

void Slider::applyRawSteps(int n)
{
    // A positive n lowers a vertical slider and raises a horizontal one. setValue runs before the
    // notifications, so steps stopped by the end of the range open no gesture.
    const int target = _orientation == 1 ? _value - n : _value + n;
    if (!setValue(target, false))
        return;
    beginGestureOnce();
    notifyParent(SliderReason::Change);
    invalidate(false);
}

void Slider::rawDragEnded()
{
    // The fine part of a gesture is closed for the host; a pointer drag that follows opens a new one.
    if (!_bGestureBegun)
        return;
    _bGestureBegun = false;
    notifyParent(SliderReason::End);
}

void Slider::cancelGesture()
{
    const bool bWasDragging = _bDragging;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED synchronously; with the flag
    // still set, that message would call this method again.
    _bDragging = false;
    // While raw input runs, End is left to rawDragEnded; sending it here as well would close the
    // gesture twice.
    if (isRawDragRunning())
        endRawDrag();
    else if (bWasDragging && _bGestureBegun)
        notifyParent(SliderReason::End);
    _bGestureBegun = false;
    if (hwnd() != nullptr && GetCapture() == hwnd())
        ReleaseCapture();
}

void Slider::forwardToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = GetParent(hwnd());
    if (parent == nullptr)
        return;
    // The point is relative to the slider, so it is remapped to the parent's client area for the
    // parent's own hit testing.
    POINT p = pointOf(lParam);
    MapWindowPoints(hwnd(), parent, &p, 1);
    SendMessageA(parent, msg, wParam, MAKELPARAM(p.x, p.y));
}

void Slider::layoutParts()
{
    // A fine drag's step size comes from the old track length, so a running gesture ends before
    // the layout changes.
    if (_bDragging || isRawDragRunning())
        cancelGesture();
    _bHover = false;
    const ScalePair scale = _bScaledFrame ? getUIScale(hwnd()) : getDpiScale(hwnd());
    _pixelUnit = static_cast<std::int8_t>(roundHalfAway(scale.x()));
    _look.frameWidth = _pixelUnit;
}

LRESULT Slider::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN: {
        RawDragT::windowProc(msg, wParam, lParam);
        forwardToParent(msg, wParam, lParam);
        if ((wParam & MK_CONTROL) != 0 && (wParam & MK_SHIFT) != 0)
            return 0;
        // The parent handles the forwarded click synchronously and may have destroyed this window
        // meanwhile.
        if (hwnd() == nullptr)
            return 0;
        _bDragging = true;
        _bGestureBegun = false;
        SetCapture(hwnd());
        // A fine drag starts from the current value, so the click itself does not make it jump to
        // the pointer.
        if (fineKeys(wParam))
            beginFineDrag();
        else if (setValueFromPoint(pointOf(lParam), SliderReason::Begin))
            invalidate(false);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (trackPointerEntry(_bHover))
            invalidate(false);
        if (!_bDragging)
            return 0;
        if (abandoned())
            return 0;
        if (fineKeys(wParam)) {
            if (!isRawDragRunning())
                beginFineDrag();
            // Raw input now supplies the movement. If it could not be registered, the code falls
            // through and the drag follows the pointer directly.
            if (_drag.rawRegistered)
                return 0;
        } else if (isRawDragRunning()) {
            // The fine keys were let go in mid-drag: the raw part closes first, then the value
            // jumps to the pointer.
            endRawDrag();
        }
        if (setValueFromPoint(pointOf(lParam), SliderReason::Change))
            invalidate(false);
        return 0;
    case WM_LBUTTONUP:
        if (!_bDragging)
            return 0;
        // Cleared before the capture is released, so the resulting WM_CAPTURECHANGED does not
        // cancel the gesture before its End is sent.
        _bDragging = false;
        if (GetCapture() == hwnd())
            ReleaseCapture();
        // After a fine drag the pointer position is ignored, because mapping it would overwrite
        // the value reached in fine steps.
        if (isRawDragRunning())
            endRawDrag();
        else if (setValueFromPoint(pointOf(lParam), SliderReason::End))
            invalidate(false);
        return 0;
    case WM_MBUTTONDOWN:
        RawDragT::windowProc(msg, wParam, lParam);
        forwardToParent(msg, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        RawDragT::windowProc(msg, wParam, lParam);
        // During a left-button drag the right button only selects fine steps, so the parent is not
        // told of it.
        if (!_bDragging)
            forwardToParent(msg, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        _bHover = false;
        cancelGesture();
        invalidate(false);
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture; the gesture goes on if that is the slider
        // itself.
        if (_bDragging && reinterpret_cast<HWND>(lParam) != hwnd())
            cancelGesture();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_CANCELMODE:
    case WM_KILLFOCUS:
    case WM_DESTROY:
        cancelGesture();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
        RawDragT::windowProc(msg, wParam, lParam);
        const int step = fineKeys(GET_KEYSTATE_WPARAM(wParam)) ? _largeStep : _smallStep;
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (isWheelDownPositive(WheelTarget::ValueControls))
            delta = -delta;
        // Only the sign of delta counts, so a message moves one step however large its delta. The
        // wheel sends a single WheelStep and opens no gesture.
        if (setValue(_value + (delta > 0 ? step : -step), false)) {
            notifyParent(SliderReason::WheelStep);
            invalidate(false);
        }
        return TRUE;
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return RawDragT::windowProc(msg, wParam, lParam);
    }
}

RECT Slider::barRect() const
{
    const RECT t = trackRect();
    RECT b = t;
    const bool bVertical = _orientation == 1;
    const float range = static_cast<float>(_max - _min);
    switch (_mode) {
    case Mode::Linear: {
        float p = range > 0.0f ? static_cast<float>(_value - _min) / range : 0.0f;
        // Inverse of the curve in valueFromPoint: with exponent 2, a quarter of the range lights
        // half of the track. The zero test avoids dividing by zero.
        if (_displayExponent != 1.0f && _displayExponent != 0.0f)
            p = std::pow(p, 1.0f / _displayExponent);
        if (bVertical)
            b.top = static_cast<int>(static_cast<float>(b.bottom) - p * static_cast<float>(height(t)));
        else
            b.right = static_cast<int>(static_cast<float>(b.left) + p * static_cast<float>(width(t)));
        break;
    }
    case Mode::Bipolar: {
        // The bar runs from the zero line toward the edge on the value's side. For -50..50 on a
        // horizontal track from 0 to 100, zero is at 50; 25 lights 50 to 75 and -25 lights 25 to
        // 50.
        float m = static_cast<float>(-_min) / range;
        if (bVertical)
            m = 1.0f - m;
        const int span = bVertical ? std::abs(t.top - t.bottom + 1) : std::abs(t.right - t.left + 1);
        const int zero = (bVertical ? t.top : t.left) + static_cast<int>(static_cast<float>(span) * m);
        const float amount = _value >= 0 ? static_cast<float>(_value) / static_cast<float>(_max)
                                         : static_cast<float>(_value) / static_cast<float>(_min);
        auto toward = [&](int edge) {
            return static_cast<int>(static_cast<float>(zero) + static_cast<float>(edge - zero) * amount);
        };
        if (!bVertical) {
            if (_value >= 0) {
                b.left = zero;
                b.right = toward(t.right);
            } else {
                b.right = zero;
                b.left = toward(t.left);
            }
            // At value 0 both edges coincide; one extra pixel keeps the zero line visible.
            if (b.left == b.right)
                ++b.right;
        } else {
            if (_value >= 0) {
                b.bottom = zero;
                b.top = toward(t.top);
            } else {
                b.top = zero;
                b.bottom = toward(t.bottom);
            }
            if (b.top == b.bottom)
                --b.top;
        }
        break;
    }
    case Mode::TwoPosition:
        if (!bVertical) {
            const int span = t.right - t.left;
            const int half = span / 2;
            if (_value == _max)
                b.left = t.left + half;
            else
                b.right = t.left + half + (span > 0 && span % 2 != 0 ? 1 : 0);
        } else {
            // Negative, because top is above bottom, so adding half moves up from the bottom edge:
            // 0 to 40 gives -20 and a middle at 20.
            const int span = t.top - t.bottom;
            const int half = span / 2;
            if (_value == _max)
                b.bottom = t.bottom + half;
            else
                b.top = t.bottom + half;
        }
        break;
    }
    return b;
}

void Slider::paint()
{
    ClientPaintDC dc(this);
    paintWidgetBackground(_look, this, &dc, &dc.clientRect, 2);
    COLORREF colours[2] = {_barColours[0], _barColours[1]};
    // Equal end colours also make drawBar use a flat fill instead of a gradient.
    if (isDimmed())
        colours[0] = colours[1] = dimmedColour(_barColours[0]);
    drawBar(&dc, _pixelUnit, trackRect(), barRect(), _orientation, _bHover ? _trackHighlight : _trackColour,
            colours, _bGlow, _mode == Mode::Bipolar && _value < 0);
}

void Slider::drawBar(ui::Dc* dc, int frameWidth, const RECT& track, const RECT& bar, std::uint8_t orientation,
                     COLORREF trackColour, const COLORREF colours[2], bool bGlow, bool bNegative)
{
    dc->fillSolidRect(track, trackColour);
    // A linear slider at its minimum has an empty bar and shows the bare track.
    if (IsRectEmpty(&bar))
        return;
    const bool bVertical = orientation == 1;
    // ends runs left to right or top to bottom, so the pair is swapped where the value end is the
    // top or the left.
    const int i = bVertical ? (bNegative ? 0 : 1) : (bNegative ? 1 : 0);
    const COLORREF ends[2] = {colours[i], colours[1 - i]};
    const ULONG gradientMode = bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H;
    if (bGlow) {
        const int w = std::max(frameWidth, 0);
        // The margin of w on each side gives the blur room to spread: a 30 x 10 bar with w = 2
        // uses a 34 x 14 buffer, blended 2 pixels up and left of the bar.
        const int cx = width(bar) + 2 * w, cy = height(bar) + 2 * w;
        if (ui::MemDc* mem = s_glowScratch.take(dc->get(), cx, cy)) {
            const RECT inner{w, w, w + width(bar), w + height(bar)};
            if (ends[0] == ends[1]) {
                fillRect32(mem, &inner, argbOf(ends[0]));
            } else {
                gradientFillRect(mem, &inner, ends, gradientMode);
                // The blend below uses per-pixel alpha, so the gradient area is made opaque
                // explicitly.
                setRectAlpha(mem, &inner, 255);
            }
            // GDI may batch drawing calls; flushing completes them before the pixels are read
            // directly from memory.
            GdiFlush();
            PixelCanvas glow(cx, cy, 0);
            for (int y = 0; y < cy; ++y)
                std::copy_n(s_glowScratch.row(y), cx, &glow.at(0, y));
            glow.blur(w == 1 ? 1.1f : 1.5f);
            for (int y = 0; y < cy; ++y)
                std::copy_n(&glow.at(0, y), cx, s_glowScratch.row(y));
            // If the scratch buffer or the blend fails, control drops to the plain fill below, so
            // the bar is still drawn, without its glow.
            if (dc->alphaBlend(bar.left - w, bar.top - w, cx, cy, *mem, 0, 0, cx, cy,
                               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}))
                return;
        }
    }
    if (ends[0] == ends[1])
        dc->fillSolidRect(bar, ends[0]);
    else
        gradientFillRect(dc, &bar, ends, gradientMode);
}

}  // namespace Controls
