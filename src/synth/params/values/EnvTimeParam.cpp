/*
 * Gives envelope stage times their text and turns a release position into seconds. A free stage
 * time prints its value through secondsText, while the release treats its value as a rate and asks
 * EnvReleaseTiming how long the segment takes. When synced, getSeconds bypasses that rate and
 * takes the tempo division's length instead.
 */
#include "synth/params/values/EnvTimeParam.h"

#include "Parameters/ValueText.h"
#include "synth/params/values/SyncedTimes.h"

#include <algorithm>

namespace Synth {

EnvTimeParam::EnvTimeParam(GroupParamT* pOwner, const char* name, ControllingParam& timeMode,
                           ParameterFloatPos* pTempo, float init)
    : EnvTimeParam(pOwner, name, timeMode, pTempo, FloatParamSpec{init, 0.0f, 20.0f, 3.0f, 0, 0, nullptr})
{}

EnvTimeParam::EnvTimeParam(GroupParamT* pOwner, const char* name, ControllingParam& timeMode,
                           ParameterFloatPos* pTempo, const FloatParamSpec& spec)
    : TimeSyncParam(pOwner, name, timeMode, pTempo, spec)
{}

std::string EnvTimeParam::freeText(int) const
{
    return secondsText(getValue());
}

std::string EnvTimeParam::secondsText(float v)
{
    if (v >= 1.0f)
        return ValueText::fixed(v, 2, 2) + "s";
    // The bands give 1.5 as "1.50s", 0.25 as "250ms" and 0.005 as "5.0ms"; below 10 ms a decimal
    // is kept because whole milliseconds would be too coarse.
    if (v >= 0.01f)
        return std::to_string(ValueText::roundAway(static_cast<double>(v) * 1000.0)) + "ms";
    return ValueText::fixed(static_cast<double>(v) * 1000.0, 1, 1) + "ms";
}

EnvReleaseTimeParam::EnvReleaseTimeParam(GroupParamT* pOwner, ControllingParam& timeMode,
                                         ParameterFloatPos* pTempo, float init,
                                         const EnvReleaseTiming& timing)
    : EnvTimeParam(pOwner, "Release Time", timeMode, pTempo,
                   FloatParamSpec{init, 0.0f, 1.0f, 1.0f, 0, 0, nullptr}),
      _timing(timing)
{}

float EnvReleaseTimeParam::getSeconds(float fromLevel) const
{
    if (isSynced())
        return SyncedTimes::timeSeconds(getNormValue(), getTempo());
    // A larger value means a slower rate, and releaseSegmentSeconds is uncapped, so the limit has
    // to be applied here.
    return std::min(_timing.releaseSegmentSeconds(fromLevel, 1.0f - getValue()), s_maxSeconds);
}

std::string EnvReleaseTimeParam::freeText(int style) const
{
    const float v = getValue();
    // The shown rate runs against the value: v = 0.3 gives R70.
    const int rate = 100 - ValueText::roundAway(static_cast<double>(v) * 100.0);
    const float t =
        std::min(_timing.releaseSegmentSeconds(_timing.releaseTextLevel(), 1.0f - v), s_maxSeconds);
    const std::string time = t < 1.0f
                                 ? std::to_string(ValueText::roundAway(static_cast<double>(t) * 1000.0)) + "m"
                                 : ValueText::fixed(t, 1, 2) + "s";
    // Style 2 leaves out the rate and keeps only the time.
    if (style == 2)
        return "~" + time;
    return "R" + std::to_string(rate) + "~" + time;
}

}  // namespace Synth
