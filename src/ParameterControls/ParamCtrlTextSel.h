#pragma once

#include "ParameterControls/ParamCtrlSelectorT.h"
#include "controls/buttons/ChoiceSelector.h"

// A text selector bound to a choice parameter. The parameter is at the same time the selector's
// item source: the texts, which of them may be chosen and the current index all come from it, and
// whatever the user picks (click, wheel or the drop-down list) is written back as its integer
// value. The texts are asked for whenever they are shown, so a choice list that follows another
// parameter shows its current texts after the update its change sends. GUI thread only.
class ParamCtrlTextSel : public ParamCtrlSelectorT<Controls::TextSelector>, public Controls::ChoiceModel
{
public:
    ParamCtrlTextSel();

    // ChoiceModel (the key is not used)
    int itemCount(std::uint64_t key) override;
    bool isItemEnabled(std::uint64_t key, int index) override;
    std::string item(std::uint64_t key, int index) override;

    bool isItemEnabled(int index) override;

    void update(UpdateContext uc) override;
};
