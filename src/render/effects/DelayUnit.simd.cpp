// The delay's step kernel of one build: the delayed block read (interpolated while the delay length
// glides), the input and feedback written back by "Mode" through a soft limit, and the delayed
// signal added to the dry.

#include "render/RenderLanes.h"
#include "render/effects/DelayKernel.h"
#include "render/effects/FxLanes.h"

namespace Synth::SIMD_NS {

namespace {

constexpr float s_smootherStep = 0.001f;
// What enters the line passes unchanged up to the knee; beyond it, the rest of the way to full
// scale is approached but never reached, so even a feedback of 1 with input going on cannot
// build the loop up past full scale.
constexpr float s_limitKnee = 0.75f;
constexpr float s_limitRoom = 1.0f - s_limitKnee;

// x with its part beyond the knee, e, compressed to e room / (room + e): smooth at the knee
// (slope 1) and below 1 in magnitude everywhere.
SIMD_INLINE Floats softLimit(Floats x)
{
    const Floats excess = max(absolute(x) - Floats::broadcast(s_limitKnee), Floats::zero());
    const Floats cut = excess * excess / (excess + Floats::broadcast(s_limitRoom));
    return x - (cut | (x & Floats::fromBits(0x80000000u)));
}

SIMD_INLINE std::uint32_t advanceBlock(std::uint32_t position, std::uint32_t length)
{
    position += 2 * kLanes;
    return position >= length ? position - length : position;
}

// The float index of the left sample of frame `frame` after the block at the read position.
SIMD_INLINE std::int32_t frameIndex(const RingLine& line, std::int32_t frame)
{
    std::int64_t index =
        static_cast<std::int64_t>(line.readPos) + 2 * kLanes * (frame / kLanes) + frame % kLanes;
    while (index >= line.length)
        index -= line.length;
    return static_cast<std::int32_t>(index);
}

// The delayed left and right values of the step while the lane offsets glide: each lane between the
// two frames around its fractional read point.
void readGliding(const DelayState& state, Floats& left, Floats& right)
{
    const Floats q = laneIndices() - Floats::load(state.laneOffsets);
    const Ints nearest = roundToInts(q);
    const Floats g = q - toFloats(nearest);
    alignas(32) std::int32_t frames[8];
    storeInts(frames, nearest);
    alignas(32) std::int32_t first[2][8];
    alignas(32) std::int32_t second[2][8];
    for (int j = 0; j < kLanes; ++j) {
        first[0][j] = frameIndex(state.line, frames[j]);
        second[0][j] = frameIndex(state.line, frames[j] + 1);
        first[1][j] = first[0][j] + kLanes;
        second[1][j] = second[0][j] + kLanes;
    }
    Floats values[2];
    for (int c = 0; c < 2; ++c) {
        const Floats e0 = gatherLanes(state.line.pSamples, first[c]);
        const Floats e1 = gatherLanes(state.line.pSamples, second[c]);
        values[c] = mulAdd(g, e1 - e0, e0);
    }
    left = values[0];
    right = values[1];
}

void fill(DelayState& state, float* const* ppChannels)
{
    RingLine& line = state.line;
    float* const pBlock = line.pSamples + line.writePos;
    softLimit(Floats::load(ppChannels[0])).store(pBlock);
    softLimit(Floats::load(ppChannels[1])).store(pBlock + kLanes);
    line.writePos = advanceBlock(line.writePos, line.length);
    line.readPos = advanceBlock(line.readPos, line.length);
    state.counter += kLanes;
    if (state.counter >= state.fadeLength) {
        state.onOff = DelayState::Fading;
        state.counter = 0;
    }
}

}  // namespace

void renderDelay(DelayState& state, const DelayControls& controls, float* const* ppChannels)
{
    if (state.onOff == DelayState::Filling) {
        fill(state, ppChannels);
        return;
    }

    Floats level = advanceSmoother(state.level, s_smootherStep, kLanes);
    Floats feedback = advanceSmoother(state.feedback, s_smootherStep, kLanes);
    if (controls.pLevelModulation != nullptr)
        level = clampUnit(level + Floats::load(controls.pLevelModulation));
    if (controls.pFeedbackModulation != nullptr)
        feedback = clampUnit(feedback + Floats::load(controls.pFeedbackModulation));

    Floats gain = Floats::broadcast(1.0f);
    const bool bFading = state.onOff == DelayState::Fading;
    if (bFading) {
        gain = mulAdd(laneNumbers(), Floats::broadcast(state.fadeStep), Floats::broadcast(state.fadeGain));
        state.fadeGain = lastLane(gain, kLanes);
        state.counter += kLanes;
    }

    RingLine& line = state.line;
    Floats delayedLeft;
    Floats delayedRight;
    if (state.bGliding != 0) {
        readGliding(state, delayedLeft, delayedRight);
    } else {
        std::uint32_t index =
            line.readPos + 2 * static_cast<std::uint32_t>(state.capacity - state.delayFrames);
        if (index >= line.length)
            index -= line.length;
        delayedLeft = Floats::load(line.pSamples + index);
        delayedRight = Floats::load(line.pSamples + index + kLanes);
    }
    line.readPos = advanceBlock(line.readPos, line.length);

    Floats inLeft = Floats::load(ppChannels[0]);
    Floats inRight = Floats::load(ppChannels[1]);
    if (controls.mode == 1 || controls.mode == 3) {
        inLeft = (inLeft + inRight) * Floats::broadcast(0.5f);
        inRight = inLeft;
    }
    Floats writeLeft;
    Floats writeRight;
    switch (controls.mode) {
    case 2:  // "P-P 2": each channel's echo comes back on the other side
        writeLeft = mulAdd(feedback, delayedRight, inRight);
        writeRight = mulAdd(feedback, delayedLeft, inLeft);
        break;
    case 3:  // "P-P M": the mono sum enters on the left and bounces between the sides
        writeLeft = mulAdd(feedback, delayedRight, inLeft);
        writeRight = feedback * delayedLeft;
        break;
    default:
        writeLeft = mulAdd(feedback, delayedLeft, inLeft);
        writeRight = mulAdd(feedback, delayedRight, inRight);
        break;
    }
    float* const pBlock = line.pSamples + line.writePos;
    softLimit(writeLeft).store(pBlock);
    softLimit(writeRight).store(pBlock + kLanes);
    line.writePos = advanceBlock(line.writePos, line.length);

    mulAdd(delayedLeft * gain, level, Floats::load(ppChannels[0])).store(ppChannels[0]);
    mulAdd(delayedRight * gain, level, Floats::load(ppChannels[1])).store(ppChannels[1]);

    if (bFading && state.counter >= state.fadeLength) {
        state.onOff = DelayState::Idle;
        state.counter = -1;
    }
}

}  // namespace Synth::SIMD_NS
