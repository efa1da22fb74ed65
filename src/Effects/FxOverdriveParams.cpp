/*
 * Declares a part's overdrive parameters and gives older texts their own mode.
 */
#include "Effects/FxOverdriveParams.h"

#include "Parameters/ValueText.h"

namespace {

const char* const s_modeNames[2] = {"1", "2"};

}  // namespace

FxOverdriveParams::FxOverdriveParams(GroupParamT* pParent)
    : GroupParamT(pParent, "FX OD", {&mode, &overdrive}),
      mode(0, this, "Mode", ChoiceParamSpec{0, s_modeNames}),
      overdrive(0, this, "Overdrive", FloatParamSpec{.init = 0.0f, .pTextFn = &ValueText::percent})
{}

void FxOverdriveParams::applyValues(LoadContext& lc)
{
    // Index 1 is the mode named "2"; it is set before the base class applies the stored values.
    if (lc.version >= 0 && lc.version <= 5)
        mode.setValue(1, lc.context);
    GroupParamT::applyValues(lc);
}
