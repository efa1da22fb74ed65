#pragma once

// The operator step: one frame of one operator for every voice of a kernel call at once, one voice
// per lane (kernel sources only; see SIMD/Lanes.h). The operator and whether it takes a modulation
// input are fixed when a kernel is compiled; the settings come from the part's renderer once per
// kernel call (`OperatorStepSettings`).

#include "SIMD/FastMathLanes.h"
#include "render/RenderLanes.h"
#include "render/algorithm/AlgBlocks.h"
#include "render/algorithm/AlgRenderer.h"
#include "render/algorithm/WaveShapeLanes.h"

// The sanitized builds instrument every inlined copy of a step, and 78 kernel bodies of six steps
// each then take far too long to compile; there the step stays out of line.
#if defined(SOLVANE_SANITIZED_BUILD)
#define OPERATOR_STEP_INLINE __attribute__((noinline))
#else
#define OPERATOR_STEP_INLINE SIMD_INLINE
#endif

namespace Synth::SIMD_NS {

using OperatorLanes = OperatorLanesT<kLanes>;
using AlgInputBlock = AlgInputBlockT<kLanes>;
using FeedbackMemory = FeedbackMemoryT<kLanes>;
using AlgOutputBlock = AlgOutputBlockT<kLanes>;

namespace operatorConstants {
inline Floats cyclesPerRadian()
{
    return Floats::fromBits(0x3E22F983);
}  // 0.15915494
inline Floats radiansPerCycle()
{
    return Floats::fromBits(0x40C90FDB);
}  // 6.2831855
inline Floats memoryWeight()
{
    return Floats::broadcast(0.5f);
}
inline Floats one()
{
    return Floats::broadcast(1.0f);
}
}  // namespace operatorConstants

// The phase cut to 2^(bits - 1) steps per cycle, rounded down within the cycle: the fraction r of
// the cycle (0 <= r <= 1) keeps, as the float r + 1, only the bits of `mask`. The result is a phase
// within one cycle above zero.
SIMD_INLINE Floats reducePhase(Floats p, Floats mask)
{
    using namespace operatorConstants;
    const Floats x = p * cyclesPerRadian();
    const Floats r = x - toFloats(roundToInts(x - Floats::broadcast(0.5f)));
    return (((r + one()) & mask) - one()) * radiansPerCycle();
}

// The phase of operator `op` after feedback and, with `bReduce`, the phase reduction. The
// feedback source's memory holds the previous frame's state: it is the operator itself, updated
// last in its own step, or one downstream of it, which the kernel steps later in the frame.
// Without `bFeedback` (the amount is 0 in every lane of the call) the phase is the same number
// without the feedback term, since the memories are finite, and the term is left out.
template <int op, bool bReduce>
SIMD_INLINE Floats operatorPhase(const OperatorStepSettings& settings, Floats phaseMask,
                                 const OperatorLanes& lanes, const FeedbackMemory& memory, bool bFeedback)
{
    Floats p = Floats::load(lanes.phase);
    if (bFeedback) {
        const Floats scaled =
            Floats::broadcast(settings.feedbackScale[op]) * Floats::load(lanes.feedbackAmount);
        const Floats feedback = Floats::load(memory.operators[settings.feedbackSource[op]]);
        // The AVX2 build fuses this one multiply-add.
        p = mulAdd(scaled, feedback, p);
    }
    if constexpr (bReduce)
        return reducePhase(p, phaseMask);
    return p;
}

// The output of operator `op` for one frame: the phase, the modulation input added after the
// reduction (so the smallest modulation still moves a reduced phase), the waveform, the
// amplitude; the operator's memory becomes the average of its output and its previous value.
template <int op, bool bModulated, bool bReduce>
OPERATOR_STEP_INLINE Floats operatorStep(const OperatorStepSettings& settings, Floats phaseMask,
                                         const OperatorLanes& lanes, FeedbackMemory& memory,
                                         Floats modulation, bool bFeedback)
{
    Floats p = operatorPhase<op, bReduce>(settings, phaseMask, lanes, memory, bFeedback);
    if constexpr (bModulated)
        p = p + modulation;
    const std::uint8_t wave = settings.wave[op];
    const Floats w = wave == 0 ? fastSin(p) : waveShape(wave, p, Floats::load(lanes.depth));
    const Floats y = w * Floats::load(lanes.amplitude);
    ((y + Floats::load(memory.operators[op])) * operatorConstants::memoryWeight())
        .store(memory.operators[op]);
    return y;
}

}  // namespace Synth::SIMD_NS
