/*
 * Shows the levels of PeakLevels in a window and lets a click put a clip mark out. A refresh turns
 * the accumulated audio into bar lengths and invalidates the inner rectangle when something
 * changed; painting then composes clip marks, empty parts and gradient parts in an off-screen
 * surface and copies it to the window in one go. The surfaces are built by the first paint that
 * needs them and dropped when size, layout kind or colours change. The layout has to be computed
 * before anything but the background can be drawn, and it may shrink the window so that the cells
 * fit exactly.
 */
#include "controls/meters/PeakMeter.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Env.h"

#include <windowsx.h>

#include <algorithm>

namespace Controls {

namespace {

// A memory context with a bitmap of the size selected into it, or null when GDI refuses.
std::unique_ptr<ShapeBitmap> makeSurface(HDC compatible, int width, int height, bool b32)
{
    auto surface = std::make_unique<ShapeBitmap>();
    const bool bMade = b32 ? surface->bitmap.create32(width, height)
                           : surface->bitmap.createCompatible(compatible, width, height);
    if (!bMade || !surface->dc.createCompatible(compatible))
        return nullptr;
    // The surface owns both the bitmap and the context it is selected into, so they live and die
    // together.
    surface->dc.selectObject(surface->bitmap);
    return surface;
}

}  // namespace

PeakMeter::PeakMeter(int channelCount, std::uint8_t option, bool bPairs, std::uint8_t layout)
    : CustomWnd(0, nullptr, 0)
{
    configure(channelCount, option, bPairs, layout);
}

void PeakMeter::configure(int channelCount, std::uint8_t option, bool bPairs, std::uint8_t layout)
{
    if (channelCount > 0 && channelCount != _levels.channelCount()) {
        _levels.configure(channelCount);
        if (bPairs)
            pairs.assign(static_cast<std::size_t>(channelCount / 2), 0);
    }
    _option = option;
    _bPairs = bPairs;
    if (layout != _layoutKind) {
        _layoutKind = layout;
        // The surfaces are shaped for one orientation, so a new layout kind cannot reuse them.
        releaseDrawing();
    }
    // Without a window there is no client rectangle to divide; the cells are then laid out when
    // layoutParts runs.
    if (hwnd() != nullptr)
        layoutCells();
    _levels.reset();
}

void PeakMeter::setColours(COLORREF background, const COLORREF clipMarks[2], const COLORREF bars[5])
{
    _background = background;
    std::copy_n(clipMarks, 2, _clipColours);
    std::copy_n(bars, 5, _barColours);
    // Gradient and clip marks have the colours drawn into them, so they must be built anew; the
    // next paint does that.
    releaseDrawing();
}

void PeakMeter::refresh()
{
    // refreshAt stands first so that the maxima are taken and the clip holds run down even while
    // there is no window.
    if (_levels.refreshAt(ui::env::now(), _layout.barExtent()) && hwnd() != nullptr) {
        const RECT inner = innerRect();
        InvalidateRect(hwnd(), &inner, FALSE);
    }
}

void PeakMeter::start()
{
    _levels.reset();
    // Lit clip marks survive the reset, and restarting the clock keeps the time since the last
    // refresh from being charged to their holds.
    _levels.startClock(ui::env::now());
}

void PeakMeter::clear()
{
    _levels.clearPeaks();
    if (hwnd() != nullptr) {
        const RECT inner = innerRect();
        InvalidateRect(hwnd(), &inner, FALSE);
    }
}

RECT PeakMeter::innerRect() const
{
    RECT inner = getClientRect();
    InflateRect(&inner, -_frameWidth, -_frameWidth);
    return inner;
}

LRESULT PeakMeter::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        releaseDrawing();
        return result;
    }
    case WM_LBUTTONDOWN: {
        CustomWnd::windowProc(msg, wParam, lParam);
        // The position along the channel axis alone decides, so a click anywhere on a channel's
        // bar puts its mark out, not just one on the mark.
        const int along = isSideBySide() ? GET_X_LPARAM(lParam) : GET_Y_LPARAM(lParam);
        const int channel = peakMeterChannelAt(along, _layout.cell, _levels.channelCount());
        if (channel >= 0) {
            _levels.clearClip(channel);
            invalidate(false);
        }
        return 0;
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void PeakMeter::layoutCells()
{
    const RECT client = getClientRect();
    // Keeps the previous layout while there are no channels or the window has no width.
    if (_levels.channelCount() == 0 || client.right <= 0)
        return;
    _frameWidth = roundHalfAway(getUIScale(hwnd()).x());
    _layout =
        layoutPeakMeter(_levels.channelCount(), isSideBySide(), client.right, client.bottom, _frameWidth);
    if (_layout.cell == 0)
        return;
    const int extent = isSideBySide() ? client.right : client.bottom;
    // The resize settles after one round. Two channels stacked in 46 pixels get cells of 21 and a
    // fitting height of 45; laying out 45 pixels gives 21 and 45 again, so the sizes agree and no
    // further resize follows.
    if (extent != _layout.axisExtent) {
        const int width = isSideBySide() ? _layout.axisExtent : client.right;
        const int height = isSideBySide() ? client.bottom : _layout.axisExtent;
        // Comes back here through WM_WINDOWPOSCHANGED with the fitting size.
        setWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A new size needs new cells and drawings of that size.
void PeakMeter::layoutParts()
{
    layoutCells();
    releaseDrawing();
}

void PeakMeter::releaseDrawing()
{
    _clipMarks[0].reset();
    _clipMarks[1].reset();
    _meter.reset();
    _gradient.reset();
}

// Draws one full-length bar, one cell thick, which all channels share; paint copies as much of it
// as a channel's bar is long.
void PeakMeter::buildGradient(HDC compatible, int barExtent)
{
    const int g = _layout.cell, L = barExtent;
    _gradient = isSideBySide() ? makeSurface(compatible, g, L, false) : makeSurface(compatible, L, g, false);
    if (!_gradient)
        return;
    // Skips the colour of the empty part, so stop[0] is the colour at the quiet end and stop[3]
    // the one at the loud end.
    const COLORREF* stop = _barColours + 1;
    auto band = [&](int from, int to, COLORREF a, COLORREF b) {
        const COLORREF pair[2] = {a, b};
        const RECT r = isSideBySide() ? RECT{0, from, g, to} : RECT{from, 0, to, g};
        gradientFillRect(&_gradient->dc, &r, pair,
                         isSideBySide() ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
    };
    const float l = static_cast<float>(L);
    // Rows count downwards while the bar grows up, so the stops run in reverse here. For a length
    // of 200 the bands meet at rows 40 and 100, which are 160 and 100 pixels from the quiet end,
    // the same places as in the stacked case.
    if (isSideBySide()) {
        const int a = roundHalfAway(0.19999999f * l), b = roundHalfAway(0.5f * l);
        band(0, a, stop[3], stop[2]);
        band(a, b, stop[2], stop[1]);
        band(b, L, stop[1], stop[0]);
    } else {
        const int a = roundHalfAway(0.5f * l), b = roundHalfAway(0.8f * l);
        band(0, a, stop[0], stop[1]);
        band(a, b, stop[1], stop[2]);
        band(b, L, stop[2], stop[3]);
    }
}

void PeakMeter::paint()
{
    ClientPaintDC dc(this);
    const RECT& update = dc.paintRect();
    // The updates that refresh asks for begin inside the frame and skip this; an update that
    // includes the top left corner draws the background and frame.
    if (update.left == 0 && update.top == 0 && !IsRectEmpty(&update))
        drawCachedShape(&dc, &dc.clientRect, _frameWidth, &_background, 1, true, 1);
    const int n = _levels.channelCount();
    // A cell of 0 also means that clipMarks is empty, so this check must come before its first
    // element is read below.
    if (_layout.cell == 0 || n == 0)
        return;
    const RECT inner = innerRect();
    const int innerWidth = inner.right - inner.left, innerHeight = inner.bottom - inner.top;
    if (innerWidth <= 0 || innerHeight <= 0)
        return;

    const PeakMeterLayout::Rect& mark0 = _layout.clipMarks[0];
    const int markWidth = mark0.right - mark0.left, markHeight = mark0.bottom - mark0.top;
    // All marks have the same size, so one bitmap for off and one for on serve every channel. If
    // they cannot be made, the bars are still drawn.
    if (!_clipMarks[0] && markWidth > 0 && markHeight > 0)
        for (int i = 0; i < 2; ++i) {
            _clipMarks[i] = makeSurface(dc.get(), markWidth, markHeight, true);
            if (_clipMarks[i])
                applyPillowShading(&_clipMarks[i]->dc, _clipColours[i]);
        }
    const int L = _layout.barExtent();
    if (!_meter) {
        _meter = makeSurface(dc.get(), innerWidth, innerHeight, false);
        buildGradient(dc.get(), L);
    }
    if (!_meter || !_gradient)
        return;

    ui::Dc& meter = _meter->dc;
    const HDC gradient = _gradient->dc.get();
    const int g = _layout.cell;
    const PeakMeterLayout::Rect& area = _layout.barArea;
    for (int i = 0; i < n; ++i) {
        const PeakMeterLayout::Rect& mark = _layout.clipMarks[static_cast<std::size_t>(i)];
        const std::unique_ptr<ShapeBitmap>& markBitmap = _clipMarks[_levels.clipped(i) ? 1 : 0];
        if (markBitmap)
            meter.bitBlt(mark.left, mark.top, mark.right - mark.left, mark.bottom - mark.top,
                         markBitmap->dc.get(), 0, 0);
        const int o = i * (g + 1);
        // After a resize the bar may still be measured against the old extent until the next
        // refresh.
        const int bar = std::clamp(_levels.bar(i), 0, L);
        if (isSideBySide()) {
            // The gradient is read from the same offset at which it is drawn, so a colour stays at
            // its level whatever the bar's length. With L = 200 and a bar of 50, rows 0 to 149 are
            // empty and rows 150 to 199 come from the gradient's own rows 150 to 199.
            meter.fillSolidRect(RECT{o, area.top, o + g, area.top + L - bar}, _barColours[0]);
            meter.bitBlt(o, area.top + L - bar, g, area.bottom - (area.top + L - bar), gradient, 0, L - bar);
        } else {
            meter.fillSolidRect(RECT{bar, o, L, o + g}, _barColours[0]);
            meter.bitBlt(0, o, bar, g, gradient, 0, 0);
        }
    }
    dc.bitBlt(inner.left, inner.top, innerWidth, innerHeight, meter.get(), 0, 0);
}

}  // namespace Controls
