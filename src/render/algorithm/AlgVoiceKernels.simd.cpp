// The 39 per-voice algorithm kernels of one build: one voice's step with its frames in the lanes,
// generated from the topology tables like the voices-in-lanes kernels.
//
// A frame depends on the one before only through the feedback memories. An operator whose
// feedback amount is 0 in every frame reads no memory (its phase is the same number either way),
// so it and everything around it run across all frames at once. The operators that read a memory
// form loops with their sources (and with the operators between), and those are stepped frame by
// frame, in the evaluation order, before the operators they modulate and after those that
// modulate them. Every lane sees the same operations in the same order as in the voices-in-lanes
// kernel, so the numbers are the same.

#include "render/algorithm/AlgKernels.h"

#include "SIMD/TransposeLanes.h"
#include "common/Assert.h"
#include "render/RenderLanes.h"
#include "render/algorithm/AlgNetworkLanes.h"

#include <bit>

namespace Synth {

namespace SIMD_NS {

namespace {

constexpr unsigned s_allOperators = (1u << s_ops) - 1;

// For each operator of an algorithm, the operators it modulates (directly or through others) and
// those that modulate it.
struct Reach
{
    unsigned downstream[s_ops] = {};
    unsigned upstream[s_ops] = {};
};

constexpr Reach reachOf(int alg)
{
    Reach reach;
    for (int op = 0; op < s_ops; ++op)
        for (int target = 0; target < s_ops; ++target)
            if (Topology::reaches(alg, op, target)) {
                reach.downstream[op] |= 1u << target;
                reach.upstream[target] |= 1u << op;
            }
    return reach;
}

// What the schedule of an algorithm looks up, computed while compiling.
struct ScheduleTables
{
    // A reader, its source and every operator on a path between the two.
    std::uint8_t loop[s_ops][s_ops] = {};
    // A set of such loops with every operator between two of its members, so that nothing outside
    // runs both after one member and before another. One pass suffices: what lies between a new
    // member and an old one lies between two old ones.
    std::uint8_t closed[1 << s_ops] = {};
    // The operators outside a closed set that it reaches.
    std::uint8_t after[1 << s_ops] = {};
};

constexpr ScheduleTables scheduleTablesOf(int alg)
{
    const Reach reach = reachOf(alg);
    ScheduleTables tables;
    for (int op = 0; op < s_ops; ++op)
        for (int source = 0; source < s_ops; ++source)
            tables.loop[op][source] = static_cast<std::uint8_t>(
                (1u << op) | (1u << source) | (reach.downstream[op] & reach.upstream[source]) |
                (reach.downstream[source] & reach.upstream[op]));
    for (unsigned set = 0; set < (1u << s_ops); ++set) {
        unsigned closed = set;
        for (int op = 0; op < s_ops; ++op)
            if ((reach.upstream[op] & set) != 0 && (reach.downstream[op] & set) != 0)
                closed |= 1u << op;
        tables.closed[set] = static_cast<std::uint8_t>(closed);
        unsigned after = 0;
        for (int op = 0; op < s_ops; ++op)
            if (((set >> op) & 1) == 0 && (reach.upstream[op] & set) != 0)
                after |= 1u << op;
        tables.after[set] = static_cast<std::uint8_t>(after);
    }
    return tables;
}

template <int alg> struct Schedules
{
    static constexpr ScheduleTables s_tables = scheduleTablesOf(alg);
};

// Which operators run frame by frame (`serial`), and which of the others run before them (the
// operators they do not reach) or after them.
struct Schedule
{
    unsigned serial = 0;
    unsigned before = 0;
    unsigned after = 0;
    unsigned sources = 0;  // the memories read while stepping
};

template <int alg> SIMD_INLINE Schedule scheduleOf(const OperatorStepSettings& settings, unsigned feeding)
{
    constexpr const ScheduleTables& tables = Schedules<alg>::s_tables;
    Schedule schedule;
    unsigned loops = 0;
    for (int op = 0; op < s_ops; ++op)
        if (((feeding >> op) & 1) != 0) {
            const int source = settings.feedbackSource[op];
            schedule.sources |= 1u << source;
            loops |= tables.loop[op][source];
        }
    schedule.serial = tables.closed[loops];
    schedule.after = tables.after[schedule.serial];
    schedule.before = s_allOperators & ~(schedule.serial | schedule.after);
    return schedule;
}

// One voice's inputs, its schedule and what its operators have given so far, frames in the lanes.
struct VoiceState
{
    const AlgVoiceFrames* pVoice;
    const OperatorStepSettings* pSettings;
    Floats phaseMask;
    unsigned feeding;  // the operators that read a memory
    Schedule schedule;
    // Per operator: the lanes whose waveform keeps the pure shape (see waveShapeKeeping).
    Floats keepShape[s_ops];
    FrameValues values;
    // While stepping frame by frame: the sources' running memories, updated as the
    // voices-in-lanes kernel updates its memory vectors, and the serial operators' outputs.
    float memory[s_ops];
    alignas(32) float serialOutputs[s_ops][kLanes];
    // Where a step's lanes are stored to pick one (a member, not a local of the loops: the
    // address-sanitizer build would guard a local at every iteration).
    alignas(32) float lanes[kLanes];
};

SIMD_INLINE Floats field(const VoiceState& state, int op, int j)
{
    return Floats::loadUnaligned(state.pVoice->fields[op][j]);
}

// Operator `op` from its phase before the reduction: the reduction, the modulation input, the
// waveform and the amplitude, as in operatorStep.
template <int alg, int op, bool bReduce>
OPERATOR_STEP_INLINE Floats finishStep(const VoiceState& state, Floats p)
{
    constexpr unsigned modulators = Topology::s_modulatorMasks[alg][op];
    if constexpr (bReduce)
        p = reducePhase(p, state.phaseMask);
    if constexpr (modulators != 0)
        p = p + pairwiseSum<modulators>(state.values.modulation);
    const std::uint8_t wave = state.pSettings->wave[op];
    const Floats w =
        wave == 0 ? fastSin(p) : waveShapeKeeping(wave, p, field(state, op, 2), state.keepShape[op]);
    return w * field(state, op, 3);
}

template <int alg, int op> SIMD_INLINE void setOutput(VoiceState& state, Floats y)
{
    state.values.output[op] = y;
    if constexpr (Topology::s_depths[alg][op] != 0)
        state.values.modulation[op] = modulationIndex() * y;
}

// The operators of `set` from position `position` of the evaluation order on, each across all
// frames. None of them reads a memory.
template <int alg, int position, bool bReduce> SIMD_INLINE void stepAcross(VoiceState& state, unsigned set)
{
    if constexpr (position < s_ops) {
        constexpr int op = Topology::s_evaluationOrders[alg][position];
        if (((set >> op) & 1) != 0)
            setOutput<alg, op>(state, finishStep<alg, op, bReduce>(state, field(state, op, 1)));
        stepAcross<alg, position + 1, bReduce>(state, set);
    }
}

// The serial operators from position `position` of the evaluation order on, for frame `frame`:
// each is stepped across all lanes, of which lane `frame` is the one kept.
template <int alg, int position, bool bReduce> SIMD_INLINE void stepFrame(VoiceState& state, int frame)
{
    if constexpr (position < s_ops) {
        constexpr int op = Topology::s_evaluationOrders[alg][position];
        if (((state.schedule.serial >> op) & 1) != 0) {
            Floats p = field(state, op, 1);
            if (((state.feeding >> op) & 1) != 0) {
                const Floats scaled =
                    Floats::broadcast(state.pSettings->feedbackScale[op]) * field(state, op, 0);
                const Floats memory = Floats::broadcast(state.memory[state.pSettings->feedbackSource[op]]);
                p = mulAdd(scaled, memory, p);
            }
            const Floats y = finishStep<alg, op, bReduce>(state, p);
            setOutput<alg, op>(state, y);
            y.store(state.lanes);
            state.serialOutputs[op][frame] = state.lanes[frame];
            if (((state.schedule.sources >> op) & 1) != 0)
                state.memory[op] = (state.lanes[frame] + state.memory[op]) * 0.5f;
        }
        stepFrame<alg, position + 1, bReduce>(state, frame);
    }
}

// Each operator's memory after the step's frames: frame by frame the average of its output and
// its previous value, all six side by side.
SIMD_INLINE void updateMemories(const FrameValues& values, float* pFeedback)
{
    const Floats half = operatorConstants::memoryWeight();
#if SIMD_LEVEL == 1
    Floats low[kLanes] = {values.output[0], values.output[1], values.output[2], values.output[3]};
    Floats high[kLanes] = {values.output[4], values.output[5], Floats::zero(), Floats::zero()};
    transposeLanes(low);
    transposeLanes(high);
    Floats memoryLow = Floats::loadUnaligned(pFeedback);
    Floats memoryHigh = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pFeedback + 4)));
    for (int frame = 0; frame < kLanes; ++frame) {
        memoryLow = (low[frame] + memoryLow) * half;
        memoryHigh = (high[frame] + memoryHigh) * half;
    }
    memoryLow.storeUnaligned(pFeedback);
    _mm_storel_pi(reinterpret_cast<__m64*>(pFeedback + 4), memoryHigh.v);
#else
    Floats rows[kLanes];
    for (int op = 0; op < s_ops; ++op)
        rows[op] = values.output[op];
    rows[6] = Floats::zero();
    rows[7] = Floats::zero();
    transposeLanes(rows);
    // Floats 6 and 7 start cleared and stay so.
    const Floats six = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0));
    Floats memory = Floats::loadUnaligned(pFeedback) & six;
    for (int frame = 0; frame < kLanes; ++frame)
        memory = (rows[frame] + memory) * half;
    memory.storeUnaligned(pFeedback);
