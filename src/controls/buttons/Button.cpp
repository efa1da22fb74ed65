/*
 * Implements a push, latch or toggle button and a text label that paints its parent's background.
 * Mouse and key messages change the hover, pressed and checked flags and invalidate the window;
 * painting then derives the whole look from those flags. A completed press updates the state first
 * and then tells the parent by a synchronous message, so the parent's handler already sees the new
 * state. The button object can be configured before its window exists and survives the window's
 * destruction.
 */
#include "controls/buttons/Button.h"

#include "controls/base/Painters.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Gdip.h"

#include <oleauto.h>

#include <algorithm>
#include <string>

namespace Controls {

namespace {

constexpr int kFontTenths = 75;

// Rounds to the nearest integer and holds the result within a byte: 101 at 0.6 gives 61, and 200
// at 1.5 stops at 255 instead of spilling into the next channel of the RGB value.
int channelTimes(int channel, float factor)
{
    return std::clamp(static_cast<int>(static_cast<float>(channel) * factor + 0.5f), 0, 255);
}

// Draws a bitmap stretched into dest through GDI+ (source copy, high-quality bicubic).
void drawShrunk(HDC target, HBITMAP bitmap, const RECT& dest)
{
    namespace flat = ui::gdip::flat;
    Gdiplus::GpGraphics* graphics = nullptr;
    if (flat::GdipCreateFromHDC(target, &graphics) != Gdiplus::Ok)
        return;
    Gdiplus::GpBitmap* image = nullptr;
    // Source copy replaces the target pixels, so whatever alpha the GDI bitmap carries cannot
    // blend the old content in.
    flat::GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
    flat::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    if (flat::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok) {
        flat::GdipDrawImageRectI(graphics, image, dest.left, dest.top, dest.right - dest.left,
                                 dest.bottom - dest.top);
        flat::GdipDisposeImage(image);
    }
    flat::GdipDeleteGraphics(graphics);
}

}  // namespace

// The frame is darker than the face unless the text is brighter than the face; then the face is
// lightened so that its largest channel gains 76.5. Face (102, 51, 0) gives a factor of 1.75 and a
// frame of (179, 89, 0). A black face keeps factor 1, which avoids the division by zero and leaves
// the frame black.
COLORREF focusFrameColour(COLORREF face, COLORREF text)
{
    float factor = 0.6f;
    if (colourValue(text) > colourValue(face)) {
        const int largest = std::max({GetRValue(face), GetGValue(face), GetBValue(face)});
        factor = largest > 0 ? 1.0f + 0.3f * 255.0f / static_cast<float>(largest) : 1.0f;
    }
    return RGB(channelTimes(GetRValue(face), factor), channelTimes(GetGValue(face), factor),
               channelTimes(GetBValue(face), factor));
}

Button::Button(std::uint8_t mode, std::uint8_t kind, bool bAccessible)
    : CustomWnd(0, nullptr, 0), _mode(mode), _kind(kind), _bAccessible(bAccessible)
{}

Button& Button::setup(std::uint8_t mode, std::uint8_t kind, bool bTakeFocus, bool bScaledFont,
                      const BackgroundSource& source)
{
    _mode = mode;
    _kind = kind;
    _bTakeFocus = bTakeFocus;
    _bScaledFont = bScaledFont;
    // A source with none of the bits 0x04, 0x08 and 0x10 is ignored, and the one stored earlier
    // stays in force.
    if ((source.flags & 0x1C) != 0)
        _source = source;
    return *this;
}

Button& Button::setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF textHot,
                           COLORREF textDisabled, COLORREF textOn, COLORREF faceOff)
{
    // While an override is shown, only the stored colour changes and the visible one is left
    // alone. Nothing here repaints, so a caller changing colours on a visible button has to
    // invalidate it.
    if (background != keepColour) {
        _background = background;
        if (!_bBackgroundOverridden)
            _currentBackground = background;
    }
    auto keep = [](COLORREF& field, COLORREF value) {
        if (value != keepColour)
            field = value;
    };
    keep(_faceColour, face);
    keep(_textColour, text);
    keep(_textHotColour, textHot);
    keep(_textDisabledColour, textDisabled);
    keep(_textOnColour, textOn);
    keep(_faceOffColour, faceOff);
    return *this;
}

// Sets the state from outside without onToggled or a command, so a parent can update the button
// from its handler without being called back.
void Button::setChecked(bool bOn, bool bRepaint)
{
    const bool bChanged = bOn != _bChecked;
    _bChecked = bOn;
    if (bChanged && bRepaint && hwnd() != nullptr)
        invalidate(false);
}

void Button::enable(bool bEnable)
{
    _bEnabled = bEnable;
    enableWindow(bEnable);
}

