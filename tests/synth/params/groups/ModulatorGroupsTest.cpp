/*
 * Checks the parameter groups of the two LFOs and the sample-and-hold: their texts, the delay
 * turned into samples, the mask of changes, the amplitude scaling routes and randomising. The
 * groups share one tempo, one sample rate and one recording engine, so a change of tempo reaches
 * all synced delays at once. The sample-and-hold also refers to both LFOs, since its random rate
 * must differ from that of the LFO it samples. Delay lengths are rounded to whole lanes, for which
 * the fixture sets a lane count of 8.
 */
#include "synth/params/ParamsTestSupport.h"

#include "synth/params/groups/LfoParams.h"
#include "synth/params/groups/SnHParams.h"
#include "synth/params/values/PlaceholderSources.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Synth;

class ModulatorGroups : public ::testing::Test
{
protected:
    ModulatorGroups()
    {
        // Pins the rounding to 8 lanes, on which the sample counts below rely. The groups are
        // already built at this point, so it takes effect for delays set from here on.
        ModulatorGroup::setLaneCountForTests(8);
        root.addGroup(&lfo1);
        root.addGroup(&lfo2);
        root.addGroup(&snh);
    }
    // The lane count belongs to the class and outlives the fixture, so it is put back to 0 for the
    // tests that follow.
    ~ModulatorGroups() override { ModulatorGroup::setLaneCountForTests(0); }

    TestRoot root;
    // Declared before the groups, which keep its address. For the same reason lfo1 and lfo2 come
    // before snh, which refers to both.
    ParameterFloatPos sampleRate{
        &root, "SR - NON-PUBLIC!", {.init = 48000.0f, .min = 1.0f, .max = 400000.0f}};
    RecordingEngine engine;
    LfoParams lfo1{&root, 0, &root.tempo, &sampleRate, &engine};
    LfoParams lfo2{&root, 1, &root.tempo, &sampleRate, &engine};
    SnHParams snh{&root, lfo1, lfo2, &root.tempo, &sampleRate, &engine};
};

TEST_F(ModulatorGroups, OrdersAndNewValues)
{
    EXPECT_EQ(lfo1.getName(), "LFO1");
    EXPECT_EQ(lfo2.getName(), "LFO2");
    EXPECT_EQ(paramOrder(lfo1),
              "Rate Mode|Rate|Delay|Wave|Start Phase|Voice Mode|MW Amp Scale|Amp Scale ModSrc|Amp Scale Amt");
    EXPECT_EQ(paramOrder(snh),
              "Rate Mode|Rate|Delay|Source|Smoothing|Voice Mode|MW Amp Scale|Amp Scale ModSrc|Amp Scale Amt");
    std::string texts;
    for (const ParameterBase* p : lfo1.getParams())
        texts += p->getValueText(3) + "|";
    // One entry per parameter in the order checked above, each closed by a bar.
    EXPECT_EQ(texts, "Rate|0.50Hz|0|Sin|0|Mono Run|0|None|0|");
    EXPECT_EQ(snh.source.getValueText(3), "LFO1");
    EXPECT_EQ(snh.smoothing.getValueText(3), "50");
    // The 14 choices include "None" at index 0, so "Uni #" at 13 is the last.
    EXPECT_EQ(lfo1.ampScaleModSrc.getNumChoices(), 14);
    EXPECT_EQ(lfo1.ampScaleModSrc.getChoiceText(13), "Uni #");
}

TEST(PlaceholderSources, FixedSourcesWithoutAGroup)
{
    struct Case
    {
        const ModSourceParam& param;
        const char* name;
        int value;
        const char* text;
        float normalised;
    };
    // The normalised value is (value + 1) / 18, because "None" with value -1 takes the first of 19
    // choices. "MW" with value 4 is therefore 5/18.
    const Case cases[] = {
        {PlaceholderSources::dummyLfo1(), "Dummy LFO1", 0, "LFO1", 1.0f / 18.0f},
        {PlaceholderSources::dummyLfo2(), "Dummy LFO2", 1, "LFO2", 2.0f / 18.0f},
        {PlaceholderSources::dummyMW(), "Dummy MW", 4, "MW", 5.0f / 18.0f},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.param.getName(), c.name);
        EXPECT_EQ(c.param.getOwner(), nullptr) << c.name;
        EXPECT_EQ(c.param.getValue(), c.value) << c.name;
        EXPECT_EQ(c.param.getValueText(3), c.text) << c.name;
        EXPECT_FLOAT_EQ(c.param.getNormValue(), c.normalised) << c.name;
    }
}

