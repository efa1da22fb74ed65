/*
 * Runs the chorus, delay, overdrive and reverb parameter groups under one test root: their order
 * and starting values, display texts, the text format and randomising. A value goes in through a
 * setter, a text block or a random source and is then read back as number, text or lock state. The
 * version passed to readBlock selects how older blocks are converted, so the same lines can give
 * different settings. The scripted generators make random results predictable, and the source's
 * count shows how many parameters drew from it.
 */
#include "../synth/params/ParamsTestSupport.h"

#include "Effects/FxChorusParams.h"
#include "Effects/FxDelayParams.h"
#include "Effects/FxOverdriveParams.h"
#include "Effects/FxReverbParams.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so changes made in one test don't reach the next.
class EffectGroups : public ::testing::Test
{
protected:
    EffectGroups()
    {
        for (GroupParamT* g : {static_cast<GroupParamT*>(&chorus), static_cast<GroupParamT*>(&delay),
                               static_cast<GroupParamT*>(&overdrive), static_cast<GroupParamT*>(&reverb)})
            root.addGroup(g);
    }

    // Declared first because the groups take its address and that of its tempo; it is therefore
    // also destroyed after them.
    TestRoot root;
    FxChorusParams chorus{&root, &root.tempo};
    FxDelayParams delay{&root, &root.tempo};
    FxOverdriveParams overdrive{&root};
    FxReverbParams reverb{&root};
};

TEST_F(EffectGroups, OrdersAndConstructionValues)
{
    EXPECT_EQ(paramOrder(chorus), "Mode|Rate Mode|Rate|Depth|Mix D:W");
    EXPECT_EQ(paramOrder(delay), "Mode|Time Mode|Time|Feedback|Level");
    EXPECT_EQ(paramOrder(overdrive), "Mode|Overdrive");
    EXPECT_EQ(paramOrder(reverb), "Time|Tone|Level|On");
    // 5 + 5 + 2 + 4 parameters from the four lists above.
    EXPECT_EQ(root.getParamCount(), 16);  // the delay's "On" is not listed

    EXPECT_FALSE(chorus.mode.isDirty());
    EXPECT_EQ(chorus.mode.getValueText(3), "Off");
    EXPECT_EQ(chorus.rate.getValueText(3), "0.30Hz");
    EXPECT_EQ(chorus.depth.getValueText(3), "50");
    EXPECT_EQ(chorus.mix.getValueText(3), "50:50");
    EXPECT_EQ(delay.mode.getValueText(3), "2Ch");
    EXPECT_EQ(delay.feedback.getValueText(3), "10");
    EXPECT_FALSE(delay.on.isOn());
    EXPECT_EQ(overdrive.mode.getValueText(3), "1");
    EXPECT_EQ(reverb.time.getValueText(3), "70");
    // The range runs backwards, from 100 down to -100.
    EXPECT_EQ(reverb.tone.getDisplayRange(), (std::pair<int, int>{100, -100}));
}

TEST_F(EffectGroups, ValueTexts)
{
    chorus.mix.setValue(0.25f, &editContext());
    // The value is the wet share: 0.25 wet leaves 75 dry, and dry is written first.
    EXPECT_EQ(chorus.mix.getValueText(3), "75:25");
    struct Case
    {
        float value;
        const char* host;
        const char* shortText;
    };
    // The texts are 20 log10 of the value: 0.5 gives -6.02 and 0.01 gives -40. 1e-6 would be -120
    // but the text stops at -99, while exactly 0 has a text of its own.
    for (const Case& c :
         {Case{1.0f, "0.0dB", "0.0"}, Case{0.5f, "-6.0dB", "-6.0"}, Case{0.01f, "-40dB", "-40"},
          Case{0.0f, "-inf", "off"}, Case{1e-6f, "-99dB", "-99"}}) {
        reverb.level.setValue(c.value, &editContext());
        EXPECT_EQ(reverb.level.getValueText(3), c.host) << c.value;
        EXPECT_EQ(reverb.level.getValueText(2), c.shortText) << c.value;
    }
    reverb.tone.setValue(-0.125f, &editContext());
    EXPECT_EQ(reverb.tone.getValueText(3), "-13");  // half away from zero
}

