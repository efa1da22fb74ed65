#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/values/SliderAndText.h"

#include <windows.h>

#include <string>

// The slider with value text bound to one parameter: range, steps and curve come from the
// parameter's display range, the text is the parameter's value text, and every click, drag step
// and wheel step writes the parameter with the phase of its gesture (wheel: a single edit; press,
// drag, release: begin, continue, end), which the host bridge turns into automation.
// GUI thread only, like the template.
class ParamCtrlSlider : public ParamCtrlWinT<Controls::SliderAndText>
{
public:
    ParamCtrlSlider() = default;

    void getValueText(std::string& out) override;
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;

    // The edit phase of a slider's change reason; an unknown reason is a single edit.
    static ParamChangeContext::Gesture phaseOf(int reason);

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A bound slider whose text alternates between the parameter's two value-text forms every 800 ms
// while the pointer rests on it; it shows the first form again when the pointer leaves or the
// user edits.
class HoverTextParamSlider : public ParamCtrlSlider
{
public:
    static constexpr UINT s_periodMs = 800;

    void getValueText(std::string& out) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override;
    bool showsFirstForm() const { return _bFirstForm; }
    UINT_PTR timerId() const { return _timerId; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void stopTimer();

    UINT_PTR _timerId = 0;
    bool _bFirstForm = true;
};