#endif
}

// The common loop of one operator feeding back from itself: what does not change from frame to
// frame (its fields, the modulation input from the operators before it) read once, and per frame
// only the steps that depend on its memory, the same operations as in stepFrame. The memory stays
// in a register, in every lane, from one frame to the next: the frames' chain is the whole cost of
// a lone voice that feeds back, and a trip through memory would lengthen each link.
struct SelfLoop
{
    Floats phase;
    Floats scaled;
    Floats input;
    Floats depth;
    Floats keepShape;
    Floats amplitude;
    std::uint8_t wave;
    bool bModulated;
    float memory;
};

template <int alg, int position>
SIMD_INLINE void prepareSelfLoop(const VoiceState& state, int op, SelfLoop& loop)
{
    if constexpr (position < s_ops) {
        constexpr int o = Topology::s_evaluationOrders[alg][position];
        if (o != op) {
            prepareSelfLoop<alg, position + 1>(state, op, loop);
            return;
        }
        constexpr unsigned modulators = Topology::s_modulatorMasks[alg][o];
        loop.phase = field(state, o, 1);
        loop.scaled = Floats::broadcast(state.pSettings->feedbackScale[o]) * field(state, o, 0);
        loop.bModulated = modulators != 0;
        if constexpr (modulators != 0)
            loop.input = pairwiseSum<modulators>(state.values.modulation);
        loop.depth = field(state, o, 2);
        loop.keepShape = state.keepShape[o];
        loop.amplitude = field(state, o, 3);
        loop.wave = state.pSettings->wave[o];
        loop.memory = state.memory[o];
    }
}

