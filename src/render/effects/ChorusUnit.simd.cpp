// The chorus's step kernel of one build: per channel a fixed tap 18 ms back and a tap that a sine
// (left) or cosine (right) sweeps around it, fed back and mixed by the mode, with the fades and
// cross-fades of a mode change.

#include "SIMD/FastMathLanes.h"
#include "render/effects/ChorusKernel.h"
#include "render/effects/FxLanes.h"

namespace Synth::SIMD_NS {

namespace {

constexpr float s_twoPi = 6.2831855f;
constexpr float s_depthStep = 0.0001f;
constexpr float s_mixStep = 0.001f;

SIMD_INLINE Floats feedbackScale()
{
    return Floats::fromBits(0x3F350481u);  // 0.7071
}
SIMD_INLINE Floats halfFeedbackScale()
{
    return Floats::fromBits(0x3EB50481u);  // 0.35355
}

// Writes kLanes samples at the line's write position (wrapping at its end) and moves both
// positions on by kLanes.
SIMD_INLINE void writeStep(RingLine& line, const float* pSamples)
{
    std::uint32_t w = line.writePos;
    for (int j = 0; j < kLanes; ++j) {
        line.pSamples[w] = pSamples[j];
        if (++w == line.length)
            w = 0;
    }
    line.writePos = w;
    std::uint32_t r = line.readPos + kLanes;
    while (r >= line.length)
        r -= line.length;
    line.readPos = r;
}

// Indices below 3 x length brought below length.
SIMD_INLINE Floats wrapPositions(Floats index, Floats length)
{
    index = index - (length & cmpGe(index, length));
    return index - (length & cmpGe(index, length));
}

SIMD_INLINE Floats readAt(const RingLine& line, Floats positions)
{
    alignas(32) std::int32_t indices[8];
    storeInts(indices, truncToInts(positions));
    return gatherLanes(line.pSamples, indices);
}

// The wet signal and feedback term of `mode` from the two taps; F is the feedback term that goes
// into the line, Y the wet signal.
SIMD_INLINE Floats feedbackOf(int mode, Floats fixed, Floats modulated, Floats g2)
{
    if (mode == 2)
        return halfFeedbackScale() * g2 * (modulated + fixed);
    if (mode >= 3)
        return feedbackScale() * g2 * fixed;
    return Floats::zero();
}

SIMD_INLINE Floats wetOf(int mode, Floats modulated, Floats feedback)
{
    if (mode == 3)
        return modulated + feedback;
    if (mode == 4)
        return modulated - feedbackScale() * feedback;
    return modulated;
}

void warmUp(ChorusState& state, float* const* ppChannels)
{
    for (int c = 0; c < 2; ++c)
        writeStep(state.lines[c], ppChannels[c]);
    state.counter += kLanes;
    if (state.counter >= state.transitionLength) {
        state.transition = ChorusState::Fade;
        state.counter = 0;
    }
}

}  // namespace

void renderChorus(ChorusState& state, const ChorusControls& controls, float* const* ppChannels)
{
    if (state.lines[0].length == 0)
        return;
    if (state.transition == ChorusState::WarmUp) {
        warmUp(state, ppChannels);
        return;
    }

    // Sweep: depth gliding at 0.0001 per frame, plus "Chrs Dp".
    Floats depth = advanceSmoother(state.depth, s_depthStep, kLanes);
    if (controls.pDepthModulation != nullptr)
        depth = clampUnit(depth + Floats::load(controls.pDepthModulation));
    if (controls.bRecomputeSweep != 0) {
        const Floats inverse = Floats::broadcast(state.inverseMaxSweep);
        (mulAdd(Floats::broadcast(1.0f) - inverse, depth, inverse) * Floats::broadcast(state.maxSweep))
            .store(state.sweep);
    }

    // LFO: lane phases from the step's phase, sine on the left and cosine on the right.
    const float omega = state.phaseIncrement[0];
    const Floats phases =
        mulAdd(laneIndices(), Floats::broadcast(omega), Floats::broadcast(static_cast<float>(state.phase)));
    state.phase += static_cast<double>(state.phaseIncrement[kLanes - 1]);
    if (state.phase >= static_cast<double>(s_twoPi))
        state.phase -= static_cast<double>(s_twoPi);
    Floats sine;
    Floats cosine;
    fastSinCos(phases, sine, cosine);
    const Floats sweep = Floats::load(state.sweep);
    const Floats centre = Floats::broadcast(state.centre);
    const Floats positions[2] = {mulAdd(sweep, sine, centre), mulAdd(sweep, cosine, centre)};

    // Transition gains: g2 fades the wet signal, g1 cross-fades two modes.
    Floats g1 = Floats::broadcast(1.0f);
    Floats g2 = g1;
    const bool bTransition = state.transition != ChorusState::Steady;
    if (bTransition) {
        const Floats gains = mulAdd(laneNumbers(), Floats::broadcast(state.transitionStep),
                                    Floats::broadcast(state.transitionGain));
        state.transitionGain = lastLane(gains, kLanes);
        state.counter += kLanes;
        if (state.transition == ChorusState::Fade)
            g2 = gains;
        else
            g1 = gains;
    }
    const int m1 = state.currentMode != 0 ? state.currentMode : state.previousMode;
    const int m2 = state.previousMode;
    const bool bCrossFade = state.transition == ChorusState::CrossFade;

    Floats mix = advanceSmoother(state.mix, s_mixStep, kLanes);
    if (controls.pMixModulation != nullptr)
        mix = clampUnit(mix + Floats::load(controls.pMixModulation));
    const Floats wet = mix * g2;
    const Floats dry = Floats::broadcast(1.0f) - wet;

    const Floats lanes = laneIndices();
    for (int c = 0; c < 2; ++c) {
        RingLine& line = state.lines[c];
        const Floats length = Floats::broadcast(static_cast<float>(line.length));
        const Floats readPos = Floats::broadcast(static_cast<float>(line.readPos));
        const Floats x = Floats::load(ppChannels[c]);

        const Floats fixedTap = Floats::broadcast(static_cast<float>(state.fixedTap));
        const Floats fixed = readAt(line, wrapPositions(readPos + lanes - fixedTap, length));
        const Floats q = positions[c] - lanes;
        const Floats whole = toFloats(truncToInts(q));
        const Floats fraction = q - whole;
        const Floats near = wrapPositions(readPos - whole, length);
        const Floats u0 = readAt(line, near);
        const Floats u1 = readAt(line, wrapPositions(near + Floats::broadcast(1.0f), length));
        const Floats modulated = negMulAdd(fraction, u1 - u0, u0);

        Floats feedback = feedbackOf(m1, fixed, modulated, g2);
        if (bCrossFade) {
            const Floats other = feedbackOf(m2, fixed, modulated, g2);
            feedback = mulAdd(feedback - other, g1, other);
        }
        alignas(32) float written[kLanes];
        (x - feedback).store(written);
        writeStep(line, written);

        Floats y = wetOf(m1, modulated, feedback);
        if (bCrossFade) {
            const Floats other = wetOf(m2, modulated, feedback);
            y = mulAdd(y - other, g1, other);
        }
        mulAdd(x, dry, y * wet).store(ppChannels[c]);
    }

    if (bTransition && state.counter >= state.transitionLength) {
        state.transition = ChorusState::Steady;
        state.counter = -1;
    }
}

}  // namespace Synth::SIMD_NS
