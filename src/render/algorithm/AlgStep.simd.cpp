// The algorithm step of one build: the voices of a batch gathered into lanes, rendered through the
// part's algorithm kernel, their feedback memories written back and their outputs panned into the
// part's stereo step.

#include "render/algorithm/AlgStep.h"

#include "SIMD/TransposeLanes.h"
#include "common/Assert.h"
#include "render/RenderLanes.h"
#include "render/algorithm/AlgBlocks.h"
#include "render/algorithm/AlgRenderer.h"
#include "render/envelope/EnvelopeCurveLanes.h"

#include <algorithm>
#include <type_traits>

namespace Synth {

namespace SIMD_NS {

namespace {

constexpr int s_operators = 6;
constexpr int s_fields = VoiceBatch::s_fieldCount;
// The voice records keep each field as 8 floats whatever the build reads of them.
constexpr int s_fieldStride = 8;

// What a lane without a voice reads for each of its six operators: silence.
alignas(32) constexpr float s_silentOperator[s_fields * s_fieldStride] = {};

struct LaneSources
{
    const float* pOperator[kLanes][s_operators];
    float* pFeedback[kLanes];
};

// Field j of operator n, frames 0 to kLanes - 1 of every lane, into the input block's frame-major
// lane vectors: one transpose per field the voices hold, one broadcast per frame of a field the
// part shares.
SIMD_INLINE void gatherOperators(const LaneSources& sources, const VoiceBatch& batch, AlgInputBlock& input)
{
    for (int n = 0; n < s_operators; ++n) {
#pragma GCC unroll 4
        for (int j = 0; j < s_fields; ++j) {
            if (const float* pShared = batch.shared[n][j]) {
#pragma GCC unroll 8
                for (int i = 0; i < kLanes; ++i)
                    Floats::broadcast(pShared[i]).store(&input.frames[i][n].feedbackAmount[0] + j * kLanes);
                continue;
            }
            Floats rows[kLanes];
#pragma GCC unroll 8
            for (int v = 0; v < kLanes; ++v)
                rows[v] = Floats::loadUnaligned(sources.pOperator[v][n] + j * s_fieldStride);
            transposeLanes(rows);
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i)
                rows[i].store(&input.frames[i][n].feedbackAmount[0] + j * kLanes);
        }
    }
}

// The operators that may feed back: all but those whose feedback amount the batch shares and is
// 0 in every frame (a field the voices hold counts as feeding back, which is always exact).
SIMD_INLINE unsigned feedingOperators(const VoiceBatch& batch)
{
    unsigned feeding = 0;
    for (int n = 0; n < s_operators; ++n) {
        const float* pShared = batch.shared[n][0];
        if (pShared == nullptr || !allLanes(cmpEq(Floats::loadUnaligned(pShared), Floats::zero())))
            feeding |= 1u << n;
    }
    return feeding;
}

#if SIMD_LEVEL == 1

// Four lanes take the eight floats of each record as two 4 x 4 blocks: floats 0 to 3, then 4 to 7
// (of which the memory keeps 4 and 5).
SIMD_INLINE void gatherFeedback(const LaneSources& sources, FeedbackMemory& memory)
{
    Floats low[kLanes];
    Floats high[kLanes];
    for (int v = 0; v < kLanes; ++v) {
        low[v] = Floats::loadUnaligned(sources.pFeedback[v]);
        high[v] = Floats::loadUnaligned(sources.pFeedback[v] + 4);
    }
    transposeLanes(low);
    transposeLanes(high);
    for (int n = 0; n < 4; ++n)
        low[n].store(memory.operators[n]);
    high[0].store(memory.operators[4]);
    high[1].store(memory.operators[5]);
}

// Only the six memory floats go back; the record's floats 6 and 7 are left as they are.
SIMD_INLINE void scatterFeedback(const FeedbackMemory& memory, const LaneSources& sources)
{
    Floats low[kLanes];
    Floats high[kLanes] = {Floats::load(memory.operators[4]), Floats::load(memory.operators[5]),
                           Floats::zero(), Floats::zero()};
    for (int n = 0; n < 4; ++n)
        low[n] = Floats::load(memory.operators[n]);
    transposeLanes(low);
    transposeLanes(high);
    for (int v = 0; v < kLanes; ++v) {
        low[v].storeUnaligned(sources.pFeedback[v]);
        _mm_storel_pi(reinterpret_cast<__m64*>(sources.pFeedback[v] + 4), high[v].v);
    }
}

#else

SIMD_INLINE void gatherFeedback(const LaneSources& sources, FeedbackMemory& memory)
{
    Floats rows[kLanes];
    for (int v = 0; v < kLanes; ++v)
        rows[v] = Floats::loadUnaligned(sources.pFeedback[v]);
    transposeLanes(rows);
    for (int n = 0; n < s_operators; ++n)
        rows[n].store(memory.operators[n]);
}

// The whole record goes back, its two spare floats cleared.
SIMD_INLINE void scatterFeedback(const FeedbackMemory& memory, const LaneSources& sources)
{
    Floats rows[kLanes];
    for (int n = 0; n < s_operators; ++n)
        rows[n] = Floats::load(memory.operators[n]);
    rows[6] = Floats::zero();
    rows[7] = Floats::zero();
    transposeLanes(rows);
    for (int v = 0; v < kLanes; ++v)
        rows[v].storeUnaligned(sources.pFeedback[v]);
}

#endif

// The largest batch that goes through the per-voice kernels, where they were measured to pay: in
// the 4-lane build two voices take more instructions there than in one voices-in-lanes call.
constexpr int s_voiceKernelVoices = kLanes == 4 ? 1 : s_algVoiceKernelVoices;

// Voice v of the batch as the per-voice kernels read it.
SIMD_INLINE AlgVoiceFrames voiceFrames(const VoiceBatch& batch, int v)
{
    const AlgVoiceLanes& voice = *batch.voices[v];
    AlgVoiceFrames frames;
    frames.pFeedback = voice.pFeedback;
    frames.feedbackOperators = 0;
    frames.sharedDepths = 0;
    // Unrolled, so that every offset into the batch and the voice is a constant.
#pragma GCC unroll 6
    for (int n = 0; n < s_operators; ++n) {
#pragma GCC unroll 4
        for (int j = 0; j < s_fields; ++j) {
            const float* pShared = batch.shared[n][j];
            frames.fields[n][j] = pShared != nullptr ? pShared : voice.pOperator[n] + j * s_fieldStride;
        }
        if (!allLanes(cmpEq(Floats::loadUnaligned(frames.fields[n][0]), Floats::zero())))
            frames.feedbackOperators |= static_cast<std::uint8_t>(1u << n);
        if (batch.shared[n][2] != nullptr)
            frames.sharedDepths |= static_cast<std::uint8_t>(1u << n);
    }
    return frames;
}

// Right gain 0.5 x pan + 0.5, left gain the rest; the AVX2 build fuses each multiply-add.
SIMD_INLINE void panInto(Floats output, const float* pPan, Floats& left, Floats& right)
{
    const Floats half = Floats::broadcast(0.5f);
    const Floats rightGain = mulAdd(Floats::loadUnaligned(pPan), half, half);
    left = mulAdd(Floats::broadcast(1.0f) - rightGain, output, left);
    right = mulAdd(rightGain, output, right);
}

// The build's blocks in a steady batch's storage.
#if SIMD_LEVEL == 1
SIMD_INLINE AlgInputBlock& blockOf(SteadyBatch::Input& input)
{
    return input.narrow;
}
SIMD_INLINE FeedbackMemory& memoryOf(SteadyBatch::Memory& memory)
{
    return memory.narrow;
}
#else
SIMD_INLINE AlgInputBlock& blockOf(SteadyBatch::Input& input)
{
    return input.wide;
}
SIMD_INLINE FeedbackMemory& memoryOf(SteadyBatch::Memory& memory)
{
    return memory.wide;
}
#endif

// The voices-in-lanes kernel of the build.
using AcrossKernel = SIMD_CAT(AlgKernel, SIMD_SUFFIX);

// The kernel's outputs, one vector of frames per lane.
SIMD_INLINE void runKernel(const AlgRenderer& renderer, AcrossKernel* pKernel, const AlgInputBlock& input,
                           FeedbackMemory& memory, unsigned feeding, Floats (&outputs)[kLanes])
{
#if SIMD_LEVEL == 1
    const AlgOutputBlock output = pKernel(renderer, input, memory, static_cast<std::uint8_t>(feeding));
#else
    AlgOutputBlock output;
    pKernel(renderer, output, input, memory, static_cast<std::uint8_t>(feeding));
#endif
    for (int i = 0; i < kLanes; ++i)
        outputs[i] = Floats::load(output.frames[i]);
    transposeLanes(outputs);  // now one vector of frames per voice
}

// x brought into [0, 2pi) in every lane, with the operations of the voice step's single-phase
// wrap (x - 2pi round(x / 2pi - 0.5), rounding to nearest).
SIMD_INLINE Floats wrapPhases(Floats x)
{
    const Floats twoPi = Floats::broadcast(6.2831855f);
    const Floats scaled = x / twoPi - Floats::broadcast(0.5f);
#if SIMD_LEVEL == 1
    const Floats turns = _mm_cvtepi32_ps(_mm_cvtps_epi32(scaled.v));
#else
    const Floats turns = _mm256_cvtepi32_ps(_mm256_cvtps_epi32(scaled.v));
#endif
    return x - twoPi * turns;
}

// Operator n's amplitude fields in a step of a batch that walks curves: frame i of each curving
// lane is the curve at its progress plus the frame's share (held at 1), times the frame's level
// scale, held at 1, as the voice step computes it; `levelAt` draws the curves of frame i's
// positions. The progress moves on, and the batch keeps the last two levels for its envelopes.
template <class LevelAt>
SIMD_INLINE void walkCurves(SteadyBatch& steady, int n, AlgInputBlock& input, LevelAt levelAt)
{
    alignas(32) float progress[8];
    for (int v = 0; v < kLanes; ++v) {
        progress[v] = static_cast<float>(steady.positions[n][v]);
        steady.positions[n][v] += steady.steps[n][v];
    }
    const Floats position = Floats::load(progress);
    const Floats frameStep = Floats::load(steady.frameSteps[n]);
    const Floats one = Floats::broadcast(1.0f);
    const bool bEveryLane = steady.curveLanes[n] == (1u << kLanes) - 1;
    Floats curving = Floats::zero();
    if (!bEveryLane)
        for (int f = 0; f < EnvelopeSegment::s_familyCount; ++f)
            curving = curving | Floats::load(reinterpret_cast<const float*>(steady.familyLanes[n][f]));
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; ++i) {
        const Floats x = min(mulAdd(frameStep, Floats::load(steady.rates[n][i]), position), one);
        const Floats level = levelAt(x);
        if (i >= kLanes - 2)
            level.store(steady.lastLevels[n][i - (kLanes - 2)]);
        Floats amplitude = min(Floats::load(steady.levelScales[n][i]) * level, one);
        if (!bEveryLane)
            amplitude = select(curving, amplitude, Floats::load(input.frames[i][n].amplitude));
        amplitude.store(input.frames[i][n].amplitude);
    }
}

// Operator n's curves, of one family (the common case: the voices of a batch struck together
// walk the same stage) or of several, each lane taking its own family's.
SIMD_INLINE void walkCurves(SteadyBatch& steady, int n, AlgInputBlock& input)
{
    using Family = EnvelopeSegment::Family;
    const Floats coefficient = Floats::load(steady.coefficients[n]);
    const Floats weight = Floats::load(steady.weights[n]);
    const Floats start = Floats::load(steady.starts[n]);
    const unsigned families = steady.families[n];
    const auto one = [&](auto family) {
        walkCurves(steady, n, input, [&](Floats x) {
            return familyCurve(decltype(family)::value, x, coefficient, weight, start);
        });
    };
    switch (families) {
    case 1u << static_cast<int>(Family::Log):
        one(std::integral_constant<Family, Family::Log>{});
        return;
    case 1u << static_cast<int>(Family::Line):
        one(std::integral_constant<Family, Family::Line>{});
        return;
    case 1u << static_cast<int>(Family::Exp):
        one(std::integral_constant<Family, Family::Exp>{});
        return;
    case 1u << static_cast<int>(Family::Exp16):
        one(std::integral_constant<Family, Family::Exp16>{});
        return;
    default:
        break;
    }
    walkCurves(steady, n, input, [&](Floats x) {
        Floats level = Floats::zero();
        for (int f = 0; f < EnvelopeSegment::s_familyCount; ++f)
            if ((families & (1u << f)) != 0)
                level = select(Floats::load(reinterpret_cast<const float*>(steady.familyLanes[n][f])),
                               familyCurve(static_cast<Family>(f), x, coefficient, weight, start), level);
        return level;
    });
}

// The voices-in-lanes step of a batch too large for the per-voice kernels, through the given
// blocks; answers the operators that may feed back.
SIMD_INLINE unsigned runAcross(const AlgRenderer& renderer, AcrossKernel* pKernel, const VoiceBatch& batch,
                               AlgInputBlock& input, FeedbackMemory& memory, float* pLeft, float* pRight)
{
    const int count = batch.count;
    // Empty lanes write their memory here. It lives on the stack, so two engines rendering on two
    // threads never share it.
    alignas(32) float scratchFeedback[8] = {};
    // The filled lanes and the empty ones in loops of their own. One loop choosing per lane between
    // a voice and the silent record would let the compiler read the voice records with masked
    // loads through a null pointer for every empty lane, each load costing a microcode assist.
    LaneSources sources;
    for (int v = 0; v < count; ++v) {
        const AlgVoiceLanes* pVoice = batch.voices[v];
        SOLVANE_ASSERT(pVoice != nullptr);
        for (int n = 0; n < s_operators; ++n)
            sources.pOperator[v][n] = pVoice->pOperator[n];
        sources.pFeedback[v] = pVoice->pFeedback;
    }
    for (int v = count; v < kLanes; ++v) {
        for (int n = 0; n < s_operators; ++n)
            sources.pOperator[v][n] = s_silentOperator;
        sources.pFeedback[v] = scratchFeedback;
    }

    gatherOperators(sources, batch, input);
    const unsigned feeding = feedingOperators(batch);
    gatherFeedback(sources, memory);

    Floats outputs[kLanes];
    runKernel(renderer, pKernel, input, memory, feeding, outputs);

    scatterFeedback(memory, sources);

    Floats left = Floats::zero();
    Floats right = Floats::zero();
    for (int v = 0; v < count; ++v)
        panInto(outputs[v], batch.voices[v]->pPan, left, right);
    left.storeUnaligned(pLeft);
    right.storeUnaligned(pRight);
    return feeding;
}

}  // namespace

}  // namespace SIMD_NS

