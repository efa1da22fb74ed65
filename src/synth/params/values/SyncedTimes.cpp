/*
 * Turns a normalised position into a tempo division's name or seconds, and places random draws
 * around a position.
 */
#include "synth/params/values/SyncedTimes.h"

#include "Effects/TimeDefs.h"

#include <algorithm>

namespace Synth::SyncedTimes {

int timeIndex(float n)
{
    return std::clamp(static_cast<int>((1.0f - n) * 23.0f), 0, 22);
}

std::string timeText(float n)
{
    const int i = timeIndex(n);
    return i == 22 ? "0" : TimeDefs::getName(i);
}

float timeSeconds(float n, float tempo)
{
    const int i = timeIndex(n);
    if (i > 21)
        return 0.0f;
    return TimeDefs::getSeconds(i, tempo);
}

float window(float d, float c, float f)
{
    if (c >= 1.0f)
        return d;
    // With c = 0.4 and f = 0.1 the bounds are 0 and 0.4, so the window keeps its width.
    const float lo = std::max(std::min(1.0f - c, f - c / 2.0f), 0.0f);
    const float hi = std::min(std::max(c, f + c / 2.0f), 1.0f);
    return lo + (hi - lo) * d;
}

}  // namespace Synth::SyncedTimes
