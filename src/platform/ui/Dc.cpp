/*
 * Holds the blending calls that Dc forwards to GDI, and the redirects that decide where a PaintDc
 * draws. The live PaintRedirect objects of a thread form a linked stack, which PaintDc searches
 * before it opens a real paint.
 */
#include "platform/ui/Dc.h"

namespace ui {

BOOL Dc::alphaBlend(int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                    BLENDFUNCTION blend)
{
    return AlphaBlend(_dc, x, y, cx, cy, src, sx, sy, scx, scy, blend);
}

BOOL Dc::gradientFill(TRIVERTEX* vertices, ULONG count, void* mesh, ULONG meshCount, ULONG mode)
{
    return GradientFill(_dc, vertices, count, mesh, meshCount, mode);
}

namespace {

thread_local PaintRedirect* t_pRedirect = nullptr;

}  // namespace

PaintRedirect::PaintRedirect(HWND hWnd, HDC dc) : _hWnd(hWnd), _dc(dc), _pOuter(t_pRedirect)
{
    t_pRedirect = this;
}

PaintRedirect::~PaintRedirect()
{
    // Correct only when redirects end in the reverse order of their making, as nested scopes do.
    t_pRedirect = _pOuter;
}

HDC PaintRedirect::target(HWND hWnd)
{
    for (const PaintRedirect* p = t_pRedirect; p != nullptr; p = p->_pOuter)
        if (p->_hWnd == hWnd)
            return p->_dc;
    return nullptr;
}

PaintDc::PaintDc(HWND hWnd) : _hWnd(hWnd)
{
    if (const HDC redirected = PaintRedirect::target(hWnd)) {
        _bRedirected = true;
        _dc = redirected;
        _ps.hdc = redirected;
        GetClientRect(hWnd, &_ps.rcPaint);
        return;
    }
    _dc = BeginPaint(hWnd, &_ps);
}

PaintDc::~PaintDc()
{
    // A redirected paint never called BeginPaint, so there is nothing to end.
    if (_bRedirected)
        return;
    EndPaint(_hWnd, &_ps);
}

}  // namespace ui