TEST_F(EffectGroups, TextBlocksReadBackEqual)
{
    chorus.mode.setInt(3, &editContext());
    chorus.depth.setValue(0.8f, &editContext());
    delay.mode.setInt(2, &editContext());
    delay.level.setValue(0.5f, &editContext());
    // A lock belongs to the written state too, so one is set here to be found again after reading.
    delay.level.setLocked(true, false);
    overdrive.overdrive.setValue(0.3f, &editContext());
    reverb.on.setInt(1, &editContext());
    reverb.tone.setValue(0.4f, &editContext());
    const std::string text = writeBlock(root);

    // A second tree still at its construction values, so that whatever matches afterwards must
    // have come from the text.
    TestRoot root2;
    FxChorusParams chorus2{&root2, &root2.tempo};
    FxDelayParams delay2{&root2, &root2.tempo};
    FxOverdriveParams overdrive2{&root2};
    FxReverbParams reverb2{&root2};
    for (GroupParamT* g : {static_cast<GroupParamT*>(&chorus2), static_cast<GroupParamT*>(&delay2),
                           static_cast<GroupParamT*>(&overdrive2), static_cast<GroupParamT*>(&reverb2)})
        root2.addGroup(g);
    ASSERT_TRUE(readBlock(root2, text, 9));
    // Writing the copy again compares every written line at once, including those of parameters
    // left untouched above.
    EXPECT_EQ(writeBlock(root2), text);
    EXPECT_TRUE(delay2.level.isLocked());
    // Only the reverb's switch is written.
    EXPECT_NE(text.find("\nOn=1\n"), std::string::npos);
    // The first and the last match are the same position, so the line occurs exactly once.
    EXPECT_EQ(text.find("\nOn="), text.rfind("\nOn="));
}