void AlgRenderer::SIMD_NAME(run)(const VoiceBatch& batch, float* pLeft, float* pRight) const
{
    using namespace SIMD_NS;
    const int count = batch.count;
    SOLVANE_ASSERT(count >= 0 && count <= kLanes);
    const auto pKernel = SIMD_CAT(_pKernel, SIMD_SUFFIX);
    if (count == 0 || pKernel == nullptr) {
        Floats::zero().storeUnaligned(pLeft);
        Floats::zero().storeUnaligned(pRight);
        return;
    }

    const auto pVoiceKernel = SIMD_CAT(_pVoiceKernel, SIMD_SUFFIX);
    if (count <= std::min(_voiceKernelLimit, s_voiceKernelVoices) && pVoiceKernel != nullptr) {
        OperatorStepSettings settings;
        readStepSettings(settings);
        AlgVoiceFrames voices[s_algVoiceKernelVoices];
        for (int v = 0; v < count; ++v)
            voices[v] = voiceFrames(batch, v);
        alignas(32) float outputs[s_algVoiceKernelVoices][kLanes];
        pVoiceKernel(settings, voices, count, &outputs[0][0]);
        Floats left = Floats::zero();
        Floats right = Floats::zero();
        for (int v = 0; v < count; ++v)
            panInto(Floats::load(outputs[v]), batch.voices[v]->pPan, left, right);
        left.storeUnaligned(pLeft);
        right.storeUnaligned(pRight);
        return;
    }

    AlgInputBlock input;
    FeedbackMemory memory;
    runAcross(*this, pKernel, batch, input, memory, pLeft, pRight);
}