TEST_F(ModulatorGroups, DelayInWholeLaneSteps)
{
    struct Case
    {
        float seconds;
        int samples;
    };
    // The length is rounded to the nearest multiple of 8. 0.0101 s is 484.8 samples or 60.6 lane
    // steps, so 61 x 8 = 488, and 0.01005 s is 482.4 samples or 60.3 steps, so 480.
    for (const Case& c : {Case{0.01f, 480}, Case{0.0101f, 488}, Case{0.01005f, 480}, Case{0.0f, 0}}) {
        lfo1.delay.setValue(c.seconds, &editContext());
        EXPECT_EQ(lfo1.getAmpScaling().getDelaySamples(), c.samples) << c.seconds;
    }
    sampleRate.setValue(96000.0f, &editContext());
    // The loop ended with a delay of 0, so this is a real change and is computed with the new
    // rate: 0.01 x 96000 = 960, already a multiple of 8.
    lfo1.delay.setValue(0.01f, &editContext());
    EXPECT_EQ(lfo1.getAmpScaling().getDelaySamples(), 960);
    // 6 / 4 = 1.5 steps: a half rounds up to 2 x 4 = 8, while 1.25 steps below round down to 4.
    EXPECT_EQ(AmpScalingBlock::roundToLanes(6, 4), 8);
    EXPECT_EQ(AmpScalingBlock::roundToLanes(5, 4), 4);
}

TEST_F(ModulatorGroups, SyncedDelayFollowsTheTempo)
{
    // "1/4": half a second at 120 BPM, a second at 60; a free delay keeps its seconds.
    auto check = [&](ModulatorGroup& group, auto& rateMode, TimeSyncParam& delay) {
        SCOPED_TRACE(group.getName());
        // The first call leaves the tempo at 90, so the second group needs it set again.
        root.tempo.setValue(120.0f, &editContext());
        rateMode.setInt(1, &editContext());  // "Sync"
        delay.setNormalised(0.44f, &editContext());
        // In a lambda this returns from the lambda alone, so a failure for the LFO still lets the
        // sample-and-hold be checked.
        ASSERT_EQ(delay.getValueText(3), "1/4");
        EXPECT_EQ(group.getAmpScaling().getDelaySamples(), 24000);
        root.tempo.setValue(60.0f, &editContext());
        EXPECT_EQ(group.getAmpScaling().getDelaySamples(), 48000);

        rateMode.setInt(0, &editContext());  // "Rate"
        delay.setValue(0.25f, &editContext());
        EXPECT_EQ(group.getAmpScaling().getDelaySamples(), 12000);
        // In free mode a change of tempo must leave the length alone: 0.25 s x 48000 = 12000
        // before and after.
        root.tempo.setValue(90.0f, &editContext());
        EXPECT_EQ(group.getAmpScaling().getDelaySamples(), 12000);
    };
    check(lfo1, lfo1.rateMode, lfo1.delay);
    check(snh, snh.rateMode, snh.delay);
}

// The host moves the tempo on its audio thread while an editor moves the delay: whichever order
// the two updates meet in, the stored length is the one of the last tempo and delay.
TEST_F(ModulatorGroups, SyncedDelayAndTempoChangedOnTwoThreadsEndAtTheLastOfBoth)
{
    // The mode is set before the thread starts, so from the first round on both threads change
    // inputs of the same synced length.
    lfo1.rateMode.setInt(1, &editContext());
    // The number has to be even: the last index, 1999, is then odd and leaves 60 BPM and "1/4" as
    // the final values.
    constexpr int kRounds = 2000;
    std::thread host([&] {
        for (int i = 0; i < kRounds; ++i)
            root.tempo.setValue(i % 2 == 0 ? 90.0f : 60.0f, &editContext());
    });
    for (int i = 0; i < kRounds; ++i)
        lfo1.delay.setNormalised(i % 2 == 0 ? 0.5f : 0.44f, &editContext());
    // After the join both last writes are done. A length worked out from the earlier tempo of 90
    // would be 2/3 s, or 32000 samples.
    host.join();
    // "1/4" at 60 BPM: a second.
    EXPECT_EQ(lfo1.getAmpScaling().getDelaySamples(), 48000);
}

TEST_F(ModulatorGroups, ChangeMask)
{
    // takeChanged() returns the bits gathered so far and clears them. An LFO starts with all six
    // set (63), the sample-and-hold with none.
    EXPECT_EQ(lfo1.takeChanged(), 63);
    EXPECT_EQ(snh.takeChanged(), 0);
    lfo1.wave.setInt(2, &editContext());
    // The wave alone sets the highest of the six bits, while the voice mode below sets all six.
    EXPECT_EQ(lfo1.takeChanged(), 0x20);
    lfo1.getAmpScaling().voiceMode.setInt(2, &editContext());
    EXPECT_EQ(lfo1.takeChanged(), 63);
    snh.getAmpScaling().voiceMode.setInt(0, &editContext());
    EXPECT_EQ(snh.takeChanged(), 63);
    // The change to the sample-and-hold must not show up in the mask of the LFO.
    EXPECT_EQ(lfo1.takeChanged(), 0);
}

