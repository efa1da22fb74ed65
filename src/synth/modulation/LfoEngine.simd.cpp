// The LFO's rate update and step in one build: the lane phases of the step, the wave with its
// edge taper, the restart fade, and the phase moved on by one step.

#include "synth/modulation/LfoEngine.h"
#include "records/ModProvider.h"
#include "render/smoothing/LfoWaveLanes.h"

#include <cmath>

namespace Synth {

namespace SIMD_NS {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint8_t kTriangle = 1;
constexpr std::uint8_t kSquare = 2;
constexpr std::uint8_t kSawUp = 3;
constexpr std::uint8_t kSawDown = 4;

// The restart fade from `from` into the wave, at fade index `index` of the table: lane j takes
// entry index + j (the last entry past the end, which only a level changed mid-fade reaches).
SIMD_INLINE Floats fadeFrom(Floats value, float from, const float* pTable, std::int32_t index,
                            std::int32_t length)
{
    alignas(32) float weights[kLanes];
    for (int j = 0; j < kLanes; ++j)
        weights[j] = pTable[index + j < length ? index + j : length - 1];
    const Floats start = Floats::broadcast(from);
    return mulAdd(value - start, Floats::load(weights), start);
}

}  // namespace
}  // namespace SIMD_NS

void LfoEngine::SIMD_NAME(updateRate)()
{
    alignas(32) float sum[8];
    // The owner's own destinations count from "LF1 Rt": 0 for LFO1, 1 for LFO2.
    getProvider().SIMD_NAME(getDestinationSum)(getKind() == Kind::Lfo1 ? 0 : 1, sum);
    setRate(radiansPerFrame(sum[0]), SIMD_NS::kLanes);
}

void LfoEngine::SIMD_NAME(render)(bool bUpdateRate)
{
    using namespace SIMD_NS;
    if (bUpdateRate)
        SIMD_NAME(updateRate)();
    const StepSettings settings = readSettings();
    float* const pOutput = getOutput();

    const Floats theta =
        wrapLfoPhase(Floats::broadcast(static_cast<float>(_phase)) + Floats::load(_laneOffsets));
    Floats value;
    switch (settings.wave) {
    case kTriangle:
        value = lfoTriangle(theta);
        break;
    case kSquare: {
        const Floats raw = lfoSquare(theta);
        raw.store(_secondBlock);
        value = taperSquare(raw, theta, _edgeWidth, settings.pEdgeTable, settings.edgeLength,
                            pOutput[kLanes - 1]);
        break;
    }
    case kSawUp:
    case kSawDown: {
        Floats raw = lfoSawUp(theta);
        value = taperSaw(raw, theta, _edgeStart, _edgeWidth, settings.pEdgeTable, settings.edgeLength);
        if (settings.wave == kSawDown) {
            raw = negate(raw);
            value = negate(value);
        }
        raw.store(_secondBlock);
        break;
    }
    default:  // "Sin"
        value = fastSin(theta);
        break;
    }
    if (settings.wave < kSquare) {
        // The smooth waves are their own raw wave: a sampler still reading the second block
        // before the wave change reaches it hears the wave that plays.
        value.store(_secondBlock);
    }

    if (_countdown < settings.fadeLength) {
        value = fadeFrom(value, _heldValue, settings.pFadeTable, _countdown, settings.fadeLength);
        _countdown += kLanes;
    }
    storeVector(pOutput, 0, value);

    _phase += _phaseAdvance;
    if (_phase >= kTwoPi) {
        _phase -= kTwoPi;
        // Only a rate beyond a cycle per step (a host rate far below any audio rate) gets here.
        if (_phase >= kTwoPi)
            _phase = std::fmod(_phase, kTwoPi);
    }
}

}  // namespace Synth
