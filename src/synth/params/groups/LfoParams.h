#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "synth/params/groups/ModulatorGroup.h"
#include "synth/params/values/RateSyncParam.h"
#include "synth/params/values/TimeSyncParam.h"

namespace Synth {

// "LFO1" or "LFO2" of a part: rate (free or synced), delay, waveform, start phase, and the
// amplitude-scaling block.
class LfoParams : public ModulatorGroup
{
public:
    // pTempo: the synth's tempo; pSampleRate: the part's hidden sample-rate parameter.
    LfoParams(GroupParamT* pParent, int lfoIndex, ParameterFloatPos* pTempo, ParameterFloatPos* pSampleRate,
              PartEngineAccess* pEngine = nullptr);

    ~LfoParams() override;

    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    // Texts before version 2 had no start phase; texts up to version 4 a velocity amplitude scale.
    void applyValues(LoadContext& lc) override;
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    std::uint8_t getIndex() const { return _index; }

private:
    const std::uint8_t _index;
    std::uint8_t _rateModeValue = 0;
    std::uint8_t _waveValue = 0;
    std::uint8_t _startPhaseValue = 0;

public:
    ControllingParamT<ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>>> rateMode;
    RateSyncParam rate;
    TimeSyncParam delay;
    ParameterChoiceT<std::uint8_t, 5, BoundValueT<std::uint8_t>> wave;
    ParameterChoiceT<std::uint8_t, 4, BoundValueT<std::uint8_t>> startPhase;
};

}  // namespace Synth