void AlgRenderer::SIMD_NAME(runTakingSteady)(const VoiceBatch& batch, std::uint8_t moving,
                                             SteadyBatch& steady, float* pLeft, float* pRight) const
{
    using namespace SIMD_NS;
    const int count = batch.count;
    const auto pKernel = SIMD_CAT(_pKernel, SIMD_SUFFIX);
    const auto pVoiceKernel = SIMD_CAT(_pVoiceKernel, SIMD_SUFFIX);
    steady.count = 0;
    if (count == 0 || pKernel == nullptr ||
        (count <= std::min(_voiceKernelLimit, s_voiceKernelVoices) && pVoiceKernel != nullptr)) {
        SIMD_NAME(run)(batch, pLeft, pRight);
        return;
    }

    steady.feeding = static_cast<std::uint8_t>(
        runAcross(*this, pKernel, batch, blockOf(steady.input), memoryOf(steady.memory), pLeft, pRight));
    steady.moving = moving;
    steady.curving = 0;
    steady.walked = 0;
    // Each voice's running phases and the advances of its frames, in its lane; the empty lanes
    // stand still at 0.
    for (int n = 0; n < s_operators; ++n) {
        Floats::zero().store(steady.phases[n]);
        Floats::zero().store(steady.firstIncrements[n]);
        for (int i = 0; i < kLanes; ++i)
            Floats::zero().store(steady.advances[n][i]);
    }
    for (int v = 0; v < count; ++v) {
        const AlgVoiceLanes& voice = *batch.voices[v];
        steady.pFeedback[v] = voice.pFeedback;
        steady.pPhases[v] = voice.pPhases;
        steady.pPan[v] = voice.pPan;
        const Floats factor = Floats::load(voice.pDetuneFactor);
        for (int n = 0; n < s_operators; ++n) {
            alignas(32) float advance[8];
            (factor * Floats::load(voice.pIncrements[n])).store(advance);
            for (int i = 0; i < kLanes; ++i)
                steady.advances[n][i][v] = advance[i];
            steady.firstIncrements[n][v] = voice.pIncrements[n][0];
            steady.phases[n][v] = voice.pPhases[n];
        }
    }
    steady.count = static_cast<std::int8_t>(count);
}

