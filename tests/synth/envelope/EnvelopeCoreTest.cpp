#include "synth/envelope/EnvelopeTestSupport.h"

#include "records/PartData.h"
#include "synth/envelope/EnvelopeCore.h"
#include "synth/modulation/EnvelopeRuntime.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Synth;
using namespace ModSourceTest;

// The scalings take their powers of two from the fast exponential.
constexpr float kExp2Tolerance = 2e-4f;

void expectPow2(float actual, float exponent, const char* what)
{
    const float expected = std::exp2(exponent);
    EXPECT_NEAR(actual, expected, expected * kExp2Tolerance) << what << " 2^" << exponent;
}

// One operator envelope of a voice: the group with what it needs of its operator, and the core
// with a fake voice.
class OperatorEnvelope : public ::testing::Test, public EnvelopeTest::OperatorRig
{
protected:
    void play(int key, int velocity, Note::StartKind kind = Note::StartKind::New)
    {
        voice.note = makeNote(key, velocity, kind);
    }
};

TEST_F(OperatorEnvelope, DefaultKeyAmplitudeScalingCutsHighKeysOnly)
{
    // " KeyAmpScale": breakpoint 60, "R" -0.5 with an "Exp" curve, "L" 0.
    struct Case
    {
        int key;
        float exponent;
    };
    const float u90 = -(30.0f / 127.0f * 0.5f) * (30.0f / 127.0f * 0.5f);
    const float u127 = -(67.0f / 127.0f * 0.5f) * (67.0f / 127.0f * 0.5f);  // -0.0696
    for (const Case& c :
         {Case{0, 0.0f}, Case{59, 0.0f}, Case{60, 0.0f}, Case{90, 36.0f * u90}, Case{127, 36.0f * u127}}) {
        play(c.key, 100);
        core.updateScaling(EnvelopeGroup::s_everything);
        expectPow2(core.getKeyAmpFactor(), c.exponent, "key amplitude");
    }
    EXPECT_NEAR(core.getKeyAmpFactor(), 0.176f, 0.001f);
}

TEST_F(OperatorEnvelope, ScalingsFollowTheNoteAndTheMask)
{
    // Second voice of a unison pair (spread 0.9), velocity 127, key 127; the voice's velocity
    // scale for this operator is 0.5. Default rate scalings: "Vel On Rate Scale" 0.1, " KeyRateScale"
    // "R" 0.2 linear.
    voice.note = Note(NoteEvent{0, 127, 127}, 1, 2, Note::StartKind::New, nullptr);
    voice.velocityScale[0] = 0.5f;
    core.updateScaling(EnvelopeGroup::s_everything);
    expectPow2(core.getVelocityRateFactor(), -0.2f, "velocity rate");
    expectPow2(core.getKeyRateFactor(), -3.0f * (67.0f / 127.0f * 0.2f), "key rate");
    EXPECT_FLOAT_EQ(core.getRateScale(), core.getVelocityRateFactor() * core.getKeyRateFactor());
    EXPECT_EQ(core.getVelocityAmpFactor(), 0.5f);
    EXPECT_FLOAT_EQ(core.getAmplitudeScale(), 0.9f * core.getKeyAmpFactor() * 0.5f);

    // Only the named scalings are recomputed; the products always are.
    const float keyRate = core.getKeyRateFactor();
    play(60, 64);
    core.updateScaling(EnvelopeGroup::s_keyAmp);
    EXPECT_EQ(core.getKeyAmpFactor(), 1.0f);
    EXPECT_EQ(core.getKeyRateFactor(), keyRate);
    EXPECT_FLOAT_EQ(core.getAmplitudeScale(), 1.0f * 1.0f * 0.5f);

    // Without a note every factor is neutral.
    voice.note = Note{};
    core.updateScaling(EnvelopeGroup::s_keyAmp);
    for (float f : {core.getVelocityAmpFactor(), core.getKeyAmpFactor(), core.getAmplitudeScale(),
                    core.getVelocityRateFactor(), core.getReleaseRateFactor(), core.getKeyRateFactor(),
                    core.getRateScale()})
        EXPECT_EQ(f, 1.0f);
}

