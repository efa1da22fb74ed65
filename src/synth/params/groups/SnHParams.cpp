/*
 * Stores the sample-and-hold source as a bit mask while the parameter interface works with a
 * choice index, and two lookup functions translate between the two. The group binds its parameters
 * to value fields of its own and watches the voice mode and the delay, whose changes come back
 * through onParamChanged. Randomising runs over the parameters first and then redraws the rate if
 * it matches that of a single sampled LFO.
 */
#include "synth/params/groups/SnHParams.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"

#include <algorithm>

namespace Synth {

namespace {

const char* const s_rateModes[2] = {"Rate", "Sync"};
// The position in this table is the choice index, and s_sourceNames must keep the same order:
// choice 7 is mask 6, "LFO2+Env". The single sources must stay first, because old texts index only
// entries 0 to 3.
constexpr std::uint8_t s_masks[SnHSourceParam::s_count] = {1, 2, 4, 8, 3, 5, 9, 6, 10, 12};
const char* const s_sourceNames[SnHSourceParam::s_count] = {
    "LFO1", "LFO2", "Env", "Rand", "LFO1+LFO2", "LFO1+Env", "LFO1+Rand", "LFO2+Env", "LFO2+Rand", "Env+Rand"};

}  // namespace

SnHSourceParam::SnHSourceParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, "Source", storage, 1)
{
    initNormCache();
}

std::uint8_t SnHSourceParam::maskOf(int choice)
{
    return s_masks[std::clamp(choice, 0, s_count - 1)];
}

int SnHSourceParam::getChoiceOf(std::uint8_t mask)
{
    const auto it = std::find(std::begin(s_masks), std::end(s_masks), mask);
    // A mask outside the table, such as 7, counts as choice 0.
    return it == std::end(s_masks) ? 0 : static_cast<int>(it - std::begin(s_masks));
}

std::uint8_t SnHSourceParam::denormalise(float n) const
{
    // Choice 4 normalises to 4/9, and 4.44 truncates back to 4. At n = 1 the product is 10, which
    // maskOf clamps to 9.
    return maskOf(static_cast<int>(n * static_cast<float>(s_count)));
}

bool SnHSourceParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version != 0 && version != 1)
        return Base::setNormalisedRaw(n, pContext, version);
    // Old texts split the range into four: 0.5 gives index 2, mask 4. The cache then takes that
    // mask's place among ten choices, 2/9, not the 0.5 read.
    setValue(maskOf(std::min(static_cast<int>(n * 4.0f), 3)));
    setNormCache(normalise(getValue()));
    return true;
}

std::string SnHSourceParam::getChoiceText(int i) const
{
    return i >= 0 && i < s_count ? s_sourceNames[i] : std::to_string(i);
}

void SnHSourceParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    int i = source.skipFirstChoice ? std::min(static_cast<int>(source.draw() * 9.0f) + 1, 9)
                                   : std::min(static_cast<int>(source.draw() * 10.0f), 9);
    // The request holds for one draw only, so the next choice randomised from this source may be
    // its first again.
    source.skipFirstChoice = false;
    setInt(i, pContext);
}

SnHParams::SnHParams(GroupParamT* pParent, const LfoParams& lfo1, const LfoParams& lfo2,
                     ParameterFloatPos* pTempo, ParameterFloatPos* pSampleRate, PartEngineAccess* pEngine)
    : ModulatorGroup(pParent, "S&H", {&rateMode, &rate, &delay, &source, &smoothing}, pEngine, pTempo,
                     pSampleRate, 0),
      _lfo1(lfo1), _lfo2(lfo2), rateMode(this, "Rate Mode", ChoiceParamSpec{0, s_rateModes},
                                         BoundValueT<std::uint8_t>::Arg{&_rateModeValue}),
      rate(this, rateMode, pTempo, 0.5f), delay(this, "Delay", rateMode, pTempo, 0.0f),
      source(this, {&_sourceValue}),
      smoothing(this, "Smoothing", FloatParamSpec{0.5f, 0.0f, 1.0f, 1.0f, 0, 100, &ValueText::percent},
                {&_smoothingValue})
{
    appendParams(
        {&_ampScaling.voiceMode, &_ampScaling.mwAmpScale, &ampScaleModSrc, &_ampScaling.ampScaleAmt});
    watch({&_ampScaling.voiceMode, &delay});
    // No change has been reported yet, so the initial delay is passed on by hand.
    updateDelay(delay);
}

SnHParams::~SnHParams()
{
    unwatch();
}

void SnHParams::randomiseAll(RandomSource& src, const ParamChangeContext* pContext)
{
    for (ParameterBase* p : {static_cast<ParameterBase*>(&rateMode), static_cast<ParameterBase*>(&rate),
                             static_cast<ParameterBase*>(&delay), static_cast<ParameterBase*>(&source),
                             static_cast<ParameterBase*>(&smoothing)})
        p->randomise(src, pContext);
    _ampScaling.randomise(src, pContext);

    // Read after the loop above, so the test sees the new source. Combined masks such as 3 skip
    // the redraw.
    const std::uint8_t mask = source.getValue();
    if ((mask != 1 && mask != 2) || !rate.canChange(pContext))
        return;
    const LfoParams& lfo = mask == 1 ? _lfo1 : _lfo2;
    // Bounded: with an amount of 0 (or an LFO at 0 Hz) every draw may give the same rate.
    for (int tries = 0;
         tries < s_maxRateRedraws && rate.getModulatedHz(0.0f) == lfo.rate.getModulatedHz(0.0f); ++tries) {
        // A separate statement fixes the order of draw and takeAmount, which a single product
        // would leave unspecified.
        const float d = src.draw();
        rate.setNormalised(std::clamp(d * src.takeAmount(), 0.0f, 1.0f), pContext);
    }
}

void SnHParams::applyValues(LoadContext& lc)
{
    _ampScaling.convertVelAmpScale(lc);
    GroupParamT::applyValues(lc);
}

void SnHParams::onParamChanged(ParameterBase* pParam, const ParamChangeContext*)
{
    // Only two parameters are watched, so the else branch means the delay.
    if (pParam == &_ampScaling.voiceMode)
        raise(s_everything);
    else
        updateDelay(delay);
}

}  // namespace Synth
