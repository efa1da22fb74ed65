/*
 * Couples a child slider window with a value text that this window paints itself. The layout
 * settings are stored first; layout() then divides the client area into a slider rectangle and a
 * text rectangle, and creation, moving, erasing, painting and text invalidation all work from
 * those two. The slider owns the value, so the setters pass it on and the text is formatted from
 * the slider at each paint. Slider notifications arrive as WM_NOTIFY, go on to the parent under
 * this control's identity, and are followed by a repaint of the text.
 */
#include "controls/values/SliderAndText.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Dc.h"

#include <windowsx.h>

#include <algorithm>
#include <charconv>

namespace Controls {

namespace {

// Height of the text row in design pixels. Only a vertical slider uses it; a horizontal one gives
// the text whatever height the slider's thickness leaves.
constexpr int kTextHeight = 11;
// Unscaled font size in tenths of a point, so 83 is 8.3 points. It is also the reference against
// which layout() compares the scaled font.
constexpr int kFontTenths = 83;

int round(float v)
{
    return roundHalfAway(v);
}

// The glyphs value texts are made of: digits, their signs and points, and the units.
constexpr char s_valueGlyphs[] = "0123456789.-+dBHzms%";

// How wide the value glyphs run in the value text's font of tenthsOfPoint; 0 where it cannot be
// measured.
int valueGlyphsWidth(HWND wnd, int tenthsOfPoint)
{
    const HFONT font = getFont(1, tenthsOfPoint);
    if (font == nullptr || wnd == nullptr)
        return 0;
    ui::ClientDc dc(wnd);
    const ui::SelectGuard selected(dc.get(), font);
    SIZE extent{};
    // The byte count leaves out the array's terminating NUL, which would otherwise be measured as
    // one more glyph.
    return GetTextExtentPoint32A(dc.get(), s_valueGlyphs, sizeof s_valueGlyphs - 1, &extent) != FALSE
               ? static_cast<int>(extent.cx)
               : 0;
}

}  // namespace

SliderAndText::SliderAndText() : CustomWnd(0, "Controls::SliderAndText", 0)
{
    _slider.setup(0, true, {}, true);
    _slider.setColours(Slider::keepColour, Slider::keepColour, Slider::keepColour, 0x080808);
}

SliderAndText& SliderAndText::setLayout(int orientation, int thickness, int sliderLength, int textWidth,
                                        int textOffset, int placement, int alignment,
                                        const BackgroundSource& background, bool bScaled)
{
    // Any non-zero orientation is stored as 1, since the layout code only tells 0 (horizontal)
    // from the rest.
    _orientation = static_cast<std::uint8_t>(orientation != 0 ? 1 : 0);
    _thickness = static_cast<std::int16_t>(thickness);
    _sliderLength = static_cast<std::int16_t>(sliderLength);
    _textWidth = static_cast<std::int16_t>(textWidth);
    _textOffset = static_cast<std::int16_t>(textOffset);
    _placement = static_cast<std::uint8_t>(placement);
    _alignment = static_cast<std::uint8_t>(alignment);
    _bScaled = bScaled;
    // The two lowest flag bits decide whether the provider for the text's ground is replaced;
    // without them the earlier provider stays. The slider receives the whole background either
    // way.
    if ((background.flags & 0x03) != 0)
        _pProvider = background.provider;
    _slider.setup(_orientation, true, background, bScaled);
    // layout() runs for its effect on the stored rectangles as well as for its result, so it
    // stands before the test for the slider's window. With no window yet, the settings simply wait
    // for the layout done at creation.
    if (hwnd() != nullptr && layout() && _slider.hwnd() != nullptr)
        _slider.setWindowPos(nullptr, _sliderRect.left, _sliderRect.top, _sliderRect.right - _sliderRect.left,
                             _sliderRect.bottom - _sliderRect.top, SWP_NOZORDER);
    return *this;
}

void SliderAndText::setBackground(const BackgroundSource& background)
{
    if ((background.flags & 0x03) != 0)
        _pProvider = background.provider;
    // Bits 2 to 4 concern the slider's ground, separately from the provider bits above, so one
    // call can change either or both.
    if ((background.flags & 0x1C) != 0)
        _slider.setup(-1, true, background, _bScaled);
}

SliderAndText& SliderAndText::setColours(COLORREF sliderBackground, COLORREF fillColour, COLORREF trackColour,
                                         COLORREF barColourA, COLORREF barColourB, COLORREF textColour)
{
    if (textColour != keepColour)
        _textColour = textColour;
    // The fill colour belongs to this window's text area and shows only when no background
    // provider is set. The remaining colours go to the slider unfiltered, keepColour included.
    if (fillColour != keepColour)
        _fillColour = fillColour;
    _slider.setColours(sliderBackground, trackColour, barColourA, barColourB);
    return *this;
}

void SliderAndText::setLocked(bool bLocked, COLORREF lockColour, bool bRepaint)
{
    // The effective background is compared before and after the override, so locking twice with
    // the same colour causes no second repaint.
    const COLORREF before = _slider.currentBackground();
    _slider.setBackgroundOverride(bLocked, bLocked ? lockColour : _slider.background());
    if (_slider.currentBackground() != before && bRepaint && _slider.hwnd() != nullptr)
        _slider.invalidate(true);
}

void SliderAndText::setDimmed(bool bDimmed)
{
    CustomWnd::setDimmed(bDimmed);
    _slider.setDimmed(bDimmed);
}

void SliderAndText::setValue(int v, bool bRepaint)
{
    // The slider's setValue stands first in the condition so that the value is stored even when no
    // repaint is wanted. The text is invalidated only if the slider reports a change.
    if (_slider.setValue(v, bRepaint) && bRepaint && hwnd() != nullptr)
        invalidateText();
}

void SliderAndText::setNormValue(float x, Repaint mode)
{
    // The value is set before the window test, so it also takes effect on a control not yet
    // created. Whole repaints even when the value stayed the same, while Text needs a change.
    const bool bChanged = _slider.setNormValue(x, mode != Repaint::None);
    if (hwnd() == nullptr)
        return;
    if (mode == Repaint::Whole)
        invalidate(true);
    else if (mode == Repaint::Text && bChanged)
        invalidateText();
}

void SliderAndText::getValueText(std::string& out)
{
    char text[8];
    const auto result = std::to_chars(text, text + sizeof text, _slider.getValue());
    // to_chars writes no terminating NUL, so the string is built from the range up to the returned
    // end pointer.
    out.assign(text, result.ptr);
}

RECT& SliderAndText::getScaledRect(RECT& out, const float scale[2], const RECT& designRect)
{
    CustomWnd::getScaledRect(out, scale, designRect);
    // These are the placements that stack text and slider. Their height is the sum of two
    // separately rounded parts, because layout() rounds the thickness by itself and gives the text
    // the rest. With thickness 8, design height 19 and scale 1.3 the parts are 10 and 14, together
    // 24; rounding 24.7 as a whole would give 25 and make the text row a pixel taller than its own
    // scaled height.
    const bool bTextAboveOrBelow = _placement <= 2 || (_placement >= 4 && _placement <= 6);
    if (bTextAboveOrBelow)
        out.bottom = out.top + round(static_cast<float>(_thickness) * scale[1]) +
                     round(static_cast<float>(designRect.bottom - designRect.top - _thickness) * scale[1]);
    return out;
}

// Computes both rectangles from the client area and stores them together at the end. An empty
// client area returns false and leaves the previous rectangles untouched.
bool SliderAndText::layout()
{
    const RECT c = getClientRect();
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    if (cw <= 0 || ch <= 0)
        return false;
    // Both start as the full client area, and each placement below moves only the edges it has to.
    // An edge that a case doesn't mention therefore stays on the client's border.
    RECT s = c, t = c;
    const ScalePair scale = _bScaled ? getUIScale(hwnd()) : getDpiScale(hwnd());
    const float sx = scale.x(), sy = scale.y();
    // Only a scaled control lets its font follow the scale factor: at 1.5, 83 tenths become 124.5
    // and round to 125.
    _fontSize = static_cast<std::int16_t>(_bScaled ? round(static_cast<float>(kFontTenths) * getScaleFactor())
                                                   : kFontTenths);
    const int fontPixels = fontPixelsAt(getDpi(hwnd()).y(), _fontSize);
    const int designFontPixels = fontPixelsAt(96.0f, kFontTenths);
    // Small fonts' glyphs round wider than their em ("0.30Hz" at 0.65 and 96 DPI inks 23 columns
    // in 7 px, 7/11 of a design room of 35): the text's width follows the glyphs' widths as well.
    int glyphsWidth = 0, designGlyphsWidth = 0;
    if (_bScaled && fontPixels != designFontPixels) {
        glyphsWidth = valueGlyphsWidth(hwnd(), _fontSize);
        // The design font's pixel size is turned back into points at the window's own DPI, so that
        // both widths are measured on the same device and differ only by font size.
        designGlyphsWidth = valueGlyphsWidth(hwnd(), pixelsToPointsAt(getDpi(hwnd()).y(), designFontPixels));
    }
    // Takes the larger of two estimates, one from the font's height and one from the measured
    // glyph widths, so neither can make the text's room too small for the other.
    auto roomAcross = [&](int designRoom, float s) {
        return std::max(textRoomAt(designRoom, s, fontPixels, designFontPixels),
                        textRoomAt(designRoom, s, glyphsWidth, designGlyphsWidth));
    };
    if (_orientation == 0) {
        const int m = round(static_cast<float>(_thickness) * sy);
        // A slider length of -1 means the text's width is given and the slider takes the rest.
        // Otherwise the length is fixed and the text gets the remainder: in a client 100 wide, a
        // length of 60 at scale 1.25 takes 75 and leaves 25.
        const int w = _sliderLength != -1 ? c.right - round(static_cast<float>(_sliderLength) * sx)
                                          : roomAcross(_textWidth, sx);
        // The text's left edge for the corner placements: left, centred or right.
        auto place = [&](int where) {
            // At the left the offset is clamped to 0 so the text can't start outside the window;
            // centred and right-hand texts take it with its sign.
            const int left = where == 0   ? std::max<int>(_textOffset, 0)
                             : where == 1 ? c.left + cw / 2 - w / 2 + _textOffset
                                          : c.right - w + _textOffset;
            t.left = left;
            t.right = left + w;
        };
        switch (_placement) {
        case 0:
        case 1:
        case 2:
            s.top = c.bottom - m;
            t.bottom = s.top;
            place(_placement);
            break;
        case 4:
        case 5:
        case 6:
            s.bottom = c.top + m;
            t.top = s.bottom;
            // Placements run clockwise, so the lower row is numbered from right to left: 4 becomes
            // 2 (right), 5 stays centred as 1, and 6 becomes 0 (left).
            place(6 - _placement);
            break;
        case 7:
            s.left = c.left + w;
            s.top = c.top + (ch - m) / 2;
            s.bottom = s.top + m;
            // Leaves a one-pixel gap between text and slider, as the default case does on the
            // other side.
            t.right = s.left - 1;
            break;
        default:  // 3, and anything out of range
            s.right = c.right - w;
            s.top = c.top + (ch - m) / 2;
            s.bottom = s.top + m;
            t.left = s.right + 1;
            break;
        }
    } else {
        // For a vertical slider the thickness lies across the window, so it scales with x instead
        // of y.
        const int m = round(static_cast<float>(_thickness) * sx);
        const int w = roomAcross(_textWidth, sx);
        const int h = textRoomAt(kTextHeight, sy, fontPixels, designFontPixels);
        // The text's top edge for the side placements: top, centred or bottom.
        auto place = [&](int where) {
            const int top = where == 0   ? std::max<int>(_textOffset, 0)
                            : where == 1 ? c.top + ch / 2 - h / 2 + _textOffset
                                         : c.bottom - h + _textOffset;
            t.top = top;
            t.bottom = top + h;
        };
        switch (_placement) {
        case 0:
        case 6:
        case 7:
            s.left = c.right - m;
            t.right = s.left - 1;
            // The left side is numbered upwards: 0 is the top, 7 the middle and 6 the bottom.
            place(_placement == 0 ? 0 : _placement == 7 ? 1 : 2);
            break;
        case 2:
        case 3:
        case 4:
            s.right = c.left + m;
            t.left = s.right + 1;
            place(_placement - 2);
            break;
        case 1:
            s.top = c.top + h;
            t.bottom = c.top + h;
            break;
        default:  // 5, and anything out of range
            s.bottom = c.bottom - h;
            t.top = c.bottom - h;
            break;
        }
        // Holds for the placements directly above or below, including the out-of-range ones that
        // fell into the default case. Slider and text are each centred across the window:
        // thickness 8 in a client 40 wide gives 16 to 24. A part that is too wide for that keeps
        // the full client width.
        if (_placement == 1 || (_placement >= 5 && _placement != 6 && _placement != 7)) {
            if (m < c.right) {
                s.left = (c.right - m) / 2;
                s.right = s.left + m;
            }
            if (w < c.right) {
                t.left = (c.right - w) / 2;
                t.right = t.left + w;
            }
        }
    }
    _sliderRect = s;
    _textRect = t;
    return true;
}

void SliderAndText::layoutParts()
{
    layout();
    // The result of layout() isn't needed: after an empty client area the slider is placed by the
    // last valid rectangle.
    if (_slider.hwnd() != nullptr)
        _slider.setWindowPos(nullptr, _sliderRect.left, _sliderRect.top, _sliderRect.right - _sliderRect.left,
                             _sliderRect.bottom - _sliderRect.top, SWP_NOREDRAW | SWP_NOZORDER);
}

void SliderAndText::createSlider(DWORD exStyle)
{
    // The window test makes a second call harmless, which matters because both preSubclassWindow
    // and WM_CREATE come here.
    if (_slider.hwnd() == nullptr)
        _slider.createEx(exStyle, nullptr, "", WS_CHILD | WS_VISIBLE, _sliderRect, hwnd(), s_sliderId);
}

void SliderAndText::preSubclassWindow()
{
    // Must precede createSlider, which takes the child's initial position from _sliderRect.
    layout();
    createSlider(WS_EX_NOPARENTNOTIFY);
}

void SliderAndText::forwardToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = GetParent(hwnd());
    if (parent == nullptr)
        return;
    // Mouse messages carry coordinates relative to the receiving window, so the point is converted
    // to the parent's client area before it is sent on.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(hwnd(), parent, &p, 1);
    SendMessageA(parent, msg, wParam, MAKELPARAM(p.x, p.y));
}

