#pragma once

#include "render/EnvelopeSegment.h"
#include "synth/params/EnvelopeGroup.h"
#include "synth/params/KeyScalingGroup.h"

#include <cstdint>

namespace Synth {

class ModProvider;
class Note;
class OversamplingFilterCache;

// The state of one envelope: each of a voice's six operator envelopes, and the core of the
// modulation envelope. It keeps the stage (1 "Delay" .. 5 "Sust", 6 "End" once released), the
// segment the kernel is on, the level per lane, and the velocity, keyboard and release scalings
// of rates and levels, which it recomputes from its group when a note starts or the group's
// change mask names them. The per-sample stage progression is the envelope kernels'.
//
// An operator envelope knows its voice (for the note and the velocity scale of its operator); the
// modulation envelope's core has none and is scaled by its runtime (EnvelopeRuntime).
class alignas(32) EnvelopeCore
{
public:
    // Bits of the flags byte; 0x08 and 0x10 are the segment's direction bits (EnvelopeSegment).
    static constexpr std::uint8_t s_flagReleasing = 0x01;
    static constexpr std::uint8_t s_flagFinished = 0x02;  // the end stage at release level 0
    static constexpr std::uint8_t s_flagKernel = s_flagFinished;
    static constexpr std::uint8_t s_flagRetrigger = 0x04;
    static constexpr std::uint8_t s_modEnvIndex = EnvelopeGroup::s_modEnvIndex;
    // Stages run 1 "Delay", 2 "Attack", 3 "Decay 1", 4 "Decay 2", 5 "Sust", 6 "End" (release).
    static constexpr std::uint8_t s_firstStage = EnvelopeGroup::Delay;
    static constexpr std::uint8_t s_sustainStage = EnvelopeGroup::Sustain;
    static constexpr std::uint8_t s_releaseStage = EnvelopeGroup::End;
    // The lowest levels the two curve functions work with.
    static constexpr float s_curveFloor = 0x1p-10f;
    static constexpr float s_curveFloorFine = 0x1p-16f;

    // What the kernels count within a stage; cleared whenever a stage starts over.
    struct StageState
    {
        std::int32_t position = 0;  // samples into the present stage
        std::int32_t length = 0;    // samples of the present stage
        std::int32_t smoothPosition = 0;
        std::int32_t smoothLength = 0;
        EnvelopeSegment segment;  // its flags byte is the envelope's flags byte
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

    std::uint8_t getIndex() const { return _index; }
    std::uint8_t getFlags() const { return _stage.segment.flags; }
    std::uint8_t getStage() const { return _stageNumber; }
    bool isReleasing() const { return (getFlags() & s_flagReleasing) != 0; }
    bool isFinished() const { return (getFlags() & s_flagFinished) != 0; }
    std::uint8_t getCurveType() const { return _stage.segment.curveType; }
    float getVelocityAmpFactor() const { return _velocityAmpFactor; }
    float getKeyAmpFactor() const { return _keyAmpFactor; }
    float getAmplitudeScale() const { return _amplitudeScale; }
    float getVelocityRateFactor() const { return _velocityRateFactor; }
    float getReleaseRateFactor() const { return _releaseRateFactor; }
    float getKeyRateFactor() const { return _keyRateFactor; }
    float getRateScale() const { return _rateScale; }
    EnvelopeGroup& getGroup() const { return _group; }
    const OversamplingFilterCache& getRateRecord() const { return _rateRecord; }

    // Kernel state.
    StageState& stageState() { return _stage; }
    float* levels(int block) { return _levels[block]; }
    float& kernelValue(int i) { return _kernelValues[i]; }
    void setStage(std::uint8_t stage) { _stageNumber = stage; }
    void setFlags(std::uint8_t flags) { _stage.segment.flags = flags; }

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

    alignas(32) float _levels[2][8] = {};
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
