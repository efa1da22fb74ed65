/*
 * Composes a window and its descendants in memory. The paint method has the window draw itself
 * into the picture surface, drawDescendants lays the child windows over it, and one copy brings
 * the result to the screen. Each descendant draws in the shared scratch surface, and only its
 * shown part is copied back. The list of descendants is kept between paints and gathered again
 * when the root or the window tree's generation changes.
 */
#include "platform/ui/ComposedPaint.h"

#include "platform/ui/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <algorithm>

namespace ui {

namespace {

// Draws one window's own paint over the pixels under it, through scratch.
void drawWindow(HWND hWnd, HDC dc, HDC scratch, POINT origin, SIZE size, const RECT& visible)
{
    // Scratch starts with the pixels already under the window, so whatever the window's paint
    // leaves untouched shows what lies behind it.
    BitBlt(scratch, 0, 0, size.cx, size.cy, dc, origin.x, origin.y, SRCCOPY);
    const int saved = SaveDC(scratch);
    // Scratch is sized for the largest descendant; the clip keeps a smaller window's paint within
    // its own size. It is undone with the rest of the saved state, so nothing carries over to the
    // next window.
    IntersectClipRect(scratch, 0, 0, size.cx, size.cy);
    SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(scratch), 0);
    SendMessageA(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(scratch), PRF_CLIENT);
    RestoreDC(scratch, saved);
    // Scratch holds the window at 0,0, hence the shift by origin: a window at x 10 whose shown
    // part starts at x 15 is copied from x 5 of scratch.
    BitBlt(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, scratch,
           visible.left - origin.x, visible.top - origin.y, SRCCOPY);
}

}  // namespace

const std::vector<ComposedPaint::Member>& ComposedPaint::familyOf(HWND root)
{
    const std::uint64_t generation = Wnd::windowTreeGeneration();
    if (root != _root || generation != _generation) {
        _family.clear();
        _root = root;
        _generation = generation;
        gather(root, -1);
    }
    return _family;
}

void ComposedPaint::gather(HWND parent, int parentIndex)
{
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    // GetWindow walks siblings from the top of the z-order down, so the list is read backwards.
    // With A above B, and C a child of B, the family becomes B (-1), C (0), A (-1).
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        _family.push_back({*it, parentIndex});
        gather(*it, static_cast<int>(_family.size()) - 1);
    }
}

void ComposedPaint::drawDescendants(HWND hWnd, HDC dc, const RECT& area)
{
    RECT client{};
    GetClientRect(hWnd, &client);
    // Copied: a descendant's paint may make or let go of windows.
    const std::vector<Member> family = familyOf(hWnd);
    struct Place
    {
        POINT origin;
        SIZE size;
        RECT shown;  // its client area within its parent's; empty when it is not drawn
    };
    std::vector<Place> places(family.size(), Place{});
    SIZE largest{0, 0};
    for (std::size_t i = 0; i < family.size(); ++i) {
        const Member& m = family[i];
        // A parent stands before its children in the family, so its place is already worked out. A
        // parent that is skipped keeps an empty rectangle, which makes its whole subtree skipped
        // too.
        const RECT& clip = m.parent < 0 ? client : places[static_cast<std::size_t>(m.parent)].shown;
        if (IsRectEmpty(&clip) || !IsWindow(m.hWnd) ||
            (GetWindowLongPtrA(m.hWnd, GWL_STYLE) & WS_VISIBLE) == 0)
            continue;
        RECT own{};
        GetClientRect(m.hWnd, &own);
        POINT origin{0, 0};
        MapWindowPoints(m.hWnd, hWnd, &origin, 1);
        const RECT placed{origin.x, origin.y, origin.x + own.right, origin.y + own.bottom};
        RECT shown;
        RECT needed;
        // The area only decides whether the window is drawn at all. What is stored is its full
        // shown part, which also serves as the clip for its children.
        if (!IntersectRect(&shown, &placed, &clip) || !IntersectRect(&needed, &shown, &area))
            continue;
        places[i] = {origin, SIZE{own.right, own.bottom}, shown};
        largest = {std::max(largest.cx, own.right), std::max(largest.cy, own.bottom)};
    }
    MemDc* scratch = _scratch.take(dc, largest.cx, largest.cy);
    if (scratch == nullptr)
        return;
    for (std::size_t i = 0; i < family.size(); ++i)
        if (const Place& p = places[i]; !IsRectEmpty(&p.shown))
            drawWindow(family[i].hWnd, dc, scratch->get(), p.origin, p.size, p.shown);
}

void ComposedPaint::release()
{
    _picture.release();
    _scratch.release();
    _family.clear();
    // With no root remembered, the next familyOf gathers again even if the generation has not
    // moved.
    _root = nullptr;
}

void ComposedPaint::paint(HWND hWnd, const std::function<void(HDC dc, const RECT& client)>& drawOwn)
{
    RECT client{};
    GetClientRect(hWnd, &client);
    if (const HDC target = PaintRedirect::target(hWnd)) {
        drawOwn(target, client);
        drawDescendants(hWnd, target, client);
        return;
    }
    Rgn update;
    // The update region has to be read before BeginPaint, which empties it.
    const bool bUpdate = update.createRect(RECT{}) && GetUpdateRgn(hWnd, update, FALSE) > NULLREGION;
    PAINTSTRUCT ps{};
    const HDC screen = BeginPaint(hWnd, &ps);
    // Before anything is drawn: what the drawing invalidates again stays to be painted.
    if (bUpdate)
        RedrawWindow(hWnd, nullptr, update, RDW_VALIDATE | RDW_ALLCHILDREN);
    const RECT& area = ps.rcPaint;
    if (MemDc* picture = screen != nullptr && !IsRectEmpty(&area)
                             ? _picture.take(screen, client.right, client.bottom)
                             : nullptr) {
        // Keeps what drawOwn selects or clips in the picture's context from affecting the
        // descendants drawn next.
        const int saved = SaveDC(picture->get());
        drawOwn(picture->get(), client);
        RestoreDC(picture->get(), saved);
        drawDescendants(hWnd, picture->get(), area);
        BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, picture->get(),
               area.left, area.top, SRCCOPY);
    }
    EndPaint(hWnd, &ps);
}

}  // namespace ui