LRESULT SliderAndText::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        // A result of -1 makes Windows abandon the creation, so no child is created in that case.
        if (result == -1)
            return -1;
        createSlider(static_cast<DWORD>(GetWindowLongPtrA(hwnd(), GWL_EXSTYLE)) & WS_EX_NOPARENTNOTIFY);
        return result;
    }
    case WM_DESTROY:
        CustomWnd::windowProc(msg, wParam, lParam);
        // WM_DESTROY reaches a window while its children still exist, so the slider's window can
        // be taken down here.
        _slider.destroyWindow();
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr || header->idFrom != s_sliderId || header->code != s_valueNotifyCode)
            return CustomWnd::windowProc(msg, wParam, lParam);
        // Works on a copy, leaving the slider's own structure unchanged. Only the sender's window
        // and id are replaced; code and reason pass through.
        SliderNotify notify = *reinterpret_cast<const SliderNotify*>(lParam);
        notify.hdr.hwndFrom = hwnd();
        notify.hdr.idFrom = static_cast<UINT_PTR>(getDlgCtrlID());
        SendMessageA(GetParent(hwnd()), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
        // SendMessage returns after the parent's handler has run, and that handler may have
        // destroyed this window.
        if (hwnd() != nullptr)
            invalidateText();
        return 0;
    }
    case WM_LBUTTONDOWN: {
        CustomWnd::windowProc(msg, wParam, lParam);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A click on the slider's area isn't passed on. ChildWindowFromPoint also finds a disabled
        // child, whose clicks Windows delivers to this window.
        if (_slider.hwnd() == nullptr || ChildWindowFromPoint(hwnd(), p) != _slider.hwnd())
            forwardToParent(msg, wParam, lParam);
        return 0;
    }
    case WM_RBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        forwardToParent(msg, wParam, lParam);
        // The parent has handled the click by now, so the text is repainted in case the value was
        // changed there.
        if (hwnd() != nullptr)
            invalidateText();
        return 0;
    case WM_MBUTTONDOWN:
        CustomWnd::windowProc(msg, wParam, lParam);
        forwardToParent(msg, wParam, lParam);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void SliderAndText::eraseBackground(ui::Dc* dc)
{
    // Only the text's rectangle is erased here, as the slider is a window of its own. A provider
    // takes precedence over the fill colour; with neither, nothing is drawn.
    if (IsRectEmpty(&_textRect))
        return;
    if (_pProvider != nullptr)
        _pProvider->drawBackground(this, &_textRect, dc);
    else if (_fillColour != keepColour)
        dc->fillSolidRect(_textRect, _fillColour);
}

