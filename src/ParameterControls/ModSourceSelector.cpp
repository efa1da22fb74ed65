/*
 * Draws and operates a two-part control that edits a modulation source and its polarity. Mouse
 * movement sets the hovered segment, and clicks, wheel turns and painting all work from that
 * stored segment. Edits go to the parameters with an editor context, and parameter notifications
 * come back through update and showLock to repaint. The drop-down list and its adapter are shared
 * statics: attachPopup creates the list on first use and points the adapter at one row, while
 * openPopup makes the opening row the list's client. Layout must have run before hit testing or
 * painting, since both use its rectangles.
 */
#include "ParameterControls/ModSourceSelector.h"

#include "common/LabelEscapes.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int cursorResource = 100;

// Created by the first attachPopup and kept until the program ends. The selectors hold no
// ownership; they just withdraw their own pointers.
std::unique_ptr<Controls::PopupList> s_modSourcePopup;
Controls::ChoiceListAdapter s_modSourceAdapter;

// The scope is the part that varies: an Alt reset passes WholeBlock, other edits pass Single.
ParamChangeContext editorContext(ParamChangeContext::Scope scope)
{
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    context.scope = scope;
    context.updateContext = {UpdateContext::Type::ValueChange, true};
    return context;
}

}  // namespace

ModSourceSelector::ModSourceSelector() : ParamCtrlWinT(0, nullptr, cursorResource)
{
    _bRightClickToWidget = true;
    _bUpdateOnCreate = false;
}

ModSourceSelector::~ModSourceSelector()
{
    // The shared list and adapter outlive this row, so pointers to it must be withdrawn here or
    // they would dangle. The adapter is cleared just when it points at this row, which leaves
    // another row's attachment intact.
    if (s_modSourcePopup != nullptr)
        s_modSourcePopup->forgetClient(this);
    if (s_modSourceAdapter.choiceModel() == this)
        s_modSourceAdapter.setChoiceModel(nullptr);
    // The listener slot may have been taken over by another control, so it is cleared when it
    // still holds this one.
    if (_pPolarity != nullptr && _pPolarity->getUIListener() == this)
        _pPolarity->setUIListener(nullptr);
}

Controls::PopupList* ModSourceSelector::sharedPopup()
{
    return s_modSourcePopup.get();
}

void ModSourceSelector::attachParams(ParameterBase* source, ParameterBase* polarity)
{
    if (source == _pSource)
        return;
    // The old polarity has to be released before _pPolarity is overwritten, or it would keep
    // notifying a control that no longer shows it.
    if (_pPolarity != nullptr && _pPolarity->getUIListener() == this)
        _pPolarity->setUIListener(nullptr);
    attach(source);
    _pSource = source;
    _pPolarity = polarity;
    if (polarity != nullptr)
        polarity->setUIListener(this);
}

void ModSourceSelector::attachPopup()
{
    _bPopupOwner = true;
    // Later rows reuse the same list and redirect the adapter to themselves. Colours are not set
    // here; they follow on WM_CREATE or a theme change.
    if (s_modSourcePopup == nullptr)
        s_modSourcePopup = std::make_unique<Controls::PopupList>();
    s_modSourcePopup->setRowLayout(1, 0, 1, 1, true);
    s_modSourceAdapter.setChoiceModel(this);
}

void ModSourceSelector::onThemeChanged()
{
    if (_bPopupOwner)
        applyPopupColours();
    if (hwnd() != nullptr)
        invalidateFace();
}

void ModSourceSelector::applyPopupColours()
{
    // Rows also call this while their window is created, which can happen before any attachPopup
    // has made the list.
    if (s_modSourcePopup == nullptr)
        return;
    const ColourTheme& t = theme();
    const COLORREF face = t.colour(ThemeField::matrixSourceFace);
    s_modSourcePopup->setColours(adjustColourBrightness(face, -0.07f), adjustColourBrightness(face, 0.07f),
                                 Controls::blendColours(face, t.colour(ThemeField::matrixSourceText), 0.75f),
                                 t.colour(ThemeField::matrixSourceHighlight),
                                 t.colour(ThemeField::matrixSourceDim));
}

bool ModSourceSelector::isSourceSet() const
{
    return _pSource != nullptr && _pSource->getInt() != 0;
}

