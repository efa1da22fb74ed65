/*
 * Reads the delay time as seconds or as a tempo division, and converts normalised values stored by
 * older versions. Text and delay length share divisionOf, while old synced values are first read
 * by rounding and then moved to a point that divisionOf truncates to the same index.
 */
#include "Effects/ParameterFXDelayTime.h"

#include "DSP/DSPScalar.h"
#include "Effects/TimeDefs.h"
#include "Parameters/NumberText.h"
#include "common/Assert.h"

#include <algorithm>

ParameterFXDelayTime::ParameterFXDelayTime(GroupParamT* pOwner, ControllingParam& timeMode,
                                           ParameterFloatPos* pTempo, float init)
    : ControlledParameterT(timeMode, pTempo, pOwner, "Time",
                           FloatParamSpec{init, s_minSeconds, s_maxSeconds, 3.0f, 0, 200, nullptr})
{
}

int ParameterFXDelayTime::divisionOf(float n)
{
    // n = 1 gives index 0, the longest division; n = 0 gives 22, which is limited to 21, the
    // shortest.
    return std::min(DSPScalar::truncNonNegative(22.0f * (1.0f - n)), 21);
}

std::pair<int, int> ParameterFXDelayTime::getDisplayRange() const
{
    return isSynced() ? std::pair<int, int>{0, 21} : ParameterFloatPos::getDisplayRange();
}

std::string ParameterFXDelayTime::getValueText(int style) const
{
    if (isSynced()) {
        const int i = divisionOf(getNormValue());
        // At tempo 120 the division "4" lasts 8 s and shows "Invalid", although getDelaySeconds
        // still returns 8.
        if (TimeDefs::getSeconds(i, getTempo()) > s_maxSeconds)
            return "Invalid";
        return TimeDefs::getName(i);
    }
    const float t = getValue();
    if (style == 1) {
        // With t between 0.02 and 5 s the result lies between 50 and 0.2 Hz; below 1 Hz a second
        // decimal is kept.
        const float hz = 1.0f / t;
        return NumberText::formatFixed(hz, hz < 1.0f ? 2 : 1) + "Hz";
    }
    std::string text = NumberText::formatFixed(t, t < 1.0f ? 3 : 2);
    if (!text.empty() && text[0] == '0')
        text.erase(0, 1);
    return text + "s";
}

void ParameterFXDelayTime::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    // Random times cluster at the short end of the window.
    source.shapeMode = RandomSource::Shape::FoldedNormalSquared;
    ParameterFloatPos::randomiseImpl(source, pContext);
}

bool ParameterFXDelayTime::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    // Version -1 and versions from 6 on need no conversion.
    if (version == -1 || version >= 6)
        return ParameterFloatPos::setNormalisedRaw(n, pContext, version);
    if (version <= 2) {
        // The old curve is squared: n = 0.5 meant 0.02 + 4.98 x 0.25 = 1.265 s. The seconds are
        // kept and n is recomputed for the present curve.
        const float value = s_minSeconds + (s_maxSeconds - s_minSeconds) * n * n;
        n = normalise(std::clamp(value, s_minSeconds, s_maxSeconds));
    }
    if (isSynced()) {
        // Keep the division the old reading gave.
        const int i = TimeDefs::index22(1.0f - n);
        // For n = 0.25 the old rounding takes 16.5 to 17. The new n is 1 - 17/21, about 0.19, and
        // divisionOf truncates 17.81 to 17 again.
        n = 1.0f - static_cast<float>(i) / 21.0f;
        SOLVANE_ASSERT(divisionOf(n) == i);
    }
    setValue(denormalise(n));
    setNormCache(n);
    return true;
}

float ParameterFXDelayTime::getDelaySeconds() const
{
    if (!isSynced())
        return getValue();
    return TimeDefs::getSeconds(divisionOf(getNormValue()), getTempo());
}