void AlgRenderer::SIMD_NAME(runSteady)(SteadyBatch& steady, float* pLeft, float* pRight) const
{
    using namespace SIMD_NS;
    AlgInputBlock& input = blockOf(steady.input);
    FeedbackMemory& memory = memoryOf(steady.memory);
    for (int n = 0; n < s_operators; ++n) {
        const Floats phase = Floats::load(steady.phases[n]);
        if ((steady.moving & (1u << n)) == 0) {
            // An operator that is off keeps its phase fields; its running phase is wrapped again.
            wrapPhases(phase).store(steady.phases[n]);
            continue;
        }
        // Frame i: the running phase plus the frames' advance, less one frame's increment; then
        // the running phase moves on by the whole step.
        const Floats first = Floats::load(steady.firstIncrements[n]);
#pragma GCC unroll 8
        for (int i = 0; i < kLanes; ++i)
            (phase + Floats::load(steady.advances[n][i]) - first).store(input.frames[i][n].phase);
        wrapPhases(phase + Floats::load(steady.advances[n][kLanes - 1])).store(steady.phases[n]);
        if ((steady.curving & (1u << n)) != 0)
            walkCurves(steady, n, input);
    }
    if (steady.curving != 0) {
        --steady.curveSteps;
        ++steady.walked;
    }

    Floats outputs[kLanes];
    runKernel(*this, SIMD_CAT(_pKernel, SIMD_SUFFIX), input, memory, steady.feeding, outputs);

    // The voices' own records follow: their memories and running phases. The filled lanes and the
    // empty ones in loops of their own, as in runAcross: one loop choosing per lane would let the
    // compiler read the records' pointers with masked loads.
    LaneSources sources;
    alignas(32) float scratch[8];
    const int count = steady.count;
    for (int v = 0; v < count; ++v)
        sources.pFeedback[v] = steady.pFeedback[v];
    for (int v = count; v < kLanes; ++v)
        sources.pFeedback[v] = scratch;
    scatterFeedback(memory, sources);
    FeedbackMemory phases;
    for (int n = 0; n < s_operators; ++n)
        Floats::load(steady.phases[n]).store(phases.operators[n]);
    for (int v = 0; v < count; ++v)
        sources.pFeedback[v] = steady.pPhases[v];
    scatterFeedback(phases, sources);

    Floats left = Floats::zero();
    Floats right = Floats::zero();
    for (int v = 0; v < count; ++v)
        panInto(outputs[v], steady.pPan[v], left, right);
    left.storeUnaligned(pLeft);
    right.storeUnaligned(pRight);
}

}  // namespace Synth
