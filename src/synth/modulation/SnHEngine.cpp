#include "synth/modulation/SnHEngine.h"

#include "SIMD/BuildDispatch.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/params/groups/SnHParams.h"

#include <cmath>

namespace Synth {

SnHEngine::SnHEngine(ModProvider& provider, SnHParams& group, const OversamplingFilterCache& rateRecord,
                     bool bPerVoice, const SourceRef* pSources, std::int32_t level)
    : ModSourceEngine(provider, group.getAmpScaling(), rateRecord, bPerVoice, Kind::SampleAndHold, level),
      _group(group), _pSources(pSources)
{}

void SnHEngine::reset()
{
    clearOutput();
    (this->*pickBuild(getLevel(), &SnHEngine::updateRateSSE, &SnHEngine::updateRateAVX,
                      &SnHEngine::updateRateAVX2))();
    restart(false);
}

void SnHEngine::restart(bool /*bContinue*/)
{
    _hold.bSampleNow = 1;
    _hold.counter = 0;
    _hold.accumulator = 0.0f;
}

std::uint8_t SnHEngine::takeChanged()
{
    return _group.takeChanged();
}

SnHEngine::StepSettings SnHEngine::readSettings() const
{
    StepSettings settings{_group.smoothing.getValue(), _group.source.getValue(), {}};
    for (int i = 0; i < 3; ++i) {
        const SourceRef ref = _pSources != nullptr ? _pSources[i] : nullptr;
        settings.pSources[i] = ref != nullptr ? *ref : nullptr;
    }
    return settings;
}

void SnHEngine::applyRateOffset(float offset)
{
    const float hz = _group.rate.getModulatedHz(offset);
    // A rate of 0 (or below, or not a number) holds the sampled value for ever.
    setPeriod(hz > 0.0f ? getRateRecord().getOversampledRate() / hz : 0x1p31f);
}

void SnHEngine::setPeriod(float period)
{
    // Written so that a NaN period falls to "for ever" too: 2^31 itself no longer fits.
    if (!(period < 0x1p31f)) {
        _hold.holdLength = s_holdForever;
        _hold.fraction = 0.0f;
        return;
    }
    const float whole = std::nearbyint(period);  // ties to even
    _hold.holdLength = static_cast<std::int32_t>(whole);
    _hold.fraction = period - whole;
}

}  // namespace Synth
