#pragma once

#include "Parameters/ControllingParamT.h"
#include "Parameters/GroupParamT.h"
#include "Parameters/GroupedParamT.h"
#include "Parameters/ParamBlock.h"
#include "Parameters/ParamGroupListener.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterFloatPosNeg.h"
#include "common/RelaxedValue.h"
#include "common/TakeRaised.h"
#include "synth/params/groups/EnvelopeOwner.h"
#include "synth/params/groups/KeyScalingGroup.h"
#include "synth/params/groups/PartEngineAccess.h"
#include "synth/params/values/EnvTimeParam.h"
#include "synth/params/values/EnvValueParams.h"
#include "synth/params/values/PartChoiceParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Synth {

// A six-stage envelope (delay, attack, decay 1, decay 2, sustain, release) with four levels, a
// free or tempo-synced time mode, four segment slopes, a loop, velocity and keyboard scaling of
// rates and levels, and rate modulation by one source. Every operator has one (named after its
// operator group, "Op1 Env"); the part's modulation envelope "ModEnv" is the bipolar kind.
// The run-time envelope reads the value block directly and recomputes what the change mask names.
class EnvelopeGroup : public GroupParamT,
                      public ParamGroupListener,
                      public PartEngineLink,
                      protected EnvReleaseTiming
{
public:
    // Stage numbers of the loop points.
    enum Stage : std::uint8_t
    {
        Start = 0,
        Delay = 1,
        Attack = 2,
        Decay1 = 3,
        Decay2 = 4,
        Sustain = 5,
        End = 6
    };
    static constexpr std::uint8_t s_modEnvIndex = 6;
    // Change-mask bits.
    static constexpr std::uint8_t s_velocityAmp = 1;
    static constexpr std::uint8_t s_keyAmp = 2;
    static constexpr std::uint8_t s_velocityRate = 4;
    static constexpr std::uint8_t s_keyRate = 8;
    static constexpr std::uint8_t s_everything = 63;

    struct Values
    {
        RelaxedValue<float> attackLevel = 1.0f;
        RelaxedValue<float> decay1Level = 0.9f;
        RelaxedValue<float> sustainLevel = 0.8f;
        RelaxedValue<float> releaseLevel = 0.0f;
        RelaxedValue<std::uint8_t> timeMode = 0;
        RelaxedValue<std::uint8_t> attackSlope = 0;
        RelaxedValue<std::uint8_t> decay1Slope = 8;
        RelaxedValue<std::uint8_t> decay2Slope = 8;
        RelaxedValue<std::uint8_t> releaseSlope = 8;
        RelaxedValue<std::uint8_t> loopStart = Start;
        RelaxedValue<std::uint8_t> loopEnd = End;
        RelaxedValue<std::uint8_t> looping = 0;
        RelaxedValue<float> velOnRateScale = 0.1f;
        RelaxedValue<float> velOffRateScale = 0.0f;
        RelaxedValue<float> velAmpScale = 0.9f;
        RelaxedValue<float> rateModAmtAttacks = 0.0f;
        RelaxedValue<float> rateModAmtDecays = 0.0f;
        RelaxedValue<std::int8_t> rateModSrc = -1;
    };

    // An operator envelope: index 0..5, its name (the operator group's name and " Env"), its
    // owner; pEngine is the part's engine part, null for a part that exists only as data.
    EnvelopeGroup(GroupParamT* pParent, int opIndex, const std::string& name, EnvelopeOwner* pOwner,
                  ParameterFloatPos* pTempo, PartEngineAccess* pEngine = nullptr);
    ~EnvelopeGroup() override;

    bool isModEnv() const { return _index == s_modEnvIndex; }
    std::uint8_t getIndex() const { return _index; }
    const Values& getValues() const { return _values; }
    std::uint8_t takeChanged() { return takeRaised(_changeMask); }
    KeyScalingGroup& getKeyRateScale() { return _keyRate; }
    KeyScalingGroup& getKeyAmpScale() { return _keyAmp; }

    // Group operations.
    ParamBlock* getBlock(std::uint16_t blockIndex) override;
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    void randomiseParams(RandomSource& source, const ParamChangeContext* pContext);
    void randomiseShape(RandomSource& source, const ParamChangeContext* pContext);
    void randomiseLoop(RandomSource& source, const ParamChangeContext* pContext);

    // The operator's "Amplitude" (null for the modulation envelope).
    const LevelDbParam* getTimeScaleParam() const;
    // Copies of the envelope editor and the operator group.
    void copyStageToOthers(int stage, const ParamChangeContext* pContext);
    void copyFrom(int opIndex, const ParamChangeContext* pContext);
    void copyCoreFrom(int opIndex, const ParamChangeContext* pContext);
    bool isPartFlagSet() const;
    // The duration of the loop for the envelope editor.
    std::string getLoopTimeText() const;
    float getLoopSeconds() const;

    // The largest keyboard amplitude scaling of a side at which the boosted keys of an operator of
    // level amp stay at a level of at most 1.
    static float maxKeyAmpScale(bool bRightSide, int breakpoint, bool bExpCurve, float amp);

    // ParamGroupListener: the change mask.
    Kind getKind() const override { return Kind::Internal; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    // PartEngineLink: the rate-modulation route.
    bool isBound() const override { return _pEngine != nullptr; }
    std::mutex& getMutex() override { return _pEngine->getMutex(); }
    void changed(ParameterBase* pParam) override { rateModChanged(pParam); }
    void rateModChanged(ParameterBase* pParam);
    bool isRateModRouted() const { return _routeCount != 0; }
    int getRateModRouteSource() const { return _routeCount != 0 ? _routeSource : -1; }

protected:
    // The modulation envelope: extra parameters appended to the list.
    EnvelopeGroup(GroupParamT* pParent, ParameterFloatPos* pTempo, PartEngineAccess* pEngine,
                  std::vector<ParameterBase*> extra);

    void raise(std::uint8_t bits) { _changeMask.fetch_or(bits, std::memory_order_release); }
    // The list block of the modulation envelope's amplitude-scaling parameters (block 0).
    virtual ParamBlock* getAmpScalingBlock() { return this; }
    bool isModulatorOperator() const;

    float releaseSegmentSeconds(float fromLevel, float rate) const override;
    float releaseTextLevel() const override;

    PartEngineAccess* const _pEngine;

private:
    EnvelopeGroup(GroupParamT* pParent, int index, const std::string& name, EnvelopeOwner* pOwner,
                  ParameterFloatPos* pTempo, PartEngineAccess* pEngine, std::vector<ParameterBase*> extra);
    std::vector<ParameterBase*> ownList(std::vector<ParameterBase*> extra);
    float levelAtStage(int stage) const;
    bool isFirstCarrier() const;
    void randomiseKeyAmpOfCarrier(RandomSource& source, const ParamChangeContext* pContext);
    void randomiseCarrierLoop(RandomSource& source, const ParamChangeContext* pContext);

    EnvelopeOwner* const _pOwner;
    const std::uint8_t _index;
    std::atomic<std::uint8_t> _changeMask{0};
    std::uint8_t _routeSource = 255;  // the rate-modulation route: (source, 0) when in use
    std::uint8_t _routeCount = 0;
    Values _values;

public:
    ControllingParamT<ParameterChoiceT<std::uint8_t, 2, BoundValueT<std::uint8_t>>> timeMode;
    EnvTimeParam delayTime;
    EnvTimeParam attackTime;
    EnvelopeLevelParam attackLevel;
    EnvTimeParam decay1Time;
    EnvelopeLevelParam decay1Level;
    EnvTimeParam decay2Time;
    EnvelopeLevelParam sustainLevel;
    EnvReleaseTimeParam releaseTime;
    EnvelopeLevelParam releaseLevel;
    GroupedParamT<EnvSlopeParam> attackSlope;
    GroupedParamT<EnvSlopeParam> decay1Slope;
    GroupedParamT<EnvSlopeParam> decay2Slope;
    GroupedParamT<EnvSlopeParam> releaseSlope;
    BoundChoice7 loopStart;
    BoundChoice7 loopEnd;
    BoundSwitch looping;
    BoundFloatPosNeg velOnRateScale;
    BoundFloatPosNeg velOffRateScale;
    BoundFloatPosNeg velAmpScale;
    EnvRateModSrcParam rateModSrc;
    BoundFloatPosNeg rateModAmtAttacks;
    BoundFloatPosNeg rateModAmtDecays;

private:
    KeyScalingGroup _keyRate;
    KeyScalingGroup _keyAmp;
    // Its own list, not a span of the group's: a derived group appends to that list after this
    // constructor, which may move it.
    std::array<ParameterBase*, 4> _slopes{&attackSlope, &decay1Slope, &decay2Slope, &releaseSlope};
    ParamRangeBlock _slopeBlock{_slopes};
    std::vector<ParameterBase*> _watched;
};

}  // namespace Synth