// One frame of a loop, its memory given in every lane: the operator's output in every lane.
template <bool bReduce> SIMD_INLINE Floats stepSelfLoop(const SelfLoop& loop, Floats phaseMask, Floats memory)
{
    Floats p = mulAdd(loop.scaled, memory, loop.phase);
    if constexpr (bReduce)
        p = reducePhase(p, phaseMask);
    if (loop.bModulated)
        p = p + loop.input;
    const Floats w = loop.wave == 0 ? fastSin(p) : waveShapeKeeping(loop.wave, p, loop.depth, loop.keepShape);
    return w * loop.amplitude;
}

// Frames `frame` on of `count` voices' loops (`ops[v]` the operator, or -1); each memory is the
// average of the frame's output and the memory before, lane by lane as the scalar sum would be.
template <bool bReduce, int count, int frame>
SIMD_INLINE void stepSelfLoopFrames(const SelfLoop* pLoops, const int* pOps, VoiceState* pStates,
                                    Floats (&memory)[count])
{
    if constexpr (frame < kLanes) {
        for (int v = 0; v < count; ++v)
            if (pOps[v] >= 0) {
                const Floats y =
                    broadcastLane<frame>(stepSelfLoop<bReduce>(pLoops[v], pStates[v].phaseMask, memory[v]));
                memory[v] = (y + memory[v]) * Floats::broadcast(0.5f);
                pStates[v].serialOutputs[pOps[v]][frame] = firstLane(y);
            }
        stepSelfLoopFrames<bReduce, count, frame + 1>(pLoops, pOps, pStates, memory);
    }
}

