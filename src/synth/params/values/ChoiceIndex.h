#pragma once

#include <algorithm>

namespace Synth {

// The entry a normalised value n picks among `entries` equal steps: min(trunc(entries n),
// entries - 1), and never below 0.
inline int choiceIndex(float n, int entries)
{
    return std::clamp(static_cast<int>(static_cast<float>(entries) * n), 0, entries - 1);
}

}  // namespace Synth
