/*
 * Keeps the note-dependent side of an envelope: it moves the stage at note-on and note-off and
 * turns velocity, release velocity and key into factors on rate and level. Apart from the velocity
 * amplitude, which the voice supplies, the factors are powers of two, so a scaling of 0 gives 1.
 * noteOn refreshes them through updateScaling, release replaces just the release factor, and both
 * renew _rateScale. The segment curves use the same fast exponential.
 */
#include "synth/EnvelopeCore.h"

#include "SIMD/FastMath.h"
#include "common/Assert.h"
#include "synth/ModProvider.h"
#include "synth/Note.h"
#include "synth/params/EnvelopeGroup.h"

#include <cmath>
#include <cstdlib>

namespace Synth {

namespace {

constexpr float s_per127 = 0.007874016f;        // 1 / 127
constexpr float s_velocityStep = 0.015873017f;  // 1 / 63

// 2^x by the fast form every scaling uses (exactly 1 at 0).
float exp2Fast(float x)
{
    return _mm_cvtss_f32(FastExp2SSE(_mm_set1_ps(x)));
}

// A velocity as the rate scalings read it: 0 for none (255), else (v - 64) / 63.
float velocityTerm(std::uint8_t velocity)
{
    // Velocity 127 gives 63 / 63 = 1, 64 gives 0 and 1 gives -1; velocity 0 lands slightly lower,
    // at -64 / 63.
    return velocity == Note::s_notReleased ? 0.0f : static_cast<float>(velocity - 64) * s_velocityStep;
}

}  // namespace

EnvelopeCore::EnvelopeCore(std::uint8_t index, EnvelopeGroup& group,
                           const OversamplingFilterCache& rateRecord, ModProvider* pVoice)
    : _index(index), _group(group), _rateRecord(rateRecord), _pVoice(pVoice)
{
    SOLVANE_ASSERT(index <= s_modEnvIndex);
    // The modulation envelope alone has no voice, so updateScaling, and with it noteOn, is for
    // indices 0 to 5.
    SOLVANE_ASSERT((pVoice == nullptr) == (index == s_modEnvIndex));
    SOLVANE_ASSERT(reinterpret_cast<std::uintptr_t>(_levels) % 32 == 0);
}

void EnvelopeCore::startOver()
{
    // The fresh StageState below also wipes the segment, so flags and curve type are saved first;
    // the retrigger and direction bits survive.
    const std::uint8_t flags = _stage.segment.flags;
    const std::uint8_t curveType = _stage.segment.curveType;
    _stage = StageState{};
    _stage.segment.flags = flags & static_cast<std::uint8_t>(~(s_flagReleasing | s_flagKernel));
    _stage.segment.curveType = curveType;
    _stageNumber = s_firstStage;
}

void EnvelopeCore::reset()
{
    startOver();
    _kernelValues[0] = 0.0f;
    _kernelValues[1] = 0.0f;
}

float EnvelopeCore::noteOn(const Note& note, bool bRestart)
{
    // A release factor left by the previous note would otherwise enter the new rate scale.
    _releaseRateFactor = 1.0f;
    const float previousScale = _amplitudeScale;
    std::uint8_t flags = _stage.segment.flags & static_cast<std::uint8_t>(~s_flagRetrigger);
    if (note.getStartKind() == Note::StartKind::Retrigger)
        flags |= s_flagRetrigger;
    // Stored before startOver, which reads the flags back and carries the retrigger bit over.
    _stage.segment.flags = flags;
    if (bRestart)
        startOver();
    updateScaling(EnvelopeGroup::s_everything);
    return previousScale;
}

void EnvelopeCore::setReleaseFromVelocity(float velOffRateScale, const Note& note)
{
    const float v = velocityTerm(note.getReleaseVelocity());
    // With a scale of 1, release velocity 127 gives 2^-2 = 0.25 and velocity 1 gives 4.
    _releaseRateFactor = exp2Fast(-2.0f * v * velOffRateScale);
    updateRateScale();
}

void EnvelopeCore::release(const Note& note)
{
    // A second note-off must neither restart the stage nor change its rate.
    if (isReleasing())
        return;
    _stageNumber = s_releaseStage;
    _stage.segment.flags |= s_flagReleasing;
    _stage.position = 0;
    setReleaseFromVelocity(_group.getValues().velOffRateScale, note);
}

void EnvelopeCore::setNeutral()
{
    _velocityRateFactor = 1.0f;
    _releaseRateFactor = 1.0f;
    _keyRateFactor = 1.0f;
    _rateScale = 1.0f;
    _velocityAmpFactor = 1.0f;
    _keyAmpFactor = 1.0f;
    _amplitudeScale = 1.0f;
}

float EnvelopeCore::keyScalingValue(const KeyScalingGroup::Values& values, int key)
{
    const int b = values.breakpoint;
    const bool bLeft = key < b;
    // Key 76 with breakpoint 64 and a right amount of 0.5 gives 12 / 127 * 0.5 = 0.047, or 0.0022
    // on an "Exp" side; the breakpoint key itself gives 0.
    float u = static_cast<float>(std::abs(key - b)) * s_per127 * (bLeft ? values.left : values.right);
    if ((bLeft ? values.slopeLeft : values.slopeRight) == 1)  // "Exp"
        u = std::fabs(u) * u;
    return u;
}

void EnvelopeCore::updateScaling(std::uint8_t mask)
{
    SOLVANE_ASSERT(_pVoice != nullptr);
    const Note& note = _pVoice->getNote();
    const int key = note.getKey();
    if (key == Note::s_noKey) {
        setNeutral();
        return;
    }
    const EnvelopeGroup::Values& values = _group.getValues();
    if ((mask & EnvelopeGroup::s_velocityRate) != 0)
        _velocityRateFactor = exp2Fast(-2.0f * velocityTerm(note.getVelocity()) * values.velOnRateScale);
    if ((mask & EnvelopeGroup::s_keyRate) != 0)
        _keyRateFactor = exp2Fast(-3.0f * keyScalingValue(_group.getKeyRateScale().getValues(), key));
    updateRateScale();
    if ((mask & EnvelopeGroup::s_velocityAmp) != 0)
        _velocityAmpFactor = _pVoice->getVelocityScale(_index);
    if ((mask & EnvelopeGroup::s_keyAmp) != 0)
        _keyAmpFactor = exp2Fast(36.0f * keyScalingValue(_group.getKeyAmpScale().getValues(), key));
    // Recomputed whatever the mask names; a factor whose bit is off keeps its value from an
    // earlier call.
    _amplitudeScale = note.getUnisonSpread() * _keyAmpFactor * _velocityAmpFactor;
}

float EnvelopeCore::curve(float x, float from, float to, float floor) const
{
    // Flooring can make both ends equal, as with 0 and 2^-12 at the coarse floor; the test below
    // then prevents a division by zero. x itself is not floored.
    from = from > floor ? from : floor;
    to = to > floor ? to : floor;
    if (to == from)
        return 0.0f;
    // Each curve type has two table entries, rising then falling: type 1 falling uses entry 3.
    const int i = 2 * _stage.segment.curveType + (from > to ? 1 : 0);
    SOLVANE_ASSERT(i >= 0 && i < 2 * EnvelopeSegment::s_curveCount);
    const float k = EnvelopeSegment::s_curveRate[i];
    return (exp2Fast(k * (x - from) / (to - from)) - 1.0f) * EnvelopeSegment::s_curveExpRecip[i];
}

float EnvelopeCore::curveValue(float x, float from, float to) const
{
    return curve(x, from, to, s_curveFloor);
}

float EnvelopeCore::curveValueFine(float x, float from, float to) const
{
    return curve(x, from, to, s_curveFloorFine);
}

}  // namespace Synth
