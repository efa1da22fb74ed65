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

PaintDc::PaintDc(HWND hWnd) : _hWnd(hWnd)
{
    _dc = BeginPaint(hWnd, &_ps);
}

PaintDc::~PaintDc()
{
    EndPaint(_hWnd, &_ps);
}

}  // namespace ui