TEST_F(OperatorEnvelope, ReleaseScalesTheRateByReleaseVelocityOnce)
{
    group.velOffRateScale.setValue(0.5f, &editContext());
    struct Case
    {
        int releaseVelocity;
        float exponent;
    };
    // (v - 64) / 63 for v = 127 and 1; 255 means no release velocity.
    for (const Case& c : {Case{255, 0.0f}, Case{127, -1.0f}, Case{1, 1.0f}}) {
        play(60, 100);
        core.noteOn(voice.note, true);
        voice.note.setRelease(static_cast<std::uint8_t>(c.releaseVelocity));
        core.release(voice.note);
        EXPECT_EQ(core.getStage(), EnvelopeCore::s_releaseStage);
        EXPECT_TRUE(core.isReleasing());
        expectPow2(core.getReleaseRateFactor(), c.exponent, "release rate");
        EXPECT_FLOAT_EQ(core.getRateScale(),
                        core.getReleaseRateFactor() * core.getVelocityRateFactor() * core.getKeyRateFactor());
    }
    EXPECT_EQ(core.getReleaseRateFactor(), 2.0f);

    // A second note-off while releasing changes nothing.
    core.stageState().position = 77;
    voice.note.setRelease(127);
    core.release(voice.note);
    EXPECT_EQ(core.getReleaseRateFactor(), 2.0f);
    EXPECT_EQ(core.stageState().position, 77);
}

TEST_F(OperatorEnvelope, NoteOnRestartsExceptLegato)
{
    play(60, 100);
    core.noteOn(voice.note, true);
    const float firstScale = core.getAmplitudeScale();
    core.kernelValue(1) = 0.25f;
    core.stageState().position = 0.5;
    voice.note.setRelease(127);
    core.release(voice.note);

    // Legato: the stage runs on, but the scalings follow the new note.
    play(127, 100, Note::StartKind::Legato);
    EXPECT_EQ(core.noteOn(voice.note, false), firstScale);
    EXPECT_EQ(core.getStage(), EnvelopeCore::s_releaseStage);
    EXPECT_EQ(core.getReleaseRateFactor(), 1.0f);
    EXPECT_LT(core.getAmplitudeScale(), firstScale);

    // A retrigger starts over at stage 1 from the level reached, marked as retriggered.
    play(60, 100, Note::StartKind::Retrigger);
    core.noteOn(voice.note, true);
    EXPECT_EQ(core.getStage(), EnvelopeCore::s_firstStage);
    EXPECT_EQ(core.getFlags() & (EnvelopeCore::s_flagReleasing | EnvelopeCore::s_flagFinished), 0);
    EXPECT_NE(core.getFlags() & EnvelopeCore::s_flagRetrigger, 0);
    EXPECT_EQ(core.stageState().position, 0.0);
    EXPECT_EQ(core.kernelValue(1), 0.25f);  // the retriggered attack starts from here

    play(60, 100, Note::StartKind::New);
    core.noteOn(voice.note, true);
    EXPECT_EQ(core.getFlags() & EnvelopeCore::s_flagRetrigger, 0);

    // reset goes idle and zeroes the kernel values.
    core.kernelValue(0) = 3.0f;
    core.setFlags(EnvelopeCore::s_flagFinished | EnvelopeSegment::s_flagFalling);
    core.reset();
    EXPECT_EQ(core.getFlags(), EnvelopeSegment::s_flagFalling);
    EXPECT_EQ(core.kernelValue(0), 0.0f);
}

TEST_F(OperatorEnvelope, CurveValueRunsFromZeroToOneBetweenFlooredEnds)
{
    struct Case
    {
        int curveType;
        float x, from, to;
        bool bFine;
        float expected;
    };
    const float lo = 0x1p-12f;  // below the coarse floor, above the fine one
    // clang-format off
    const Case cases[] = {
        {4, 0.5f, 0.5f, 0.5f, false, 0.0f},    // equal ends
        {4, lo, lo, 2.0f * lo, false, 0.0f},   // both ends below the coarse floor
        {3, 0.3f, 0.0f, 1.0f, false, 0.0f},    // "Lin" is drawn without it
        {4, 0.25f, 0.25f, 1.0f, false, 0.0f},  // "Exp1" at its start
        {4, 1.0f, 0.25f, 1.0f, false, 1.0f},   // and end
        {4, 0.625f, 0.25f, 1.0f, false, std::sqrt(2.0f) - 1.0f},
        {8, 0.625f, 0.25f, 1.0f, false, (std::exp2(8.0f) - 1.0f) / 65535.0f},  // "Exp16"
        {5, 0x1p-10f, 1.0f, 0.0f, false, 1.0f},  // "Exp2" falling to 0, floored to 2^-10
        {0, 0.625f, 0.25f, 1.0f, false, (std::exp2(2.0f) - 1.0f) / 15.0f},  // the "Log" types use this form too
    };
    // clang-format on
    for (const Case& c : cases) {
        core.stageState().segment.curveType = static_cast<std::uint8_t>(c.curveType);
        const float v = c.bFine ? core.curveValueFine(c.x, c.from, c.to) : core.curveValue(c.x, c.from, c.to);
        EXPECT_NEAR(v, c.expected, 5e-4f) << c.curveType << " at " << c.x;
    }
    // The fine curve's floor is lower: the same ends are apart there.
    core.stageState().segment.curveType = 4;
    EXPECT_NEAR(core.curveValueFine(2.0f * lo, lo, 2.0f * lo), 1.0f, 5e-4f);
    EXPECT_EQ(core.curveValueFine(0.0f, 0.0f, 1e-6f), 0.0f);
}

