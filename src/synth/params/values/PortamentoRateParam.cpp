/*
 * Keeps one normalised position and reads it as seconds or as a tempo division, depending on the
 * controlling time mode. Unsynced, the stored value is the glide time itself; synced, that value
 * is ignored and the position picks the division.
 */
#include "synth/params/values/PortamentoRateParam.h"

#include "Effects/TimeDefs.h"
#include "Parameters/ValueText.h"

#include <algorithm>
#include <cmath>

namespace Synth {

PortamentoRateParam::PortamentoRateParam(GroupParamT* pOwner, ControllingParam& timeMode,
                                         ParameterFloatPos* pTempo, BoundValueT<float>::Arg storage)
    : ControlledParameterT(timeMode, pTempo, pOwner, "Portamento Rate",
                           FloatParamSpec{0.02f, 0.001f, 1.0f, 2.0f, 0, 100, nullptr}, storage)
{}

int PortamentoRateParam::divisionOf(float n)
{
    // n = 1 gives division 0 and n = 0.5 gives 11; n = 0 gives 22, which the clamp brings back to
    // 21.
    return std::clamp(static_cast<int>(22.0f * (1.0f - n)), 0, 21);
}

float PortamentoRateParam::getSeconds() const
{
    if (!isTempoSynced())
        return getValue();
    return TimeDefs::getSeconds(divisionOf(getNormValue()), getTempo());
}

std::pair<int, int> PortamentoRateParam::getDisplayRange() const
{
    return isTempoSynced() ? std::pair<int, int>{0, 21} : BoundFloatPos::getDisplayRange();
}

std::string PortamentoRateParam::getValueText(int style) const
{
    if (isTempoSynced())
        return TimeDefs::getName(divisionOf(getNormValue()));
    const float t = getValue();
    if (t < 0.1f)
        return std::to_string(ValueText::roundAway(1000.0 * t)) + "ms";
    if (t < 1.0f)
        return ValueText::fixed(t, 2) + "s";
    return ValueText::fixed(t, 0) + "s";
}

bool PortamentoRateParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version == -1 || version >= 6)
        return BoundFloatPos::setNormalisedRaw(n, pContext, version);
    // Up to version 2 the position is flipped and the root makes up for the skew: 0.75 becomes
    // 0.5.
    float c = version <= 2 ? std::sqrt(1.0f - n) : n;
    // The mode in force now decides this step, so it must be restored before the rate. The grid
    // runs against the position, hence the flip on the way in and out.
    if (isTempoSynced())
        c = 1.0f - TimeDefs::quantise23(1.0f - c);
    setValue(denormalise(c));
    setNormCache(c);
    return true;
}

}  // namespace Synth
