/*
 * Draws an operator's number with a bar under it and turns clicks into changes of the bound
 * parameter. Input and updates just change state and invalidate; paint then reads the parameter,
 * its lock, the depth and the theme afresh, so no copy of the switch can go stale. The rectangles,
 * inset and font size paint uses come from layoutParts, which has to run again when the size or
 * scale changes.
 */
#include "editor/operator/OperatorNumberBadge.h"

#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "editor/WindowRects.h"
#include "editor/logic/operator/BadgeLayout.h"

#include <algorithm>
#include <string>

namespace Editor {

namespace {

constexpr int s_fontTenths = 90;
constexpr std::uint8_t s_arialBold = 2;

}  // namespace

OperatorNumberBadge::OperatorNumberBadge(int opIndex, Controls::BackgroundProvider* background)
    : ParamCtrlWinT(0u, nullptr, 0), _pBackground(background), _opIndex(static_cast<std::uint8_t>(opIndex))
{}

// The depth is stored even before the window exists, and the first paint picks it up.
void OperatorNumberBadge::setDepth(std::uint8_t depth, UpdateContext uc)
{
    _depth = depth;
    if (uc.bInval && hwnd() != nullptr)
        invalidate(false);
}

void OperatorNumberBadge::update(UpdateContext)
{
    if (hwnd() != nullptr)
        invalidate(false);
}

void OperatorNumberBadge::showLock(UpdateContext, ParameterBase*)
{
    if (hwnd() != nullptr)
        invalidate(false);
}

// An unbound badge counts as off, so its bar gets the off colour.
bool OperatorNumberBadge::isOn() const
{
    return _pParam != nullptr && _pParam->getInt() != 0;
}

bool OperatorNumberBadge::onLeftButtonDown(UINT, POINT)
{
    // With no parameter bound the press still counts as handled and changes nothing.
    if (_pParam == nullptr)
        return true;
    const ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    // The typed set asks canChange (which the ignore-lock byte lets through) and notifies.
    _pParam->setInt(isOn() ? 0 : 1, &context);
    invalidate(false);
    return true;
}

// Works in device pixels: the inset is the horizontal scale rounded, but at least 1, so a scale
// that rounds to 0 still leaves a frame. layoutBadge then divides the client area inside that
// inset between number and bar.
void OperatorNumberBadge::layoutParts()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _inset = static_cast<std::uint8_t>(std::max(1, Controls::roundHalfAway(scale.x())));
    const RECT client = getClientRect();
    const BadgeLayout parts = layoutBadge(client.right - client.left, client.bottom - client.top, _inset);
    _textRect = toRect(parts.text);
    _barRect = toRect(parts.bar);
    _fontSize = Controls::scaleInt(s_fontTenths);
}

LRESULT OperatorNumberBadge::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The base class handles creation first and its result is passed on, so a refusal to
        // create the window still reaches the system.
        const LRESULT result = ParamCtrlWinT::windowProc(msg, wParam, lParam);
        _bHot = false;
        return result;
    }
    case WM_MOUSEMOVE:
        // The repaint depends on trackPointerEntry's answer, so moves within the badge need not
        // redraw it; WM_MOUSELEAVE clears the flag again.
        if (trackPointerEntry(_bHot))
            invalidate(false);
        return 0;
    case WM_MOUSELEAVE:
        _bHot = false;
        invalidate(false);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

void OperatorNumberBadge::paint()
{
    Controls::ClientPaintDC dc(this);
    const ColourTheme& t = theme();
    const POINT origin{0, 0};
    const bool bLocked = _pParam != nullptr && _pParam->isLocked();
    // A locked switch shows the lock colour. Otherwise the frame takes the container's pixel at
    // the badge's top left corner and blends into the panel, or is black when there is no
    // container.
    const COLORREF frame = bLocked                   ? t.colour(ThemeField::lockColour)
                           : _pBackground != nullptr ? _pBackground->getPixel(this, &origin)
                                                     : 0;
    drawCachedShape(&dc, &dc.clientRect, _inset, &frame, 1, false, 1);

    RECT inner = dc.clientRect;
    InflateRect(&inner, -_inset, -_inset);
    COLORREF fill = t.colour(ThemeField::badgeFillColour);
    if (_bHot)
        fill = brightenColour15(fill);
    gradientFillDarken(&dc, &inner, fill);

    // The index counts from 0, so index 0 shows "1".
    const std::string number = std::to_string(_opIndex + 1);
    const HFONT font = Controls::getFont(s_arialBold, _fontSize);
    ui::SelectGuard selectFont(dc.get(), font);
    dc.setBkMode(TRANSPARENT);
    // Depth 0 picks the first text colour and any other depth the second, so depths 1 and 3 look
    // alike.
    dc.setTextColor(t.colour(ThemeField::badgeTextColour, _depth == 0 ? 0 : 1));
    // Its ink centred where the font's cell is taller than the box ("2" a row high at 0.5).
    drawTextCentredKeepingDescenders(dc, number.c_str(), static_cast<int>(number.size()), _textRect,
                                     DT_VCENTER | DT_CENTER);

    dc.fillSolidRect(_barRect, t.colour(isOn() ? ThemeField::meterColour1 : ThemeField::meterColour2));
}

}  // namespace Editor