HRESULT Button::getAccName(BSTR* name)
{
    // Without a label the call fails and *name is left untouched. A toggle adds its state, so a
    // label "Mute" reads "Mute On" while checked.
    if (_label.empty())
        return E_NOTIMPL;
    std::string text = _label;
    if (_mode == toggle)
        text += _bChecked ? " On" : " Off";
    // The source length is passed without its terminator, so length excludes it too;
    // SysAllocStringLen adds the final null itself. The caller owns the returned string and frees
    // it.
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    *name = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (*name == nullptr)
        return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), *name, length);
    return S_OK;
}

void Button::layoutParts()
{
    _bHover = false;
    const float scale = getUIScale(hwnd()).x();
    setPixelUnit(static_cast<std::int8_t>(roundHalfAway(scale)));
    // With a scaled font and a factor of 1.2 the size becomes 90; otherwise it stays 75 whatever
    // the window's scale.
    _fontSize = static_cast<std::int16_t>(
        _bScaledFont ? roundHalfAway(static_cast<float>(kFontTenths) * getScaleFactor()) : kFontTenths);
}

void Button::sendCommand()
{
    // The zero high word is the BN_CLICKED code, so parents handle this like a standard button's
    // click. SendMessage returns only when the parent has finished.
    SendMessageA(GetParent(hwnd()), WM_COMMAND, MAKEWPARAM(getDlgCtrlID(), 0),
                 reinterpret_cast<LPARAM>(hwnd()));
}

