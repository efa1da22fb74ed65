// One step of a voice in one build: its modulators, the note values of its unison group, its
// detune and pan, the control step's work, and its six operators.

#include "SIMD/FastMathLanes.h"
#include "records/ModValueLanes.h"
#include "render/RenderLanes.h"
#include "synth/EditorNotifier.h"
#include "synth/PartEngine.h"
#include "synth/modulation/ModRoutingSum.h"
#include "synth/voice/NoteSourceLanes.h"
#include "synth/voice/OperatorEnvelopeStep.h"
#include "synth/voice/Voice.h"
#include "synth/voice/VoiceModState.h"

#include <bit>
#include <cstdint>

namespace Synth {

namespace SIMD_NS {
namespace {

SIMD_INLINE Floats clamp(Floats x, float low, float high)
{
    return min(max(x, Floats::broadcast(low)), Floats::broadcast(high));
}

// x brought into [0, 2pi): x - 2pi round(x / 2pi - 0.5), rounding to nearest as the render does.
// One float at a time, as each operator's phase is stored: a vector load of all six right after
// their single stores would wait for every store to reach the cache.
// Whole 4-lane vectors of the one value, so that no conversion merges into a register's old
// lanes and no lane computes anything but the phase.
SIMD_INLINE float wrapPhase(float x)
{
    const __m128 value = _mm_set1_ps(x);
    const __m128 twoPi = _mm_set1_ps(6.2831855f);
    const __m128 turns =
        _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_sub_ps(_mm_div_ps(value, twoPi), _mm_set1_ps(0.5f))));
    return _mm_cvtss_f32(_mm_sub_ps(value, _mm_mul_ps(twoPi, turns)));
}

// 2^x, skipped (exactly 1) when every lane of x is 0: the common case without modulation.
SIMD_INLINE Floats pow2OrOne(Floats x)
{
    if (allLanes(cmpEq(x, Floats::zero())))
        return Floats::broadcast(1.0f);
    return asFloats(fastPow2Bits(x));
}

// Equal to the bit: a NaN never matches, a signed zero matches only itself.
SIMD_INLINE bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The same for every lane: equal values of equal signs (so no NaN, and a zero only matches its
// own sign).
SIMD_INLINE bool sameLanes(Floats a, Floats b)
{
    return allLanes(cmpEq(a, b)) && !anyLane(a ^ b);
}

// Frame k's phase of `op`: the running phase plus the increments to frame k at the pitch whose
// frequency factor is `factor`, less one frame's increment; the running phase moves on by the
// step and is wrapped.
SIMD_INLINE void advancePhase(VoiceOperator& op, float& phase, Floats factor)
{
    const float* pIncrements = op.lanes(VoiceOperator::Lane::PhaseIncrement);
    const Floats advance = factor * Floats::load(pIncrements);
    (Floats::broadcast(phase) + advance - Floats::broadcast(pIncrements[0]))
        .store(op.lanes(VoiceOperator::Lane::Phase));
    phase = wrapPhase(phase + lastLane(advance, kLanes));
}

// The sum of one of the voice's own destinations over its terms, as sumRoutingTerms adds them for
// this voice, with the note's own sources (the default routing's key to pan among them) read
// inline instead of through the provider.
SIMD_INLINE Floats sumVoiceTerms(Voice& voice, const ModRoutingTerm* pTerms, int count)
{
    Floats sum = Floats::zero();
    for (int i = 0; i < count; ++i) {
        const ModRoutingTerm& term = pTerms[i];
        Floats value;
        if (term.source > 7) {
            value = noteSourceValue(voice.getNote(), term.source, term.polarity);
        } else {
            alignas(32) float lanes[8];
            voice.SIMD_NAME(getModSource)(term.source, term.polarity, false, lanes);
            value = Floats::load(lanes);
        }
        // One fused multiply-add per term in the AVX2 build; a product and a sum elsewhere.
        sum = mulAdd(value, Floats::broadcast(term.amount), sum);
    }
    return sum;
}

}  // namespace
}  // namespace SIMD_NS