COLORREF ModSourceSelector::sourceTextColour() const
{
    const ColourTheme& t = theme();
    const COLORREF text = t.colour(ThemeField::matrixSourceText);
    const COLORREF dim = t.colour(ThemeField::matrixSourceDim);
    // Hovered text is a mix of face and text colours while the arrows are drawn over it. Without
    // them, as after a wheel turn, it takes the highlight colour. Hovering the strip dims the
    // text, so the segment that reacts to a click stands out.
    if (_hoverSegment == 0)
        return _bHoverLook ? Controls::blendColours(t.colour(ThemeField::matrixSourceFace), text, 0.4f)
                           : t.colour(ThemeField::matrixSourceHighlight);
    if (_hoverSegment == 1)
        return dim;
    return isSourceSet() ? text : dim;
}

COLORREF ModSourceSelector::glyphColour() const
{
    const ColourTheme& t = theme();
    // The strip is highlighted under the pointer. It is dimmed while the text is hovered or while
    // no source is chosen.
    if (_hoverSegment == 1)
        return t.colour(ThemeField::matrixSourceHighlight);
    return _hoverSegment == -1 && isSourceSet() ? t.colour(ThemeField::matrixSourceText)
                                                : t.colour(ThemeField::matrixSourceDim);
}

void ModSourceSelector::update(UpdateContext uc)
{
    // Parameters can be bound before the window exists, so a notification may arrive with nothing
    // to repaint.
    if (uc.bInval && hwnd() != nullptr)
        invalidateFace();
}

void ModSourceSelector::showLock(UpdateContext uc, ParameterBase* who)
{
    // Both parameters notify this control, but the lock follows the source alone. Filtering on it
    // also keeps the setLocked call below from coming back round through the polarity.
    if (_pSource == nullptr || who != _pSource)
        return;
    if (_pPolarity != nullptr)
        _pPolarity->setLocked(_pSource->isLocked(), false);
    if (hwnd() != nullptr && uc.bInval)
        invalidateFace();
}

Controls::ListModel* ModSourceSelector::getModel(std::uint64_t)
{
    // The adapter takes its entries from the row last attached, while the choice is delivered to
    // the row that opened the list. That works because the rows' sources offer the same choices.
    return &s_modSourceAdapter;
}

Controls::PopupChoice ModSourceSelector::onItemChosen(std::uint64_t, int index)
{
    if (_pSource != nullptr && index >= 0 && index < _pSource->getNumChoices()) {
        const ParamChangeContext context = editorContext(ParamChangeContext::Scope::Single);
        _pSource->setInt(index, &context);
        // RDW_UPDATENOW repaints before this returns, so the new source is visible without waiting
        // for a later paint message.
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    return {Controls::PopupChoice::close, -1, -1};
}

void ModSourceSelector::onPopupClosed()
{
    _bHoverLook = false;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd(), &cursor);
    const RECT client = getClientRect();
    // If the pointer rests on the control as the list closes, the arrows are held back for the
    // next segment change, which uses up the flag in onMouseMove.
    _bSuppressHover = PtInRect(&client, cursor) != FALSE;
    invalidateFace();
}

int ModSourceSelector::itemCount(std::uint64_t)
{
    return _pSource != nullptr ? _pSource->getNumChoices() : 0;
}

std::string ModSourceSelector::item(std::uint64_t, int index)
{
    // A choice name keeps a label's escape ("S&&H"); the shared list draws it literally.
    return _pSource != nullptr ? Solvane::withoutLabelEscapes(_pSource->getChoiceText(index)) : std::string();
}

void ModSourceSelector::layoutParts()
{
    // At scale 1 a 60 x 14 client gives an inner area from 1 to 59 across and 1 to 13 down. The
    // strip takes the last 9 pixels, 50 to 59, and the text ends at 50. The 6-pixel glyph boxes
    // sit in opposite corners of the strip, the upper at (50, 2) and the lower at (53, 6), so they
    // overlap a little.
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _pixelUnit = static_cast<std::int8_t>(Controls::roundHalfAway(scale.x()));
    const RECT client = getClientRect();
    RECT inner = client;
    InflateRect(&inner, -_pixelUnit, -_pixelUnit);
    const int w = Controls::roundHalfAway(9.0f * scale.x());
    _textRect = inner;
    _textRect.right -= w;
    _stripRect = RECT{_textRect.right, inner.top, inner.right, inner.bottom};
    RECT glyph{};
    Controls::scaleRect(glyph, scale, RECT{0, 0, 6, 6});
    // The one-pixel inset from top and bottom is applied when the strip is higher than 10 pixels;
    // a lower strip needs the full height.
    const int e = _stripRect.bottom - _stripRect.top > 10 ? 1 : 0;
    const int gw = glyph.right - glyph.left, gh = glyph.bottom - glyph.top;
    _upperGlyphRect =
        RECT{_stripRect.left, _stripRect.top + e, _stripRect.left + gw, _stripRect.top + e + gh};
    _lowerGlyphRect =
        RECT{_stripRect.right - gw, _stripRect.bottom - e - gh, _stripRect.right, _stripRect.bottom - e};
    // The font follows the smaller of the client height less 2 and 9 scaled pixels, so a low
    // control shrinks its text.
    _fontSize = static_cast<std::int16_t>(Controls::pixelsToPoints(
        hwnd(), std::min<int>(client.bottom - client.top - 2, Controls::roundHalfAway(9.0f * scale.y()))));
}

