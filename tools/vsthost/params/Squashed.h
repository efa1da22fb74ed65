#pragma once

#include <cctype>
#include <string>

namespace VstHost {

// Lower case without blanks, the form in which names and shown values are compared: "Part
// Algorithm" and "partalgorithm", "5.50 Hz" and "5.50hz" are alike.
inline std::string squashed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace VstHost
