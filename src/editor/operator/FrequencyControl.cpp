/*
 * Shows one stored frequency as two vertical sliders and a text box, and turns slider moves, typed
 * numbers and resets back into that frequency. Changes flow in through update, which splits the
 * frequency into slider positions, and out through commitSliders, which joins both positions and
 * writes them to the coarse parameter. Text entry runs through focus: gaining it opens the shared
 * numeric edit, and the notice of that edit's destruction stores the number. Create the window
 * before expecting captions or child painting; the colour, value and lock paths tolerate missing
 * windows.
 */
#include "editor/operator/FrequencyControl.h"

#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/InPlaceEdit.h"
#include "controls/values/SliderNotify.h"
#include "editor/logic/operator/FrequencyEntry.h"
#include "editor/logic/operator/FrequencyMaps.h"
#include "synth/params/values/FreqParams.h"

#include <string>

namespace Editor {

namespace {

using Gesture = ParamChangeContext::Gesture;

// Lengths in design units, which place multiplies by the UI scale: a value box 13 high takes 26
// pixels at scale 2.
constexpr int s_captionHeight = 11;
constexpr int s_valueBoxHeight = 13;
constexpr int s_sliderTop = 11;
constexpr int s_sliderBottomMargin = 14;
constexpr int s_sliderWidth = 9;
constexpr int s_fineOffset = 19;
// The two placed positions differ by 19, the same distance as s_fineOffset, so the sliders keep
// their spacing between creation and a later resize. Change the three together.
constexpr int s_placedCoarseLeft = 7;
constexpr int s_placedFineLeft = 26;
constexpr int s_slidersSpan = 29;

// Reasons 1 to 3 are cast straight to the gesture of the same number, so the two numberings must
// stay aligned. Others, such as 0 or 4, count as a complete single edit.
Gesture phaseOf(int reason)
{
    return reason >= 1 && reason <= 3 ? static_cast<Gesture>(reason) : Gesture::Single;
}

bool shiftHeld()
{
    // The high bit tells whether the key is down; the low bit is only its toggle state and is
    // masked out.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

}  // namespace

FrequencyControl::FrequencyControl(Controls::BackgroundProvider* background)
    : ParamCtrlWinT(0u, nullptr, 0), _pBackground(background)
{
    _bUpdateOnCreate = false;
}

FrequencyControl::~FrequencyControl()
{
    // The fine parameter is hooked by hand, outside the template's attach, so it is released by
    // hand too. The comparison leaves alone a listener that has since replaced this one.
    if (_pFine != nullptr && _pFine->getUIListener() == this)
        _pFine->setUIListener(nullptr);
    detach();
}

void FrequencyControl::bind(Synth::FreqCoarseParam* coarse, ParameterBase* fine)
{
    // The old fine parameter must be released before _pFine is overwritten, as no other pointer to
    // it is kept here.
    if (_pFine != nullptr && _pFine->getUIListener() == this)
        _pFine->setUIListener(nullptr);
    // Both members are set before attach, since update and mode read them as soon as a
    // notification arrives.
    _pCoarse = coarse;
    _pFine = fine;
    // attach refreshes the lock display when the new coarse part differs in its lock.
    attach(coarse);
    if (fine != nullptr)
        fine->setUIListener(this);
}

void FrequencyControl::setDimmed(bool bDimmed)
{
    // The sliders are windows with their own dimmed state, so the flag is passed on to each.
    CustomWnd::setDimmed(bDimmed);
    _coarse.setDimmed(bDimmed);
    _fine.setDimmed(bDimmed);
}

int FrequencyControl::mode() const
{
    // An unbound control reports 0, the ratio mode, so callers that need a real mode test _pCoarse
    // first.
    return _pCoarse != nullptr ? static_cast<int>(_pCoarse->getMode()) : 0;
}

void FrequencyControl::preCreateWindow(CREATESTRUCTA& cs)
{
    // Keyboard navigation can then stop at the control, and onFocus opens the edit just as a click
    // on the box does.
    cs.style |= WS_TABSTOP;
    ParamCtrlWinT::preCreateWindow(cs);
}

void FrequencyControl::place(bool bCreating)
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    const RECT client = getClientRect();
    const int w = client.right, h = client.bottom;
    const RECT captionRect{0, 0, w, Controls::roundHalfAway(s_captionHeight * scale.y())};
    // The height goes back to design units here because scaleRect scales the whole rectangle
    // afterwards. A client 150 pixels high at scale 1.5 gives 100 - 14 = 86.
    const int bottom = Controls::roundHalfAway(static_cast<float>(h) / scale.y()) - s_sliderBottomMargin;
    // Creation centres the pair in the width; a later resize keeps them at the design places.
    const int c = bCreating ? static_cast<int>((static_cast<float>(w) / scale.x() - s_slidersSpan) / 2.0f)
                            : s_placedCoarseLeft;
    RECT coarseRect;
    Controls::scaleRect(coarseRect, scale, RECT{c, s_sliderTop, c + s_sliderWidth, bottom});
    RECT fineRect = coarseRect;
    const int fineLeft = Controls::roundHalfAway(
        static_cast<float>(bCreating ? c + s_fineOffset : s_placedFineLeft) * scale.x());
    // Shifting a copy of the coarse rectangle keeps both sliders exactly the same size, whatever
    // the rounding did.
    OffsetRect(&fineRect, fineLeft - coarseRect.left, 0);
    _valueBox = {0, h - Controls::roundHalfAway(s_valueBoxHeight * scale.y()), w, h};
    // At least one pixel, so the frame does not vanish at small scales: 0.4 would round to 0.
    _inset = static_cast<std::uint8_t>(std::max(1, Controls::roundHalfAway(scale.x())));
    if (bCreating) {
        _caption.pProvider = isComposited() ? nullptr : _pBackground;
        _caption.createEx(0, nullptr, s_unsetFrequencyCaption, WS_CHILD | WS_VISIBLE | SS_CENTER, captionRect,
                          hwnd(), 0xFFFF);
        _coarse.setup(1, true, {}, true);
        _fine.setup(1, true, {}, true);
        // The WM_NOTIFY branch recognises the sliders by these ids.
        _coarse.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, coarseRect, hwnd(), s_coarseId);
        _fine.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, fineRect, hwnd(), s_fineId);
        return;
    }
    // Nothing is repainted by these moves, and this method invalidates nothing itself.
    const UINT flags = SWP_NOREDRAW | SWP_NOZORDER;
    _caption.setWindowPos(nullptr, captionRect.left, captionRect.top, captionRect.right - captionRect.left,
                          captionRect.bottom - captionRect.top, flags);
    for (auto [slider, r] : {std::pair{&_coarse, coarseRect}, std::pair{&_fine, fineRect}})
        slider->setWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void FrequencyControl::applyColours()
{
    const ColourTheme& t = theme();
    for (Controls::Slider* slider : {&_coarse, &_fine})
        slider->setColours(t.colour(ThemeField::selectorFace), t.colour(ThemeField::frequencyColours, 0),
                           t.colour(ThemeField::frequencyColours, 1),
                           t.colour(ThemeField::frequencyColours, 2));
    _lockColour = t.colour(ThemeField::lockColour);
    // The sliders hold the lock colour as a background override, so a new theme has to be pushed
    // through showLock again. It runs without invalidating; onThemeChanged repaints afterwards.
    if (_pParam != nullptr)
        showLock({UpdateContext::Type::Refresh, false}, _pParam);
}

