/*
 * Runs the control side of an LFO: a restart sets the start phase and the countdown, and a wave
 * change moves the output reference to the block that wave uses. The constructor makes that choice
 * once itself, so the reference is set before the first step.
 */
#include "synth/LfoEngine.h"

#include "SIMD/BuildDispatch.h"
#include "common/Assert.h"
#include "render/OversamplingFilterCache.h"
#include "synth/params/LfoParams.h"

#include <cstring>
#include <numbers>

namespace Synth {

namespace {

// "Wave" values whose kernel writes the second block: "Squ", "SawUp", "SawDn".
constexpr std::uint8_t s_firstEdgedWave = 2;

}  // namespace

LfoEngine::LfoEngine(ModProvider& provider, LfoParams& group, const OversamplingFilterCache& rateRecord,
                     bool bPerVoice, std::int32_t level)
    : ModSourceEngine(provider, group.getAmpScaling(), rateRecord, bPerVoice,
                      group.getIndex() == 0 ? Kind::Lfo1 : Kind::Lfo2, level),
      _group(group)
{
    applySettings(ModulatorGroup::s_waveChanged);
}

void LfoEngine::reset()
{
    clearOutput();
    _heldValue = 0.0f;
    updateRate();
    restart(false);
}

void LfoEngine::restart(bool bContinue)
{
    // The parameter counts quarter turns: 1 gives pi / 2, 2 gives pi.
    _startPhase = static_cast<double>(_group.startPhase.getValue()) * (std::numbers::pi / 2.0);
    if (bContinue) {
        _heldValue = getOutput()[getLanes() - 1];
        _countdown = 0;
        return;
    }
    const int factor = getRateRecord().getFactor();
    SOLVANE_ASSERT(factor >= 0 && factor <= 4);
    // Factor 0 starts at 512, factor 2 at 192. The held value is left alone on this path, so reset
    // zeroes it itself.
    _countdown = s_restartCountdown[factor];
}

void LfoEngine::applySettings(std::uint8_t mask)
{
    if ((mask & ModulatorGroup::s_waveChanged) == 0)
        return;
    setOutputRef(_group.wave.getValue() >= s_firstEdgedWave ? _secondBlock : getOutput());
}

std::uint8_t LfoEngine::takeChanged()
{
    return _group.takeChanged();
}

void LfoEngine::updateRate()
{
    (this->*pickBuild(getLevel(), &LfoEngine::updateRateSSE, &LfoEngine::updateRateAVX,
                      &LfoEngine::updateRateAVX2))();
}

void LfoEngine::updateRateSSE() {}
void LfoEngine::updateRateAVX() {}
void LfoEngine::updateRateAVX2() {}

void LfoEngine::writeSilence()
{
    // For waves 0 and 1 both calls clear the same block. From wave 2 on this one clears the second
    // block, and the base block needs its own, since restart(true) takes the held value from
    // there.
    std::memset(outputRef(), 0, sizeof(float) * 8);
    std::memset(getOutput(), 0, sizeof(float) * 8);
}

void LfoEngine::renderSSE(bool /*bRestartRate*/)
{
    writeSilence();
}

void LfoEngine::renderAVX(bool /*bRestartRate*/)
{
    writeSilence();
}

void LfoEngine::renderAVX2(bool /*bRestartRate*/)
{
    writeSilence();
}

}  // namespace Synth
