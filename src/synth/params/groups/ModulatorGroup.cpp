/*
 * Keeps a delay in samples in line with a delay time and a sample rate that may change on
 * different threads. watch registers the group as a listener and notes each parameter, so that
 * unwatch can undo exactly those registrations. updateDelay reads both inputs, stores the result
 * in the amplitude-scaling block and starts again if an input has moved meanwhile.
 */
#include "synth/params/groups/ModulatorGroup.h"

#include "SIMD/CpuFeatures.h"
#include "common/Assert.h"
#include "synth/params/values/TimeSyncParam.h"

namespace Synth {

namespace {

std::atomic<int> s_laneCountOverride{0};

int laneCount()
{
    const int lanes = s_laneCountOverride.load(std::memory_order_relaxed);
    return lanes != 0 ? lanes : CpuFeatures::get(0).laneCount;
}

}  // namespace

void ModulatorGroup::setLaneCountForTests(int lanes)
{
    s_laneCountOverride.store(lanes, std::memory_order_relaxed);
}

ModulatorGroup::ModulatorGroup(GroupParamT* pParent, std::string name,
                               std::initializer_list<ParameterBase*> params, PartEngineAccess* pEngine,
                               ParameterFloatPos* pTempo, ParameterFloatPos* pSampleRate,
                               std::uint8_t initialMask)
    : GroupParamT(pParent, std::move(name), params), _ampScaling(this, pEngine),
      ampScaleModSrc(this, "Amp Scale ModSrc", AmpScalingBlock::s_lfoSources, -1,
                     _ampScaling.sourceStorage()),
      _pTempo(pTempo), _pSampleRate(pSampleRate), _changeMask(initialMask)
{
    // The selector is built on the block's storage, so the block can be given the selector only
    // once both exist.
    _ampScaling.bindSource(&ampScaleModSrc);
}

ModulatorGroup::~ModulatorGroup()
{
    // A derived destructor must have called unwatch by now; a parameter still listed would keep a
    // pointer to a dead listener.
    SOLVANE_ASSERT(_watched.empty());
}

void ModulatorGroup::unwatch()
{
    for (ParameterBase* p : _watched)
        p->removeListener(this);
    _watched.clear();
}

void ModulatorGroup::watch(std::initializer_list<ParameterBase*> params)
{
    for (ParameterBase* p : params) {
        p->addListener(this);
        _watched.push_back(p);
    }
    for (ParameterFloatPos* pShared : {_pTempo, _pSampleRate}) {
        if (pShared != nullptr) {
            pShared->addListener(this);
            _watched.push_back(pShared);
        }
    }
}

void ModulatorGroup::updateDelay(const TimeSyncParam& delay)
{
    float delaySeconds = 0.0f;
    float sampleRate = 0.0f;
    // Storing comes before the check, so a change that lands during the calculation leads to
    // another round.
    do {
        delaySeconds = delay.getSeconds();
        sampleRate = _pSampleRate != nullptr ? _pSampleRate->getValue() : 0.0f;
        // No delay needs no lane count: a group built before the processor level is settled must
        // not settle it.
        const int lanes = delaySeconds > 0.0f && sampleRate > 0.0f ? laneCount() : 1;
        _ampScaling.updateDelaySamples(delaySeconds, sampleRate, lanes);
    } while (delay.getSeconds() != delaySeconds ||
             (_pSampleRate != nullptr && _pSampleRate->getValue() != sampleRate));
}

}  // namespace Synth
