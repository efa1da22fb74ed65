/*
 * Assembles an LFO's parameter list, its own five first and then four for amplitude scaling, and
 * reacts to changes in three of them. Voice mode and waveform raise change flags, while delay goes
 * through updateDelay. Loading adapts older texts before the base class applies the values.
 */
#include "synth/params/groups/LfoParams.h"

namespace Synth {

namespace {

const char* const s_rateModes[2] = {"Rate", "Sync"};
const char* const s_waves[5] = {"Sin", "Tri", "Squ", "SawUp", "SawDn"};
const char* const s_names[2] = {"LFO1", "LFO2"};

}  // namespace

// Only the lowest bit of the index counts: 0 gives LFO1, 1 gives LFO2 and 2 would give LFO1 again.
LfoParams::LfoParams(GroupParamT* pParent, int lfoIndex, ParameterFloatPos* pTempo,
                     ParameterFloatPos* pSampleRate, PartEngineAccess* pEngine)
    : ModulatorGroup(pParent, s_names[lfoIndex & 1], {&rateMode, &rate, &delay, &wave, &startPhase}, pEngine,
                     pTempo, pSampleRate, s_everything),
      _index(static_cast<std::uint8_t>(lfoIndex & 1)),
      rateMode(this, "Rate Mode", ChoiceParamSpec{0, s_rateModes},
               BoundValueT<std::uint8_t>::Arg{&_rateModeValue}),
      rate(this, rateMode, pTempo, 0.5f), delay(this, "Delay", rateMode, pTempo, 0.0f),
      wave(this, "Wave", ChoiceParamSpec{0, s_waves}, {&_waveValue}),
      startPhase(this, "Start Phase", ChoiceParamSpec{0, nullptr}, {&_startPhaseValue})
{
    appendParams(
        {&_ampScaling.voiceMode, &_ampScaling.mwAmpScale, &ampScaleModSrc, &_ampScaling.ampScaleAmt});
    watch({&_ampScaling.voiceMode, &wave, &delay});
    // Handles the initial delay, for which no change has been reported.
    updateDelay(delay);
}

LfoParams::~LfoParams()
{
    // Done here while wave and delay still exist; they are destroyed before the base class
    // destructor runs.
    unwatch();
}

void LfoParams::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : {static_cast<ParameterBase*>(&rateMode), static_cast<ParameterBase*>(&rate),
                             static_cast<ParameterBase*>(&delay), static_cast<ParameterBase*>(&wave),
                             static_cast<ParameterBase*>(&startPhase)})
        p->randomise(source, pContext);
    _ampScaling.randomise(source, pContext);
}

void LfoParams::applyValues(LoadContext& lc)
{
    // Versions 0 and 1 get start phase 0; negative versions skip this, as do 2 and later.
    if (lc.version >= 0 && lc.version < 2)
        startPhase.setValue(0, lc.context);
    _ampScaling.convertVelAmpScale(lc);
    GroupParamT::applyValues(lc);
}

void LfoParams::onParamChanged(ParameterBase* pParam, const ParamChangeContext*)
{
    // The final branch stands for delay, the remaining parameter watched by the constructor;
    // watching another one calls for its own branch.
    if (pParam == &_ampScaling.voiceMode)
        raise(s_everything);
    else if (pParam == &wave)
        raise(s_waveChanged);
    else
        updateDelay(delay);
}

}  // namespace Synth
