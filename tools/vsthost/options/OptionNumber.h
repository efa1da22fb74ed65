#pragma once

#include "vsthost/HostError.h"

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace VstHost {

// A number of the command line within lowest..highest. Anything else is a usage error naming the
// option, the range and the text, followed by hint (where the usage is shown).
template <typename T>
T parseOptionNumber(const std::string& option, const std::string& text, T lowest, T highest, const char* hint)
{
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool bOk = ec == std::errc() && end == text.data() + text.size() && !text.empty();
    if constexpr (std::is_floating_point_v<T>)
        bOk = bOk && std::isfinite(value);
    if (!bOk || value < lowest || value > highest)
        throw HostError(ExitCode::usage, option + " needs a number from " + std::to_string(lowest) + " to " +
                                             std::to_string(highest) + ", not \"" + text + "\"" + hint);
    return value;
}

}  // namespace VstHost
