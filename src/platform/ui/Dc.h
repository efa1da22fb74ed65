#pragma once

#include <windows.h>

#include <utility>

// Device contexts: Dc wraps a handle it does not own (the one a message hands over); MemDc owns
// a memory context; PaintDc brackets a paint with BeginPaint and EndPaint, or draws into the
// context a PaintRedirect gives its window; ClientDc holds the window's common context until it
// goes out of scope. Each call that fails leaves the drawing short; none throws.
namespace ui {

class Wnd;

class Dc
{
public:
    Dc() = default;
    explicit Dc(HDC dc) : _dc(dc) {}
    virtual ~Dc() = default;
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    HDC get() const { return _dc; }
    operator HDC() const { return _dc; }
    void attach(HDC dc) { _dc = dc; }
    HDC detach() { return std::exchange(_dc, nullptr); }

    HGDIOBJ selectObject(HGDIOBJ object) { return SelectObject(_dc, object); }
    HGDIOBJ selectStockObject(int index) { return SelectObject(_dc, GetStockObject(index)); }
    COLORREF setDcPenColor(COLORREF c) { return SetDCPenColor(_dc, c); }
    COLORREF setDcBrushColor(COLORREF c) { return SetDCBrushColor(_dc, c); }
    int setBkMode(int mode) { return SetBkMode(_dc, mode); }
    COLORREF setTextColor(COLORREF c) { return SetTextColor(_dc, c); }

    // Leaves the background colour at c, as callers of the opaque text fill may rely on.
    void fillSolidRect(const RECT& r, COLORREF c)
    {
        SetBkColor(_dc, c);
        ExtTextOutA(_dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }
    void fillSolidRect(int x, int y, int cx, int cy, COLORREF c)
    {
        const RECT r{x, y, x + cx, y + cy};
        fillSolidRect(r, c);
    }
    // Top and left edges in topLeft, right and bottom in bottomRight, one pixel wide.
    void draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight)
    {
        const int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
        fillSolidRect(x, y, cx - 1, 1, topLeft);
        fillSolidRect(x, y, 1, cy - 1, topLeft);
        fillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
        fillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
    }
    int frameRect(const RECT& r, HBRUSH brush) { return FrameRect(_dc, &r, brush); }
    int fillRect(const RECT& r, HBRUSH brush) { return FillRect(_dc, &r, brush); }
    BOOL moveTo(int x, int y) { return MoveToEx(_dc, x, y, nullptr); }
    BOOL lineTo(int x, int y) { return LineTo(_dc, x, y); }
    BOOL polyline(const POINT* points, int count) { return Polyline(_dc, points, count); }
    BOOL bitBlt(int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop = SRCCOPY)
    {
        return BitBlt(_dc, x, y, cx, cy, src, sx, sy, rop);
    }
    BOOL alphaBlend(int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                    BLENDFUNCTION blend);
    BOOL gradientFill(TRIVERTEX* vertices, ULONG count, void* mesh, ULONG meshCount, ULONG mode);
    int drawText(const char* text, int length, RECT& r, UINT format)
    {
        return DrawTextA(_dc, text, length, &r, format);
    }
    COLORREF getPixel(int x, int y) const { return GetPixel(_dc, x, y); }
    COLORREF setPixel(int x, int y, COLORREF c) { return SetPixel(_dc, x, y, c); }
    int getDeviceCaps(int index) const { return GetDeviceCaps(_dc, index); }
    int getClipBox(RECT& r) const { return GetClipBox(_dc, &r); }
    int selectClipRgn(HRGN rgn) { return SelectClipRgn(_dc, rgn); }
    int excludeClipRect(const RECT& r) { return ExcludeClipRect(_dc, r.left, r.top, r.right, r.bottom); }
    BOOL getCharWidth(UINT first, UINT last, int* widths) const
    {
        return GetCharWidthA(_dc, first, last, widths);
    }

protected:
    HDC _dc = nullptr;
};

// A memory context compatible with another; deleted with the object.
class MemDc : public Dc
{
public:
    MemDc() = default;
    explicit MemDc(HDC compatibleWith) { createCompatible(compatibleWith); }
    ~MemDc() override { deleteDc(); }
    bool createCompatible(HDC compatibleWith)
    {
        deleteDc();
        _dc = CreateCompatibleDC(compatibleWith);
        return _dc != nullptr;
    }
    void deleteDc()
    {
        if (_dc != nullptr)
            DeleteDC(std::exchange(_dc, nullptr));
    }
};

// While it lives, the paints of one window draw into a given context over the whole client area
// instead of the window's update region: the window's own paint code, unchanged, draws into
// another window's off-screen composition (WM_PRINTCLIENT). Scopes nest; GUI thread only.
class PaintRedirect
{
public:
    PaintRedirect(HWND hWnd, HDC dc);
    ~PaintRedirect();
    PaintRedirect(const PaintRedirect&) = delete;
    PaintRedirect& operator=(const PaintRedirect&) = delete;

    // The context the innermost redirect of the window gives it, or null.
    static HDC target(HWND hWnd);

private:
    HWND _hWnd;
    HDC _dc;
    PaintRedirect* _pOuter;
};

class PaintDc : public Dc
{
public:
    explicit PaintDc(HWND hWnd);
    ~PaintDc() override;
    const PAINTSTRUCT& paintStruct() const { return _ps; }
    const RECT& paintRect() const { return _ps.rcPaint; }

protected:
    HWND _hWnd;
    PAINTSTRUCT _ps{};
    bool _bRedirected = false;
};

class ClientDc : public Dc
{
public:
    explicit ClientDc(HWND hWnd) : Dc(GetDC(hWnd)), _hWnd(hWnd) {}
    ~ClientDc() override
    {
        if (_dc != nullptr)
            ReleaseDC(_hWnd, _dc);
    }

private:
    HWND _hWnd;
};

// Selects an object into a context for a scope and selects the previous one back.
class SelectGuard
{
public:
    SelectGuard(HDC dc, HGDIOBJ object)
        : _dc(dc), _old(object != nullptr ? SelectObject(dc, object) : nullptr)
    {}
    ~SelectGuard()
    {
        if (_old != nullptr && _old != HGDI_ERROR)
            SelectObject(_dc, _old);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC _dc;
    HGDIOBJ _old;
};

}  // namespace ui
