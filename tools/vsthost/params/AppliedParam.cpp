/*
 * Applies one --param setting to the plug-in and records what came of it. ParamAddress first
 * resolves the key to an index; the value is then set directly or searched for by ParamValueText,
 * which leaves the parameter at what it found. The display is read back last, so the record holds
 * what the plug-in shows rather than what was asked.
 */
#include "vsthost/params/AppliedParam.h"

#include "vsthost/HostError.h"
#include "vsthost/params/ParamAddress.h"
#include "vsthost/params/ParamValueText.h"
#include "vsthost/session/HostSession.h"

#include <cstdio>

namespace VstHost {

std::string AppliedParam::echo() const
{
    char number[32];
    // %g keeps six significant digits: 17/38 is echoed as 0.447368.
    std::snprintf(number, sizeof number, "%g", value);
    return "param " + std::to_string(index) + ": " + key + " = " + number + " → \"" + shown + "\" (read " +
           reading + ")";
}

AppliedParam applyParamSetting(HostSession& session, const ParamAddress& address, const ParamSetting& setting)
{
    std::string why;
    AppliedParam applied;
    applied.index = address.find(setting.key, &why);
    if (applied.index < 0)
        throw HostError(ExitCode::failure, why);
    applied.key = address.keyOf(applied.index);
    auto ignored = [&](const std::string& when) {
        return HostError(ExitCode::failure, "parameter " + std::to_string(applied.index) + " \"" + applied.key +
                                                "\" shows no value" + when +
                                                ": the plug-in ignores it (is its part missing?)");
    };
    char number[32];
    if (setting.value) {
        session.setParameter(applied.index, *setting.value);
        applied.value = *setting.value;
        std::snprintf(number, sizeof number, "%g", applied.value);
        applied.reading = "as normalised";
    } else {
        // Tested before the search, which may step the parameter through many values to compare
        // their texts.
        if (session.getText(effGetParamDisplay, applied.index).empty())
            throw ignored("");
        const ParamValueText::Found found = ParamValueText(session, applied.index).find(setting.text);
        applied.value = found.value;
        std::snprintf(number, sizeof number, "%g", applied.value);
        applied.reading =
            found.bExact ? "as shown" : "as shown: the closest it shows to \"" + setting.text + "\"";
    }
    // The normalised branch has not looked at the display before this point, so a parameter
    // without a value is caught here, after the set.
    applied.shown = session.getText(effGetParamDisplay, applied.index);
    if (applied.shown.empty())
        throw ignored(std::string(" after setting it to ") + number);
    return applied;
}

}  // namespace VstHost