void ModSourceSelector::onMouseMove(POINT point)
{
    // Windows drops a leave request once WM_MOUSELEAVE is sent, so it is requested anew when the
    // pointer was last known to be outside.
    if (_hoverSegment == -1) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
        TrackMouseEvent(&track);
    }
    // Just the right edges are tested: the left border counts as text, and the border beyond the
    // strip counts as no segment.
    const int segment = point.x < _textRect.right ? 0 : point.x < _stripRect.right ? 1 : -1;
    if (segment == _hoverSegment)
        return;
    // The flag is spent on one segment change, which leaves _bHoverLook as it was. The next change
    // shows the arrows normally.
    if (_bSuppressHover)
        _bSuppressHover = false;
    else
        _bHoverLook = segment == 0;
    _hoverSegment = static_cast<std::int8_t>(segment);
    invalidateFace();
}

void ModSourceSelector::step(int segment, int direction, bool bWrap)
{
    ParameterBase* p = segment == 0 ? _pSource : segment == 1 ? _pPolarity : nullptr;
    if (p == nullptr)
        return;
    const int last = p->getNumChoices() - 1;
    const int v = p->getInt();
    int next = v;
    // With three choices and v = 2, a step up gives 0 when wrapping and stays at 2 otherwise.
    // Clicks wrap round; the wheel stops at the ends.
    if (direction > 0)
        next = v < last ? v + 1 : bWrap ? 0 : v;
    else
        next = v > 0 ? v - 1 : bWrap ? last : v;
    // Returning here keeps a step that changes nothing from being sent as an edit, as at the end
    // of the range or with a single choice.
    if (next == v)
        return;
    const ParamChangeContext context = editorContext(ParamChangeContext::Scope::Single);
    p->setInt(next, &context);
    invalidateFace();
}

void ModSourceSelector::rightPress(UINT flags)
{
    const bool ctrl = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    if (!ctrl && !shift) {
        if (_hoverSegment != -1)
            step(_hoverSegment, -1, true);
        return;
    }
    const auto kind = ctrl && shift ? ParameterBase::ResetKind::Zero
                      : shift       ? ParameterBase::ResetKind::Initial
                                    : ParameterBase::ResetKind::Default;
    // Mouse message flags carry Ctrl and Shift but not Alt, so Alt is read from the keyboard. It
    // widens the source's reset to the whole block.
    const bool alt = ui::env::keyDown(VK_MENU);
    const ParamChangeContext context =
        editorContext(alt ? ParamChangeContext::Scope::WholeBlock : ParamChangeContext::Scope::Single);
    if (_pSource != nullptr)
        _pSource->reset(kind, &context);
    // A reset of the whole block leaves the polarity as it is.
    if (!alt && _pPolarity != nullptr)
        _pPolarity->reset(kind, &context);
    invalidateFace();
}

bool ModSourceSelector::onLeftButtonDown(UINT, POINT)
{
    // The list opens on the press, whereas the polarity changes on the release.
    if (_hoverSegment == 0)
        openPopup();
    return true;
}

bool ModSourceSelector::onLeftButtonUp(UINT, POINT)
{
    // The segment comes from the last mouse move, not from the release point.
    if (_hoverSegment == 1)
        step(1, 1, true);
    return true;
}

