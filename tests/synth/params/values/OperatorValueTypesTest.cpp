/*
 * Checks the value types an operator is built from, mostly through the short texts they show and
 * the numbers they leave in the record. Several types depend on a second object: an amount on its
 * range, a time or rate on its sync switch, a level or feedback source on the algorithm. Those
 * tests change the second object and then look at what the first one kept, rescaled or gave up.
 * The two service tests at the start check the formatting and segment time functions by
 * themselves, and the release test reuses the latter to work out its expected text.
 */
#include "Parameters/ParamTestSupport.h"
#include "synth/params/ParamsTestSupport.h"

#include "DSP/SegmentTime.h"
#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ValueText.h"
#include "records/PartData.h"
#include "synth/params/values/EnvTimeParam.h"
#include "synth/params/values/ModMatrixValueParams.h"
#include "synth/params/values/ModRangeAmountParam.h"
#include "synth/params/values/NoteParam.h"
#include "synth/params/values/OperatorLevelParams.h"
#include "synth/params/values/RateSyncParam.h"
#include "synth/params/values/TimeSyncParam.h"
#include "synth/params/values/WaveParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <utility>

namespace {

using namespace Synth;

const char* const s_rangeNames[] = {"Low", "Med", "High"};
// Position 0 is free running and 1 is synced; the tests switch between them with setInt(0) and
// setInt(1).
const char* const s_syncNames[] = {"Rate", "Sync"};

using RangeChoice = ControllingParamT<ParameterChoiceT<int, 3, InsideValueT<int>>>;
using SyncChoice = ControllingParamT<Choice2Param>;

TEST(OperatorServices, DecibelAndWaveformTexts)
{
    EXPECT_EQ(formatDecibelText(1.0f, 3), "0.0dB");
    // The second argument is the room for the text, so silence is "off" at 2 and "-inf" at 3. For
    // 0.2 the level is 20 * log10(0.2), about -13.98, which is shown without decimals as "-14dB".
    EXPECT_EQ(formatDecibelText(0.0f, 2), "off");
    EXPECT_EQ(formatDecibelText(0.0f, 3), "-inf");
    EXPECT_EQ(formatDecibelText(0.2f, 3), "-14dB");
    EXPECT_EQ(getWaveformName(0), "A1+");
    // The lowest bit of the code chooses the sign: 0x7E and 0x7F differ in it alone and give "H5+"
    // and "H5-".
    EXPECT_EQ(getWaveformName(0x7E), "H5+");
    EXPECT_EQ(getWaveformName(0x7F), "H5-");
    EXPECT_EQ(getWaveformName(0x18), "B1+");  // shape bits 4 are no group: digit 1
    EXPECT_EQ(ValueText::fixed(3.14159, 3, 7), "  3.142");
}

TEST(OperatorServices, SegmentTimes)
{
    // Equal levels take no time at any rate, which keeps the ratio of the two levels out of the
    // result.
    EXPECT_EQ(segmentTimeFromRate(0.5f, 0.5f, 0.3f), 0.0f);
    // 1 to 0.1 is 20 dB; at rate 0 the speed is 0.2819 dB/s.
    EXPECT_NEAR(segmentTimeFromRate(1.0f, 0.1f, 0.0f), 20.0f / 0.2819f, 1e-3f);
    // A rise takes two thirds of the time of the same fall: 20 dB at 0.2819 dB/s is about 70.9 s
    // downwards and 47.3 s upwards.
    EXPECT_NEAR(segmentTimeFromRate(0.1f, 1.0f, 0.0f), 20.0f / 0.2819f * 0.6666667f, 1e-3f);
    // Zero is floored at 2^-10; across zero the ratio is the sum times 1024.
    EXPECT_NEAR(segmentTimeFromRate(1.0f, 0.0f, 1.0f),
                20.0f * std::log10(1024.0f) / (std::exp2(15.84f) * 0.2819f), 1e-6f);
    EXPECT_NEAR(segmentTimeFromRate(0.5f, -0.5f, 1.0f),
                20.0f * std::log10(1024.0f) / (std::exp2(15.84f) * 0.2819f), 1e-6f);
    // With a fourth argument of 0 the time is exactly 0, and with a tiny one such as 1e-9 it must
    // still be finite, even when the segment starts at level 0.
    EXPECT_EQ(ampSegmentTimeFromRate(1.0f, 0.5f, 0.5f, 0.0f), 0.0f);
    EXPECT_NEAR(ampSegmentTimeFromRate(0.1f, 1.0f, 0.0f, 1.0f), 20.0f / 0.2819f * 0.11363636f, 1e-3f);
    EXPECT_TRUE(std::isfinite(ampSegmentTimeFromRate(0.0f, 1.0f, 0.5f, 1e-9f)));
}

// Parameters are created inside the tests and point into these two members, so they are gone
// before the root and the record are destroyed.
class OperatorValueTypes : public ::testing::Test
{
protected:
    TestRoot root;
    PartData data;
};

TEST_F(OperatorValueTypes, AmountsFollowTheirRange)
{
    RangeChoice range{&root, "LFO1 A.Mod Range", ChoiceParamSpec{0, s_rangeNames}};
    std::int8_t src = -1;
    ModSourceParam source{&root, "Mod Src 3", -1, 0, {&src, nullptr}};
    AModAmountParam amp{&root, "LFO1 A.Mod", 0, range, &source, {&data.operators[0].aModAmount[0], nullptr}};
    RecordingListener listener;
    amp.addListener(&listener);

    EXPECT_EQ(amp.getValueText(3), "0");
    amp.setValue(1.0f, &editContext());
    EXPECT_EQ(amp.getValueText(3), "6.0dB");
    EXPECT_FLOAT_EQ(amp.getNormValue(), 1.0f);
    // Forgets the change from setting the amount, so the single entry counted below belongs to the
    // range switch.
    listener.changes.clear();
    range.setInt(2, &editContext());
    // A range switch keeps the position and rescales the value. The amount counts doublings of
    // level: 1.0 is a factor of 2, or 6.0 dB, and 6.644 is a factor of 100, or 40 dB. The position
    // stays at 1 in both ranges.
    EXPECT_FLOAT_EQ(data.operators[0].aModAmount[0].load(), 6.644f);
    EXPECT_EQ(amp.getValueText(3), "40.0dB");
    EXPECT_EQ(listener.changes.size(), 1u);
    source.setInt(4, &editContext());  // a source change only refreshes
    EXPECT_EQ(listener.changes.size(), 1u);
    // The listener is declared after the amount and is destroyed before it, so it has to be taken
    // off while both exist.
    amp.removeListener(&listener);

    RangeChoice pRange{&root, "LFO1 P.Mod Range", ChoiceParamSpec{0, s_rangeNames}};
    PModAmountParam pitch{&root,  "LFO1 P.Mod", 0,
                          pRange, nullptr,      {&data.operators[0].pModAmount[0], nullptr}};
    // Pitch amounts count octaves, so 1/12 is one semitone. The low range shows it in cents and
    // the medium one in semitones; the value is set again after the switch so that both texts
    // describe the same amount.
    pitch.setValue(1.0f / 12.0f, &editContext());
    EXPECT_EQ(pitch.getValueText(3), "100c");
    pRange.setInt(1, &editContext());
    pitch.setValue(1.0f / 12.0f, &editContext());
    EXPECT_EQ(pitch.getValueText(3), "1.0s");
    EXPECT_EQ(pitch.getDisplayRange(), (std::pair<int, int>{120, -120}));
}

TEST_F(OperatorValueTypes, TimeSyncTexts)
{
    SyncChoice mode{&root, "Rate Mode", ChoiceParamSpec{0, s_syncNames}};
    TimeSyncParam delay{&root, "Delay", mode, &root.tempo, 0.0f};
    EXPECT_EQ(delay.getValueText(3), "0");
    delay.setValue(10.0f, &editContext());
    EXPECT_EQ(delay.getValueText(3), "10s");
    delay.setValue(2.5f, &editContext());
    EXPECT_EQ(delay.getValueText(3), "2.5s");
    EXPECT_FLOAT_EQ(delay.getSeconds(), 2.5f);

    mode.setInt(1, &editContext());
    delay.setNormalised(1.0f, &editContext());
    EXPECT_EQ(delay.getValueText(3), "4");
    // A whole note at 120 beats per minute lasts 2 s, so the longest division, 4, gives 8 s.
    EXPECT_FLOAT_EQ(delay.getSeconds(), 8.0f);  // four whole notes at 120
    // The synced positions run over 23 entries, 0 to 22, so 0.01 still falls into entry 0, which
    // means no delay.
    delay.setNormalised(0.01f, &editContext());
    EXPECT_EQ(delay.getValueText(3), "0");
    EXPECT_EQ(delay.getSeconds(), 0.0f);
    EXPECT_EQ(delay.getDisplayRange(), (std::pair<int, int>{0, 22}));
}

TEST_F(OperatorValueTypes, EnvTimeTexts)
{
    SyncChoice mode{&root, "Time Mode", ChoiceParamSpec{0, s_syncNames}};
    EnvTimeParam t{&root, "Attack Time", mode, &root.tempo, 0.05f};
    struct Case
    {
        float seconds;
        const char* text;
    };
    // The unit changes with the size: one decimal for a few milliseconds, none for hundreds, and
    // seconds with two decimals above that. The last case is the longest time, so the position
    // checked after the loop is 1.
    for (const Case& c : {Case{0.005f, "5.0ms"}, Case{0.25f, "250ms"}, Case{1.5f, "1.50s"},
                          Case{0.0f, "0.0ms"}, Case{20.0f, "20.00s"}}) {
        t.setValue(c.seconds, &editContext());
        EXPECT_EQ(t.getValueText(3), c.text);
    }
    EXPECT_FLOAT_EQ(t.getNormValue(), 1.0f);
}

// Stands in for the envelope that a release parameter asks for its timing. The release always
// falls to level 0, and the text is worked out from a fixed starting level of 1.
struct FixedTiming : EnvReleaseTiming
{
    float releaseSegmentSeconds(float fromLevel, float rate) const override
    {
        return segmentTimeFromRate(fromLevel, 0.0f, rate);
    }
    float releaseTextLevel() const override { return level; }
    float level = 1.0f;
};

TEST_F(OperatorValueTypes, ReleaseRateTexts)
{
    SyncChoice mode{&root, "Time Mode", ChoiceParamSpec{0, s_syncNames}};
    FixedTiming timing;
    EnvReleaseTimeParam release{&root, mode, &root.tempo, 0.5f, timing};
    // The expected time comes from the same function the parameter uses, so the test checks the
    // formatting and not the speed curve. It must stay below one second, because the text built
    // below is in milliseconds.
    const float t = segmentTimeFromRate(1.0f, 0.0f, 0.5f);
    ASSERT_LT(t, 1.0f);
    const std::string ms = std::to_string(static_cast<int>(std::lround(t * 1000.0f))) + "m";
    EXPECT_EQ(release.getValueText(3), "R50~" + ms);
    EXPECT_EQ(release.getValueText(2), "~" + ms);
    // The stored value runs against the rate shown: 0.5 is "R50" and 1 is "R0". At rate 0 a fall
    // from 1 to the floor of 2^-10 is 60.2 dB at 0.2819 dB/s, about 214 s, and both the text and
    // getSeconds are held at 20 s.
    release.setValue(1.0f, &editContext());  // rate 0: far beyond 20 s
    EXPECT_EQ(release.getValueText(3), "R0~20.0s");
    EXPECT_FLOAT_EQ(release.getSeconds(1.0f), 20.0f);
}

TEST_F(OperatorValueTypes, RateSync)
{
    SyncChoice mode{&root, "Rate Mode", ChoiceParamSpec{0, s_syncNames}};
    RateSyncParam rate{&root, mode, &root.tempo, 0.5f};
    EXPECT_EQ(rate.getValueText(3), "0.50Hz");
    EXPECT_FLOAT_EQ(rate.getModulatedHz(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(rate.getSliderCurve(), 2.5f);

    mode.setInt(1, &editContext());
    // Aims at the middle of entry 13 of 23, so rounding cannot reach a neighbour. A quarter note
    // at 120 beats per minute lasts 0.5 s, which is the 2 Hz expected below.
    rate.setNormalised(13.5f / 23.0f, &editContext());  // entry 13, division 12 "1/4"
    EXPECT_EQ(rate.getValueText(3), "1/4");
    EXPECT_NEAR(rate.getModulatedHz(0.0f), 2.0f, 1e-5f);
    // Made free in the editor: the position stays.
    mode.setInt(0, &editContext());
    EXPECT_FLOAT_EQ(rate.getNormValue(), 13.5f / 23.0f);
    // Made free by a randomise: the frequency stays.
    mode.setInt(1, &editContext());
    const ParamChangeContext randomise = ParamChangeContext::partRandomise(true, false);
    // The context decides what survives the switch. Under an editor edit the position stays and
    // the frequency becomes whatever the free scale has there; under a randomise the 2 Hz is kept
    // and the position moves.
    mode.setInt(0, &randomise);
    EXPECT_EQ(rate.getValueText(3), "2.00Hz");
}

TEST_F(OperatorValueTypes, NotesWavesAndControllers)
{
    std::uint8_t note = 60;
    NoteParam breakpoint{&root, "Breakpoint", 60, {&note, nullptr}};
    // Octaves count from -2, so the number is note / 12 - 2: 60 is C3, and 127 is 10 * 12 + 7,
    // giving G8.
    for (auto [n, text] :
         {std::pair{0, "C-2"}, std::pair{60, "C3"}, std::pair{127, "G8"}, std::pair{61, "C#3"}}) {
        breakpoint.setInt(n, &editContext());
        EXPECT_EQ(breakpoint.getValueText(3), text);
    }

    WaveParam wave{&root, {&data.operators[0].wave, nullptr}};
    EXPECT_EQ(wave.getValueText(3), "A1+");
    // Wave codes have gaps, so choices and codes are separate numberings: choice 78 is code 126.
    // The loop takes each choice to its code and back, first through the static functions and then
    // through the stored parameter.
    for (int i = 0; i < WaveParam::s_count; ++i) {
        EXPECT_EQ(WaveParam::choiceOf(WaveParam::codeOf(i)), i);
        wave.setNormalised(wave.normalise(WaveParam::codeOf(i)), &editContext());
        EXPECT_EQ(wave.getInt(), i);
    }
    EXPECT_EQ(WaveParam::choiceOf(0x7E), 78);
    EXPECT_EQ(WaveParam::choiceOf(0x7F), 79);
    wave.setNormalisedValue(0.99f, &loadContext(), 2);
    EXPECT_EQ(data.operators[0].wave.load(), 126);

    std::uint8_t cc = 11;
    CcNumberParam ctl{&root, "CTL1", 11, {&cc, nullptr}};
    EXPECT_EQ(ctl.getValueText(3), "CC11");
    // The lowest selectable controller is 2, so a reset to zero gives 2 and not 0.
    ctl.resetToZero(&editContext());
    EXPECT_EQ(cc, 2);
    // Written straight into the record, past the parameter's own checks. A number outside the list
    // reads as choice 0 instead of an invalid position.
    cc = 50;  // not selectable
    EXPECT_EQ(ctl.getInt(), 0);
    ctl.setNormalised(1.0f, &editContext());
    EXPECT_EQ(cc, 119);
    EXPECT_EQ(ctl.getChoiceText(4), "CC11");
}

TEST_F(OperatorValueTypes, LevelFollowsTheRole)
{
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};  // "2-1": operators 1 and 2 carry
    OperatorRole carrierRole{&data.algorithm, 0};
    OperatorRole modulatorRole{&data.algorithm, 2};
    LevelDbParam carrier{&root, carrierRole, {&data.operators[0].amplitude, nullptr}};
    LevelDbParam modulator{&root, modulatorRole, {&data.operators[2].amplitude, nullptr}};
    // The same parameter type reads differently by role: a carrier's level is shown in decibels,
    // 0.5 being -6.0 dB, and a modulator's as a plain number that reaches 14.00 at full level. The
    // role looks at the record's algorithm, so it can change during the parameter's life.
    EXPECT_EQ(carrier.getValueText(3), "-6.0dB");
    EXPECT_EQ(modulator.getValueText(3), "3.000");
    carrier.setValue(1.0f, &editContext());
    EXPECT_EQ(carrier.getValueText(3), "0.0dB");
    carrier.setValue(0.0f, &editContext());
    EXPECT_EQ(carrier.getValueText(3), "-inf");
    modulator.setValue(1.0f, &editContext());
    EXPECT_EQ(modulator.getValueText(3), "14.00");

    // "6-1": every operator carries; a revert takes the role's default of the moment.
    algorithm.setInt(38, &editContext());
    // Operator 3 was a modulator when the parameter was made but is a carrier now, so it returns
    // to the carrier default of 0.5.
    modulator.revert(&editContext());
    EXPECT_FLOAT_EQ(data.operators[2].amplitude.load(), 0.5f);

    // Randomised modulators stay under their share.
    algorithm.setInt(6, &editContext());
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    for (unsigned seed = 1; seed < 100; ++seed) {
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        modulator.randomise(s, &c);
        EXPECT_LE(modulator.getNormValue(), 0.9f);
        carrier.randomise(s, &c);
        EXPECT_GE(carrier.getValue(), 0.25f - 1e-6f);  // two carriers: at least 2^-2
    }
}

TEST_F(OperatorValueTypes, FeedbackSourceFollowsTheAlgorithm)
{
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    algorithm.setInt(38, &editContext());  // "6-1": nothing modulated
    OperatorRole role{&data.algorithm, 3};
    FeedbackSourceParam fb{&root, role, algorithm, {&data.operators[3].fbInOp, nullptr}};
    // With nothing modulated, operator 4 may only feed itself. One choice leaves no span to divide
    // by, and the position is then reported as 1.
    EXPECT_EQ(fb.getNumChoices(), 1);
    EXPECT_FLOAT_EQ(fb.getNormValue(), 1.0f);
    EXPECT_EQ(fb.getValueText(3), "4");

    algorithm.setInt(0, &editContext());  // "1-1": operator 4 reaches 3 and 1
    EXPECT_EQ(fb.getAllowed(), FeedbackSourceParam::allowedFor(AlgID{0, -1}, 3));
    EXPECT_TRUE(fb.getAllowed().test(0));
    EXPECT_EQ(fb.getChoiceText(0), "1");
    // Choices count through the allowed operators, not through the six: choice 0 is the lowest
    // allowed one, here operator 1, stored as index 0.
    fb.setInt(0, &editContext());
    EXPECT_EQ(data.operators[3].fbInOp.load(), 0);

    // Back to "6-1": operator 1 is no longer allowed, the highest allowed one takes its place.
    algorithm.setInt(38, &editContext());
    EXPECT_EQ(data.operators[3].fbInOp.load(), 3);

    // Old texts stored an operator index; one outside the allowed set is replaced.
    EXPECT_FALSE(fb.setNormalisedValue(0.0f, &loadContext(), 6));
    // Position 0 means index 0, operator 1, which "6-1" does not allow for operator 4. The call
    // returns false and the record keeps 3.
    EXPECT_EQ(data.operators[3].fbInOp.load(), 3);
}

// A drag of the algorithm that pushes the feedback source off its operator on the way, and ends on
// the algorithm it reached: the host hears the source's part of the gesture begin and end.
TEST_F(OperatorValueTypes, AnAlgorithmGestureEndsTheFeedbackSourcesPartOfIt)
{
    using Gesture = ParamChangeContext::Gesture;
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    algorithm.setInt(0, &editContext());  // "1-1": operator 4 may take operator 1's output
    OperatorRole role{&data.algorithm, 3};
    FeedbackSourceParam fb{&root, role, algorithm, {&data.operators[3].fbInOp, nullptr}};
    fb.setInt(0, &editContext());
    RecordingListener host(ParamGroupListener::Kind::HostBridge);
    fb.addListener(&host);
    // The source does not move at the first step, since the algorithm stays at 0. At the second it
    // is pushed from index 0 to 3, which the host must hear as a beginning even though the drag is
    // already under way. The last step changes no value, yet its end has to be passed on, or the
    // host would be left with an open gesture.
    for (const auto& [gesture, alg] : {std::pair{Gesture::Begin, 0}, std::pair{Gesture::Continue, 38},
                                      std::pair{Gesture::End, 38}}) {
        const ParamChangeContext step = ParamChangeContext::editorEdit(gesture);
        algorithm.setInt(alg, &step);
    }
    fb.removeListener(&host);
    std::vector<Gesture> heard;
    for (const ParamChangeContext& c : host.contexts)
        heard.push_back(c.gesture);
    EXPECT_EQ(heard, (std::vector<Gesture>{Gesture::Begin, Gesture::End}));
}

}  // namespace