void FrequencyControl::onThemeChanged()
{
    applyColours();
    if (hwnd() != nullptr)
        invalidate(false);
    for (Controls::Slider* slider : {&_coarse, &_fine})
        if (slider->hwnd() != nullptr)
            slider->invalidate(true);
}

void FrequencyControl::update(UpdateContext uc)
{
    if (_pCoarse == nullptr || _pFine == nullptr)
        return;
    // Both slider positions come from this one frequency. The fine parameter supplies only its
    // display range here.
    const float v = _pCoarse->getFrequency();
    const int m = mode();
    const bool bModeChanged = m != _shownMode;
    if (bModeChanged) {
        // Ranges change before the values are set below, because the new positions are meant for
        // the new mode's ranges.
        _coarse.setRange(_pCoarse->getDisplayRange(), 1.0f, 1, 4);
        _fine.setRange(_pFine->getDisplayRange(), 1.0f, 1, 4);
        if (_caption.hwnd() != nullptr)
            _caption.setWindowText(frequencyCaption(m));
        _shownMode = static_cast<std::uint8_t>(m);
    }
    const FrequencySliders s = slidersFromFrequency(m, v);
    _coarse.setValue(s.coarse, uc.bInval);
    _fine.setValue(s.fine, uc.bInval);
    if (uc.bInval && hwnd() != nullptr) {
        // A new mode repaints the control's whole client area, while a plain value change touches
        // only the box text; the sliders handle their own repaint through setValue's second
        // argument.
        if (bModeChanged)
            invalidate(false);
        else
            InvalidateRect(hwnd(), &_valueBox, FALSE);
    }
}

