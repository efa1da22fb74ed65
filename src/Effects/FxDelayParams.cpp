/*
 * Declares the parameters of a part's delay and brings older stored values into the present names
 * before the base class applies them.
 */
#include "Effects/FxDelayParams.h"

#include "Effects/FxTexts.h"
#include "Parameters/ValueText.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const s_modeNames[4] = {"2Ch", "M", "P-P 2", "P-P M"};
const char* const s_timeModeNames[2] = {"Time", "Sync"};

}  // namespace

FxDelayParams::FxDelayParams(GroupParamT* pParent, ParameterFloatPos* pTempo)
    : GroupParamT(pParent, "FX Dly", {&mode, &timeMode, &time, &feedback, &level}),
      mode(0, this, "Mode", ChoiceParamSpec{0, s_modeNames}),
      timeMode(0, this, "Time Mode", ChoiceParamSpec{0, s_timeModeNames}),
      time(0, this, timeMode, pTempo, 0.2f),
      feedback(0, this, "Feedback", FloatParamSpec{.init = 0.1f, .pTextFn = &ValueText::percent}),
      level(0, this, "Level", FloatParamSpec{.init = 0.0f, .skew = 2.0f, .pTextFn = &FxTexts::level}),
      on(this, "On", ChoiceParamSpec{0, nullptr})
{}

void FxDelayParams::applyValues(LoadContext& lc)
{
    if (lc.version >= 0 && lc.version < 6) {
        // Names are gathered first, because renaming changes the map that the loop walks. "Delay
        // Time" becomes "Time"; a name that is the prefix alone is left as it is.
        static const std::string s_prefix = "Delay ";
        std::vector<std::string> prefixed;
        for (const auto& [name, entry] : lc.values)
            if (name.size() > s_prefix.size() && name.compare(0, s_prefix.size(), s_prefix) == 0)
                prefixed.push_back(name);
        for (const std::string& name : prefixed)
            lc.rename(name, name.substr(s_prefix.size()));
        if (std::optional<LoadContext::Entry> pingPong = lc.take("Ping-pong")) {
            // A damaged value stays damaged, so the base application ignores it.
            if (std::isfinite(pingPong->value))
                pingPong->value = pingPong->value >= 0.5f ? 2.0f / 3.0f : 0.0f;
            // Replaces a "Mode" entry if the text has one.
            lc.values.insert_or_assign("Mode", *pingPong);
        }
    }
    // Must come last, since it works on the converted entries.
    GroupParamT::applyValues(lc);
}
