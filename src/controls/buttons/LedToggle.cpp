/*
 * Turns clicks and wheel messages into a flipped state, then a repaint and a notice to the parent,
 * in that order. The layout step must have run first, since both drawing stages take their
 * rectangles and the frame width from it. Erasing paints the backgrounds and records whether a
 * label may be drawn; painting then lays the lamp on top, and the label if that record is set.
 */
#include "controls/buttons/LedToggle.h"

#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Gdip.h"

namespace Controls {

namespace {

constexpr float kGlowRadius = 1.1f;
constexpr int kLabelFontTenths = 83;

}  // namespace

LedToggle::LedToggle() : CustomWnd(0, nullptr, 0)
{
    _background.background = 0x303030;
    _background.currentBackground = 0x303030;
}

LedToggle& LedToggle::setup(bool bReadOnly, std::uint8_t frameStyle, bool bGlow,
                            const BackgroundSource& source)
{
    _bReadOnly = bReadOnly;
    _frameStyle = frameStyle;
    _bGlow = bGlow;
    // A source without flags is ignored, so a later setup call can change the behaviour and keep
    // the background source.
    if (source.flags != 0)
        _background.source = source;
    return *this;
}

LedToggle& LedToggle::setColours(COLORREF background, COLORREF offFace, COLORREF onFace, COLORREF label)
{
    if (background != keepColour)
        _background.setColour(background);
    if (offFace != keepColour)
        _offColour = offFace;
    if (onFace != keepColour)
        _onColour = onFace;
    if (label != keepColour)
        _labelColour = label;
    return *this;
}

void LedToggle::setLockedLook(bool bLocked, COLORREF lockColour, bool bRedraw)
{
    // Read before the override replaces it: locking with a colour equal to the one already shown
    // then causes no repaint.
    const COLORREF before = _background.currentBackground;
    _background.setOverride(bLocked, bLocked ? lockColour : _background.background);
    if (bRedraw && before != _background.currentBackground && hwnd() != nullptr)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

void LedToggle::setOn(bool bOn, bool bRedraw)
{
    // The state is stored even without a window. Unlike a flip by the user this sends no notice,
    // so a parent can set the lamp while handling one without causing another.
    const bool bChanged = bOn != _bOn;
    _bOn = bOn;
    if (bChanged && bRedraw && hwnd() != nullptr)
        invalidateFace();
}

void LedToggle::notifyParent()
{
    // The header may sit on the stack because SendMessage returns after the parent has handled it;
    // the parent must not keep the pointer.
    NMHDR header{hwnd(), static_cast<UINT_PTR>(getDlgCtrlID()), 1};
    SendMessageA(GetParent(hwnd()), WM_NOTIFY, static_cast<WPARAM>(header.idFrom),
                 reinterpret_cast<LPARAM>(&header));
}

void LedToggle::flipByUser()
{
    if (_bReadOnly)
        return;
    // The state changes before the notice goes out, so isOn gives the new value inside the
    // parent's handler.
    _bOn = !_bOn;
    invalidateFace();
    notifyParent();
}

LRESULT LedToggle::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        flipByUser();
        return 0;
    // Neither direction nor distance is read: two wheel messages in a row bring back the starting
    // state.
    case WM_MOUSEWHEEL:
        CustomWnd::windowProc(msg, wParam, lParam);
        flipByUser();
        return TRUE;
    case WM_MOUSEMOVE:
        if (trackPointerEntry(_bHovered))
            invalidateFace();
        return 0;
    case WM_MOUSELEAVE:
        _bHovered = false;
        invalidateFace();
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void LedToggle::layoutParts()
{
    _bHovered = false;
    const RECT client = getClientRect();
    _faceRect = client;
    // The client rectangle starts at 0,0, so its bottom is its height: a client of 60 x 14 gives a
    // face 14 wide and a label from 14 to 60.
    _faceRect.right = _faceRect.bottom;
    _background.frameWidth = static_cast<std::int8_t>(roundHalfAway(getUIScale(hwnd()).x()));
    // A square window has no room beside the face; the empty rectangle makes both drawing stages
    // skip the label.
    const bool bSquare = client.right - client.left == client.bottom - client.top;
    _labelRect = bSquare ? RECT{} : RECT{_faceRect.right, client.top, client.right, client.bottom};
}

void LedToggle::eraseBackground(ui::Dc* dc)
{
    BackgroundProvider* provider = _background.source.provider;
    if (!IsRectEmpty(&_labelRect) && provider != nullptr && (_background.source.flags & 0x01) != 0) {
        provider->drawBackground(this, &_labelRect, dc);
        // Stays set from then on, so a later paint that erases nothing still draws the label.
        _bLabelDrawable = true;
    }
    paintWidgetBackground(_background, this, dc, &_faceRect, _frameStyle);
}

bool LedToggle::drawGlow(ui::Dc& dc, const RECT& face, COLORREF colour)
{
    const int w = face.right - face.left, h = face.bottom - face.top;
    // One spare pixel on each side gives the blur room to spread: a 10 x 10 face is filled at 1,1
    // in a 12 x 12 image.
    ui::gdip::Image glow = ui::gdip::Image::create32(w + 2, h + 2);
    if (!glow)
        return false;
    {
        // The scope ends the graphics object before the image's pixels are locked below.
        ui::gdip::Graphics graphics(glow);
        ui::gdip::Brush brush;
        if (ui::gdip::Brush::solid(brush, argbOf(colour)) != Gdiplus::Ok ||
            graphics.fillRect(brush, 1, 1, w, h) != Gdiplus::Ok)
            return false;
    }
    {
        // Scoped as well, so the lock is released before GDI+ draws the image.
        GdipPixelLock pixels(glow);
        if (pixels.pixels == nullptr)
            return false;
        pixels.blur(kGlowRadius);
    }
    Gdiplus::GpGraphics* target = nullptr;
    if (ui::gdip::flat::GdipCreateFromHDC(dc.get(), &target) != Gdiplus::Ok)
        return false;
    const Gdiplus::GpStatus drawn =
        ui::gdip::flat::GdipDrawImageRectI(target, glow.get(), face.left - 1, face.top - 1, w + 2, h + 2);
    ui::gdip::flat::GdipDeleteGraphics(target);
    return drawn == Gdiplus::Ok;
}

void LedToggle::paint()
{
    ClientPaintDC dc(this);
    RECT face = _faceRect;
    const int frame = _background.frameWidth;
    InflateRect(&face, -frame, -frame);
    // Hovering shows on an unlit lamp only: the default 0xDCDCDC becomes 0xEBEBEB, while a lit one
    // keeps its colour.
    const COLORREF colour = _bOn ? _onColour : _bHovered ? brightenColour15(_offColour) : _offColour;
    // The glow blends onto the face, which is the unlit one first: the lamp looks the same whatever
    // this window painted before (a fresh lamp and one just switched on alike).
    if (!IsRectEmpty(&face) && _bGlow && _bOn)
        dc.fillSolidRect(face, _offColour);
    // The flat fill also stands in when drawGlow fails, so a lit lamp still shows its colour.
    if (!IsRectEmpty(&face) && !(_bGlow && _bOn && drawGlow(dc, face, colour)))
        dc.fillSolidRect(face, colour);

    if (_bLabelDrawable && !IsRectEmpty(&_labelRect)) {
        const std::string text = getWindowText();
        RECT r = _labelRect;
        HFONT font = getFont(1, scaleInt(kLabelFontTenths));
        // Without a font the text is drawn in the one the context already holds, and there is
        // nothing to put back.
        const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
        dc.setBkMode(TRANSPARENT);
        dc.setTextColor(_labelColour);
        dc.drawText(text.c_str(), static_cast<int>(text.size()), r, DT_SINGLELINE | DT_VCENTER);
        if (oldFont != nullptr)
            dc.selectObject(oldFont);
    }
}

}  // namespace Controls
