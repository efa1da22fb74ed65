/*
 * Keeps a two-ended bar and a pair of parameters in step. Binding makes this control the listener
 * of both, so a change of either one comes in through update, which reads the pair again. A move
 * of the bar goes the other way, through valueChanged to onUserEdit.
 */
#include "ParameterControls/ParamCtrlRangeBar.h"

#include "ParameterControls/ParamCtrlSlider.h"

using Controls::RangeBar;

void ParamCtrlRangeBar::unlinkHigh()
{
    // A high parameter that another control has since taken over keeps its new listener. When both
    // ends are one parameter, its unbinding is left to the template.
    if (_pHighParam != nullptr && _pHighParam != _pParam && _pHighParam->getUIListener() == this)
        _pHighParam->setUIListener(nullptr);
}

void ParamCtrlRangeBar::attachParams(ParameterBase* const pair[2])
{
    // Has to come before _pHighParam is overwritten: afterwards the old high parameter could no
    // longer be reached and would go on calling this control.
    unlinkHigh();
    _pLowParam = pair[0];
    _pHighParam = pair[1];
    attach(_pLowParam);
    if (_pLowParam == nullptr)
        return;
    _pLowParam->setUIListener(this);
    if (_pHighParam != nullptr)
        _pHighParam->setUIListener(this);
    // A display range of {0, 0} leaves the bar's range as it is.
    const std::pair<int, int> range = _pLowParam->getDisplayRange();
    if (range.first != 0 || range.second != 0)
        setRange(range);
}

void ParamCtrlRangeBar::getValueTexts(std::string out[2])
{
    if (_pLowParam == nullptr || _pHighParam == nullptr) {
        RangeBar::getValueTexts(out);
        return;
    }
    out[0] = _pLowParam->getValueText(0);
    out[1] = _pHighParam->getValueText(0);
}

void ParamCtrlRangeBar::valueChanged(int reason)
{
    onUserEdit(ParamCtrlSlider::phaseOf(reason));
}

void ParamCtrlRangeBar::update(UpdateContext uc)
{
    if (_pLowParam == nullptr)
        return;
    // Both ends from the pair as it stands: a pair the host inverted then shows the same whatever
    // the order of the sets that made it, and as a freshly opened editor shows it.
    if (_pHighParam != nullptr)
        setNormValues(_pLowParam->getNormValue(), _pHighParam->getNormValue(), uc.bInval);
    else
        setNormValue(Low, _pLowParam->getNormValue(), uc.bInval);
}

void ParamCtrlRangeBar::showLock(UpdateContext uc, ParameterBase*)
{
    if (_pLowParam == nullptr)
        return;
    const bool bLocked = _pLowParam->isLocked();
    // Comparing the colour before and after saves a repaint when the lock state is sent again
    // unchanged.
    const COLORREF before = currentBackground();
    setBackgroundOverride(bLocked, bLocked ? _lockColour : background());
    if (currentBackground() != before && uc.bInval && hwnd() != nullptr)
        invalidate(true);
}

void ParamCtrlRangeBar::onUserEdit(ParamChangeContext::Gesture gesture)
{
    const ParamChangeContext context = ParamChangeContext::editorEdit(gesture);
    if (_pLowParam != nullptr)
        _pLowParam->setNormalised(getNormValue(Low), &context);
    if (_pHighParam != nullptr)
        _pHighParam->setNormalised(getNormValue(High), &context);
}
