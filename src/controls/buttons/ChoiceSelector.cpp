/*
 * Lets the user step through a short list of choices, or pick from it, and shows the current one
 * as text. Mouse messages enter through windowProc, which turns a click or wheel step into an
 * enabled index for userChose or opens the drop-down list, whose pick returns through
 * onItemChosen; both routes store the index before they notify the parent. The text selectors
 * share one list and one adapter, so a popup-mode setup has to come before openPopup, which points
 * the adapter at its own model.
 */
#include "controls/buttons/ChoiceSelector.h"

#include "Parameters/GuiServices.h"
#include "controls/base/Painters.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/Scaling.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Controls {

namespace {

constexpr int cursorResource = 100;
constexpr std::uint8_t notifyCode = 1;
int s_instanceCount = 0;

std::unique_ptr<PopupList> s_textSelectorPopup;
ChoiceListAdapter s_textSelectorAdapter;

// The triangle profile of the arrows: 0 at both ends, 1 in the middle.
Float4 arrowProfile(int mode, const Float4& x)
{
    if (mode == 0)
        return zeroFloat4();
    Float4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = x.v[k] <= 0.5f ? 2.0f * x.v[k] : 1.0f - 2.0f * (x.v[k] - 0.5f);
    return out;
}

}  // namespace

COLORREF blendColours(COLORREF a, COLORREF b, float t)
{
    // Mixes one channel as a fraction of 255 and adds a half so that the cast rounds: from 0 to
    // 255 with t 0.5 gives 127.5 + 0.5 = 128. The clamp keeps the byte in range if t lies outside
    // 0..1.
    auto channel = [t](int x, int y) {
        const float v =
            (static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t) / 255.0f;
        return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// ChoiceSelector

ChoiceSelector::ChoiceSelector() : CustomWnd(0, nullptr, cursorResource)
{
    ++s_instanceCount;
}

ChoiceSelector::~ChoiceSelector()
{
    // The last selector of the process empties the cache, so a handle from getArrowMask must not
    // be kept beyond the selectors.
    if (--s_instanceCount == 0)
        s_arrowMaskCache.clear();
}

void ChoiceSelector::setup(std::uint8_t mode, std::uint8_t option, const BackgroundSource& bg)
{
    _mode = mode;
    _option = option;
    // A source with none of these flag bits set leaves the earlier one in place, so a later call
    // can change mode and option without giving the background again.
    if ((bg.flags & 0x1E) != 0)
        _backgroundSource = bg;
    if (hwnd() != nullptr)
        layout();
}

void ChoiceSelector::setSelection(int index, int repaintMode)
{
    if (index < 0)
        return;
    if (_pModel != nullptr && index >= _pModel->itemCount(_modelKey))
        return;
    const bool bChanged = index != _index;
    _index = static_cast<std::int16_t>(index);
    if (_pModel != nullptr && hwnd() != nullptr && bChanged && repaintMode != 2)
        InvalidateRect(hwnd(), nullptr, FALSE);
}

void ChoiceSelector::setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF highlight)
{
    if (background != keepColour) {
        _background = background;
        if (!_bBackgroundOverridden)
            _currentBackground = background;
    }
    if (face != keepColour)
        _faceColour = face;
    if (text != keepColour)
        _textColour = text;
    // A new text colour becomes the highlight too, even over an earlier highlight, unless the call
    // gives a highlight of its own.
    if (highlight != keepColour)
        _highlightColour = highlight;
    else if (text != keepColour)
        _highlightColour = text;
}

void ChoiceSelector::notifyParent()
{
    NMHDR header{hwnd(), static_cast<UINT_PTR>(getDlgCtrlID()), notifyCode};
    SendMessageA(GetParent(hwnd()), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

PopupChoice ChoiceSelector::onItemChosen(std::uint64_t, int index)
{
    // The list's index is checked against the model, and a refused one changes nothing, though the
    // list still closes. The index is stored before the notification so that a parent calling
    // getSelection in its handler reads the new one.
    if (index >= 0 && index < itemCount() && isItemEnabled(index)) {
        _index = static_cast<std::int16_t>(index);
        notifyParent();
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    return {PopupChoice::close, -1, -1};
}

void ChoiceSelector::onPopupClosed()
{
    _bPressed = false;
    _bHover = false;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd(), &cursor);
    const RECT client = getClientRect();
    // If the list closes with the pointer over the selector, the next move that starts tracking
    // clears this flag instead of setting _bHover. The arrows then stay away until the pointer has
    // left and come back.
    _bSuppressHover = PtInRect(&client, cursor) != FALSE;
    InvalidateRect(hwnd(), nullptr, FALSE);
}

int ChoiceSelector::itemCount()
{
    return _pModel != nullptr ? std::max(_pModel->itemCount(_modelKey), 0) : 0;
}

// Wraps at both ends and tries at most count items, so it ends with -1 when all are disabled or
// there are none. With 4 items and item 0 disabled, going forward from 3 tries 0 and returns 1. A
// valid start is itself tried last, so a lone enabled item is returned again.
int ChoiceSelector::nextEnabled(int from, int direction)
{
    const int count = itemCount();
    int candidate = from;
    for (int tries = 0; tries < count; ++tries) {
        candidate += direction;
        if (candidate >= count)
            candidate = 0;
        else if (candidate < 0)
            candidate = count - 1;
        if (isItemEnabled(candidate))
            return candidate;
    }
    return -1;
}

// Clicks and the wheel pass only indexes they have found enabled, so nothing is checked here. The
// repaint is requested after the parent's handler has run and so shows whatever selection that
// handler left.
void ChoiceSelector::userChose(int index)
{
    _index = static_cast<std::int16_t>(index);
    notifyParent();
    InvalidateRect(hwnd(), nullptr, FALSE);
}

void ChoiceSelector::onWheel(int delta, UINT keys)
{
    _bHover = false;
    const int count = itemCount();
    if (count == 0)
        return;
    const int direction = listWheelDirection(delta);
    int units = (keys & (MK_CONTROL | MK_RBUTTON)) != 0 ? 3 : 1;
    int candidate = _index;
    int result = _index;
    while (units > 0) {
        // Stops at the ends instead of wrapping. A disabled item is passed without using up a
        // unit, and result keeps the last enabled item reached: with items 0 to 4, item 3 disabled
        // and three units upwards from 1, the candidates are 2, 3, 4, 4 and the result is 4.
        const int next = std::clamp(candidate + direction, 0, count - 1);
        const bool bAtEnd = next == candidate;
        candidate = next;
        if (isItemEnabled(candidate)) {
            result = candidate;
            --units;
        } else if (bAtEnd) {
            break;
        }
    }
    if (result != _index)
        userChose(result);
}

LRESULT ChoiceSelector::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The window base places the parts (layout) once the window exists.
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        return result == -1 ? -1 : 0;
    }
    case WM_LBUTTONDOWN: {
        CustomWnd::windowProc(msg, wParam, lParam);
        _bPressed = true;
        _bHover = false;
        if (_mode == popupMode) {
            openPopup();
        } else if (_mode == cycleMode) {
            const int next = nextEnabled(_index, 1);
            if (next >= 0)
                userChose(next);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        _bPressed = false;
        return 0;
    case WM_RBUTTONDOWN: {
        CustomWnd::windowProc(msg, wParam, lParam);
        if (_mode == cycleMode) {
            const int previous = nextEnabled(_index < 0 ? 0 : _index, -1);
            if (previous >= 0)
                userChose(previous);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // A TME_LEAVE request is used up by the WM_MOUSELEAVE it brings, so it is made again at
        // the first move of the next visit.
        if (!_bTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
            TrackMouseEvent(&track);
            _bTracking = true;
            if (_bSuppressHover)
                _bSuppressHover = false;
            else
                _bHover = _mode == popupMode && itemCount() >= 2;
            InvalidateRect(hwnd(), nullptr, (_backgroundSource.flags & 0x02) != 0);
        }
        return 0;
    case WM_MOUSELEAVE:
        _bTracking = false;
        _bHover = false;
        InvalidateRect(hwnd(), nullptr, !isComposited() || (_backgroundSource.flags & 0x02) != 0);
        return 0;
    case WM_MOUSEWHEEL:
        CustomWnd::windowProc(msg, wParam, lParam);
        onWheel(static_cast<short>(HIWORD(wParam)), LOWORD(wParam));
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void ChoiceSelector::eraseFace(ui::Dc* dc, std::uint8_t frameStyle)
{
    WidgetBackground background;
    background.frameWidth = pixelUnit();
    background.highlighted = _bBackgroundOverridden ? 1 : 0;
    background.background = _background;
    background.currentBackground = _currentBackground;
    background.source = _backgroundSource;
    const RECT client = getClientRect();
    paintWidgetBackground(background, this, dc, &client, frameStyle);
}

void ChoiceSelector::drawArrows(HWND wnd, ui::Dc* dc, const RECT& clip, const RECT& face, COLORREF colour)
{
    const SIZE size{face.right - face.left, face.bottom - face.top};
    if (HBITMAP mask = getArrowMask(wnd, size)) {
        const COLORREF colours[2] = {colour, colour};
        drawTintedMask(mask, dc, &clip, &face, colours, 1.0f, false);
    }
}

HBITMAP ChoiceSelector::getArrowMask(HWND wnd, SIZE size)
{
    // Width in the low 16 bits, height in the high 16: 60 by 20 gives 0x0014003C.
    const std::uint32_t key = (static_cast<std::uint32_t>(size.cx) & 0xFFFFu) |
                              ((static_cast<std::uint32_t>(size.cy) & 0xFFFFu) << 16);
    auto found = s_arrowMaskCache.find(key);
    if (found != s_arrowMaskCache.end())
        return found->second.get();
    const int width = static_cast<int>(key & 0xFFFFu);
    const int height = static_cast<int>(key >> 16);
    ui::Bitmap bitmap;
    if (width <= 0 || height <= 0 || !bitmap.create32(width, height))
        return nullptr;
    const float s = getUIScale(wnd).x();
    // The arrow height in whole pixels, at most 4 design units. At scale 1 a mask of 60 by 20
    // gives min(8.5, 4) = 4, so both triangles span x 52 to 59, one from y 5 to 1 and one from y
    // 15 to 19; the reversed y order turns the first one up.
    const float arm = std::trunc(s * std::min((static_cast<float>(height) / s - 3.0f) * 0.5f, 4.0f));
    {
        BitmapPixelLock canvas(bitmap.get());
        const float left = static_cast<float>(width) - 2.0f * arm;
        const float right = static_cast<float>(width) - 1.0f;
        canvas.renderShaded(FloatRect{left, s + arm, right, s}, arrowProfile, 0xFFFFFFFFu);
        canvas.renderShaded(
            FloatRect{left, static_cast<float>(height) - s - arm, right, static_cast<float>(height) - s},
            arrowProfile, 0xFFFFFFFFu);
    }
    // The cache owns the bitmap; callers get a bare handle and must not delete it.
    return s_arrowMaskCache.emplace(key, std::move(bitmap)).first->second.get();
}

// TextSelector

TextSelector::TextSelector()
{
    setup(cycleMode, 1, 16, BackgroundSource{});
    setColours(0x303030, 0xC8B4B4, 0x080808, 0xBD2A17, keepColour, keepColour);
}

TextSelector::~TextSelector()
{
    // The shared list outlives the selector, so it has to drop its client before the object goes.
    if (s_textSelectorPopup != nullptr)
        s_textSelectorPopup->forgetClient(this);
}

PopupList* TextSelector::sharedPopup()
{
    return s_textSelectorPopup.get();
}

void TextSelector::setModel(std::uint64_t key, ChoiceModel* model)
{
    // The base counts items through _pModel while the text comes through _pTextModel, so both must
    // point to the same model. The selection stays as it is.
    _modelKey = key;
    _pModel = model;
    _pTextModel = model;
}

TextSelector& TextSelector::setup(std::uint8_t mode, std::uint8_t option, std::int16_t textHeight,
                                  const BackgroundSource& bg)
{
    // Stored before the base's setup, because that may run layout, which reads it.
    _textHeight = textHeight;
    if (mode == popupMode) {
        if (s_textSelectorPopup == nullptr)
            s_textSelectorPopup = std::make_unique<PopupList>();
        // The row layout belongs to the shared list, so each popup-mode setup replaces the one
        // before, whichever selector made it.
        s_textSelectorPopup->setRowLayout(1, 0, option, option, true);
    }
    ChoiceSelector::setup(mode, option, bg);
    return *this;
}

TextSelector& TextSelector::setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF highlight,
                                       COLORREF firstItemColour, COLORREF popupTextColour)
{
    ChoiceSelector::setColours(background, face, text, highlight);
    if (firstItemColour != keepColour)
        _firstItemColour = firstItemColour;
    if (popupTextColour != keepColour)
        _popupTextColour = popupTextColour;
    return *this;
}

void TextSelector::layout()
{
    _bTracking = false;
    SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
    const RECT client = getClientRect();
    if (IsRectEmpty(&client))
        return;
    const ScalePair scale = getUIScale(hwnd());
    setPixelUnit(static_cast<std::int8_t>(roundHalfAway(scale.y())));
    const int unit = pixelUnit();
    // The line's design height in pixels, cut to what the frame leaves free. At scale 1, a client
    // 24 high with _textHeight 16 gives min(22, 16) = 16; with -1 it gives 24 - 4 = 20.
    const int h = _textHeight == -1
                      ? roundHalfAway(static_cast<float>(client.bottom) - 4.0f * scale.y())
                      : std::min<int>(client.bottom - client.top - 2 * unit,
                                      roundHalfAway(static_cast<float>(_textHeight) * scale.y()));
    _fontSize = static_cast<std::int16_t>(pixelsToPoints(hwnd(), h));
    _textRect = client;
    InflateRect(&_textRect, -unit, -unit);
    // Centres the line in the framed area: for 1..23 and a height of 16 the top is 1 + (22 - 16) /
    // 2 = 4 and the bottom 4 + 16 + 1 = 21.
    _textRect.top += (_textRect.bottom - _textRect.top - h) >> 1;
    _textRect.bottom = _textRect.top + h + 1;
}

std::string TextSelector::shownText()
{
    if (_pTextModel == nullptr || itemCount() == 0 || _index < 0 || _index >= itemCount())
        return "-- none --";
    return _pTextModel->item(_modelKey, _index);
}

bool TextSelector::isPopupOpen()
{
    // The list may be open for another selector, so the owner has to match as well.
    return s_textSelectorPopup != nullptr && s_textSelectorPopup->isOpen() &&
           s_textSelectorPopup->isOwnedBy(this);
}

ListModel* TextSelector::getModel(std::uint64_t)
{
    return &s_textSelectorAdapter;
}

void TextSelector::openPopup()
{
    const int count = itemCount();
    if (count < 2 || s_textSelectorPopup == nullptr || _pTextModel == nullptr)
        return;
    // Has to come before the list opens, since getModel hands out this shared adapter, which may
    // still hold another selector's model.
    s_textSelectorAdapter.setChoiceModel(_pTextModel);
    POINT anchor{0, _textRect.top};
    ClientToScreen(hwnd(), &anchor);
    COLORREF face = _faceColour;
    if ((_backgroundSource.flags & 0x02) != 0 && _backgroundSource.provider != nullptr && hwnd() != nullptr) {
        const POINT origin{0, 0};
        face = _backgroundSource.provider->getPixel(this, &origin);
    }
    if (_option == 1)
        s_textSelectorPopup->setColours(adjustColourBrightness(face, -0.07f),
                                        adjustColourBrightness(face, 0.07f), _popupTextColour,
                                        _highlightColour, _firstItemColour);
    const RECT client = getClientRect();
    // Row and margins together rebuild the selector's height: a text rectangle of 4..21 in a
    // client 24 high gives a row of 17 and margins of 4 and 3.
    const SIZE rowSize{_textRect.right - _textRect.left + 2, _textRect.bottom - _textRect.top};
    const RECT margins{0, _textRect.top, 0, client.bottom - _textRect.bottom};
    // Points follow the DPI by themselves: the list takes the selector's size without the user's
    // scale factor, which it applies again.
    s_textSelectorPopup->openWithFontSize(0, this, anchor, rowSize, margins, _index, std::min(count / 2, 3),
                                          roundHalfAway(static_cast<float>(_fontSize) / getScaleFactor()), 0,
                                          false);
}

void TextSelector::eraseBackground(ui::Dc* dc)
{
    eraseFace(dc, 0);
}

void TextSelector::paint()
{
    ClientPaintDC dc(this);
    RECT face = dc.clientRect;
    InflateRect(&face, -pixelUnit(), -pixelUnit());
    // On a dimmed solid face the brighter of text and face is darkened, which lowers the contrast;
    // this is true when that is the text.
    const bool bDark = isDimmed() && colourValue(_textColour) > colourValue(_faceColour);
    if ((_backgroundSource.flags & 0x02) != 0) {
        if (_backgroundSource.provider != nullptr && !isComposited())
            _backgroundSource.provider->drawBackground(this, &face, &dc);
        ui::MemDc mem(dc.get());
        ui::Bitmap veil;
        const int w = face.right - face.left, h = face.bottom - face.top;
        if (w > 0 && h > 0 && veil.create32(w, h)) {
            ui::SelectGuard select(mem.get(), veil.get());
            const RECT all{0, 0, w, h};
            // Black at alpha 16 of 255 takes about 6 percent off what lies below: a channel of 200
            // becomes about 187.
            fillRect32(&mem, &all, 0x10000000u);
            dc.alphaBlend(face.left, face.top, w, h, mem.get(), 0, 0, w, h,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        }
    } else {
        gradientFillDarken(&dc, &face, isDimmed() && !bDark ? shadeColour(_faceColour, -0.2f) : _faceColour);
    }
    // The first matching case wins. Hover is tested before tracking because _bHover is set
    // together with _bTracking; tracking without hover, as in cycle mode, gets the full highlight.
    // The first item's own colour shows only while the selector is idle.
    COLORREF colour = _textColour;
    // A single choice and a hovered selector show their text halfway to the face, yet readable.
    if (itemCount() == 1)
        colour = blendReadable(_textColour, _faceColour, 0.5f);
    else if (_bHover)
        colour = blendReadable(_highlightColour, _faceColour, 0.5f);
    else if (_bTracking || isPopupOpen())
        colour = _highlightColour;
    else if (_index == 0 && _firstItemColour != keepColour)
        colour = _firstItemColour;
    if (isDimmed() && bDark)
        colour = shadeColour(colour, -0.2f);
    dc.setBkMode(TRANSPARENT);
    ui::SelectGuard font(dc.get(), getFont(0, _fontSize));
    dc.setTextColor(colour);
    const std::string text = shownText();
    // The text's box follows the client's height, whose parity the scale and the neighbours decide
    // (a box a row shorter than its design where it keeps apart from the child below): a font's
    // cell may then be taller than the box, and DT_VCENTER would drop a descender below it.
    drawTextCentredKeepingDescenders(dc, text.c_str(), static_cast<int>(text.size()), _textRect,
                                     DT_VCENTER | DT_NOPREFIX | DT_CENTER);
    if (_bHover)
        drawArrows(hwnd(), &dc, dc.clientRect, face, _textColour);
}

}  // namespace Controls