void FrequencyControl::showLock(UpdateContext uc, ParameterBase*)
{
    const bool bLocked = _pParam != nullptr && _pParam->isLocked();
    for (Controls::Slider* slider : {&_coarse, &_fine}) {
        // Comparing the background before and after avoids repainting a slider whose lock state
        // looks the same as before.
        const COLORREF before = slider->currentBackground();
        slider->setBackgroundOverride(bLocked, bLocked ? _lockColour : slider->background());
        if (slider->currentBackground() != before && uc.bInval && slider->hwnd() != nullptr)
            slider->invalidate(true);
    }
}

void FrequencyControl::commitSliders(Gesture gesture)
{
    if (_pCoarse == nullptr)
        return;
    // Only the coarse parameter is written, since it carries the whole frequency; the fine
    // slider's part is already merged into f.
    const float f = frequencyFromSliders(mode(), {_coarse.getValue(), _fine.getValue()});
    const ParamChangeContext context = ParamChangeContext::editorEdit(gesture);
    _pCoarse->setFrequency(f, &context);
    // An open edit still holds text from before the slider moved. Cancelling it keeps that number
    // from being stored over the new one when the edit ends.
    if (ownsEdit() && GetFocus() == Controls::s_numericEdit.hwnd())
        cancelEdit();
    if (hwnd() != nullptr)
        InvalidateRect(hwnd(), &_valueBox, FALSE);
}

void FrequencyControl::onSliderNotify(UINT id, int reason)
{
    if (_pCoarse == nullptr)
        return;
    if (mode() == 0 && id == s_coarseId) {
        // This must run before commitSliders: the parameter still holds the frequency from before
        // the step, which the adjustment compares with the new positions. Only the fine part of
        // the result is used, and the commit then reads it back from the slider.
        const FrequencySliders now{_coarse.getValue(), _fine.getValue()};
        const FrequencySliders adjusted = adjustRatioCoarseStep(now, _pCoarse->getFrequency());
        if (adjusted.fine != now.fine)
            _fine.setValue(adjusted.fine, true);
    }
    commitSliders(phaseOf(reason));
}

void FrequencyControl::onContextReset(UINT flags, POINT point)
{
    // Focus is dropped before any value is reset, so an edit that ends by losing it does so ahead
    // of the new values, not after them.
    SetFocus(nullptr);
    const HWND child = ChildWindowFromPointEx(hwnd(), point, CWP_SKIPINVISIBLE);
    // Each test excludes the other slider: over the coarse one only bCoarse holds, over the fine
    // one only bFine, and anywhere else, such as the caption, both parts are reset.
    const bool bCoarse = child != _fine.hwnd();
    const bool bFine = child != _coarse.hwnd();
    if (_pCoarse != nullptr && _pFine != nullptr) {
        if ((flags & MK_CONTROL) != 0 && (flags & MK_SHIFT) != 0) {
            const FrequencySliders zero = zeroFrequencySliders(mode());
            if (bCoarse)
                _coarse.setValue(zero.coarse, true);
            if (bFine)
                _fine.setValue(zero.fine, true);
            commitSliders(Gesture::Single);
        } else {
            // Shift alone reverts; without Shift the parameters go to their defaults, even with
            // Control held.
            const ParamChangeContext context = ParamChangeContext::editorEdit(Gesture::Single);
            const bool bRevert = (flags & MK_SHIFT) != 0;
            auto reset = [&](ParameterBase& p) {
                if (bRevert)
                    p.revert(&context);
                else
                    p.resetToDefault(&context);
            };
            // The mode goes first because it decides what the two parts mean. If it changes, both
            // parts are reset even when the click was on one slider, as the other would otherwise
            // keep a value from the old mode.
            ParameterBase& modeParam = _pCoarse->getControllingParameter();
            const int before = mode();
            reset(modeParam);
            modeParam.refreshUI({UpdateContext::Type::ValueChange, true});
            const bool bModeChanged = mode() != before;
            if (bModeChanged || bCoarse)
                reset(*_pCoarse);
            if (bModeChanged || bFine)
                reset(*_pFine);
            update({UpdateContext::Type::ValueChange, true});
        }
    }
    cancelEdit();
    invalidate(false);
}

