/*
 * Implements the base window of the custom controls and the providers that let a child show its
 * owner's background. The constructor settles the window class, preCreateWindow passes its name
 * on, and windowProc runs layoutParts after creation and after size changes. The providers map
 * child coordinates into the owner's, subtract an optional offset and read a memory DC; the
 * on-demand one may call its render callback first.
 */
#include "controls/base/CustomWnd.h"

#include "controls/drawing/GdiCaches.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/ClassNames.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Module.h"

namespace Controls {

namespace {

// The name actually registered for the request and the key it is kept under.
std::pair<std::uint64_t, std::string> registerClass(UINT classStyle, const char* className, HCURSOR cursor)
{
    // Without a requested name, the cursor and the style identify the class.
    if (className == nullptr) {
        std::string name = ui::registerAnonymousClass(classStyle, cursor);
        return {ui::anonymousClassKey(reinterpret_cast<std::uintptr_t>(cursor), classStyle), std::move(name)};
    }
    std::string name = ui::registerNamedClass(classStyle, className, cursor);
    return {ui::fnv1a64(name), std::move(name)};
}

}  // namespace

CustomWnd::CustomWnd(UINT classStyle, const char* className, int cursorId)
{
    HCURSOR cursor =
        cursorId != 0 ? ui::loadModuleCursor(cursorId) : LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    auto [key, name] = registerClass(classStyle, className, cursor);
    // try_emplace keeps an entry already there, so windows with the same key share one string.
    // _className points into it: a rehash does not move map elements, but erasing the entry would
    // leave the pointer dangling.
    auto it = s_windowClassCache.try_emplace(key, std::move(name)).first;
    _className = it->second.c_str();
}

RECT& CustomWnd::getScaledRect(RECT& out, const float scale[2], const RECT& designRect)
{
    return scaleRect(out, scale, designRect);
}

void CustomWnd::preCreateWindow(CREATESTRUCTA& cs)
{
    cs.lpszClass = _className;
    ui::Wnd::preCreateWindow(cs);
}

LRESULT CustomWnd::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = defaultProc();
        _bComposited = isUnderCompositedWindow(hwnd());
        // A result of -1 makes window creation fail, so no parts are laid out then.
        if (result != -1)
            layoutParts();
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = ui::Wnd::windowProc(msg, wParam, lParam);
        // A pure move carries SWP_NOSIZE and skips the layout.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0)
            layoutParts();
        return result;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        SetFocus(nullptr);
        return defaultProc();
    case WM_MOUSEWHEEL:
        SetFocus(nullptr);
        // Answered here because DefWindowProc would pass the wheel on to the parent.
        return TRUE;
    case WM_ERASEBKGND: {
        ui::Dc dc(reinterpret_cast<HDC>(wParam));
        eraseBackground(&dc);
        return TRUE;
    }
    default:
        return ui::Wnd::windowProc(msg, wParam, lParam);
    }
}

bool CustomWnd::trackPointerEntry(bool& bHover)
{
    // One request yields a single WM_MOUSELEAVE, so the caller must clear bHover on leaving, or
    // later entries go unreported.
    if (bHover)
        return false;
    bHover = true;
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
    TrackMouseEvent(&track);
    return true;
}

bool isUnderCompositedWindow(HWND hWnd)
{
    if (isWine())
        return false;
    // GWLP_HWNDPARENT gives a child's parent or a top-level window's owner, so the walk, which
    // starts at the window itself, follows both.
    for (HWND h = hWnd; h != nullptr; h = reinterpret_cast<HWND>(GetWindowLongPtrA(h, GWLP_HWNDPARENT)))
        if ((GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_COMPOSITED) != 0)
            return true;
    return false;
}

COLORREF BitmapBackgroundProvider::getPixel(ui::Wnd* child, const POINT* childPoint)
{
    if (owner == nullptr || owner->hwnd() == nullptr || memDc == nullptr || memDc->get() == nullptr)
        return 0;
    POINT p = *childPoint;
    MapWindowPoints(child->hwnd(), owner->hwnd(), &p, 1);
    // A child at (40, 10) in its owner maps point (5, 5) to (45, 15); an offset of (20, 0) then
    // makes it (25, 15).
    if (offset != nullptr) {
        p.x -= offset->x;
        p.y -= offset->y;
    }
    return memDc->getPixel(p.x, p.y);
}

void BitmapBackgroundProvider::drawBackground(ui::Wnd* child, const RECT* childRect, ui::Dc* dc)
{
    if (owner == nullptr || owner->hwnd() == nullptr || memDc == nullptr || memDc->get() == nullptr)
        return;
    POINT corners[2] = {{childRect->left, childRect->top}, {childRect->right, childRect->bottom}};
    MapWindowPoints(child->hwnd(), owner->hwnd(), corners, 2);
    if (offset != nullptr)
        for (POINT& p : corners) {
            p.x -= offset->x;
            p.y -= offset->y;
        }
    // Just the first mapped corner is used, as the source origin; the size comes from childRect.
    dc->bitBlt(childRect->left, childRect->top, childRect->right - childRect->left,
               childRect->bottom - childRect->top, memDc->get(), corners[0].x, corners[0].y, SRCCOPY);
}

COLORREF OnDemandBackgroundProvider::getPixel(ui::Wnd* child, const POINT* childPoint)
{
    // Renders only when stale, whereas drawBackground below renders on each call.
    if (owner != nullptr && owner->hwnd() != nullptr && _isStale()) {
        const HDC screen = GetDC(owner->hwnd());
        _render(screen);
        ReleaseDC(owner->hwnd(), screen);
    }
    return BitmapBackgroundProvider::getPixel(child, childPoint);
}

void OnDemandBackgroundProvider::drawBackground(ui::Wnd* child, const RECT* childRect, ui::Dc* dc)
{
    if (owner != nullptr && owner->hwnd() != nullptr)
        _render(dc->get());
    BitmapBackgroundProvider::drawBackground(child, childRect, dc);
}

}  // namespace Controls