// One operator's step: its envelope, its own pitch and amplitude modulation, and the four vectors
// the algorithm step reads (feedback amount, phase, depth, output level). Inlined into the voice
// step, which calls it six times a step for every voice.
SIMD_INLINE bool Voice::SIMD_NAME(renderOperator)(int index, const VoiceStepPlan& plan, bool bTick,
                                                  const float* pDetuneFactor, OperatorEnvelopeFeed* pFeed)
{
    using namespace SIMD_NS;
    using Lane = VoiceOperator::Lane;
    VoiceOperator& op = _operators[index];
    const VoiceStepPlan::Operator& settings = plan.operators[index];
    VoiceOperator::SteadyLevel& steady = op.steadyLevel();
    if (!settings.bOn) {
        // An operator that is off is silent and never keeps the voice alive.
        Floats::zero().store(op.lanes(Lane::Amplitude));
        steady.bHeld = 0;
        // Its phase stands still, wrapped again as every step wraps every phase.
        _phases[index] = wrapPhase(_phases[index]);
        return true;
    }

    EnvelopeCore& envelope = _envelopes[index];
    const float* pAmplitude = _pPart->getOperatorAmplitudeLanes(index);
    VoiceOperator::LevelGlide& glide = op.levelGlide();
    // A plain operator (nothing routed, no bend, feedback and depth shared) outside the editor's
    // feed, which takes the long way because it pushes levels.
    if (plan.isPlain(index) && pFeed == nullptr) {
        // A steady one: its level is the one it computed last step from the same sustain, scale
        // and amplitude frames (see SteadyLevel), and its pitch is the voice's detune.
        if (steady.bHeld != 0 && envelope.isHoldingSustain() &&
            sameBits(envelope.getSustainLevel(), steady.sustain) &&
            sameBits(envelope.getAmplitudeScale(), steady.scale) &&
            sameLanes(Floats::load(pAmplitude), Floats::load(steady.amplitude))) {
            advancePhase(op, _phases[index], Floats::load(pDetuneFactor));
            return settings.bModulator || envelope.isFinished();
        }
        // Without a pitch glide or a level glide left, the long way below computes its level
        // and phase with these same operations.
        if (op.getGlideOffset() == 0.0f && (_note.getStartKind() == Note::StartKind::New ||
                                            (glide.bSettled != 0 && glide.current == glide.target))) {
            alignas(32) float levels[8];
            envelope.SIMD_NAME(stepOperatorInline)(bTick, levels);
            const Floats amplitude = Floats::load(pAmplitude);
            const float scale = envelope.getAmplitudeScale();
            min(Floats::broadcast(scale) * amplitude * Floats::load(levels), Floats::broadcast(1.0f))
                .store(op.lanes(Lane::Amplitude));
            advancePhase(op, _phases[index], Floats::load(pDetuneFactor));
            if (envelope.isHoldingSustain()) {
                steady.bHeld = 1;
                steady.sustain = levels[0];
                steady.scale = scale;
                amplitude.store(steady.amplitude);
            }
            return settings.bModulator || envelope.isFinished();
        }
    }

    // Feedback and depth are the voice's own only when it modulates them; the batch reads the
    // part's shared values otherwise.
    if (!plan.sharesFeedback(index)) {
        const int destination = VoiceStepPlan::s_destinationFeedback + index;
        const Floats sum = sumVoiceTerms(*this, plan.getTerms(destination), plan.getTermCount(destination));
        clamp(Floats::broadcast(settings.feedback) + sum, 0.0f, 1.0f).store(op.lanes(Lane::FeedbackAmount));
    }
    if (!plan.sharesDepth(index)) {
        const int destination = VoiceStepPlan::s_destinationDepth + index;
        const Floats sum = sumVoiceTerms(*this, plan.getTerms(destination), plan.getTermCount(destination));
        clamp(Floats::load(_pPart->getOperatorDepthLanes(index)) + sum, 0.0f, 1.0f)
            .store(op.lanes(Lane::Depth));
    }

    // The operator's own modulation: pitch in octaves (from the voice's detune), amplitude in log2
    // gain. Without any, the pitch stays the voice's detune and the gain exactly 1, which the step
    // then neither computes nor applies.
    Floats pitch = Floats::load(_detunePan);
    Floats gainExponent = Floats::zero();
    bool bPitchMoved = false;
    bool bGain = false;
    for (int r = 0; r < settings.routeCount; ++r) {
        const VoiceStepPlan::Route& route = settings.routes[r];
        const int source = route.source;
        // The LFOs and the sample-and-hold wait for their delay (and fade in as it ends).
        if ((source == 0 || source == 1 || source == 3) && isModulatorSilent(source))
            continue;
        alignas(32) float value[8];
        SIMD_NAME(getModSource)(source, 0, false, value);
        const Floats v = Floats::load(value);
        if (route.pitchAmount != 0.0f) {
            pitch =
                mulAdd(Floats::broadcast(route.pitchAmount), applyPolarity(v, route.pitchPolarity), pitch);
            bPitchMoved = true;
        }
        if (route.gainAmount != 0.0f) {
            gainExponent = mulAdd(Floats::broadcast(route.gainAmount), applyPolarity(v, route.ampPolarity),
                                  gainExponent);
            bGain = true;
        }
    }

    alignas(32) float levels[8];
    envelope.SIMD_NAME(stepOperatorInline)(bTick, levels);
    if (pFeed != nullptr)
        pFeed->push(levels, kLanes);

    // The level scale: the envelope's velocity and key scaling, reached by a glide after a
    // restarted note changed it.
    Floats scale;
    const bool bEnvelopeScale = _note.getStartKind() == Note::StartKind::New ||
                                (glide.bSettled != 0 && glide.current == glide.target);
    if (bEnvelopeScale) {
        scale = Floats::broadcast(envelope.getAmplitudeScale());
    } else if (glide.current == glide.target) {
        scale = Floats::broadcast(glide.current);
        glide.bSettled = 1;
    } else {
        scale = rampToward(glide.current, glide.target);
        glide.current = lastLane(scale, kLanes);
        glide.bSettled = 0;
    }
    const Floats amplitude = Floats::load(pAmplitude);
    Floats level = scale * amplitude * Floats::load(levels);
    if (bGain)
        level = level * pow2OrOne(gainExponent);
    min(level, Floats::broadcast(1.0f)).store(op.lanes(Lane::Amplitude));

    // A "Fixed" operator keeps its frequency under pitch bend.
    if (settings.bBend) {
        pitch = pitch + Floats::broadcast(plan.pitchBend);
        bPitchMoved = true;
    }

    if (const float offset = op.getGlideOffset(); offset != 0.0f) {
        // The portamento offset moves toward 0 and stops there.
        Floats moved = Floats::broadcast(offset) + Floats::load(op.lanes(Lane::GlideRamp));
        moved = offset >= 0.0f ? max(moved, Floats::zero()) : min(moved, Floats::zero());
        op.setGlideOffset(lastLane(moved, kLanes));
        pitch = pitch + moved;
        bPitchMoved = true;
    }

    advancePhase(op, _phases[index], bPitchMoved ? pow2OrOne(pitch) : Floats::load(pDetuneFactor));

    // The next step may keep this level when it finds the same inputs: a sustain held (its level
    // is what the envelope wrote: settleStage's hold writes the same), the envelope's own scale,
    // nothing routed and no glide left. A level or pitch glide ends within the step that reaches
    // its target, so the step after it holds.
    // Only a sustain is held, and once left (a release) it comes back only with a start, which
    // drops the held level; the shortcut asks for the sustain as well.
    if (envelope.isHoldingSustain()) {
        steady.bHeld = static_cast<std::uint8_t>(bEnvelopeScale && settings.routeCount == 0 &&
                                                 op.getGlideOffset() == 0.0f);
        steady.sustain = levels[0];
        steady.scale = envelope.getAmplitudeScale();
        amplitude.store(steady.amplitude);
    }

    // A modulator never holds the voice; a carrier does until its envelope has ended at level 0.
    return settings.bModulator || envelope.isFinished();
}

