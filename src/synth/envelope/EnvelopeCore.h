#pragma once

#include "render/envelope/EnvelopeSegment.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/groups/KeyScalingGroup.h"

#include <cstdint>

namespace Synth {

class ModProvider;
class Note;
class OversamplingFilterCache;

// The state of one envelope: each of a voice's six operator envelopes, and the core of the
// modulation envelope. Stages run 1 "Delay", 2 "Attack", 3 "Decay 1", 4 "Decay 2", 5 "Sust",
// 6 release and 7 end. It keeps the stage, the segment the step is on, the de-click fade, and the
// velocity, keyboard and release scalings of rates and levels, which it recomputes from its group
// when a note starts or the group's change mask names them.
//
// The step moves through the stages once per lane width of frames: every timed stage lasts a
// whole number of steps (at least 8 frames, except a delay, which may take none), so a stage
// boundary never falls inside a step; the rounding remainder is carried into the next stage.
// Stage changes and set-ups are scalar and happen between steps; the per-frame work is the
// vector step of each build (EnvelopeCore.simd.cpp).
//
// An operator envelope knows its voice (for the note, the velocity scale of its operator and its
// rate-modulation source); the modulation envelope's core has none and is scaled and fed by its
// runtime (EnvelopeRuntime). The two kinds differ in their levels: an operator envelope is
// unipolar with levels floored at 2^-16; the modulation envelope is bipolar, its curves floored
// at 2^-10 on either side and split in two parts where a segment crosses zero.
class alignas(32) EnvelopeCore
{
public:
    // Bits of the flags byte; 0x08 and 0x10 are the segment's direction bits (EnvelopeSegment).
    static constexpr std::uint8_t s_flagReleasing = 0x01;
    static constexpr std::uint8_t s_flagFinished = 0x02;  // the end stage at release level 0
    static constexpr std::uint8_t s_flagRetrigger = 0x04;
    static constexpr std::uint8_t s_modEnvIndex = EnvelopeGroup::s_modEnvIndex;
    static constexpr std::uint8_t s_firstStage = EnvelopeGroup::Delay;
    static constexpr std::uint8_t s_attackStage = EnvelopeGroup::Attack;
    static constexpr std::uint8_t s_decay1Stage = EnvelopeGroup::Decay1;
    static constexpr std::uint8_t s_decay2Stage = EnvelopeGroup::Decay2;
    static constexpr std::uint8_t s_sustainStage = EnvelopeGroup::Sustain;
    static constexpr std::uint8_t s_releaseStage = 6;
    static constexpr std::uint8_t s_endStage = 7;
    // No timed stage is shorter than this, in frames (a delay may be 0).
    static constexpr std::int32_t s_minStageFrames = 8;
    // The lowest levels the two curve functions work with.
    static constexpr float s_curveFloor = 0x1p-10f;
    static constexpr float s_curveFloorFine = 0x1p-16f;

    // What the step keeps within a stage; cleared whenever the envelope starts over.
    struct StageState
    {
        double position = 0.0;  // progress through the segment: 0 not set up yet, 1 or more over
        double baseStep = 0.0;  // progress per step at rate 1
        double step = 0.0;      // progress per step with the rate multiplier
        // The modulation envelope walks its curve apart from its progress: a segment that
        // crosses zero runs as two parts, each from 0 to 1.
        double curvePosition = 0.0;
        double curveBaseStep = 0.0;
        double curveStep = 0.0;
        // Per frame at rate 1: of the progress (operator), of the curve position (modulation).
        float frameStep = 0.0f;
        float carry = 0.0f;  // frames of rounding carried into the next stage
        // The de-click fade: the output leaves a straight line from the level before a jump
        // toward the new segment over 2^fadeExponent frames.
        float fadeStart = 0.0f;
        float fadeSlope = 0.0f;
        std::int16_t fadeLeft = 0;
        std::int16_t fadeExponent = 0;
        // The modulation envelope's two-part segment: part 1 toward zero, part 2 away from it.
        float partLog2[2] = {0.0f, 0.0f};
        std::int32_t partFrames[2] = {0, 0};
        float partEnd[2] = {0.0f, 0.0f};
        float partStart2 = 0.0f;
        std::uint8_t bTwoPart = 0;
        std::uint8_t bInPart2 = 0;
        // The steps an operator envelope's next steps may take along the segment's curve alone
        // (no control step among them): set by its full step, counted down by the inlined one.
        std::int32_t curveSteps = 0;
        EnvelopeSegment segment;  // its flags byte is the envelope's flags byte
    };