TEST_F(ModulatorGroups, AmplitudeScalingRoutes)
{
    AmpScalingBlock& block = lfo1.getAmpScaling();
    // A source without an amount routes nothing.
    lfo1.ampScaleModSrc.setInt(4, &editContext());  // "AT P", source 8
    EXPECT_EQ(block.getPairCount(), 0);
    block.ampScaleAmt.setValue(0.5f, &editContext());
    ASSERT_EQ(block.getPairCount(), 1);
    // Row 1 pairs ampScaleModSrc with ampScaleAmt, and row 0 is the fixed one scaled by
    // mwAmpScale.
    EXPECT_EQ(block.getPair(0).source, 8);
    EXPECT_EQ(block.getPair(0).row, 1);
    // Row 0 takes its source from "Dummy MW".
    block.mwAmpScale.setValue(-0.25f, &editContext());
    ASSERT_EQ(block.getPairCount(), 2);
    EXPECT_EQ(block.getPair(1).source, PlaceholderSources::dummyMW().getValue());
    EXPECT_EQ(block.getPair(1).row, 0);
    // Another source while the amount stays: the old use ends, the new one begins.
    lfo1.ampScaleModSrc.setInt(1, &editContext());  // "CTL1", not counted by the engine
    ASSERT_EQ(block.getPairCount(), 2);
    // The pair of source 8 was first in the list. Its removal moves the "MW" pair to the front,
    // and the new source is appended behind it.
    EXPECT_EQ(block.getPair(0).source, 4);
    EXPECT_EQ(block.getPair(1).source, 5);
    block.mwAmpScale.setValue(0.0f, &editContext());
    ASSERT_EQ(block.getPairCount(), 1);
    EXPECT_EQ(block.getPair(0).source, 5);
    // 255 marks a place that holds no pair.
    EXPECT_EQ(block.getPair(1).source, 255);
    // Four sources and amounts changed, but only source 8 is counted here: "MW" and "CTL1" come
    // and go without a call to the engine.
    EXPECT_EQ(engine.uses, (std::vector<std::pair<bool, int>>{{true, 8}, {false, 8}}));
}

TEST_F(ModulatorGroups, TextBlocksReadBackEqual)
{
    lfo1.rateMode.setInt(1, &editContext());
    lfo1.rate.setNormalised(0.5f, &editContext());
    lfo2.wave.setInt(3, &editContext());
    lfo2.startPhase.setInt(2, &editContext());
    snh.source.setInt(8, &editContext());
    snh.ampScaleModSrc.setInt(12, &editContext());
    snh.getAmpScaling().ampScaleAmt.setValue(-0.5f, &editContext());
    const std::string text = writeBlock(root);
    // These values differ from the written ones, so the comparison below can only succeed if the
    // read restores them.
    lfo1.rateMode.setInt(0, &editContext());
    lfo2.wave.setInt(0, &editContext());
    snh.source.setInt(0, &editContext());
    snh.getAmpScaling().ampScaleAmt.setValue(0.0f, &editContext());
    ASSERT_TRUE(readBlock(root, text, 9));
    EXPECT_EQ(writeBlock(root), text);
    EXPECT_EQ(snh.source.getValueText(3), "LFO2+Rand");
}

TEST_F(ModulatorGroups, OlderTexts)
{
    // The old velocity amount becomes a source and an amount. 0.8 is normalised and stands for 2 x
    // 0.8 - 1 = 0.6, shown as "60".
    ASSERT_TRUE(readBlock(lfo2, "*** LFO2 ***\nVel Amp Scale=0.8\nWave=0.5\n", 4));
    EXPECT_EQ(lfo2.ampScaleModSrc.getValueText(3), "Vel");
    EXPECT_FLOAT_EQ(lfo2.getAmpScaling().ampScaleAmt.getNormValue(), 0.8f);
    EXPECT_EQ(lfo2.getAmpScaling().ampScaleAmt.getValueText(3), "60");
    EXPECT_EQ(lfo2.wave.getValueText(3), "Squ");

    // 0.5 is an amount of 0, so the source has to become "None" too, although the read before left
    // "Vel" there.
    ASSERT_TRUE(readBlock(lfo2, "*** LFO2 ***\nVel Amp Scale=0.5\n", 4));
    EXPECT_EQ(lfo2.ampScaleModSrc.getValueText(3), "None");
    EXPECT_FLOAT_EQ(lfo2.getAmpScaling().ampScaleAmt.getValue(), 0.0f);

    // The text of version 1 has no start phase. It must end at 0 and not keep the 3 set here.
    lfo1.startPhase.setInt(3, &editContext());
    ASSERT_TRUE(readBlock(lfo1, "*** LFO1 ***\nWave=0\n", 1));
    EXPECT_EQ(lfo1.startPhase.getValue(), 0);

    // Version 1 sources were the four single ones; version 5 knew eleven amplitude sources.
    ASSERT_TRUE(readBlock(snh, "*** S&H ***\nSource=0.99\nAmp Scale ModSrc=0.99\n", 1));
    EXPECT_EQ(snh.source.getValueText(3), "Rand");
    EXPECT_EQ(snh.ampScaleModSrc.getValueText(3), "Uni #");
    // The same 0.99 now gives other entries, because the version of the text decides which list it
    // is spread over.
    ASSERT_TRUE(readBlock(snh, "*** S&H ***\nSource=0.99\nAmp Scale ModSrc=0.99\n", 5));
    EXPECT_EQ(snh.source.getValueText(3), "Env+Rand");
    EXPECT_EQ(snh.ampScaleModSrc.getValueText(3), "Vel On");  // the eleventh entry
}