void ModSourceSelector::openPopup()
{
    // An adapter without a row would give an empty list, so nothing opens until attachPopup has
    // been called.
    if (s_modSourcePopup == nullptr || _pSource == nullptr || s_modSourceAdapter.choiceModel() == nullptr)
        return;
    POINT anchor{0, 1};
    ClientToScreen(hwnd(), &anchor);
    const float sx = Controls::getUIScale(hwnd()).x();
    const SIZE rowSize{_textRect.right - _textRect.left + 2, _textRect.bottom - _textRect.top};
    // The font size was computed from scaled pixels, so dividing by the horizontal scale gives an
    // unscaled one. The current source index is passed along with it.
    s_modSourcePopup->openWithFontSize(0, this, anchor, rowSize, RECT{0, 1, 0, 0}, _pSource->getInt(), 5,
                                       Controls::roundHalfAway(static_cast<float>(_fontSize) / sx), 0, false);
}

void ModSourceSelector::paint()
{
    Controls::ClientPaintDC dc(this);
    const RECT& client = dc.clientRect;
    const ColourTheme& t = theme();
    const bool locked = _pSource != nullptr && _pSource->isLocked();
    const COLORREF background = t.colour(locked ? ThemeField::lockColour : ThemeField::selectorFace);
    drawCachedShape(&dc, &client, _pixelUnit, &background, 1, false, 3);
    RECT inner = client;
    InflateRect(&inner, -_pixelUnit, -_pixelUnit);
    gradientFillDarken(&dc, &inner, t.colour(ThemeField::matrixSourceFace));
    ui::SelectGuard font(dc.get(), Controls::getFont(0, _fontSize));
    dc.setBkMode(TRANSPARENT);
    // The glyph rectangles are copied, so adjustments made for this text and these glyphs do not
    // carry over to the next paint.
    RECT upper = _upperGlyphRect;
    if (_pSource != nullptr) {
        dc.setTextColor(sourceTextColour());
        const std::string text = _pSource->getValueText(0);
        RECT textRect = _textRect;
        spreadTextFromGlyph(dc.get(), text, textRect, '+', upper);
        drawTextCentredKeepingDescenders(dc, text.c_str(), static_cast<int>(text.size()), textRect,
                                         DT_CENTER);
    }
    if (_bHoverLook)
        Controls::ChoiceSelector::drawArrows(hwnd(), &dc, client, _textRect,
                                             t.colour(ThemeField::matrixSourceText));
    dc.setTextColor(glyphColour());
    RECT lower = _lowerGlyphRect;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    // Polarity 0 draws "+" over "-", 1 a single "+", and other values "+" over "+". A missing
    // polarity parameter is drawn like 1.
    const int polarity = _pPolarity != nullptr ? _pPolarity->getInt() : 1;
    const char* lowerGlyph = polarity == 0 ? "-" : "+";
    // This has to come before both glyphs are drawn, because they use the rectangles and format
    // passed here.
    if (polarity != 1)
        stackGlyphsApart(dc.get(), '+', upper, *lowerGlyph, lower, _stripRect, format);
    dc.drawText("+", 1, upper, format);
    if (polarity != 1)
        dc.drawText(lowerGlyph, 1, lower, format);
}

LRESULT ModSourceSelector::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The base class creates its part first; its -1 is passed on, which makes Windows abandon
        // the window.
        if (ParamCtrlWinT::windowProc(msg, wParam, lParam) == -1)
            return -1;
        applyPopupColours();
        return 0;
    }
    case WM_MOUSEMOVE:
        // The casts keep the sign: client coordinates can be negative, and LOWORD alone would turn
        // -1 into 65535.
        onMouseMove(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSELEAVE:
        _hoverSegment = -1;
        _bHoverLook = false;
        invalidateFace();
        return 0;
    case WM_MOUSEWHEEL: {
        // CustomWnd is called directly, so ParamCtrlWinT's own handling of the wheel is bypassed.
        CustomWnd::windowProc(msg, wParam, lParam);
        _bHoverLook = false;
        if (_hoverSegment != -1) {
            // The direction alone counts: a delta of 240 moves one step, just like 120. With down
            // as positive, -120 becomes 120 and selects the next choice.
            const int delta = static_cast<short>(HIWORD(wParam));
            const int d = Controls::isWheelDownPositive(Controls::WheelTarget::Lists) ? -delta : delta;
            step(_hoverSegment, d > 0 ? 1 : -1, false);
        }
        return TRUE;
    }
    case WM_RBUTTONDOWN:
        // Keyboard focus is taken away before the step or reset, so a control holding it is told
        // of the loss first.
        SetFocus(nullptr);
        rightPress(static_cast<UINT>(wParam));
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}