    // What a step renders once the stages are settled.
    enum class StepKind : std::uint8_t
    {
        Hold,   // a held level (sustain, end): no curve, no fade, no progress
        Zero,   // the delay: 0 with the fade
        Curve,  // a segment curve with the fade
    };

    // index: 0..5 for an operator envelope (pVoice its voice), 6 for the modulation envelope
    // (pVoice null).
    EnvelopeCore(std::uint8_t index, EnvelopeGroup& group, const OversamplingFilterCache& rateRecord,
                 ModProvider* pVoice);

    // Idle: stage 1, not releasing, kernel values and stage counters zero; the levels stay.
    void reset();
    // A voice starts a note: the scalings are recomputed for it, and with bRestart the envelope
    // starts over at stage 1 from the level it has reached (legato passes false). Answers the
    // amplitude scale as it was before, so that the caller can glide from the old to the new.
    float noteOn(const Note& note, bool bRestart);
    // The note-off: stage 6 with the release rate scaled by the release velocity ("Vel Off Rate
    // Scale"; a note without a release velocity scales nothing). Nothing when already releasing.
    void release(const Note& note);
    // Recomputes the operator envelope's scalings named by `mask` (EnvelopeGroup's bits; 63 all)
    // from its voice's note.
    void updateScaling(std::uint8_t mask);

    // The segment curve of the present curve type between levels `from` (0 there) and `to` (1
    // there) at level x. Both ends are floored (2^-10 coarse, 2^-16 fine); equal ends give 0, as
    // does "Lin", which the kernels draw without it.
    float curveValue(float x, float from, float to) const;
    float curveValueFine(float x, float from, float to) const;

    // The keyboard scaling value u of `key` by a key-scaling group's values: the key's distance
    // from the breakpoint in 127ths times the side's amount, squared with its sign on an "Exp"
    // side.
    static float keyScalingValue(const KeyScalingGroup::Values& values, int key);

    // One step of an operator envelope in the build named by the suffix: writes its 4 (SSE) or 8
    // values to pOut (32-byte aligned), before the amplitude scale. bTick re-reads the rate
    // modulation (control steps).
    void stepOperatorSSE(bool bTick, float* pOut);
    void stepOperatorAVX(bool bTick, float* pOut);
    void stepOperatorAVX2(bool bTick, float* pOut);
    // The same step with its two common cases inlined into the caller, for the voice step
    // (defined in synth/voice/OperatorEnvelopeStep.h).
    inline void stepOperatorInlineSSE(bool bTick, float* pOut);
    inline void stepOperatorInlineAVX(bool bTick, float* pOut);
    inline void stepOperatorInlineAVX2(bool bTick, float* pOut);
    // One step of the modulation envelope: pOut takes the values times the amplitude scale,
    // clamped to -1..1; bUpdate re-reads the rate modulation from `provider`.
    void stepModEnvSSE(bool bUpdate, ModProvider& provider, float* pOut);
    void stepModEnvAVX(bool bUpdate, ModProvider& provider, float* pOut);
    void stepModEnvAVX2(bool bUpdate, ModProvider& provider, float* pOut);
    // Sets up the present timed stage for steps of the build's lane count (the step calls it when
    // the progress is 0).
    void startSegmentSSE() { startSegment(4); }
    void startSegmentAVX() { startSegment(8); }
    void startSegmentAVX2() { startSegment(8); }
    void startSegment(int lanes);