TEST_F(ModulatorGroups, SampleAndHoldRateNeverEqualsItsLfo)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    int lfo2Sources = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // Gives the LFO the rate the sample-and-hold has now, so a randomise that left the rate
        // alone would be caught.
        lfo2.rate.setValue(snh.rate.getValue(), &editContext());
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        snh.randomiseAll(s, &c);
        if (snh.source.getValue() == 2) {
            ++lfo2Sources;
            EXPECT_NE(snh.rate.getModulatedHz(0.0f), lfo2.rate.getModulatedHz(0.0f));
        }
    }
    // The comparison above runs only for some seeds. Without this check the test would also pass
    // if that source never came up.
    EXPECT_GT(lfo2Sources, 5);

    // An amount of 0 against an LFO at 0 Hz: every redraw gives 0 Hz, and the loop still ends.
    snh.source.setInt(1, &editContext());
    lfo2.rate.setValue(0.0f, &editContext());
    snh.rate.setValue(0.0f, &editContext());
    ScriptedGenerator none{{0.5f}};
    RandomSource s(none.fn(), 0.0f, 0.0f, RandomSource::s_noLimit);
    snh.randomiseAll(s, &c);
    EXPECT_EQ(snh.rate.getModulatedHz(0.0f), 0.0f);

    // A locked rate is left alone.
    snh.rate.setLocked(true, false);
    RandomSource s2(seededGenerator(3), 1.0f, 1.0f, RandomSource::s_noLimit);
    snh.randomiseAll(s2, &c);
    EXPECT_EQ(snh.rate.getValue(), 0.0f);
}

// A randomise that turns a synced rate free converts the rate, unless the rate is locked: then it
// keeps its stored value.
TEST_F(ModulatorGroups, ALockedRateKeepsItsValueWhenRandomiseFreesItsMode)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    const struct
    {
        GroupParamT& group;
        ParameterBase& rateMode;
        ParameterBase& rate;
    } cases[] = {{lfo1, lfo1.rateMode, lfo1.rate}, {snh, snh.rateMode, snh.rate}};
    for (const auto& k : cases) {
        int freed = 0;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            // The lock set in the round before is lifted first, so that every seed starts from the
            // same synced rate.
            k.rate.setLocked(false, false);
            k.rateMode.setInt(1, &editContext());  // "Sync"
            k.rate.setNormalised(0.587f, &editContext());
            k.rate.setLocked(true, false);
            // Read after the switch to "Sync" and after the rate was set, so it is the stored
            // value that the randomise has to preserve.
            const float before = k.rate.getNormValue();
            RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
            k.group.randomiseAll(s, &c);
            freed += k.rateMode.getInt() == 0;
            // An exact comparison is right here: the value must not be touched, whereas a
            // conversion there and back could differ slightly.
            ASSERT_EQ(k.rate.getNormValue(), before) << k.group.getName() << " seed " << seed;
        }
        // The lock only matters in rounds that end in free mode, so more than 5 of the 40 seeds
        // must get there.
        EXPECT_GT(freed, 5) << k.group.getName();
    }
}

TEST_F(ModulatorGroups, AmplitudeScalingRandomiseKeepsRowsConsistent)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    // The group is not reset between seeds, so each randomise starts from what the last one left,
    // with or without a source.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        lfo1.randomiseAll(s, &c);
        const bool bNone = lfo1.ampScaleModSrc.getValue() == -1;
        const bool bZero = lfo1.getAmpScaling().ampScaleAmt.getValue() == 0.0f;
        // Source and amount must be empty together: a source with amount 0, or an amount without a
        // source, would be a row that is half filled and routes nothing.
        EXPECT_EQ(bNone, bZero) << seed;
    }
}

}  // namespace
