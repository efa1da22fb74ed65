#include "Effects/FxChorusParams.h"

#include "Effects/FxTexts.h"
#include "Parameters/ValueText.h"

#include <optional>

namespace {

const char* const s_modeNames[5] = {"Off", "1", "2", "3", "4"};
const char* const s_rateModeNames[2] = {"Rate", "Sync"};

// A value line of an old text: missing lines count as 0, values from outside are brought into
// 0..1, a value that is not finite leaves the parameter as it is.
void applyLine(ParameterBase& p, LoadContext& lc, const char* name)
{
    const std::optional<LoadContext::Entry> e = lc.take(name);
    float n = 0.0f;
    if (e && !ParameterBase::sanitiseExternal(e->value, n))
        return;
    p.setNormalised(n, lc.context, lc.version);
    if (e && e->bLocked)
        p.setLocked(true, false);
}

}  // namespace

FxChorusParams::FxChorusParams(GroupParamT* pParent, ParameterFloatPos* pTempo)
    : GroupParamT(pParent, "FX Chorus", {&mode, &rateMode, &rate, &depth, &mix}),
      mode(0, this, "Mode", ChoiceParamSpec{0, s_modeNames}),
      rateMode(0, this, "Rate Mode", ChoiceParamSpec{0, s_rateModeNames}),
      rate(0, this, rateMode, pTempo, 0.3f),
      depth(0, this, "Depth", FloatParamSpec{.init = 0.5f, .pTextFn = &ValueText::percent}),
      mix(0, this, "Mix D:W", FloatParamSpec{.init = 0.5f, .pTextFn = &FxTexts::dryWet})
{
    // The chorus unit must not see a change of mode at start.
    mode.testAndClearDirty();
}

void FxChorusParams::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    mode.randomise(source, pContext);
    if (mode.getValue() == 0)
        return;
    for (ParameterBase* p : getParams())
        if (p != &mode)
            p->randomise(source, pContext);
}

void FxChorusParams::applyValues(LoadContext& lc)
{
    if (lc.version != 0) {
        GroupParamT::applyValues(lc);
        return;
    }
    const std::optional<LoadContext::Entry> on = lc.take("On");
    float n = 0.0f;
    if (on && !ParameterBase::sanitiseExternal(on->value, n))
        n = 0.0f;
    mode.setNormalised(n != 0.0f ? 0.5f : 0.0f, lc.context, lc.version);
    mix.setNormalised(0.5f, lc.context, lc.version);
    applyLine(rate, lc, "Rate");
    applyLine(depth, lc, "Depth");
}
