#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "synth/params/groups/LfoParams.h"
#include "synth/params/groups/ModulatorGroup.h"
#include "synth/params/values/RateSyncParam.h"
#include "synth/params/values/TimeSyncParam.h"

namespace Synth {

// What the sample-and-hold samples: a bit mask of LFO1 (bit 0), LFO2 (bit 1), the modulation
// envelope (bit 2) and noise (bit 3), one of ten combinations. Texts of versions 0 and 1 knew the
// four single sources only.
class SnHSourceParam : public ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>
{
    using Base = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

public:
    static constexpr int s_count = 10;

    SnHSourceParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage);

    static std::uint8_t maskOf(int choice);

    std::uint8_t getMin() const override { return 1; }
    std::uint8_t getMax() const override { return 12; }
    std::uint8_t getZeroValue() const override { return 1; }
    float normalise(std::uint8_t v) const override { return static_cast<float>(getChoiceOf(v)) / 9.0f; }
    std::uint8_t denormalise(float n) const override;
    bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version) override;

    std::string getValueText(int style) const override { return getChoiceText(getInt()); }
    std::pair<int, int> getDisplayRange() const override { return {0, s_count - 1}; }
    bool isDiscrete() const override { return true; }
    bool isSwitch() const override { return false; }
    int getNumChoices() const override { return s_count; }
    std::string getChoiceText(int i) const override;
    int getInt() const override { return getChoiceOf(getValue()); }
    bool isSameValue(float a, float b) const override { return denormalise(a) == denormalise(b); }
    void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) override;

protected:
    std::uint8_t valueFromInt(int i) const override { return maskOf(i); }

private:
    static int getChoiceOf(std::uint8_t mask);
};

// "S&H" of a part: rate (free or synced), delay, source, smoothing, and the amplitude-scaling
// block.
class SnHParams : public ModulatorGroup
{
public:
    // The maximum number of draws that look for a rate apart from the sampled LFO's.
    static constexpr int s_maxRateRedraws = 64;

    SnHParams(GroupParamT* pParent, const LfoParams& lfo1, const LfoParams& lfo2, ParameterFloatPos* pTempo,
              ParameterFloatPos* pSampleRate, PartEngineAccess* pEngine = nullptr);

    // A sample-and-hold of one LFO at that LFO's own rate would sample the same phase each time:
    // after the randomise the rate is drawn again while the two are equal.
    ~SnHParams() override;

    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    void applyValues(LoadContext& lc) override;
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

private:
    const LfoParams& _lfo1;
    const LfoParams& _lfo2;
    float _smoothingValue = 0.5f;
    std::uint8_t _rateModeValue = 0;
    std::uint8_t _sourceValue = 1;

public:
    ControllingParamT<ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>>> rateMode;
    RateSyncParam rate;
    TimeSyncParam delay;
    SnHSourceParam source;
    BoundFloatPos smoothing;
};

}  // namespace Synth
