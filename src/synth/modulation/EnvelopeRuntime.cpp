/*
 * Drives an envelope core as a modulation source. The provider's note is turned into rate and
 * amplitude factors stored in the core, and the render methods pass the core's step the provider
 * and this modulator's output vector. A trigger prepares the core's release factor and retrigger
 * flag before the shared modulator trigger runs. Settings can be refreshed piecemeal through a
 * mask, because factors not named in it keep their earlier values in the core.
 */
#include "synth/modulation/EnvelopeRuntime.h"

#include "SIMD/FastMath.h"
#include "records/ModProvider.h"
#include "synth/params/groups/ModEnvParams.h"
#include "synth/voice/Note.h"

#include <algorithm>

namespace Synth {

namespace {

constexpr float s_per127 = 0.007874016f;  // 1 / 127

// Fills all four lanes with x and reads back the lowest, so scalar callers use the same
// approximation as vector code.
float exp2Fast(float x)
{
    return _mm_cvtss_f32(FastExp2SSE(_mm_set1_ps(x)));
}

// The largest scaling value of a linear key-amplitude scaling: that of key 0 on the left side,
// key 127 on the right, whichever side raises its keys; 0 when neither does.
float loudestKeyOffset(const KeyScalingGroup::Values& values)
{
    const int b = values.breakpoint.load();
    // With breakpoint 60 and left 0.5 this is 60/127 * 0.5, about 0.236. A side with a negative or
    // zero amount cannot raise its keys and contributes 0.
    const float g = values.left.load() > 0.0f ? static_cast<float>(b) * s_per127 * values.left.load() : 0.0f;
    const float h =
        values.right.load() > 0.0f ? static_cast<float>(127 - b) * s_per127 * values.right.load() : 0.0f;
    return std::max({g, h, 0.0f});
}

}  // namespace

EnvelopeRuntime::EnvelopeRuntime(ModProvider& provider, ModEnvParams& group,
                                 const OversamplingFilterCache& rateRecord, bool bPerVoice,
                                 std::int32_t level)
    : ModSourceEngine(provider, group.getAmpScaling(), rateRecord, bPerVoice, Kind::Envelope, level),
      _group(group), _core(EnvelopeCore::s_modEnvIndex, group, rateRecord, nullptr)
{}

void EnvelopeRuntime::reset()
{
    clearOutput();
    _core.reset();
}

void EnvelopeRuntime::restart(bool /*bContinue*/)
{
    // The continue flag has no effect here; the core starts over either way.
    _core.startOver();
}

void EnvelopeRuntime::applySettings(std::uint8_t mask)
{
    const Note& note = getProvider().getNote();
    const int key = note.getKey();
    // Without a key there is nothing to scale by, so the core goes neutral whatever the mask says.
    if (key == Note::s_noKey) {
        _core.setNeutral();
        return;
    }
    const EnvelopeGroup::Values& values = _group.getValues();
    if ((mask & EnvelopeGroup::s_velocityRate) != 0) {
        // Velocity 64 gives 0, 127 gives 1 and 1 gives -1. The s_notReleased marker is no real
        // velocity and counts as the centre.
        const float v = note.getVelocity() == Note::s_notReleased
                            ? 0.0f
                            : static_cast<float>(note.getVelocity() - 64) * 0.015873017f;
        // At full scale, velocity 127 gives 2^-2 = 0.25 and velocity 1 gives 4.
        _core._velocityRateFactor = exp2Fast(-2.0f * v * values.velOnRateScale.load());
    }
    if ((mask & EnvelopeGroup::s_keyRate) != 0)
        _core._keyRateFactor =
            exp2Fast(-3.0f * EnvelopeCore::keyScalingValue(_group.getKeyRateScale().getValues(), key));
    // Comes after both rate factors have been written, and runs even if the mask named neither.
    _core.updateRateScale();
    if ((mask & EnvelopeGroup::s_velocityAmp) != 0)
        _core._velocityAmpFactor = getProvider().getVelocityScale(EnvelopeCore::s_modEnvIndex);
    if ((mask & EnvelopeGroup::s_keyAmp) != 0) {
        // Offset so that the loudest key of a linear scaling is at 1.0.
        const KeyScalingGroup::Values& keyAmp = _group.getKeyAmpScale().getValues();
        const float u = EnvelopeCore::keyScalingValue(keyAmp, key);
        // The loudest key has exponent 0 and so factor 1. A key whose scaling value lies 1/16
        // lower gets 2^-1, half the amplitude.
        _core._keyAmpFactor = exp2Fast(16.0f * (u - loudestKeyOffset(keyAmp)));
    }
    // Rebuilt from both factors, so a mask naming only one still combines it with the stored
    // other. The kernel multiplies by this and then clamps to -1..1.
    _core._amplitudeScale = _core._keyAmpFactor * _core._velocityAmpFactor;
}

void EnvelopeRuntime::trigger(const Note& note, bool bRestart, bool bContinue)
{
    _core._releaseRateFactor = 1.0f;
    // The bit is cleared first so that a retrigger from an earlier note does not carry over to a
    // normal start.
    std::uint8_t flags = _core.getFlags() & static_cast<std::uint8_t>(~EnvelopeCore::s_flagRetrigger);
    if (note.getStartKind() == Note::StartKind::Retrigger)
        flags |= EnvelopeCore::s_flagRetrigger;
    _core.setFlags(flags);
    ModSourceEngine::trigger(note, bRestart, bContinue);
}

std::uint8_t EnvelopeRuntime::takeChanged()
{
    return _group.takeChanged();
}

bool EnvelopeRuntime::canRelease(std::uint8_t voiceMode) const
{
    const bool bLooping = _group.getValues().looping.load() != 0;
    // Only mode 1 with looping on holds back the release, and only until the sustain stage; in
    // other cases the answer is true.
    return !(voiceMode == 1 && bLooping && _core.getStage() != EnvelopeCore::s_sustainStage);
}

void EnvelopeRuntime::renderSSE(bool bUpdate)
{
    // The kernel records its last two values before the amplitude scale is applied, so a changed
    // scale does not alter that history.
    _core.stepModEnvSSE(bUpdate, getProvider(), getOutput());
}

void EnvelopeRuntime::renderAVX(bool bUpdate)
{
    _core.stepModEnvAVX(bUpdate, getProvider(), getOutput());
}

void EnvelopeRuntime::renderAVX2(bool bUpdate)
{
    _core.stepModEnvAVX2(bUpdate, getProvider(), getOutput());
}

}  // namespace Synth
