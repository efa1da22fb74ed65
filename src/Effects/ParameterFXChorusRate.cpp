/*
 * Maps the chorus rate's normalised value to a frequency or a tempo division, depending on the
 * sync state. The display text and the effective rate both go through divisionOf, so they agree on
 * the division when no modulation is applied.
 */
#include "Effects/ParameterFXChorusRate.h"

#include "DSP/DSPScalar.h"
#include "Effects/TimeDefs.h"
#include "Parameters/NumberText.h"

#include <algorithm>

namespace {

std::string hertzText(float value, int style)
{
    return NumberText::formatFixed(value, 2) + "Hz";
}

}  // namespace

ParameterFXChorusRate::ParameterFXChorusRate(GroupParamT* pOwner, ControllingParam& rateMode,
                                             ParameterFloatPos* pTempo, float init)
    : ControlledParameterT(rateMode, pTempo, pOwner, "Rate",
                           FloatParamSpec{init, s_minHz, s_maxHz, 1.0f, 0, 98, &hertzText})
{
}

int ParameterFXChorusRate::divisionOf(float n)
{
    // The limit matters at n = 1, where 22 would be one past the last index; 0.5 gives 11.
    return std::min(DSPScalar::truncNonNegative(22.0f * n), 21);
}

std::pair<int, int> ParameterFXChorusRate::getDisplayRange() const
{
    return isSynced() ? std::pair<int, int>{0, 21} : ParameterFloatPos::getDisplayRange();
}

std::string ParameterFXChorusRate::getValueText(int style) const
{
    if (!isSynced())
        return ParameterFloatPos::getValueText(style);
    const int i = divisionOf(getNormValue());
    const float f = TimeDefs::getFrequency(i, getTempo());
    // The text reports an out-of-range division, while getEffectiveRate clamps it: "1/32" at tempo
    // 120 is 16 Hz, shown as "Invalid" but run at 5 Hz.
    if (f < s_minHz || f > s_maxHz)
        return "Invalid";
    return TimeDefs::getName(i);
}

float ParameterFXChorusRate::getEffectiveRate(float modOffset) const
{
    // The offset is added before the division is chosen, so modulation of a synced rate moves in
    // whole divisions.
    const float n = std::clamp(getNormValue() + modOffset, 0.0f, 1.0f);
    if (!isSynced())
        return s_minHz + (s_maxHz - s_minHz) * n;
    return std::clamp(TimeDefs::getFrequency(divisionOf(n), getTempo()), s_minHz, s_maxHz);
}