TEST_F(EffectGroups, ChorusVersion0)
{
    ASSERT_TRUE(readBlock(chorus, "*** FX Chorus ***\nOn=1\nRate=0.5\n", 0));
    // The old block has a switch instead of a mode: On=1 turns into mode "2" with an even mix.
    EXPECT_EQ(chorus.mode.getValueText(3), "2");
    EXPECT_FLOAT_EQ(chorus.mix.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(chorus.rate.getNormValue(), 0.5f);
    EXPECT_FLOAT_EQ(chorus.depth.getValue(), 0.0f);  // a missing line counts as 0

    // Without an On line the switch counts as 0 and the chorus is off. The exclamation mark after
    // a value stands for a locked parameter.
    ASSERT_TRUE(readBlock(chorus, "*** FX Chorus ***\nDepth=0.3!\n", 0));
    EXPECT_EQ(chorus.mode.getValueText(3), "Off");
    EXPECT_TRUE(chorus.depth.isLocked());
}

TEST_F(EffectGroups, DelayBelowVersion6)
{
    ASSERT_TRUE(readBlock(delay, "*** FX Dly ***\nDelay Time=0.4\nPing-pong=1!\nDelay Feedback=0.6\n", 5));
    EXPECT_FLOAT_EQ(delay.time.getNormValue(), 0.4f);
    // The old ping-pong switch becomes the mode, and its lock moves along with it.
    EXPECT_EQ(delay.mode.getValueText(3), "P-P 2");
    EXPECT_TRUE(delay.mode.isLocked());
    EXPECT_FLOAT_EQ(delay.feedback.getValue(), 0.6f);

    // Clears the lock the first block brought, so the second read starts from an unlocked mode.
    delay.mode.setLocked(false, false);
    ASSERT_TRUE(readBlock(delay, "*** FX Dly ***\nPing-pong=0.2\n", 5));
    // 0.2 reads as a switch that is off, which gives the plain two-channel mode.
    EXPECT_EQ(delay.mode.getValueText(3), "2Ch");
}

TEST_F(EffectGroups, OverdriveUpToVersion5)
{
    ASSERT_TRUE(readBlock(overdrive, "*** FX OD ***\nOverdrive=0.5\n", 5));
    // Up to version 5 a block without a Mode line sets mode 1.
    EXPECT_EQ(overdrive.mode.getValue(), 1);
    ASSERT_TRUE(readBlock(overdrive, "*** FX OD ***\nMode=0\n", 5));
    EXPECT_EQ(overdrive.mode.getValue(), 0);  // the line wins
    overdrive.mode.setInt(0, &editContext());
    ASSERT_TRUE(readBlock(overdrive, "*** FX OD ***\nOverdrive=0.5\n", 6));
    // From version 6 a missing Mode line has no such effect: the mode was 0 before the read and
    // stays 0.
    EXPECT_EQ(overdrive.mode.getValue(), 0);
}

TEST_F(EffectGroups, ReverbBelowVersion3DropsThePrefix)
{
    // Names too short for the prefix ("On", "Tone") stay as they are and are read as current names.
    ASSERT_TRUE(
        readBlock(reverb, "*** FX Reverb ***\nReverb Time=0.2\nReverb Level=0.5\nOn=1\nTone=0.25\n", 2));
    // "Reverb Time" loses its first word and is then read as "Time".
    EXPECT_FLOAT_EQ(reverb.time.getValue(), 0.2f);
    EXPECT_FLOAT_EQ(reverb.level.getNormValue(), 0.5f);
    EXPECT_TRUE(reverb.on.isOn());
    EXPECT_FLOAT_EQ(reverb.tone.getNormValue(), 0.25f);
}

TEST_F(EffectGroups, RandomiseRules)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    // A chorus that comes out off keeps its other settings.
    ScriptedGenerator off{{0.1f}};
    RandomSource s1(off.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    chorus.randomiseAll(s1, &c);
    EXPECT_EQ(chorus.mode.getValue(), 0);
    EXPECT_FLOAT_EQ(chorus.depth.getValue(), 0.5f);
    // One draw, for the mode alone: 0.1 lands on choice 0, and the group stops there.
    EXPECT_EQ(s1.count, 1u);

    ScriptedGenerator on{{0.9f}};
    RandomSource s2(on.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    chorus.randomiseAll(s2, &c);
    EXPECT_EQ(chorus.mode.getValue(), 4);
    // The mode came out on, so the other four parameters draw as well: 1 + 4.
    EXPECT_EQ(s2.count, 5u);

    // A reverb that is off is left alone; "On" is never randomised.
    RandomSource s3(seededGenerator(7), 1.0f, 1.0f, RandomSource::s_noLimit);
    reverb.randomiseAll(s3, &c);
    EXPECT_EQ(s3.count, 0u);
    reverb.on.setInt(1, &c);
    reverb.randomiseAll(s3, &c);
    // Time, tone and level draw once each; the switch doesn't. The count started from 0 because
    // the call before drew nothing.
    EXPECT_EQ(s3.count, 3u);
    EXPECT_TRUE(reverb.on.isOn());

    // A block operation through any parameter reaches the group's own rule.
    const ParamChangeContext block{
        ParamChangeContext::Origin::Editor,    false, ParamChangeContext::Reason::UserEdit,
        ParamChangeContext::Scope::WholeBlock, true,  true,
        ParamChangeContext::Gesture::Single,   false, {}};
    // Off again, so that the group's rule can be told from randomising the tone alone, which would
    // draw.
    reverb.on.setInt(0, &c);
    RandomSource s4(seededGenerator(8), 1.0f, 1.0f, RandomSource::s_noLimit);
    // The WholeBlock scope hands the call on to the group, which finds the reverb off and draws
    // nothing.
    reverb.tone.randomise(s4, &block);
    EXPECT_EQ(s4.count, 0u);
}

}  // namespace