bool FrequencyControl::onLeftButtonDown(UINT, POINT point)
{
    // Taking the focus is what opens the edit, by way of WM_SETFOCUS and onFocus.
    if (PtInRect(&_valueBox, point))
        SetFocus(hwnd());
    else
        cancelEdit();
    return true;
}

bool FrequencyControl::ownsEdit() const
{
    // One edit object serves several controls, so its parent window tells whether it is currently
    // open in this one.
    const HWND edit = Controls::s_numericEdit.hwnd();
    return edit != nullptr && GetParent(edit) == hwnd();
}

void FrequencyControl::cancelEdit()
{
    if (ownsEdit())
        Controls::s_numericEdit.cancel();
}

HFONT FrequencyControl::parentFont() const
{
    const HWND parent = GetParent(hwnd());
    return parent != nullptr ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
}

void FrequencyControl::openEdit()
{
    if (_pCoarse == nullptr)
        return;
    Controls::NumericEdit& edit = Controls::s_numericEdit;
    // The shared object holds one window at a time. Destroying our own uncancelled edit stores its
    // number through onEditDestroyed, so the text read below is already current.
    if (edit.hwnd() != nullptr)
        edit.destroyWindow();
    RECT r = _valueBox;
    // Shrinks the top and bottom only, leaving the frame's horizontal edges visible around the
    // edit.
    InflateRect(&r, 0, -_inset);
    if (!edit.create(WS_CHILD | WS_VISIBLE | ES_CENTER, r, hwnd(), s_editId))
        return;
    if (const HFONT font = parentFont())
        edit.sendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    edit.setWindowText(_pCoarse->formatEditText().c_str());
    // Selects the whole text, so the first key typed replaces it.
    edit.sendMessage(EM_SETSEL, 0, -1);
    edit.sendMessage(EM_SCROLLCARET);
    // Raised only once the window exists, and before setFocus, whose focus messages are handled
    // before it returns.
    _bEditing = true;
    edit.setFocus();
}

void FrequencyControl::onFocus(HWND previous)
{
    Controls::NumericEdit& edit = Controls::s_numericEdit;
    // The edit hides itself as it ends, which hands the focus back here first.
    const bool bFromOwnEdit = previous != nullptr && previous == edit.hwnd() && GetParent(previous) == hwnd();
    if (!bFromOwnEdit) {
        openEdit();
        return;
    }
    // A cancelled edit parks the focus on the caption, and a finished one moves on to the next
    // control, or the previous with Shift. Opening the edit here again would trap the user in the
    // box.
    if (edit.isCancelled())
        _caption.setFocus();
    else if (const HWND parent = GetParent(hwnd()))
        SendMessageA(parent, WM_NEXTDLGCTL, shiftHeld() ? 1 : 0, 0);
}

void FrequencyControl::onEditDestroyed()
{
    if (!_bEditing)
        return;
    // Cleared before the value is stored, so a second notice for the same edit stops at the test
    // above.
    _bEditing = false;
    Controls::NumericEdit& edit = Controls::s_numericEdit;
    if (edit.isCancelled() || _pCoarse == nullptr)
        return;
    // The parent is notified before the edit's destruction proceeds, so its text can still be
    // read.
    enterFrequency(*_pCoarse, edit.getWindowText());
}

