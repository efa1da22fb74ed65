/*
 * Paints a pad whose marker follows the pointer and reports clicks and wheel turns to the parent
 * as commands. Layout fixes the pad's rectangle, mouse moves clamp the marker into it, and
 * getPosition turns the marker into fractions of the range that clamping allows, so these two must
 * agree on the margins. The hover flag links input to painting: it selects either the caption or
 * the crosshair with its axis labels.
 */
#include "controls/values/XYPad.h"

#include "controls/base/Painters.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"

#include <windowsx.h>

#include <algorithm>

namespace Controls {

XYPad& XYPad::setup(SIZE padSize, const std::string& xLabel, const std::string& yLabel,
                    const BackgroundSource& source)
{
    _padSize = padSize;
    _xLabel = xLabel;
    _yLabel = yLabel;
    // The flag bits split the source in two: the low pair sets the provider that erases the
    // control's ground, and bits 2 to 4 set the source for the pad's own background. Parts not
    // flagged keep their earlier setting.
    if ((source.flags & 0x03) != 0)
        _pProvider = source.provider;
    if ((source.flags & 0x1C) != 0)
        _source = source;
    // Before the window exists the settings are only stored; preSubclassWindow does the layout
    // later.
    if (hwnd() != nullptr)
        layoutParts();
    return *this;
}

XYPad& XYPad::setColours(COLORREF background, COLORREF pad, COLORREF marker, COLORREF text)
{
    auto keep = [](COLORREF& field, COLORREF value) {
        if (value != keepColour)
            field = value;
    };
    keep(_background, background);
    keep(_padColour, pad);
    keep(_markerColour, marker);
    keep(_textColour, text);
    return *this;
}

XYPad::Position XYPad::getPosition() const
{
    // The marker can stand from left + 2 to right - 3, hence the 5 in the divisor. On a pad from 0
    // to 100, x = 2 gives 0 and x = 97 gives 95 / 95 = 1. The y fraction counts up from the
    // bottom, so y = 97 gives 0 and y = 2 gives 1.
    const float x = static_cast<float>(_marker.x - _padRect.left - 2) /
                    static_cast<float>(_padRect.right - _padRect.left - 5);
    const float y = static_cast<float>(_padRect.bottom - _marker.y - 3) /
                    static_cast<float>(_padRect.bottom - _padRect.top - 5);
    return {x, y};
}

void XYPad::layoutParts()
{
    _bHover = false;
    const RECT client = getClientRect();
    if (IsRectEmpty(&client))
        return;
    const ScalePair scale = getUIScale(hwnd());
    _fontSize = static_cast<std::int16_t>(roundHalfAway(75.0f * getScaleFactor()));
    // The derived size is stored, so later layouts start from it instead of halving the client
    // area again.
    if (_padSize.cx == 0 && _padSize.cy == 0)
        _padSize = SIZE{client.right / 2, client.bottom / 2};
    _padRect = RECT{0, client.bottom - roundHalfAway(static_cast<float>(_padSize.cy) * scale.y()),
                    roundHalfAway(static_cast<float>(_padSize.cx) * scale.x()), client.bottom};
    _frameWidth = static_cast<std::int16_t>(roundHalfAway(scale.x()));
}

void XYPad::command()
{
    // The parent handles the command before SendMessage returns, so it can read the marker that
    // belongs to this click.
    SendMessageA(GetParent(hwnd()), WM_COMMAND, MAKEWPARAM(getDlgCtrlID(), 0),
                 reinterpret_cast<LPARAM>(hwnd()));
    invalidate(!isComposited());
}

void XYPad::eraseBackground(ui::Dc* dc)
{
    // Limits drawing to the area being repainted. The box starts zeroed, so a failed call that
    // fills nothing in is caught by the empty test.
    RECT box{};
    if (_pProvider != nullptr && GetClipBox(dc->get(), &box) != NULLREGION && !IsRectEmpty(&box))
        _pProvider->drawBackground(this, &box, dc);
}

LRESULT XYPad::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        // Entering changes the labels outside the pad, so the whole control is repainted once;
        // further moves repaint just the pad.
        if (trackPointerEntry(_bHover))
            invalidate(true);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. On a pad 4 pixels wide right - 3 would be 1, under the lower bound of 2.
        _marker.x = std::clamp<LONG>(GET_X_LPARAM(lParam), _padRect.left + 2,
                                     std::max(_padRect.left + 2, _padRect.right - 3));
        _marker.y = std::clamp<LONG>(GET_Y_LPARAM(lParam), _padRect.top + 2,
                                     std::max(_padRect.top + 2, _padRect.bottom - 3));
        InvalidateRect(hwnd(), &_padRect, FALSE);
        return 0;
    case WM_MOUSELEAVE:
        _bHover = false;
        invalidate(true);
        return 0;
    case WM_LBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        // Windows sends wheel messages to the focused window, so a click also prepares the control
        // for the wheel.
        setFocus();
        command();
        return 0;
    case WM_RBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        command();
        return 0;
    // The wheel's coordinates are relative to the screen and aren't used; the command refers to
    // the point left by the last mouse move.
    case WM_MOUSEWHEEL:
        CustomWnd::windowProc(msg, wParam, lParam);
        command();
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void XYPad::paint()
{
    ClientPaintDC dc(this);
    const RECT& client = dc.clientRect;
    WidgetBackground frame;
    frame.frameWidth = static_cast<std::int8_t>(_frameWidth);
    frame.background = _background;
    frame.currentBackground = _background;
    frame.source = _source;
    paintWidgetBackground(frame, this, &dc, &_padRect, 1);

    RECT pad = _padRect;
    // Shrinks the fill by the frame's width so that the frame just painted stays visible around
    // it.
    InflateRect(&pad, -_frameWidth, -_frameWidth);
    dc.fillSolidRect(pad, _padColour);

    const HFONT font = getFont(0, _fontSize);
    const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(_textColour);
    if (!_bHover) {
        const std::string text = getWindowText();
        RECT r = _padRect;
        dc.drawText(text.c_str(), static_cast<int>(text.size()), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    } else {
        const int padHeight = _padRect.bottom - _padRect.top;
        // The pad ends at the client's bottom, so this lower edge is the pad's top and the x label
        // sits just above the pad.
        RECT xRect{_padRect.left, -2, _padRect.right, client.bottom - padHeight};
        dc.drawText(_xLabel.c_str(), static_cast<int>(_xLabel.size()), xRect, DT_SINGLELINE | DT_RIGHT);
        RECT yRect{_padRect.right, _padRect.top, _padRect.left + client.right, _padRect.bottom};
        dc.drawText(_yLabel.c_str(), static_cast<int>(_yLabel.size()), yRect, 0);

        // The stock DC pen takes its colour from the DC, so no pen has to be created or deleted.
        const HGDIOBJ oldPen = dc.selectObject(GetStockObject(DC_PEN));
        SetDCPenColor(dc.get(), _markerColour);
        const POINT vertical[2] = {{_marker.x, _padRect.top + 1}, {_marker.x, _padRect.bottom - 1}};
        const POINT horizontal[2] = {{_padRect.left + 1, _marker.y}, {_padRect.right - 1, _marker.y}};
        Polyline(dc.get(), vertical, 2);
        Polyline(dc.get(), horizontal, 2);
        dc.selectObject(oldPen);
        // A square of 3 by 3 pixels around the marker. The marker's margins keep it one pixel
        // clear of the pad's edges.
        dc.fillSolidRect(RECT{_marker.x - 1, _marker.y - 1, _marker.x + 2, _marker.y + 2}, _markerColour);
    }
    if (oldFont != nullptr)
        dc.selectObject(oldFont);
}

}  // namespace Controls