void Voice::SIMD_NAME(render)(int /*subStep*/, bool bTick, std::uint8_t rateModulatedMask,
                              std::uint8_t perVoiceMask, EditorNotifier* pNotifier)
{
    using namespace SIMD_NS;
    if (bTick)
        applyModulatorCommands();

    // The voice's modulators: every value is computed afresh in this step.
    clearModulatorCache();
    // Most parts run no modulator per voice: the walk over the set bits costs nothing then.
    for (unsigned mask = perVoiceMask; mask != 0; mask &= mask - 1) {
        const int k = std::countr_zero(mask);
        ModSourceEngine& modulator = getOwnModulator(k);
        modulator.clearEvaluated();
        modulator.SIMD_NAME(render)(bTick || _bStarted != 0 || (rateModulatedMask & (1u << k)) != 0);
    }

    // The note values the voices of a unison group share move once per step, through its first
    // voice.
    if (VoiceModState* pModState = _note.getModState();
        pModState != nullptr && pModState->isFirstSlot(_index))
        pModState->getValues().SIMD_NAME(step)();

    const VoiceStepPlan& plan = _pPart->getVoicePlan();
    const PartData& data = *_pData;

    const int detuneTerms = plan.getTermCount(VoiceStepPlan::s_destinationDetune);
    if (detuneTerms > 0 || bTick) {
        Floats x = Floats::broadcast(data.unisonDetune.load());
        if (detuneTerms > 0)
            x = clamp(
                x + sumVoiceTerms(*this, plan.getTerms(VoiceStepPlan::s_destinationDetune), detuneTerms),
                0.0f, 1.0f);
        alignas(32) float amount[8];
        x.store(amount);
        _note.SIMD_NAME(unisonOffset)(amount, _detunePan);
    }

    Floats pan = Floats::broadcast(data.pan.load());
    if (const int panTerms = plan.getTermCount(VoiceStepPlan::s_destinationPan); panTerms > 0)
        pan = clamp(pan + sumVoiceTerms(*this, plan.getTerms(VoiceStepPlan::s_destinationPan), panTerms),
                    -1.0f, 1.0f);
    float* pPan = _detunePan + s_lanes;
    pan.store(pPan);
    if (_note.getStartKind() == Note::StartKind::Retrigger) {
        // A retriggered voice glides from where its pan was to where the new note's pan is, then
        // follows the live pan.
        if (_sampleCounter == 0)
            _panGlide.setEnd(pPan[kLanes - 1]);
        if (!_panGlide.isConstant())
            _panGlide.SIMD_NAME(step)(pPan, true);
    } else {
        // Other notes take the pan at once; the glide remembers it for a later retrigger.
        _panGlide = RampRecord(pPan[kLanes - 1], pPan[kLanes - 1]);
    }

    if (bTick && _bStarted == 0)
        applyControlStep();

    // The frequency factor of the voice's detune, once for the operators whose pitch it alone sets.
    float* const detuneFactor = _detuneFactor;
    pow2OrOne(Floats::load(_detunePan)).store(detuneFactor);

    bool bFinished = true;
    // Unrolled, so that each operator's offsets into the plan and the voice are constants; every
    // voice but the newest renders without the editor's feed, whose tests then fold away.
    // Every operator renders, whatever the others answer.
    if (pNotifier == nullptr) {
#pragma GCC unroll 6
        for (int op = 0; op < 6; ++op)
            bFinished = SIMD_NAME(renderOperator)(op, plan, bTick, detuneFactor, nullptr) && bFinished;
    } else {
#pragma GCC unroll 6
        for (int op = 0; op < 6; ++op)
            bFinished =
                SIMD_NAME(renderOperator)(op, plan, bTick, detuneFactor, s_operatorFeed(pNotifier, op)) &&
                bFinished;
    }
    if (bFinished)
        _state = Finished;

    _sampleCounter += kLanes;
    _bStarted = 0;
}

void Voice::SIMD_NAME(renderStill)(std::uint8_t moving)
{
    using namespace SIMD_NS;
    const Floats factor = Floats::load(_detuneFactor);
#pragma GCC unroll 6
    for (int op = 0; op < 6; ++op) {
        if ((moving & (1u << op)) != 0)
            advancePhase(_operators[op], _phases[op], factor);
        else
            _phases[op] = wrapPhase(_phases[op]);
    }
    _sampleCounter += kLanes;
}

}  // namespace Synth