void SliderAndText::paint()
{
    ui::PaintDc dc(hwnd());
    if (IsRectEmpty(&dc.paintRect()))
        return;
    // A caption needs a text row that spans the window, which exists only when a horizontal slider
    // has its text above or below.
    const bool bBand = _orientation == 0 && _placement != 3 && _placement != 7;
    if (!_caption.empty() && bBand) {
        drawAsParentsLabel(dc, hwnd(), [&] {
            const RECT c = getClientRect();
            // A value that starts at the client's left edge sends the caption to the right end;
            // otherwise the caption goes left.
            const bool bValueLeft = _textRect.left <= c.left;
            drawTextCentredKeepingDescenders(dc, _caption.c_str(), static_cast<int>(_caption.size()),
                                             RECT{c.left, _textRect.top, c.right, _textRect.bottom},
                                             DT_NOPREFIX | (bValueLeft ? DT_RIGHT : DT_LEFT));
        });
    }
    dc.setTextColor(isDimmed() ? Slider::dimmedColour(_textColour) : _textColour);
    dc.setBkMode(TRANSPARENT);
    const HFONT font = getFont(1, _fontSize);
    // Without a font the text is drawn in the one the DC already has, and there is then nothing to
    // restore at the end.
    const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
    std::string text;
    getValueText(text);
    UINT format = 0;
    if (_alignment == 1)
        format |= DT_CENTER;
    else if (_alignment >= 2)
        format |= DT_RIGHT;
    drawTextCentredKeepingDescenders(dc, text.c_str(), static_cast<int>(text.size()), _textRect, format);
    // Moved only after drawing, so paintedText() changes together with what is on screen.
    _paintedText = std::move(text);
    if (oldFont != nullptr)
        dc.selectObject(oldFont);
}

}  // namespace Controls
