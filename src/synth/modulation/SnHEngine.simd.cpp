// The sample-and-hold's rate update and per-sample step in one build. The step is scalar, so the
// three builds compute the same values; only the lane count of a step differs.

#include "synth/modulation/SnHEngine.h"
#include "Parameters/RandomSource.h"
#include "SIMD/Lanes.h"
#include "records/ModProvider.h"

namespace Synth {

namespace SIMD_NS {
namespace {

// How far a later source moves the value sampled so far toward noise.
constexpr float kNoisePull = 0.2075f;
constexpr std::uint8_t kNoiseBit = 0x08;

// The value of one sampling at frame `frame`: the sources of the mask from the lowest bit, the
// first taken as it is, each later LFO or envelope averaged in, noise pulled toward. An empty mask
// samples 0.
float sampleSources(const SnHEngine::StepSettings& settings, int frame)
{
    float held = 0.0f;
    bool bFirst = true;
    for (int bit = 0; bit < 4; ++bit) {
        if ((settings.sourceMask & (1u << bit)) == 0)
            continue;
        if ((1u << bit) == kNoiseBit) {
            const float r = 2.0f * randomUniform() - 1.0f;
            held = bFirst ? r : held + (r - held) * kNoisePull;
        } else {
            const float* pSource = settings.pSources[bit];
            const float g = pSource != nullptr ? pSource[frame] : 0.0f;
            held = bFirst ? g : (held + g) * 0.5f;
        }
        bFirst = false;
    }
    return held;
}

void holdStep(SnHEngine::HoldState& state, const SnHEngine::StepSettings& settings, float* pOut)
{
    // A local copy through the step: the output could alias the state as far as the compiler
    // knows, and the glide's chain from one sample to the next would pass through memory.
    SnHEngine::HoldState hold = state;
    const float c = 1.0f - 0.999f * settings.smoothing;
    for (int frame = 0; frame < kLanes; ++frame) {
        if (hold.bSampleNow != 0) {
            hold.bSampleNow = 0;
            hold.held = sampleSources(settings, frame);
        }
        float out = hold.held;
        if (settings.smoothing != 0.0f)
            out = (hold.held - hold.last) * c + hold.last;
        hold.last = out;
        pOut[frame] = out;
        hold.counter += 1;
        if (hold.counter >= hold.holdLength) {
            // The period's fraction accumulates; each whole sample it gathers makes one hold a
            // sample longer (a period rounded down) or shorter (rounded up), so that the holds
            // average out at the period.
            hold.accumulator += hold.fraction;
            if (hold.accumulator >= 1.0f) {
                hold.accumulator -= 1.0f;
                hold.counter = -1;
            } else if (hold.accumulator <= -1.0f) {
                hold.accumulator += 1.0f;
                hold.counter = 1;
            } else {
                hold.counter = 0;
            }
            hold.bSampleNow = 1;
        }
    }
    state = hold;
}

}  // namespace
}  // namespace SIMD_NS

void SnHEngine::SIMD_NAME(updateRate)()
{
    alignas(32) float sum[8];
    // Destination 2 of the part's own destinations: "S&&H Rt".
    getProvider().SIMD_NAME(getDestinationSum)(2, sum);
    applyRateOffset(sum[0]);
}

void SnHEngine::SIMD_NAME(render)(bool bRestartRate)
{
    if (bRestartRate)
        SIMD_NAME(updateRate)();
    SIMD_NS::holdStep(_hold, readSettings(), getOutput());
}

}  // namespace Synth
