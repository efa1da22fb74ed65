#pragma once

#include "platform/ui/ScratchSurface.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace ui {

// A window and all its child windows painted as one picture. Each window paint costs requests to
// the window server (BeginPaint, EndPaint, the erase), which under Wine made a panel of a hundred
// controls take some 60 ms to repaint after a new layout; composed, the panel opens one paint, its
// descendants draw into memory through their own paint code (WM_ERASEBKGND, then WM_PRINTCLIENT,
// which PaintDc turns into their usual paint over the whole client area), and one copy puts the
// picture on the screen. A descendant invalidated on its own (a control showing a new value) still
// paints on its own.
//
// For a window without WS_CLIPCHILDREN: its paint context must reach its children's areas.
// Descendants draw bottom of the z-order first, each over the pixels of what lies under it, and
// clipped to its own and its ancestors' client areas. The object belongs to one window and
// remembers its family of windows (asking the window server for a hundred windows costs more than
// drawing them) until a window of the layer is made, let go or restacked, and its pictures (the
// window's, and the one each descendant draws in) until the window or a descendant needs a larger
// one: each new bitmap maps fresh memory. GUI thread only.
class ComposedPaint
{
public:
    // The WM_PAINT of hWnd: drawOwn draws the window's own pixels (the whole client area, in client
    // coordinates) before its descendants draw over them. The update region is validated in the
    // window and in every descendant. When the window is itself being drawn into another's
    // composition, it composes straight into that context.
    void paint(HWND hWnd, const std::function<void(HDC dc, const RECT& client)>& drawOwn);

    // Draws every visible descendant of hWnd that meets area into dc, which holds hWnd's client
    // area at its origin.
    void drawDescendants(HWND hWnd, HDC dc, const RECT& area);

    // Lets go of the pictures and the family: the window goes, and an editor closed keeps no
    // window-sized pictures.
    void release();

private:
    // A descendant, with the index of its parent in the family (-1: the window itself).
    struct Member
    {
        HWND hWnd;
        int parent;
    };
    // The descendants in drawing order: each before its own children, siblings bottom of the
    // z-order first.
    const std::vector<Member>& familyOf(HWND root);
    void gather(HWND parent, int parentIndex);

    HWND _root = nullptr;
    std::uint64_t _generation = ~std::uint64_t{0};
    std::vector<Member> _family;
    ScratchSurface _picture;
    ScratchSurface _scratch;
};

}  // namespace ui
