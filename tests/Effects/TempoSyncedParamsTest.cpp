/*
 * Checks the chorus rate and delay time, whose stored value means hertz or seconds in free mode
 * and a note division in synced mode. The mode parameter beside each one decides the reading, and
 * synced results also depend on the tempo parameter of a separate root. Both parameters listen to
 * that tempo, so it has to outlive them. Recording controls and listeners show who is told when a
 * mode or the tempo changes, and by which route.
 */
#include "../Parameters/ParamTestSupport.h"

#include "Effects/ParameterFXChorusRate.h"
#include "Effects/ParameterFXDelayTime.h"
#include "Effects/TimeDefs.h"
#include "Parameters/ControllingParamT.h"
#include "Parameters/RootGroupParam.h"

#include <gtest/gtest.h>

#include <sstream>
#include "common/ChangeContexts.h"

namespace {

using Reason = ParamChangeContext::Reason;
using Kind = ParamGroupListener::Kind;
using UType = UpdateContext::Type;

const char* const s_rateModes[] = {"Rate", "Sync"};
const char* const s_timeModes[] = {"Time", "Sync"};

// The synth's root with the hidden tempo parameter, outside the list.
class SynthRoot : public RootGroupParam {
public:
    SynthRoot() : RootGroupParam(nullptr, "Synth", {}) {}
    ParameterFloatPos tempo{this, "Tempo - NON-PUBLIC!", {.init = 120.0f, .min = 2.0f, .max = 480.0f}};
};

// Each mode is declared before the parameter that takes a reference to it, so it is constructed by
// then. The base class receives the members' addresses before any of them exists, so it can do no
// more than keep them at that point.
class FxGroup : public RootGroupParam {
public:
    explicit FxGroup(ParameterFloatPos* pTempo)
        : RootGroupParam(nullptr, "FX", {&rateMode, &rate, &timeMode, &time}), rate(this, rateMode, pTempo, 0.3f),
          time(this, timeMode, pTempo, 0.2f)
    {
    }

    ControllingParamT<Choice2Param> rateMode{this, "Rate Mode", ChoiceParamSpec{0, s_rateModes}};
    ParameterFXChorusRate rate;
    ControllingParamT<Choice2Param> timeMode{this, "Time Mode", ChoiceParamSpec{0, s_timeModes}};
    ParameterFXDelayTime time;
};

class TempoSynced : public ::testing::Test {
protected:
    // Changes the tempo the way a host does, with the context that marks the change as coming from
    // there.
    void setTempo(float bpm)
    {
        const ParamChangeContext c = ParamChangeContext::hostTempo();
        synth.tempo.setValue(bpm, &c);
    }
    void sync(ControllingParamT<Choice2Param>& mode, int choice) { mode.setInt(choice, &s_edit); }