// The kernel bodies call the operator steps through a few entries kept out of line, one copy
// each per algorithm instead of one per call site, so that the 78 bodies of a build compile in
// reasonable time; each call covers all frames.
template <int alg, bool bReduce> __attribute__((noinline)) void stepAllAcross(VoiceState& state, unsigned set)
{
    stepAcross<alg, 0, bReduce>(state, set);
}

template <int alg, bool bReduce> __attribute__((noinline)) void stepAllFrames(VoiceState* pStates, int count)
{
    for (int frame = 0; frame < kLanes; ++frame)
        for (int v = 0; v < count; ++v)
            if (pStates[v].schedule.serial != 0)
                stepFrame<alg, 0, bReduce>(pStates[v], frame);
}

// The loops of operators that feed back from themselves, one per voice at most (`ops[v]` the
// operator, or -1), frame by frame.
template <bool bReduce, int count>
__attribute__((noinline)) void stepSelfLoops(const SelfLoop* pLoops, const int* pOps, VoiceState* pStates)
{
    Floats memory[count];
    for (int v = 0; v < count; ++v)
        memory[v] = Floats::broadcast(pLoops[v].memory);
    stepSelfLoopFrames<bReduce, count, 0>(pLoops, pOps, pStates, memory);
}

// The serial operators of every voice, frame by frame.
template <int alg, bool bReduce> SIMD_INLINE void stepSerial(VoiceState* pStates, int count)
{
    bool bSelfLoops = true;
    for (int v = 0; v < count; ++v)
        bSelfLoops = bSelfLoops && std::popcount(pStates[v].schedule.serial) <= 1;
    if (!bSelfLoops) {
        stepAllFrames<alg, bReduce>(pStates, count);
        return;
    }
    SelfLoop loops[s_algVoiceKernelVoices] = {};
    int ops[s_algVoiceKernelVoices] = {-1, -1};
    for (int v = 0; v < count; ++v) {
        ops[v] = pStates[v].schedule.serial != 0 ? std::countr_zero(pStates[v].schedule.serial) : -1;
        if (ops[v] >= 0)
            prepareSelfLoop<alg, 0>(pStates[v], ops[v], loops[v]);
    }
    static_assert(s_algVoiceKernelVoices == 2);
    if (count == 1)
        stepSelfLoops<bReduce, 1>(loops, ops, pStates);
    else
        stepSelfLoops<bReduce, 2>(loops, ops, pStates);
}

