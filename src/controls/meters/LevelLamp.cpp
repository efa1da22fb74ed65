/*
 * Shows a signal's mean as a lamp by copying one frame from a vertical strip of pre-rendered
 * brightness steps. A meter tick calls refresh, which stores the new step and invalidates the
 * lamp; paint then picks the frame at that step. The strip is built on the first paint that needs
 * it and dropped when the colour or pixel unit changes.
 */
#include "controls/meters/LevelLamp.h"

#include "SIMD/CpuFeatures.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"

namespace Controls {

namespace {

int processorLanes()
{
    static const int s_lanes = Synth::CpuFeatures::get(0).laneCount;
    return s_lanes;
}

}  // namespace

LevelLamp::LevelLamp(BackgroundProvider* provider, bool bBipolar, bool bLog)
    : CustomWnd(0, nullptr, 0), _pProvider(provider), _level(processorLanes()), _bBipolar(bBipolar),
      _bLog(bLog)
{}

void LevelLamp::refresh()
{
    // The mean is taken even without a window, so each tick starts a new averaging period.
    const int step = lampStep(_level.takeMean(), _bBipolar, _bLog);
    if (step == _step)
        return;
    _step = static_cast<std::uint8_t>(step);
    if (hwnd() != nullptr) {
        // Only the inner lamp is invalidated, which lets paint leave the frame around it alone.
        const RECT lamp = lampRect();
        InvalidateRect(hwnd(), &lamp, FALSE);
    }
}

void LevelLamp::setColour(COLORREF colour)
{
    _colour = colour;
    _strip.reset();
}

RECT LevelLamp::lampRect() const
{
    RECT lamp = getClientRect();
    InflateRect(&lamp, -pixelUnit(), -pixelUnit());
    return lamp;
}

void LevelLamp::updateFrameWidth()
{
    setPixelUnit(static_cast<std::int8_t>(roundHalfAway(getUIScale(hwnd()).x())));
    // The lamp is inset by the pixel unit, so a strip built for the old unit may have the wrong
    // size.
    _strip.reset();
}

LRESULT LevelLamp::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_DESTROY: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        _strip.reset();
        return result;
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void LevelLamp::buildStrip(HDC compatible, int width, int height)
{
    // Built in a local and stored only when complete: after a failure _strip stays null, and the
    // next paint tries again.
    auto strip = std::make_unique<ShapeBitmap>();
    if (!strip->bitmap.createCompatible(compatible, width, LampLevel::s_steps * height) ||
        !strip->dc.createCompatible(compatible))
        return;
    strip->dc.selectObject(strip->bitmap);
    const RECT all{0, 0, width, LampLevel::s_steps * height};
    strip->dc.fillSolidRect(all, 0);
    ShapeBitmap lamp;
    if (!lamp.bitmap.create32(width, height) || !lamp.dc.createCompatible(compatible))
        return;
    const HGDIOBJ old = lamp.dc.selectObject(lamp.bitmap);
    applyPillowShading(&lamp.dc, _colour);
    // Alpha runs from 7 at step 0 to 255 at step 62 over black, so the darkest frame still shows a
    // trace of the colour.
    for (int i = 0; i < LampLevel::s_steps; ++i)
        strip->dc.alphaBlend(0, i * height, width, height, lamp.dc.get(), 0, 0, width, height,
                             BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(7 + 4 * i), 0});
    // GDI cannot delete a bitmap while it is selected into a DC, so the old one goes back first.
    lamp.dc.selectObject(old);
    _strip = std::move(strip);
}

void LevelLamp::paint()
{
    ClientPaintDC dc(this);
    const RECT& update = dc.paintRect();
    // The frame is drawn only when the update area starts at the window's corner; a refresh with a
    // pixel unit of 1 starts at 1,1 and skips it.
    if (update.left == 0 && update.top == 0 && !IsRectEmpty(&update)) {
        const POINT origin{0, 0};
        const COLORREF frame = _pProvider != nullptr ? _pProvider->getPixel(this, &origin) : 0;
        drawCachedShape(&dc, &dc.clientRect, pixelUnit(), &frame, 1, true, 1);
    }
    const RECT lamp = lampRect();
    const int width = lamp.right - lamp.left, height = lamp.bottom - lamp.top;
    if (width <= 0 || height <= 0)
        return;
    if (!_strip)
        buildStrip(dc.get(), width, height);
    if (_strip)
        dc.bitBlt(lamp.left, lamp.top, width, height, _strip->dc.get(), 0, _step * height);
}

}  // namespace Controls
