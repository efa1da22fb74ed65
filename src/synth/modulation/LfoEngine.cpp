/*
 * Keeps the state of an LFO between steps: its phase, the rate-derived values, the restart fade
 * and the choice of output block. A reset clears the output, refreshes the rate through the build
 * for the processor level and then sets the phase. Rate changes end in setRate, which derives the
 * step advance, lane offsets and edge window together so that they agree.
 */
#include "synth/modulation/LfoEngine.h"

#include "SIMD/BuildDispatch.h"
#include "common/Assert.h"
#include "render/StartupTables.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/params/groups/LfoParams.h"

#include <numbers>

namespace Synth {

namespace {

// "Wave" values whose kernel writes the second block: "Squ", "SawUp", "SawDn".
constexpr std::uint8_t s_firstEdgedWave = 2;
// The edge window spans this many host frames on each side of a jump, at every factor.
constexpr int s_edgeHostFrames = 128;

}  // namespace

LfoEngine::LfoEngine(ModProvider& provider, LfoParams& group, const OversamplingFilterCache& rateRecord,
                     bool bPerVoice, std::int32_t level)
    : ModSourceEngine(provider, group.getAmpScaling(), rateRecord, bPerVoice,
                      group.getIndex() == 0 ? Kind::Lfo1 : Kind::Lfo2, level),
      _group(group)
{
    StartupTables::ensureBuilt();
    // Picks the output block for the initial wave, since later calls move it only when the wave
    // bit is set.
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
    // The parameter counts quarter turns: a value of 2 starts at pi.
    _startPhase = static_cast<double>(_group.startPhase.getValue()) * (std::numbers::pi / 2.0);
    _phase = _startPhase;
    if (bContinue) {
        // The last lane is the most recent frame, so the fade continues from the value last put
        // out.
        _heldValue = getOutput()[getLanes() - 1];
        _countdown = 0;
        return;
    }
    const int factor = getRateRecord().getFactor();
    SOLVANE_ASSERT(factor >= 0 && factor <= 4);
    // At factor 2 this is 192, the full fade length of 96 * 2, so the fade counts as finished.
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

LfoEngine::StepSettings LfoEngine::readSettings() const
{
    // The factor indexes all four tables below, so it must lie within their range.
    const int factor = getRateRecord().getFactor();
    SOLVANE_ASSERT(factor >= 1 && factor <= StartupTables::s_maxFactor);
    return StepSettings{_group.wave.getValue(), StartupTables::s_lfoBandLimitedSteps[factor],
                        StartupTables::s_lfoBandLimitedLengths[factor], StartupTables::s_lfoFadeSteps[factor],
                        StartupTables::s_lfoFadeLengths[factor]};
}

double LfoEngine::radiansPerFrame(float offset) const
{
    const double hz = _group.rate.getModulatedHz(offset);
    return hz * getRateRecord().getSamplePeriod() * (2.0 * std::numbers::pi);
}

void LfoEngine::setRate(double omega, int lanes)
{
    const double advance = omega * lanes;
    // An unchanged rate skips the work. A first rate of 0 also returns here, and the initial
    // member values already fit it.
    if (advance == _phaseAdvance)
        return;
    _phaseAdvance = advance;
    const float w = static_cast<float>(omega);
    // Fills eight lanes whatever the lane count of the build.
    for (int j = 0; j < 8; ++j)
        _laneOffsets[j] = w * static_cast<float>(j);
    // The window reaches n frames of the oversampled rate, n = 128 F, on each side of the jump.
    const float n = static_cast<float>(s_edgeHostFrames * getRateRecord().getFactor());
    // The window is centred on pi. With factor 2, n is 256; at w = 0.0001 it starts near 3.116 and
    // is 0.0512 wide.
    _edgeStart = 3.14159274f - n * w;
    _edgeWidth = 2.0f * n * w;
}

}  // namespace Synth