// The modulation envelope: scaled from its provider's note, with the keyboard level offset to the
// loudest key.
class ModEnvelope : public ::testing::Test
{
protected:
    ModulatorGroups groups;
    FakeProvider provider;
    EnvelopeRuntime env{provider, groups.modEnv, groups.rateRecord, true};
};

TEST_F(ModEnvelope, KeyAmplitudeScalingPutsTheLoudestKeyAtOne)
{
    KeyScalingGroup& keyAmp = groups.modEnv.getKeyAmpScale();
    keyAmp.left.setValue(1.0f, &editContext());
    keyAmp.right.setValue(0.0f, &editContext());
    keyAmp.slopeLeft.setInt(0, &editContext());  // "Lin"
    const float d = 60.0f / 127.0f;
    struct Case
    {
        int key;
        float exponent;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{30, -16.0f * (d - 30.0f / 127.0f)}, Case{60, -16.0f * d},
                          Case{127, -16.0f * d}}) {
        provider.note = makeNote(c.key, 100);
        env.applySettings(EnvelopeGroup::s_everything);
        expectPow2(env.getCore().getKeyAmpFactor(), c.exponent, "key amplitude");
    }
    EXPECT_NEAR(env.getCore().getKeyAmpFactor(), 0.0053f, 0.0001f);

    // With an "Exp" left side the offset stays linear: even key 0 stays below 1.
    keyAmp.slopeLeft.setInt(1, &editContext());
    provider.note = makeNote(0, 100);
    env.applySettings(EnvelopeGroup::s_keyAmp);
    expectPow2(env.getCore().getKeyAmpFactor(), 16.0f * (d * d - d), "exp side");
}

TEST_F(ModEnvelope, TriggerScalesByTheProviderWithoutUnisonSpread)
{
    groups.modEnv.velOnRateScale.setValue(0.5f, &editContext());
    provider.velocityScale[EnvelopeCore::s_modEnvIndex] = 0.25f;
    provider.note = Note(NoteEvent{0, 60, 127}, 1, 2, Note::StartKind::Retrigger, nullptr);
    env.getCore().setStage(EnvelopeCore::s_releaseStage);
    env.getCore().setFlags(EnvelopeCore::s_flagReleasing);
    env.getCore().kernelValue(1) = 5.0f;

    env.trigger(provider.note, true, false);
    const EnvelopeCore& core = env.getCore();
    EXPECT_EQ(core.getStage(), EnvelopeCore::s_firstStage);
    EXPECT_EQ(core.getFlags(), EnvelopeCore::s_flagRetrigger);
    EXPECT_EQ(env.getCore().kernelValue(1), 5.0f);  // a restart keeps the kernel values
    EXPECT_EQ(core.getVelocityAmpFactor(), 0.25f);
    EXPECT_FLOAT_EQ(core.getAmplitudeScale(), 0.25f);  // key factor 1, no unison spread
    expectPow2(core.getVelocityRateFactor(), -1.0f, "velocity rate");
    EXPECT_EQ(core.getReleaseRateFactor(), 1.0f);

    // Without a note every factor is neutral.
    provider.note = Note{};
    env.applySettings(EnvelopeGroup::s_velocityAmp);
    EXPECT_EQ(core.getAmplitudeScale(), 1.0f);
    EXPECT_EQ(core.getRateScale(), 1.0f);
}

TEST_F(ModEnvelope, LoopingSharedEnvelopeInMonoRunReleasesOnlyFromSustain)
{
    struct Case
    {
        std::uint8_t voiceMode;
        bool bLooping;
        std::uint8_t stage;
        bool bCanRelease;
    };
    for (const Case& c : {Case{1, true, 3, false}, Case{1, true, 5, true}, Case{1, false, 3, true},
                          Case{0, true, 3, true}, Case{2, true, 2, true}}) {
        groups.modEnv.looping.setValue(c.bLooping, &editContext());
        env.getCore().setStage(c.stage);
        EXPECT_EQ(env.canRelease(c.voiceMode), c.bCanRelease)
            << int(c.voiceMode) << " " << c.bLooping << " " << int(c.stage);
    }
}

}  // namespace
