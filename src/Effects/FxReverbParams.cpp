/*
 * Builds the reverb's parameter group, restricts its randomising, and adapts stored names when a
 * text is loaded. Loading passes through applyValues, which corrects the names first and then
 * hands the same context to the base class.
 */
#include "Effects/FxReverbParams.h"

#include "Effects/FxTexts.h"
#include "Parameters/ValueText.h"

#include <string>
#include <vector>

// The base class receives addresses of members that are not constructed yet, so its constructor
// may keep them but must not use them.
FxReverbParams::FxReverbParams(GroupParamT* pParent)
    : GroupParamT(pParent, "FX Reverb", {&time, &tone, &level, &on}),
      time(0, this, "Time", FloatParamSpec{.init = 0.7f, .pTextFn = &ValueText::percent}),
      tone(0, this, "Tone",
           FloatParamSpec{
               .init = 0.0f, .displayMin = 100, .displayMax = -100, .pTextFn = &ValueText::percent}),
      level(0, this, "Level", FloatParamSpec{.init = 0.0f, .skew = 2.0f, .pTextFn = &FxTexts::level}),
      on(0, this, "On", ChoiceParamSpec{0, nullptr})
{}

void FxReverbParams::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    if (!on.isOn())
        return;
    level.randomise(source, pContext);
    time.randomise(source, pContext);
    tone.randomise(source, pContext);
}

void FxReverbParams::applyValues(LoadContext& lc)
{
    // Negative versions skip the renaming. The names are copied first, so lc.values is no longer
    // being walked when entries are renamed.
    if (lc.version >= 0 && lc.version < 3) {
        static constexpr std::size_t s_prefixLength = 7;
        std::vector<std::string> names;
        for (const auto& [name, entry] : lc.values)
            names.push_back(name);
        // A name too short to carry the prefix is left as it is.
        for (const std::string& name : names)
            if (name.size() >= s_prefixLength)
                lc.rename(name, name.substr(s_prefixLength));
    }
    GroupParamT::applyValues(lc);
}
