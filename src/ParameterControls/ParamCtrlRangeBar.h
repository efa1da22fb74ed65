#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/values/RangeBar.h"

#include <string>

// The range bar bound to a pair of parameters, low and high (a part's key range). The bar's range
// is the low parameter's display range; each end follows its parameter, and moving an end writes
// both with the phase of the gesture. The lock, randomise and reset gestures act on the low
// parameter, which is the template's bound one. GUI thread only, like the template.
class ParamCtrlRangeBar : public ParamCtrlWinT<Controls::RangeBar>
{
public:
    ParamCtrlRangeBar() = default;
    // The high parameter must not call a control that is gone.
    ~ParamCtrlRangeBar() override { unlinkHigh(); }

    // Binds the pair {low, high}. A parameter of the previous pair no longer calls this control.
    void attachParams(ParameterBase* const pair[2]);

    void getValueTexts(std::string out[2]) override;
    void valueChanged(int reason) override;
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;

private:
    void unlinkHigh();

    ParameterBase* _pLowParam = nullptr;
    ParameterBase* _pHighParam = nullptr;
};