LRESULT FrequencyControl::onCtlColour(HDC dc, HWND child)
{
    const ColourTheme& t = theme();
    if (const HFONT font = parentFont())
        SelectObject(dc, font);
    if (child == _caption.hwnd()) {
        SetTextColor(dc, _captionColour);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    const COLORREF field = t.colour(ThemeField::frequencyColours, 0);
    SetTextColor(dc, t.colour(ThemeField::frequencyColours, 3));
    SetBkColor(dc, field);
    // The stock DC brush takes its colour from the device context, so there is no brush object to
    // own or delete.
    SetDCBrushColor(dc, field);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

LRESULT FrequencyControl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The template's first: it joins the editor's tick, without which no host change would
        // reach the control. Its own first update is off (the constructor); ours waits until the
        // children exist.
        if (ParamCtrlWinT::windowProc(msg, wParam, lParam) == -1)
            return -1;
        place(true);
        applyColours();
        // An update before creation may have recorded the mode with no caption window to write to.
        // The value 255 matches no mode, so the update below sets ranges and caption afresh.
        _shownMode = s_noMode;
        update({UpdateContext::Type::Init, false});
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        // Only a size change needs a new layout, and the message can arrive before the sliders
        // exist.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0 &&
            _coarse.hwnd() != nullptr)
            place(false);
        return result;
    }
    case WM_LBUTTONDOWN:
        // A click outside the box drops an open edit before the template takes the focus away,
        // which would otherwise commit it.
        if (_bEditing && !PtInRect(&_valueBox, pointOf(lParam)))
            cancelEdit();
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    case WM_RBUTTONDOWN:
        onContextReset(static_cast<UINT>(wParam), pointOf(lParam));
        return 0;
    case WM_SETFOCUS:
        onFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_KILLFOCUS: {
        const LRESULT result = defaultProc();
        InvalidateRect(hwnd(), &_valueBox, FALSE);
        return result;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return onCtlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: {
        const auto* notify = reinterpret_cast<const Controls::SliderNotify*>(lParam);
        if (notify != nullptr && notify->hdr.code == Controls::s_valueNotifyCode &&
            (notify->hdr.idFrom == s_coarseId || notify->hdr.idFrom == s_fineId)) {
            onSliderNotify(static_cast<UINT>(notify->hdr.idFrom), notify->reason);
            return 0;
        }
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
    case WM_PARENTNOTIFY:
        // The null test matters because the shared edit has a null handle while closed, which
        // would equal an lParam of 0.
        if (LOWORD(wParam) == WM_DESTROY &&
            reinterpret_cast<HWND>(lParam) == Controls::s_numericEdit.hwnd() &&
            reinterpret_cast<HWND>(lParam) != nullptr) {
            onEditDestroyed();
            return 0;
        }
        return defaultProc();
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

void FrequencyControl::paint()
{
    Controls::ClientPaintDC dc(this);
    const ColourTheme& t = theme();
    if (_pBackground != nullptr) {
        // The area around the sliders shows the operator window beneath.
        RECT above = dc.clientRect;
        above.bottom = _valueBox.top;
        _pBackground->drawBackground(this, &above, &dc);
    }
    const POINT topLeft{_valueBox.left, _valueBox.top};
    // A rectangle's right and bottom lie just outside it: a box {0, 87, 43, 100} has its last
    // pixel at (42, 99).
    const POINT bottomRight{_valueBox.right - 1, _valueBox.bottom - 1};
    COLORREF frame[2] = {0, 0};
    if (_pBackground != nullptr) {
        // Darker at the top left and lighter at the bottom right, taken from the background under
        // each corner, which makes the box look sunken. Without a provider both colours stay
        // black.
        frame[0] = adjustColourBrightness(_pBackground->getPixel(this, &topLeft), -0.1f);
        frame[1] = adjustColourBrightness(_pBackground->getPixel(this, &bottomRight), 0.1f);
    }
    drawCachedShape(&dc, &_valueBox, _inset, frame, 2, false, 2);
    RECT inner = _valueBox;
    InflateRect(&inner, -_inset, -_inset);
    dc.fillSolidRect(inner, t.colour(ThemeField::frequencyColours, 0));
    // An unbound control still shows its empty framed box.
    if (_pCoarse == nullptr)
        return;
    const std::string text = _pCoarse->formatDisplay();
    COLORREF textColour = t.colour(ThemeField::frequencyColours, 2);
    if (isDimmed())
        textColour = adjustColourBrightness(textColour, -0.15f);
    ui::SelectGuard font(dc.get(), parentFont());
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(textColour);
    RECT textRect = _valueBox;
    // The text moves down only by what the inset exceeds one pixel: 0 for an inset of 1, 1 for an
    // inset of 2.
    textRect.top += _inset - 1;
    dc.drawText(text.c_str(), static_cast<int>(text.size()), textRect, DT_CENTER);
}

}  // namespace Editor
