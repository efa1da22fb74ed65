/*
 * Turns a window's DPI and the user's scale factor into the pixel sizes that controls are laid out
 * and drawn in. The conversions start at getDpi, which opens a client device context at every
 * call, and leave the rounding to ScaleMaths. Fonts are made on first request and then come from
 * the shared cache.
 */
#include "controls/drawing/Scaling.h"

#include "common/Assert.h"
#include "controls/drawing/GdiCaches.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Env.h"

namespace Controls {

namespace {

constexpr const char* s_faces[4] = {"Arial", "Calibri", "Arial Bold", "Microsoft Sans Serif"};

}  // namespace

ScalePair getDpi(HWND wnd)
{
    ui::ClientDc dc(wnd);
    if (dc.get() == nullptr)
        return {{96.0f, 96.0f}};
    return {
        {static_cast<float>(dc.getDeviceCaps(LOGPIXELSX)), static_cast<float>(dc.getDeviceCaps(LOGPIXELSY))}};
}

ScalePair getDpiScale(HWND wnd)
{
    const ScalePair dpi = getDpi(wnd);
    return {{dpi.v[0] / 96.0f, dpi.v[1] / 96.0f}};
}

ScalePair getUIScale(HWND wnd)
{
    const ScalePair dpiScale = getDpiScale(wnd);
    const float factor = getScaleFactor();
    return {{dpiScale.v[0] * factor, dpiScale.v[1] * factor}};
}

int pointsToPixels(HWND wnd, int tenthsOfPoint)
{
    return pointsToPixelsAt(getDpi(wnd).y(), tenthsOfPoint);
}

int pixelsToPoints(HWND wnd, int pixels)
{
    return pixelsToPointsAt(getDpi(wnd).y(), pixels);
}

RECT& scaleRectForWindow(RECT& out, HWND wnd, const RECT& in)
{
    return scaleRect(out, getUIScale(wnd), in);
}

HFONT getFont(std::uint8_t style, int size)
{
    SOLVANE_ASSERT(style <= 3);
    auto [it, inserted] = s_fontCache.try_emplace(FontKey{style, size});
    // An entry whose font could not be made stays empty, and the next call for it tries again.
    if (inserted || !it->second)
        it->second.createPixels(fontPixelsAt(getDpi(nullptr).y(), size), s_faces[style]);
    return it->second.get();
}

bool isWine()
{
    return ui::env::isWine();
}

}  // namespace Controls
