/*
 * Joins the slider's notifications to parameter edits and parameter updates to the slider's
 * position and text. A move arrives as WM_NOTIFY, has its reason turned into a gesture phase and
 * is written by onUserEdit; update carries values the other way. The hover variant adds a window
 * timer that flips which text form getValueText returns.
 */
#include "ParameterControls/ParamCtrlSlider.h"

using Controls::SliderAndText;
using Gesture = ParamChangeContext::Gesture;

Gesture ParamCtrlSlider::phaseOf(int reason)
{
    using Controls::SliderReason;
    // A press, two drag steps and a release give Begin, Continue, Continue, End.
    switch (static_cast<SliderReason>(reason)) {
    case SliderReason::Begin:
        return Gesture::Begin;
    case SliderReason::Change:
        return Gesture::Continue;
    case SliderReason::End:
        return Gesture::End;
    default:
        return Gesture::Single;
    }
}

void ParamCtrlSlider::getValueText(std::string& out)
{
    if (_pParam != nullptr)
        out = _pParam->getValueText(0);
    else
        SliderAndText::getValueText(out);
}

void ParamCtrlSlider::update(UpdateContext uc)
{
    if (_pParam == nullptr)
        return;
    using Type = UpdateContext::Type;
    // A plain value change skips this block and keeps the range, curve and steps set earlier.
    if (uc.type == Type::Init || uc.type == Type::Refresh || uc.type == Type::ControllingParamChange) {
        // An empty range (max = min) makes a slider of one value: drawn empty, and no edit.
        const std::pair<int, int> range = _pParam->getDisplayRange();
        const std::pair<int, int> steps = _pParam->getSteps();
        setRange(range, _pParam->getSliderCurve(), static_cast<std::int16_t>(steps.first),
                 static_cast<std::int16_t>(steps.second));
    }
    const Repaint mode = !uc.bInval                ? Repaint::None
                         : _pParam->isControlled() ? Repaint::Whole
                                                   : Repaint::Text;
    setNormValue(_pParam->getNormValue(), mode);
    // A parameter finer than the slider's steps changes its text without moving the slider: the
    // text is repainted whenever it is not the one painted last.
    if (mode == Repaint::Text && hwnd() != nullptr) {
        // getValueText is virtual, so the hover variant compares the form it is showing now.
        std::string text;
        getValueText(text);
        if (text != paintedText())
            invalidateText();
    }
}

void ParamCtrlSlider::showLock(UpdateContext uc, ParameterBase* pParam)
{
    if (pParam != nullptr)
        setLocked(pParam->isLocked(), _lockColour, uc.bInval);
}

void ParamCtrlSlider::onUserEdit(Gesture gesture)
{
    // A slider of one value would move the parameter to its minimum, which the user never chose.
    if (slider().minimum() == slider().maximum())
        return;
    editParam(getNormValue(), gesture);
}

LRESULT ParamCtrlSlider::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Keys go straight to the default processing, past both the template and the widget.
    case WM_KEYDOWN:
    case WM_KEYUP:
        return defaultProc();
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only the inner slider's value notifications edit the parameter; each WM_NOTIFY still
        // goes on to the base handling afterwards.
        if (header != nullptr && header->idFrom == s_sliderId && header->code == Controls::s_valueNotifyCode)
            onUserEdit(phaseOf(reinterpret_cast<const Controls::SliderNotify*>(lParam)->reason));
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

void HoverTextParamSlider::getValueText(std::string& out)
{
    if (_pParam != nullptr)
        out = _pParam->getValueText(_bFirstForm ? 0 : 1);
    else
        SliderAndText::getValueText(out);
}

void HoverTextParamSlider::onUserEdit(Gesture gesture)
{
    // Set before the edit, so that a text repaint the edit causes already shows the first form.
    _bFirstForm = true;
    ParamCtrlSlider::onUserEdit(gesture);
}

void HoverTextParamSlider::stopTimer()
{
    if (_timerId != 0 && hwnd() != nullptr)
        KillTimer(hwnd(), _timerId);
    // Cleared even without a window, since a leftover id would keep WM_SETCURSOR from starting the
    // next timer.
    _timerId = 0;
}

LRESULT HoverTextParamSlider::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = ParamCtrlSlider::windowProc(msg, wParam, lParam);
        _bFirstForm = true;
        _timerId = 0;
        return result;
    }
    case WM_SETCURSOR:
        // WM_SETCURSOR comes again with each mouse move. Setting the same timer anew would restart
        // its period, and a pointer kept moving would hold off the flip. The member's address
        // serves as an id distinct from other objects' timers.
        if (_timerId == 0)
            _timerId = SetTimer(hwnd(), reinterpret_cast<UINT_PTR>(&_timerId), s_periodMs, nullptr);
        return defaultProc();
    case WM_TIMER: {
        if (_timerId == 0 || wParam != _timerId)
            return ParamCtrlSlider::windowProc(msg, wParam, lParam);
        _bFirstForm = !_bFirstForm;
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd(), &cursor);
        // ChildWindowFromPoint gives null only outside the client area; over the window but no
        // child it gives the window itself. The pointer's leaving is thus noticed at the next
        // tick, up to about 800 ms late, and the flip made above is then undone.
        if (ChildWindowFromPoint(hwnd(), cursor) == nullptr) {
            stopTimer();
            _bFirstForm = true;
        }
        invalidateText();
        return 0;
    }
    case WM_DESTROY: {
        const LRESULT result = ParamCtrlSlider::windowProc(msg, wParam, lParam);
        stopTimer();
        return result;
    }
    default:
        return ParamCtrlSlider::windowProc(msg, wParam, lParam);
    }
}
