#pragma once

#include "vsthost/options/HostOptions.h"

#include <cstdint>
#include <string>

namespace VstHost {

class HostSession;
class ParamAddress;

// One --param as the plug-in took it: the parameter, the normalised value set, what the parameter
// shows at it and how the value was read, for the echo a user checks it by.
struct AppliedParam
{
    std::int32_t index = -1;
    std::string key;  // "Name" or "2:Name"
    float value = 0.0f;
    std::string shown;
    std::string reading;  // "normalised", "as shown" or "as shown: the closest ..."

    // "param 11: 1:Part Algorithm = 0.447368 → "3-2" (read as shown)"
    std::string echo() const;
};

// Finds the parameter and sets it: a normalised value as it is, a text (a plain number among
// them) to the value at which the parameter shows it. Throws HostError (failure) when there is no
// such parameter, it shows no value (its part is missing) or it never shows the text.
AppliedParam applyParamSetting(HostSession& session, const ParamAddress& address, const ParamSetting& setting);

}  // namespace VstHost