    // Declared before the group so that it is destroyed after it: the group's parameters stop
    // listening to this tempo in their destructors.
    SynthRoot synth;
    FxGroup fx{&synth.tempo};
};

TEST_F(TempoSynced, ChorusRateFreeAndSynced)
{
    EXPECT_EQ(fx.rate.getValueText(0), "0.30Hz");
    EXPECT_FLOAT_EQ(fx.rate.getEffectiveRate(), 0.3f);
    EXPECT_FLOAT_EQ(fx.rate.getEffectiveRate(2.0f), 5.0f);  // the offset is clamped to the range
    EXPECT_EQ(fx.rate.getDisplayRange(), (std::pair<int, int>{0, 98}));

    sync(fx.rateMode, 1);
    // The range is cut into 22 equal divisions, and the half puts the value in the middle of
    // number 12, away from rounding at its edges.
    fx.rate.setNormalised(12.5f / 22.0f, &s_edit);  // division 12, "1/4"
    EXPECT_EQ(fx.rate.getDisplayRange(), (std::pair<int, int>{0, 21}));
    EXPECT_EQ(fx.rate.getValueText(0), "1/4");
    // A quarter note lasts 0.5 s at 120 beats per minute, so the rate is 2 Hz.
    EXPECT_FLOAT_EQ(fx.rate.getEffectiveRate(), 2.0f);
    setTempo(480.0f);
    // A quarter note now lasts 0.125 s. The 8 Hz this asks for lie above the 5 Hz limit, so the
    // text says so and the effective rate stays at the limit.
    EXPECT_EQ(fx.rate.getValueText(0), "Invalid");
    EXPECT_FLOAT_EQ(fx.rate.getEffectiveRate(), 5.0f);

    // Back to free: the same stored value means hertz again.
    sync(fx.rateMode, 0);
    EXPECT_FLOAT_EQ(fx.rate.getEffectiveRate(), 0.1f + 4.9f * (12.5f / 22.0f));
}

TEST_F(TempoSynced, DelayTimeFreeTexts)
{
    struct Case {
        float seconds;
        int style;
        const char* text;
    };
    // Style 1 shows the reciprocal as a frequency: 0.2 s is 5.0Hz and 2.5 s is 0.40Hz. The other
    // styles used here show seconds, without the leading zero below 1.
    for (const Case& c : {Case{0.2f, 0, ".200s"}, Case{2.5f, 0, "2.50s"}, Case{0.2f, 1, "5.0Hz"}, Case{2.5f, 1, "0.40Hz"},
                          Case{5.0f, 3, "5.00s"}, Case{0.02f, 2, ".020s"}}) {
        const ParamChangeContext c2 = s_edit;
        fx.time.setValue(c.seconds, &c2);
        EXPECT_EQ(fx.time.getValueText(c.style), c.text) << c.seconds << " style " << c.style;
        EXPECT_FLOAT_EQ(fx.time.getDelaySeconds(), c.seconds);
    }
}

TEST_F(TempoSynced, DelayDivisionsRunFromLongToShort)
{
    sync(fx.timeMode, 1);
    // Four whole notes are 16 beats of 0.5 s. The position is counted from the top, so the largest
    // value gives the longest time.
    fx.time.setNormalised(1.0f, &s_edit);  // division 0, "4": 8 s at 120
    EXPECT_EQ(fx.time.getValueText(0), "Invalid");
    EXPECT_FLOAT_EQ(fx.time.getDelaySeconds(), 8.0f);  // not limited to 5 s
    fx.time.setNormalised(0.0f, &s_edit);  // division 21, "1/32"
    EXPECT_EQ(fx.time.getValueText(0), "1/32");
    // A 1/32 note is an eighth of a beat, 0.0625 s at 120.
    EXPECT_FLOAT_EQ(fx.time.getDelaySeconds(), 60.0f / (8.0f * 120.0f));
    EXPECT_EQ(fx.time.getDisplayRange(), (std::pair<int, int>{0, 21}));
}

TEST_F(TempoSynced, OldDelayTextsAreConverted)
{
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);
    // Version 2 stored the time with skew 2.
    fx.time.setNormalised(0.5f, &load, 2);
    // Skew 2 squares the position: 0.5 becomes 0.25 of the range, about 1.265 s.
    EXPECT_NEAR(fx.time.getValue(), 0.02f + 4.98f * 0.25f, 1e-5f);
    fx.time.setNormalised(1.0f, &load, 2);
    EXPECT_FLOAT_EQ(fx.time.getValue(), 5.0f);
    // Version 6 reads the value as it is.
    fx.time.setNormalised(0.5f, &load, 6);
    // The current skew is 3: the same 0.5 becomes 0.125 of the range, about 0.64 s.
    EXPECT_NEAR(fx.time.getValue(), 0.02f + 4.98f * 0.125f, 1e-5f);

    // A synced value of version 5 keeps the division its rounding reading gave.
    sync(fx.timeMode, 1);
    for (int i = 0; i <= 21; ++i) {
        // Steps through one old value for each of the 22 divisions, from 1 downwards.
        const float old = 1.0f - static_cast<float>(i) / 22.0f;
        fx.time.setNormalised(old, &load, 5);
        // The number itself may move during the conversion; what has to stay is the division it
        // stands for.
        EXPECT_EQ(ParameterFXDelayTime::divisionOf(fx.time.getNormValue()), TimeDefs::index22(1.0f - old)) << i;
    }
}