// The voices go through each phase together, so that their frame-by-frame chains, which do not
// depend on each other, overlap in the processor.
template <int alg, bool bReduce>
void renderVoices(const OperatorStepSettings& settings, const AlgVoiceFrames* pVoices, int count, float* pOut)
{
    VoiceState states[s_algVoiceKernelVoices];
    for (int v = 0; v < count; ++v) {
        VoiceState& state = states[v];
        const AlgVoiceFrames& voice = pVoices[v];
        state.pVoice = &voice;
        state.pSettings = &settings;
        state.phaseMask = Floats::fromBits(settings.phaseMask);
        state.feeding = voice.feedbackOperators & s_allOperators;
        state.schedule = scheduleOf<alg>(settings, state.feeding);
        // The voices-in-lanes kernel decides the blend per frame over its lanes. In a batch of
        // fewer voices than lanes, the empty lanes hold depth 0 unless the batch shares the depth,
        // so a frame keeps the pure shape only where a shared depth is 1.
        for (int op = 0; op < s_ops; ++op)
            state.keepShape[op] = ((voice.sharedDepths >> op) & 1) != 0
                                      ? cmpEq(field(state, op, 2), operatorConstants::one())
                                      : Floats::zero();
        for (int op = 0; op < s_ops; ++op)
            state.memory[op] = voice.pFeedback[op];
        stepAllAcross<alg, bReduce>(state, state.schedule.before);
    }
    stepSerial<alg, bReduce>(states, count);
    for (int v = 0; v < count; ++v) {
        VoiceState& state = states[v];
        for (int op = 0; op < s_ops; ++op)
            if (((state.schedule.serial >> op) & 1) != 0) {
                state.values.output[op] = Floats::load(state.serialOutputs[op]);
                if (((s_allOperators & ~carrierMask(alg)) >> op & 1) != 0)
                    state.values.modulation[op] = modulationIndex() * state.values.output[op];
            }
        stepAllAcross<alg, bReduce>(state, state.schedule.after);
        pairwiseSum<carrierMask(alg)>(state.values.output).storeUnaligned(pOut + v * kLanes);
        updateMemories(state.values, state.pVoice->pFeedback);
    }
}

template <int alg>
void algVoiceKernel(const OperatorStepSettings& settings, const AlgVoiceFrames* pVoices, int count,
                    float* pOut)
{
    SOLVANE_ASSERT(count >= 1 && count <= s_algVoiceKernelVoices);
    if (settings.bReducePhase != 0)
        renderVoices<alg, true>(settings, pVoices, count, pOut);
    else
        renderVoices<alg, false>(settings, pVoices, count, pOut);
}

// A sanitized build takes minutes per build to compile all 78 bodies, so it makes
// those of three algorithms only (their code reads and writes the voices exactly as every
// algorithm's does); the others leave their batches to the voices-in-lanes kernels.
template <int alg> constexpr AlgVoiceKernel* voiceKernelOf()
{
#if defined(SOLVANE_SANITIZED_BUILD)
    if constexpr (alg != 0 && alg != 26 && alg != 38)
        return nullptr;
    else
#endif
        return &algVoiceKernel<alg>;
}

}  // namespace

}  // namespace SIMD_NS

using SIMD_NS::voiceKernelOf;

AlgVoiceKernel* const SIMD_NAME(s_algVoiceKernels)[AlgTopology::s_algorithmCount] = {
    voiceKernelOf<0>(),  voiceKernelOf<1>(),  voiceKernelOf<2>(),  voiceKernelOf<3>(),  voiceKernelOf<4>(),
    voiceKernelOf<5>(),  voiceKernelOf<6>(),  voiceKernelOf<7>(),  voiceKernelOf<8>(),  voiceKernelOf<9>(),
    voiceKernelOf<10>(), voiceKernelOf<11>(), voiceKernelOf<12>(), voiceKernelOf<13>(), voiceKernelOf<14>(),
    voiceKernelOf<15>(), voiceKernelOf<16>(), voiceKernelOf<17>(), voiceKernelOf<18>(), voiceKernelOf<19>(),
    voiceKernelOf<20>(), voiceKernelOf<21>(), voiceKernelOf<22>(), voiceKernelOf<23>(), voiceKernelOf<24>(),
    voiceKernelOf<25>(), voiceKernelOf<26>(), voiceKernelOf<27>(), voiceKernelOf<28>(), voiceKernelOf<29>(),
    voiceKernelOf<30>(), voiceKernelOf<31>(), voiceKernelOf<32>(), voiceKernelOf<33>(), voiceKernelOf<34>(),
    voiceKernelOf<35>(), voiceKernelOf<36>(), voiceKernelOf<37>(), voiceKernelOf<38>(),
};

}  // namespace Synth