void Button::release()
{
    _bPressed = false;
    switch (_mode) {
    case push:
        invalidate(false);
        sendCommand();
        break;
    case latch:
        // A latch that is already on stays on: the parent gets a WM_NOTIFY with code 1 instead of
        // a command, and onToggled is not called. A latch that is off falls through and switches
        // on like a toggle.
        if (_bChecked) {
            NMHDR header{hwnd(), static_cast<UINT_PTR>(getDlgCtrlID()), 1};
            SendMessageA(GetParent(hwnd()), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
            invalidate(false);
            break;
        }
        [[fallthrough]];
    case toggle:
        _bChecked = !_bChecked;
        // For this kind the pressed look doubles as the checked look, so the flag cleared above is
        // set again.
        if (_kind == s_kindStaysPressed && _bChecked)
            _bPressed = true;
        onToggled();
        invalidate(false);
        sendCommand();
        break;
    default:
        invalidate(false);
        break;
    }
}

// Drops hover and press without sending a command. A checked toggle that stays pressed keeps its
// flag, because there it shows the state and not a held pointer. Repainting is left to the caller.
void Button::letGoOfPointer()
{
    _bHover = false;
    if (!(_mode == toggle && _kind == s_kindStaysPressed && _bChecked))
        _bPressed = false;
}

void Button::keyRelease()
{
    _bPressed = false;
    // Only a toggle changes state from the keyboard; in the other modes the key just sends the
    // command.
    if (_mode == toggle) {
        _bChecked = !_bChecked;
        onToggled();
    }
    invalidate(false);
    sendCommand();
}

LRESULT Button::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        // True only on entry, so moving about inside the button does not repaint it each time.
        if (trackPointerEntry(_bHover))
            invalidate(false);
        return 0;
    case WM_MOUSELEAVE:
        letGoOfPointer();
        invalidate(false);
        return 0;
    case WM_DESTROY:
        // The object outlives its window: the next one starts unpressed.
        letGoOfPointer();
        return CustomWnd::windowProc(msg, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        // Hidden between a press and its release (a part row turning placeholder under the
        // user's click), the release went to another window: shown again, it would look pressed
        // for good.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) != 0)
            letGoOfPointer();
        return CustomWnd::windowProc(msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        if (isActive()) {
            _bPressed = true;
            if (_bTakeFocus)
                setFocus();
            invalidate(false);
        }
        return 0;
    case WM_LBUTTONUP:
        if (isActive())
            release();
        return 0;
    // Auto-repeat sends this message again while the key is held, which only sets the same flag;
    // the command waits for the key to come up.
    case WM_KEYDOWN: {
        const LRESULT result = defaultProc();
        if (isActive() && isPressKey(static_cast<unsigned>(wParam))) {
            _bPressed = true;
            invalidate(false);
        }
        return result;
    }
    case WM_KEYUP: {
        const LRESULT result = defaultProc();
        // The pressed test ignores a key that went down while another window had the focus.
        if (isActive() && _bPressed && isPressKey(static_cast<unsigned>(wParam)))
            keyRelease();
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: {
        // A disabled button takes no release either.
        if (msg == WM_ENABLE && wParam == FALSE)
            letGoOfPointer();
        const LRESULT result = defaultProc();
        // The text colour depends on focus and enabling, and the focus frame on focus, so each of
        // these changes needs a repaint.
        invalidate(false);
        return result;
    }
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (_bAccessible && answerAccessibleObject(hwnd(), wParam, lParam, result))
            return result;
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

// Draws from the outside in: the framed background, the gradient face inset by the frame width,
// the focus frame, then the text. It uses only the given context and rectangle, so paint can aim
// it at the window or at a bitmap.
void Button::paintFace(ui::Dc& dc, const RECT& r)
{
    WidgetBackground background;
    background.frameWidth = pixelUnit();
    background.highlighted = _bBackgroundOverridden ? 1 : 0;
    background.background = _background;
    background.currentBackground = _currentBackground;
    background.source = _source;
    paintWidgetBackground(background, this, &dc, &r, 1);

    RECT face = r;
    InflateRect(&face, -pixelUnit(), -pixelUnit());
    const COLORREF faceColour = isOffToggle() ? _faceOffColour : _faceColour;
    gradientFillDarken(&dc, &face, faceColour);

    const bool bFocused = GetFocus() == hwnd();
    if (bFocused) {
        RECT frame = face;
        InflateRect(&frame, -1, -1);
        const HBRUSH brush = CreateSolidBrush(focusFrameColour(faceColour, _textColour));
        FrameRect(dc.get(), &frame, brush);
        // The brush is created on each focused paint, so it has to be deleted here or every
        // repaint would leak a GDI object.
        DeleteObject(brush);
    }

    // The first match wins: inactive beats checked, and checked beats hover or focus, so a checked
    // toggle under the pointer keeps its on colour.
    const COLORREF textColour = !isActive()                                        ? _textDisabledColour
                                : (_mode == toggle || _mode == latch) && _bChecked ? _textOnColour
                                : (_bHover || bFocused)                            ? _textHotColour
                                                                                   : _textColour;
    const std::string text = getWindowText();
    const HFONT font = getFont(0, _fontSize);
    const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(textColour);
    dc.drawText(text.c_str(), static_cast<int>(text.size()), face, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (oldFont != nullptr)
        dc.selectObject(oldFont);
}

void Button::paint()
{
    // Constructed before any branch because BeginPaint validates the update region; without it
    // Windows would keep sending WM_PAINT.
    ClientPaintDC dc(this);
    const RECT& r = dc.clientRect;
    if (!_bPressed) {
        paintFace(dc, r);
        return;
    }
    COLORREF c0 = _currentBackground;
    if (_source.provider != nullptr) {
        const POINT origin{0, 0};
        c0 = _source.provider->getPixel(this, &origin);
    }
    // The pressed look is an edge in a darker and a lighter shade of the background, with the
    // whole normal face shrunk inside it. At pixel unit 2, an 80 by 24 button draws its face as 76
    // by 20 at (2, 2).
    dc.draw3dRect(r, adjustColourBrightness(c0, -0.13f), adjustColourBrightness(c0, 0.13f));
    const int width = r.right - r.left, height = r.bottom - r.top;
    ui::MemDc mem(dc.get());
    ui::Bitmap bitmap;
    // If the bitmap or its context cannot be made, only the edge is painted.
    if (!bitmap.createCompatible(dc.get(), width, height) || mem.get() == nullptr)
        return;
    const HGDIOBJ old = mem.selectObject(bitmap);
    paintFace(mem, r);
    // GDI+ must not be given a bitmap that is still selected into a device context, so it is taken
    // out before drawShrunk reads it.
    mem.selectObject(old);
    RECT face = r;
    InflateRect(&face, -pixelUnit(), -pixelUnit());
    drawShrunk(dc.get(), bitmap, face);
}

void Label::placeUnderSiblings()
{
    // Changes only the stacking order, without moving, activating or redrawing; before the window
    // exists it does nothing.
    if (hwnd() != nullptr)
        SetWindowPos(hwnd(), HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void Label::preCreateWindow(CREATESTRUCTA& cs)
{
    CustomWnd::preCreateWindow(cs);
    // Keeps the label from painting over siblings that overlap it and lie above it, which is what
    // placing it at the bottom relies on.
    cs.style |= WS_CLIPSIBLINGS;
}

LRESULT Label::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ENABLE:
        return 0;  // the text keeps its look
    case WM_ERASEBKGND:
        if (pProvider != nullptr) {
            ui::Dc dc(reinterpret_cast<HDC>(wParam));
            const RECT client = getClientRect();
            pProvider->drawBackground(this, &client, &dc);
        }
        // Reports the background as erased even without a provider, so the system does not fill it
        // with a class brush.
        return TRUE;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Controls
