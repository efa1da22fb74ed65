/*
 * Turns one normalised position into a frequency, either linearly up to s_maxHz or, when synced,
 * as one of 23 steps whose speed follows the tempo. Text, modulation and the mode-change handler
 * share syncIndex() for the synced reading, so they agree on the step.
 */
#include "synth/params/values/RateSyncParam.h"

#include "Effects/TimeDefs.h"
#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"
#include "synth/params/values/SyncedTimes.h"

#include <algorithm>

namespace Synth {

namespace {

constexpr float s_perMinute = 0.016666668f;

float divisionHz(int index, float tempo)
{
    // Step 0 stands still at 0 Hz, and steps 1 to 22 are divisions 0 to 21. At tempo 120 a
    // division rate of 1 gives 2 Hz.
    return index <= 0 ? 0.0f : tempo * TimeDefs::getRate(index - 1) * s_perMinute;
}

}  // namespace

RateSyncParam::RateSyncParam(GroupParamT* pOwner, ControllingParam& rateMode, ParameterFloatPos* pTempo,
                             float initHz)
    : ControlledParameterT(rateMode, pTempo, pOwner, "Rate",
                           FloatParamSpec{initHz, 0.0f, s_maxHz, 1.0f, 0, 6000, nullptr})
{}

int RateSyncParam::syncIndex(float n)
{
    // n = 0.5 gives step 11, and n = 1 would give 23 without the clamp.
    return std::clamp(static_cast<int>(n * 23.0f), 0, 22);
}

float RateSyncParam::getModulatedHz(float offset) const
{
    // The offset is added to the position before the step is chosen, so a synced rate jumps
    // between divisions under modulation.
    const float n = std::clamp(getNormValue() + offset, 0.0f, 1.0f);
    if (!isSynced())
        return s_maxHz * n;
    return divisionHz(syncIndex(n), getTempo());
}

std::pair<int, int> RateSyncParam::getDisplayRange() const
{
    return isSynced() ? std::pair<int, int>{0, 22} : ParameterFloatPos::getDisplayRange();
}

std::string RateSyncParam::getValueText(int) const
{
    const float n = getNormValue();
    if (isSynced()) {
        const int i = syncIndex(n);
        return i == 0 ? "0" : TimeDefs::getName(i - 1);
    }
    return ValueText::fixed(getMin() + (getMax() - getMin()) * n, 2) + "Hz";
}

void RateSyncParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    const float c = source.takeAmount();
    // The shape has to be set before draw() is called below.
    if (!isSynced())
        source.shapeMode = RandomSource::Shape::FoldedNormalSquared;
    const float d = SyncedTimes::window(source.draw(), c, getNormValue());
    setNormalised(std::clamp(d, 0.0f, 1.0f), pContext);
}

bool RateSyncParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version < 0 || version >= 6)
        return ParameterFloatPos::setNormalisedRaw(n, pContext, version);
    // Older unsynced positions covered 0.1 to 60 Hz linearly, so they go through Hz to today's
    // range. Which branch runs depends on the current mode, so that must be loaded first.
    const float converted = isSynced() ? TimeDefs::shift22to23(n) : normalise(n * 59.9f + 0.1f);
    return ParameterFloatPos::setNormalisedRaw(std::clamp(converted, 0.0f, 1.0f), pContext, version);
}

void RateSyncParam::onControllingParamChange(std::uint8_t choice, const ParamChangeContext* pContext)
{
    // A locked rate keeps its value, whatever its mode now makes of it.
    if (pContext->reason == ParamChangeContext::Reason::PartRandomise && choice == 0 && canChange(pContext)) {
        // The position still means a sync step here; it is replaced by the one giving the same Hz
        // in the free mode, so the speed carries over. This comes before the base class handles
        // the change.
        const float hz = divisionHz(syncIndex(getNormValue()), getTempo());
        const float n = std::clamp((hz - getMin()) / (getMax() - getMin()), 0.0f, 1.0f);
        setNormalisedValue(n, pContext, -1);
    }
    ControlledParameterT::onControllingParamChange(choice, pContext);
}

}  // namespace Synth
