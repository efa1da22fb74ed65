/*
 * Gives a time parameter two readings, picked by isSynced() at each call: its plain value in
 * seconds, or its normalised position looked up as a tempo division through SyncedTimes.
 * Randomising and loading both work on the normalised position, so they serve either reading.
 */
#include "synth/params/values/TimeSyncParam.h"

#include "Effects/TimeDefs.h"
#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/values/SyncedTimes.h"

#include <algorithm>
#include <cmath>

namespace Synth {

TimeSyncParam::TimeSyncParam(GroupParamT* pOwner, const char* name, ControllingParam& rateMode,
                             ParameterFloatPos* pTempo, float init)
    : TimeSyncParam(pOwner, name, rateMode, pTempo, FloatParamSpec{init, 0.0f, 10.0f, 1.0f, 0, 100, nullptr})
{}

TimeSyncParam::TimeSyncParam(GroupParamT* pOwner, const char* name, ControllingParam& mode,
                             ParameterFloatPos* pTempo, const FloatParamSpec& spec)
    : ControlledParameterT(mode, pTempo, pOwner, name, spec)
{}

float TimeSyncParam::getSeconds() const
{
    return isSynced() ? SyncedTimes::timeSeconds(getNormValue(), getTempo()) : getValue();
}

std::pair<int, int> TimeSyncParam::getDisplayRange() const
{
    return isSynced() ? std::pair<int, int>{0, 22} : ParameterFloatPos::getDisplayRange();
}

std::string TimeSyncParam::getValueText(int style) const
{
    return isSynced() ? SyncedTimes::timeText(getNormValue()) : freeText(style);
}

std::string TimeSyncParam::freeText(int) const
{
    const float v = getValue();
    if (v == 0.0f)
        return "0";
    // Exactly 10 drops the decimal and reads "10s", where 2.5 reads "2.5s".
    return ValueText::fixed(v, v == 10.0f ? 0 : 1) + "s";
}

void TimeSyncParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // The first two amounts multiply into one window width, so 0.5 and 0.5 give 0.25. The override
    // has to be set before the third takeAmount, which supplies that width.
    const float a = source.takeAmount();
    const float b = source.takeAmount();
    source.shapeMode = RandomSource::Shape::FoldedNormalSquared;
    source.amountOverride = std::clamp(a * b, 0.0f, 1.0f);
    const float c = source.takeAmount();
    float d = source.draw();
    // The window is laid in value terms and the root below turns the draw back into a position.
    // With a skew of 2, a position of 0.5 centres the window on 0.25.
    d = SyncedTimes::window(d, c, std::pow(getNormValue(), getSkew()));
    if (getSkew() != 1.0f)
        d = std::pow(d, 1.0f / getSkew());
    setNormalised(std::clamp(d, 0.0f, 1.0f), pContext);
}

bool TimeSyncParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    // shift22to23 works on 1 - n, the direction timeIndex counts in, hence the flip before and
    // after. A negative version skips the conversion.
    if (version >= 0 && version <= 5 && isSynced())
        n = 1.0f - TimeDefs::shift22to23(1.0f - n);
    return ParameterFloatPos::setNormalisedRaw(std::clamp(n, 0.0f, 1.0f), pContext, version);
}

}  // namespace Synth
