#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Controls {

class CustomWnd;

// How a parent lends its rendered background to its children.
class BackgroundProvider
{
public:
    virtual ~BackgroundProvider() = default;
    // The colour of the background under a point in the child's client coordinates; 0 when the
    // provider cannot answer.
    virtual COLORREF getPixel(ui::Wnd* child, const POINT* childPoint) = 0;
    // Copies the background under a rectangle in the child's client coordinates into the child's
    // context at that same rectangle.
    virtual void drawBackground(ui::Wnd* child, const RECT* childRect, ui::Dc* dc) = 0;
};

// The record the widgets' setup operations take. Flag bits: 0x01 the provider paints the widget's
// background; 0x02 the widget takes its background colour from the provider's pixel at its
// origin; 0x04 the frame colour is that pixel; 0x08 as 0x04 plus the pixel at the far corner as a
// second frame colour; 0x10 travels with 0x04 and 0x08.
struct BackgroundSource
{
    BackgroundProvider* provider = nullptr;
    std::uint8_t flags = 0;
};

// The panels' provider over their rendered background bitmap. The owner sets the members when it
// builds the bitmap; offset, when set, is the bitmap's origin in the owner's client area.
class BitmapBackgroundProvider : public BackgroundProvider
{
public:
    COLORREF getPixel(ui::Wnd* child, const POINT* childPoint) override;
    void drawBackground(ui::Wnd* child, const RECT* childRect, ui::Dc* dc) override;

    ui::Wnd* owner = nullptr;
    ui::Dc* memDc = nullptr;
    const POINT* offset = nullptr;
};

// A panel's provider over a background it renders when needed: a child that reads it before the
// panel has painted, or after the panel marked its picture stale, gets it brought up to date first.
class OnDemandBackgroundProvider : public BitmapBackgroundProvider
{
public:
    // isStale tells whether the picture must be rendered before a read; render renders it (or
    // nothing, when it is up to date) compatible with the context it is given.
    OnDemandBackgroundProvider(std::function<bool()> isStale, std::function<void(HDC)> render)
        : _isStale(std::move(isStale)), _render(std::move(render))
    {}
    COLORREF getPixel(ui::Wnd* child, const POINT* childPoint) override;
    void drawBackground(ui::Wnd* child, const RECT* childRect, ui::Dc* dc) override;

private:
    std::function<bool()> _isStale;
    std::function<void(HDC)> _render;
};

// The paint context of every own paint handler: BeginPaint and EndPaint plus the client rectangle.
class ClientPaintDC : public ui::PaintDc
{
public:
    explicit ClientPaintDC(ui::Wnd* wnd) : ui::PaintDc(wnd->hwnd()), clientRect(wnd->getClientRect()) {}
    RECT clientRect;
};

// The window base of every own control and panel: a window class registered once per process and
// reused, no own control keeps the keyboard focus, the system never erases the background (the
// control paints it, usually from its parent's through a BackgroundProvider), and a flag that
// tells whether the control lies under a WS_EX_COMPOSITED window.
//
// The object exists before its window: panels construct their controls as members, configure
// them and create the windows later; the composited flag is valid only after WM_CREATE.
// GUI thread only.
class CustomWnd : public ui::Wnd
{
public:
    // classStyle UINT(-1) takes a named class with whatever style it has; className null means an
    // anonymous class; cursorId 0 means the system arrow. Throws ui::ResourceException when the
    // class cannot be registered.
    CustomWnd(UINT classStyle, const char* className, int cursorId);

    // The device rectangle for a design rectangle at scale 1: origin and size rounded separately.
    virtual RECT& getScaledRect(RECT& out, const float scale[2], const RECT& designRect);
    // Called by WM_ERASEBKGND; the default paints nothing.
    virtual void eraseBackground(ui::Dc* dc) {}

    const char* className() const { return _className; }
    bool isComposited() const { return _bComposited; }
    bool isDimmed() const { return _bDimmed; }
    void setDimmed(bool bDimmed) { _bDimmed = bDimmed; }
    std::int8_t pixelUnit() const { return _pixelUnit; }
    void setPixelUnit(std::int8_t unit) { _pixelUnit = unit; }

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Places the widget's inner parts: called once its window exists and whenever its size
    // changes. The default has nothing to place.
    virtual void layoutParts() {}
    // Asks for WM_MOUSELEAVE when the pointer comes in; true when it has only just come in.
    bool trackPointerEntry(bool& bHover);

    const char* _className = nullptr;
    bool _bComposited = false;
    bool _bDimmed = false;
    std::int8_t _pixelUnit = 0;
};

// Whether the window or a window up its parent chain has WS_EX_COMPOSITED; false under Wine.
bool isUnderCompositedWindow(HWND hWnd);

}  // namespace Controls