TEST_F(TempoSynced, ChangingTheModeTellsDependantsWithTypeFive)
{
    RecordingControl control;
    RecordingListener listener;
    control.attach(&fx.rate);
    fx.rate.addListener(&listener);

    // The mode is changed, but the control and the listener sit on the rate, so what they record
    // was passed on by the rate.
    sync(fx.rateMode, 1);
    ASSERT_EQ(control.updates.size(), 1u);
    EXPECT_EQ(control.updates[0].type, UType::ControllingParamChange);
    EXPECT_TRUE(control.updates[0].bInval);
    ASSERT_EQ(listener.contexts.size(), 1u);
    EXPECT_EQ(listener.contexts[0].updateContext.type, UType::ControllingParamChange);
    EXPECT_FLOAT_EQ(fx.rate.getValue(), 0.3f);  // only the meaning changed

    // Setting the same choice again tells nobody.
    sync(fx.rateMode, 1);
    EXPECT_EQ(control.updates.size(), 1u);
    // The listener is local and goes away before the fixture's parameter, so it has to be taken
    // off the list first.
    fx.rate.removeListener(&listener);
}

TEST_F(TempoSynced, BulkLoadsTellControlsWithoutRepaintAndOnlyInternalListeners)
{
    RecordingControl control;
    // Two kinds of listener on the same parameter, to show which of them a bulk load reaches.
    RecordingListener editor(Kind::EditorWindow), internal(Kind::Internal);
    control.attach(&fx.rate);
    fx.rate.addListener(&editor);
    fx.rate.addListener(&internal);

    // The block names only the mode, so the rate's notification comes from its dependence on the
    // mode.
    std::istringstream is("*** FX ***\nRate Mode=1\n");
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);
    LoadContext lc(&load, 10);
    ASSERT_TRUE(fx.readText(is, lc));
    ASSERT_EQ(control.updates.size(), 1u);
    EXPECT_EQ(control.updates[0].type, UType::ControllingParamChange);
    EXPECT_FALSE(control.updates[0].bInval);
    EXPECT_TRUE(editor.changes.empty());
    EXPECT_EQ(internal.changes.size(), 1u);
    fx.rate.removeListener(&editor);
    fx.rate.removeListener(&internal);
}

TEST_F(TempoSynced, TempoChangesRefreshOnlySyncedControls)
{
    RecordingControl control;
    control.attach(&fx.time);
    setTempo(100.0f);
    // In free mode the delay time doesn't depend on the tempo, so nothing is sent.
    EXPECT_TRUE(control.posts.empty());
    sync(fx.timeMode, 1);
    // Switching the mode has itself notified the control; without clearing, that record would fail
    // the check for empty updates below.
    control.clear();
    setTempo(90.0f);
    ASSERT_EQ(control.posts.size(), 1u);  // the tempo arrives on the audio thread: posted
    EXPECT_TRUE(control.updates.empty());
    EXPECT_EQ(synth.tempo.getListeners().size(), 2u);  // the chorus and the delay listen
}

TEST(TempoSyncedLifetime, DestroyedParametersStopListeningToTheTempo)
{
    SynthRoot synth;
    {
        // The inner scope destroys the group while the tempo parameter lives on.
        FxGroup fx(&synth.tempo);
        EXPECT_EQ(synth.tempo.getListeners().size(), 2u);
    }
    EXPECT_TRUE(synth.tempo.getListeners().empty());
    const ParamChangeContext c = ParamChangeContext::hostTempo();
    // A listener left on the list would be called here after its destruction.
    synth.tempo.setValue(140.0f, &c);
}

TEST_F(TempoSynced, DelayRandomiseFavoursShortTimes)
{
    fx.time.setNormalised(0.5f, &s_edit);
    ScriptedGenerator gen{{0.5f}};  // a normal draw at the mean folds to 0
    // The 0.2 is the width of the random window as a share of the range, so it reaches 0.1 to
    // either side of the current position.
    RandomSource source(gen.fn(), 1.0f, 0.2f, RandomSource::s_noLimit);
    fx.time.randomise(source, &s_edit);
    EXPECT_EQ(gen.normalDraws, 1);
    EXPECT_EQ(source.shapeMode, RandomSource::Shape::Plain);
    // The bottom of the window around the current position.
    const float c = 0.5f * 0.5f * 0.5f;
    // 0.5 with skew 3 sits at 0.125 of the range. The lower edge is 0.125 - 0.1 = 0.025, which
    // gives about 0.144 s.
    EXPECT_NEAR(fx.time.getValue(), 0.02f + 4.98f * (c - 0.1f), 1e-4f);
}

}  // namespace