    // Whether the envelope holds its sustain. Its step is then the sustain level in every lane,
    // which holdSustain writes (to `lanes` floats at pOut) without a stage walk or a curve.
    bool isHoldingSustain() const { return _stageNumber == s_sustainStage; }
    float getSustainLevel() const { return _group.getValues().sustainLevel.load(); }
    void holdSustain(float* pOut, int lanes)
    {
        const float level = getSustainLevel();
        for (int k = 0; k < lanes; ++k)
            pOut[k] = level;
        _kernelValues[0] = level;
        _kernelValues[1] = level;
    }

    std::uint8_t getIndex() const { return _index; }
    std::uint8_t getFlags() const { return _stage.segment.flags; }
    std::uint8_t getStage() const { return _stageNumber; }
    bool isReleasing() const { return (getFlags() & s_flagReleasing) != 0; }
    bool isFinished() const { return (getFlags() & s_flagFinished) != 0; }
    bool isModEnv() const { return _index == s_modEnvIndex; }
    float getVelocityAmpFactor() const { return _velocityAmpFactor; }
    float getKeyAmpFactor() const { return _keyAmpFactor; }
    float getAmplitudeScale() const { return _amplitudeScale; }
    float getVelocityRateFactor() const { return _velocityRateFactor; }
    float getReleaseRateFactor() const { return _releaseRateFactor; }
    float getKeyRateFactor() const { return _keyRateFactor; }
    float getRateScale() const { return _rateScale; }
    EnvelopeGroup& getGroup() const { return _group; }
    const OversamplingFilterCache& getRateRecord() const { return _rateRecord; }

    // Step state.
    StageState& stageState() { return _stage; }
    const StageState& stageState() const { return _stage; }
    // The rate vectors: lane k holds multiplier x k; 0 for rising segments, 1 for falling ones.
    const float* rateLanes(int falling) const { return _rateLanes[falling]; }
    // The last two values of the previous step (lanes L-2 and L-1), before the amplitude scale.
    float& kernelValue(int i) { return _kernelValues[i]; }
    void setStage(std::uint8_t stage)
    {
        _stageNumber = stage;
        _stage.curveSteps = 0;
    }
    void setFlags(std::uint8_t flags)
    {
        _stage.segment.flags = flags;
        _stage.curveSteps = 0;
    }

private:
    friend class EnvelopeRuntime;

    // Stage 1 with the stage counters cleared and the releasing and kernel bits off; the levels and
    // the kernel values stay.
    void startOver();
    void setReleaseFromVelocity(float velOffRateScale, const Note& note);
    void updateRateScale() { _rateScale = _releaseRateFactor * _velocityRateFactor * _keyRateFactor; }
    // Every factor 1.0 (no note).
    void setNeutral();
    float curve(float x, float from, float to, float floor) const;
    // How many steps from the present one on run in the middle of a timed stage's curve with no
    // fade, so that a step need not look at the stage (0 when it must).
    std::int32_t countCurveSteps() const;

    // Moves through the stages until one renders this step (several may end within one call);
    // answers what it renders, with the level of a held stage in holdLevel.
    StepKind settleStage(int lanes, bool bTick, int level, ModProvider* pRateSource, float& holdLevel);
    // The rate vectors from the rate-modulation source, read in the build of `level`.
    void refreshRates(int level, ModProvider* pRateSource);
    void applyRate();
    void armFade(int exponent);
    void resumeAttack(float level);
    void setupModEnvCurve(float target, std::int32_t frames, int lanes);
    void enterPart(int part, int lanes);
    void resetRates();
    void resetRatesIfModulated();

    alignas(32) float _rateLanes[2][8] = {};
    StageState _stage;
    const std::uint8_t _index;
    std::uint8_t _stageNumber = s_firstStage;
    float _velocityAmpFactor = 1.0f;
    float _keyAmpFactor = 1.0f;
    float _amplitudeScale = 1.0f;
    float _velocityRateFactor = 1.0f;
    float _releaseRateFactor = 1.0f;
    float _keyRateFactor = 1.0f;
    float _rateScale = 1.0f;
    EnvelopeGroup& _group;
    float _kernelValues[2] = {0.0f, 0.0f};
    const OversamplingFilterCache& _rateRecord;
    ModProvider* const _pVoice;
};

}  // namespace Synth
