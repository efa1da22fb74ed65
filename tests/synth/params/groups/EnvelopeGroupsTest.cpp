#include "synth/params/ParamsTestSupport.h"

#include "DSP/SegmentTime.h"
#include "Parameters/ValueText.h"
#include "records/PartData.h"
#include "synth/params/groups/EnvelopeGroup.h"
#include "synth/params/groups/ModEnvParams.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/OperatorLevelParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Synth;

// Declared ahead because an operator refers back to the part that owns it. The two functions that
// look inside the part are defined after it for the same reason.
class Part;

// The parts of an operator group an envelope needs.
class TestOperator : public EnvelopeOwner
{
public:
    TestOperator(Part& part, int op);

    const LevelDbParam& getAmplitudeParam() const override { return amplitude; }
    const OperatorRole& getRole() const override { return role; }
    EnvelopeGroup* getOperatorEnvelope(int opIndex) override;
    bool isPartFlagSet() const override { return false; }

    Part& part;
    // Must stay above amplitude, whose constructor takes the role.
    OperatorRole role;
    LevelDbParam amplitude;
    // Declared last and so destroyed first, while the level and role it can ask for still exist.
    std::unique_ptr<EnvelopeGroup> envelope;
};

// Holds what the envelopes share. The operators are the last member, so they go before the root,
// engine and data they point to.
class Part
{
public:
    Part()
    {
        for (int op = 0; op < 6; ++op) {
            // The operator comes first, because its envelope takes a pointer to it as owner.
            ops[op] = std::make_unique<TestOperator>(*this, op);
            ops[op]->envelope = std::make_unique<EnvelopeGroup>(
                &root, op, "Op" + std::to_string(op + 1) + " Env", ops[op].get(), &root.tempo, &engine);
        }
    }
    TestRoot root;
    RecordingEngine engine;
    PartData data;
    // Writes into the same data.algorithm that the operators' roles read, so the roles need no
    // separate update.
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    std::unique_ptr<TestOperator> ops[6];
};

TestOperator::TestOperator(Part& p, int op)
    : part(p), role(&p.data.algorithm, op),
      amplitude(&p.root, role, {&p.data.operators[op].amplitude, nullptr})
{}

// The index must be 0 to 5 and that operator must already exist. While the part is being built the
// later entries are still null, so an envelope may not ask for its siblings from its constructor.
EnvelopeGroup* TestOperator::getOperatorEnvelope(int opIndex)
{
    return part.ops[opIndex]->envelope.get();
}

class EnvelopeGroups : public ::testing::Test
{
protected:
    EnvelopeGroup& env(int op) { return *part.ops[op]->envelope; }

    Part part;
};

// Joins the group's own values only; nested groups are left out. Each text is followed by a bar,
// so expected strings end with one.
std::string texts(const GroupParamT& g)
{
    std::string s;
    for (const ParameterBase* p : g.getParams())
        s += p->getValueText(3) + "|";
    return s;
}

TEST_F(EnvelopeGroups, NewOperatorEnvelope)
{
    EnvelopeGroup& e = env(0);
    EXPECT_EQ(e.getName(), "Op1 Env");
    EXPECT_EQ(paramOrder(e),
              "Time Mode|Delay Time|Attack Time|Attack Level|Decay 1 Time|Decay 1 Level|Decay 2 Time|"
              "Sustain Level|Release Time|Release Level|Attack Slope|Decay 1 Slope|Decay 2 Slope|"
              "Release Slope|Loop Start Stage|Loop End Stage|Looping|Vel On Rate Scale|"
              "Vel Off Rate Scale|Vel Amp Scale|Rate Mod Src|Rate Mod Amt Attacks|Rate Mod Amt Decays");
    ASSERT_EQ(e.getGroups().size(), 2u);
    EXPECT_EQ(e.getGroups()[0]->getName(), "Op1 Env KeyRateScale");
    EXPECT_EQ(e.getGroups()[1]->getName(), "Op1 Env KeyAmpScale");
    EXPECT_EQ(paramOrder(*e.getGroups()[0]), "Breakpoint|L|R|Slope L|Slope R");
    // 23 own parameters plus 5 in each of the two key scale groups.
    EXPECT_EQ(e.getParamCount(), 33);

    // The tail after "R50~" is a computed time that depends on levels, so only the fixed start is
    // compared with a literal and the whole text is reused below.
    const std::string release = e.releaseTime.getValueText(3);
    EXPECT_EQ(release.substr(0, 4), "R50~");
    EXPECT_EQ(texts(e), "Time|0.0ms|50ms|0.0dB|400ms|-0.9dB|400ms|-1.9dB|" + release +
                            "|-inf|Log4|Exp16|Exp16|Exp16|Start|End|Off|10|0|90|None|0|0|");
    EXPECT_EQ(texts(e.getKeyRateScale()), "C3|0|20|Lin|Lin|");
    EXPECT_EQ(texts(e.getKeyAmpScale()), "C3|0|-50|Lin|Exp|");
}

TEST_F(EnvelopeGroups, NewModEnv)
{
    ModEnvParams modEnv{&part.root, &part.root.tempo};
    EXPECT_EQ(modEnv.getName(), "ModEnv");
    // The 23 envelope parameters come first, then 4 of its own at positions 23 to 26; the 10 are
    // the two key scale groups.
    EXPECT_EQ(modEnv.getParamCount(), 27 + 10);
    EXPECT_EQ(modEnv.getParams()[23]->getName(), std::string("Voice Mode"));
    EXPECT_EQ(modEnv.getParams()[26]->getName(), std::string("Amp Scale Amt"));
    // Unlike an operator's envelope, a new modulation envelope holds full level until release,
    // loops, and has no velocity or key scaling.
    const EnvelopeGroup::Values& v = modEnv.getValues();
    EXPECT_EQ(v.attackLevel.load(), 1.0f);
    EXPECT_EQ(v.decay1Level.load(), 1.0f);
    EXPECT_EQ(v.sustainLevel.load(), 1.0f);
    EXPECT_EQ(v.releaseLevel.load(), 0.0f);
    EXPECT_EQ(v.looping.load(), 1);
    EXPECT_EQ(v.velOnRateScale.load(), 0.0f);
    EXPECT_EQ(v.velAmpScale.load(), 0.0f);
    EXPECT_EQ(modEnv.getKeyAmpScale().getValues().right.load(), 0.0f);
    EXPECT_EQ(modEnv.getKeyRateScale().getValues().right.load(), 0.0f);
    EXPECT_EQ(modEnv.ampScaleModSrc.getNumChoices(), 9);
    // The bipolar level maps sign(v) |v|^0.4.
    modEnv.sustainLevel.setValue(-0.5f, &editContext());
    // The sign picks the half below or above 0.5. For -0.5 the power is 0.758, which gives 0.5 -
    // 0.379 = 0.121.
    EXPECT_NEAR(modEnv.sustainLevel.getNormValue(), 0.5f - 0.5f * std::pow(0.5f, 0.4f), 1e-6f);
    EXPECT_TRUE(modEnv.isPartFlagSet());
    // Its release text starts from the sustain level.
    const float t = segmentTimeFromRate(-0.5f, 0.0f, 0.5f);
    // Below one second the text is in whole milliseconds, otherwise in seconds; the tilde is part
    // of both.
    EXPECT_EQ(modEnv.releaseTime.getValueText(2), t < 1.0f
                                                      ? "~" + std::to_string(std::lround(t * 1000.0f)) + "m"
                                                      : "~" + ValueText::fixed(t, 1, 2) + "s");
}

TEST_F(EnvelopeGroups, LevelsShowDecibels)
{
    ModEnvParams modEnv{&part.root, &part.root.tempo};
    // Texts follow 20 * log10 of the level: 0.5 gives -6.02 and 0.3 gives -10.46, shown as
    // "-10dB". 1e-6 would be -120 but stops at -99, and an exact 0 reads "-inf" or, in style 2,
    // "off". The modulation envelope drops the sign, so -0.5 and 0.5 read alike.
    struct Case
    {
        float value;
        int style;
        const char* text;
    } const operatorCases[] = {{1.0f, 3, "0.0dB"}, {0.9f, 3, "-0.9dB"}, {0.5f, 0, "-6.0dB"},
                               {0.3f, 3, "-10dB"}, {0.01f, 3, "-40dB"}, {1e-6f, 3, "-99dB"},
                               {0.0f, 3, "-inf"},  {0.5f, 2, "-6.0"},   {0.0f, 2, "off"}},
            modEnvCases[] = {{-1.0f, 3, "0.0dB"}, {-0.5f, 3, "-6.0dB"}, {0.5f, 3, "-6.0dB"},
                             {-0.01f, 2, "-40"},  {0.0f, 3, "-inf"},    {0.0f, 2, "off"}};
    for (EnvelopeLevelParam* pLevel :
         {&env(2).attackLevel, &env(2).decay1Level, &env(2).sustainLevel, &env(2).releaseLevel}) {
        for (const Case& c : operatorCases) {
            pLevel->setValue(c.value, &editContext());
            EXPECT_EQ(pLevel->getValueText(c.style), c.text) << pLevel->getName() << " " << c.value;
        }
    }
    for (EnvelopeLevelParam* pLevel :
         {&modEnv.attackLevel, &modEnv.decay1Level, &modEnv.sustainLevel, &modEnv.releaseLevel}) {
        for (const Case& c : modEnvCases) {
            pLevel->setValue(c.value, &editContext());
            EXPECT_EQ(pLevel->getValueText(c.style), c.text)
                << "ModEnv " << pLevel->getName() << " " << c.value;
        }
    }
}

TEST_F(EnvelopeGroups, ReleaseUsesTheOperatorLevel)
{
    // Carrier at -6 dB: from the loudest level 1.0 to 0 at rate 0.5, scaled by the amplitude.
    const float t = std::min(ampSegmentTimeFromRate(1.0f, 0.0f, 0.5f, 0.5f), 20.0f);
    // The argument is the level the release starts from. The expected time relies on the default
    // operator level of 0.5 and on the limit of 20 seconds.
    EXPECT_FLOAT_EQ(env(0).releaseTime.getSeconds(1.0f), t);
    // A silent operator has nothing to fade, so the release takes no time at all.
    part.ops[0]->amplitude.setValue(0.0f, &editContext());
    EXPECT_EQ(env(0).releaseTime.getSeconds(1.0f), 0.0f);
}

TEST_F(EnvelopeGroups, ChangeMaskAndRateModulationRoute)
{
    EnvelopeGroup& e = env(0);
    // takeChanged returns the collected flags and clears them, so this call discards what is left
    // from building the envelope.
    e.takeChanged();
    e.velAmpScale.setValue(0.5f, &editContext());
    EXPECT_EQ(e.takeChanged(), EnvelopeGroup::s_velocityAmp);
    e.velOnRateScale.setValue(0.5f, &editContext());
    e.getKeyAmpScale().left.setValue(0.5f, &editContext());
    // Edits add up until they are taken: two edits of different kinds come back as two flags in
    // one mask.
    EXPECT_EQ(e.takeChanged(), EnvelopeGroup::s_velocityRate | EnvelopeGroup::s_keyAmp);
    e.getKeyRateScale().breakpoint.setInt(40, &editContext());
    EXPECT_EQ(e.takeChanged(), EnvelopeGroup::s_keyRate);
    // The release velocity raises no flag in this mask.
    e.velOffRateScale.setValue(0.5f, &editContext());
    EXPECT_EQ(e.takeChanged(), 0);

    e.rateModSrc.setInt(1, &editContext());  // "LFO1" without amounts: no route
    EXPECT_FALSE(e.isRateModRouted());
    e.rateModAmtDecays.setValue(0.3f, &editContext());
    // The route counts sources without "None", so choice 1 is source 0 and choice 2 is source 1.
    EXPECT_EQ(e.getRateModRouteSource(), 0);
    e.rateModAmtAttacks.setValue(0.3f, &editContext());  // already in use
    e.rateModSrc.setInt(2, &editContext());              // "LFO2"
    EXPECT_EQ(e.getRateModRouteSource(), 1);
    // The decay amount is still 0.3 after this line, so the route ends only with the next one.
    e.rateModAmtAttacks.setValue(0.0f, &editContext());
    e.rateModAmtDecays.setValue(0.0f, &editContext());
    EXPECT_FALSE(e.isRateModRouted());
    // true takes a source and false gives it back. Source 0 is taken once although two amounts use
    // it, it is returned before source 1 is taken, and source 1 goes when both amounts are 0.
    EXPECT_EQ(part.engine.uses,
              (std::vector<std::pair<bool, int>>{{true, 0}, {false, 0}, {true, 1}, {false, 1}}));
}

TEST_F(EnvelopeGroups, LoopTime)
{
    EnvelopeGroup& e = env(0);
    e.loopStart.setInt(EnvelopeGroup::Attack, &editContext());
    e.loopEnd.setInt(EnvelopeGroup::Decay2, &editContext());
    // The start stage itself is not counted but the end stage is: decay 1 and decay 2, 400 ms
    // each, without the 50 ms attack.
    EXPECT_FLOAT_EQ(e.getLoopSeconds(), 0.8f);
    EXPECT_EQ(e.getLoopTimeText(), "800ms");
    e.loopEnd.setInt(EnvelopeGroup::End, &editContext());
    // With the end at "End" the release is added, starting from the sustain level of 0.8 (-1.9
    // dB).
    EXPECT_FLOAT_EQ(e.getLoopSeconds(), 0.8f + e.releaseTime.getSeconds(0.8f));
    // The start moves back before the end does, so the start stage stays at or before the end
    // stage throughout.
    e.loopStart.setInt(EnvelopeGroup::Start, &editContext());
    e.timeMode.setInt(1, &editContext());
    e.loopEnd.setInt(EnvelopeGroup::Attack, &editContext());
    // 1 - 12.5 / 23 equals 10.5 / 23, the middle of step 10 of 23, clear of rounding at the
    // borders. The delay of "0" then adds nothing to the loop's text.
    e.attackTime.setNormalised(1.0f - 12.5f / 23.0f, &editContext());  // "1/4"
    e.delayTime.setNormalised(0.0f, &editContext());                   // "0"
    EXPECT_EQ(e.getLoopTimeText(), "1/4");
}

TEST_F(EnvelopeGroups, CopiesBetweenOperators)
{
    env(1).attackTime.setValue(1.5f, &editContext());
    env(1).attackLevel.setValue(0.5f, &editContext());
    env(1).getKeyAmpScale().right.setValue(0.25f, &editContext());
    env(1).velAmpScale.setValue(-0.2f, &editContext());
    // The core copy takes the attack time but leaves the velocity scale at its own 0.9; the full
    // copy after it also brings the velocity and key scales.
    env(0).copyCoreFrom(1, &editContext());
    EXPECT_FLOAT_EQ(env(0).attackTime.getValue(), 1.5f);
    EXPECT_FLOAT_EQ(env(0).velAmpScale.getValue(), 0.9f);  // velocity rows are not part of the shape
    env(0).copyFrom(1, &editContext());
    EXPECT_FLOAT_EQ(env(0).velAmpScale.getValue(), -0.2f);
    EXPECT_FLOAT_EQ(env(0).getKeyAmpScale().right.getValue(), 0.25f);

    env(2).decay1Time.setValue(3.0f, &editContext());
    // Works the other way round from copyFrom: the envelope called is the source, and the decay
    // time goes out to the other five.
    env(2).copyStageToOthers(EnvelopeGroup::Decay1, &editContext());
    for (int op = 0; op < 6; ++op)
        EXPECT_FLOAT_EQ(env(op).decay1Time.getValue(), 3.0f);
    const std::string before = writeBlock(part.root);
    env(2).copyStageToOthers(EnvelopeGroup::Sustain, &editContext());
    EXPECT_EQ(writeBlock(part.root), before);
}

TEST_F(EnvelopeGroups, TextBlocksAndOlderTexts)
{
    EnvelopeGroup& e = env(3);
    e.decay2Slope.setInt(5, &editContext());
    e.rateModSrc.setInt(13, &editContext());
    e.rateModAmtAttacks.setValue(0.5f, &editContext());
    e.getKeyRateScale().slopeLeft.setInt(1, &editContext());
    const std::string text = writeBlock(e);
    // Two values are moved away after writing, one of them in a nested group, so the read has to
    // restore both to reproduce the text.
    e.decay2Slope.setInt(0, &editContext());
    e.getKeyRateScale().slopeLeft.setInt(0, &editContext());
    ASSERT_TRUE(readBlock(e, text, 9));
    EXPECT_EQ(writeBlock(e), text);

    ASSERT_TRUE(readBlock(e, "*** Op4 Env ***\nRate Mod Src=0.99\nAttack Slope=0.5\n", 2));
    EXPECT_EQ(e.rateModSrc.getValueText(3), "MW");
    EXPECT_EQ(e.attackSlope.getValueText(3), "Lin");
    // The same number means another choice in another version: 0.99 is "MW" in version 2 but "?"
    // in version 4.
    ASSERT_TRUE(readBlock(e, "*** Op4 Env ***\nRate Mod Src=0.99\n", 4));
    EXPECT_EQ(e.rateModSrc.getValueText(3), "?");

    ModEnvParams modEnv{&part.root, &part.root.tempo};
    // A source is set first to show that a version-4 text without that key clears it to -1 rather
    // than leaving it.
    modEnv.ampScaleModSrc.setInt(3, &editContext());
    ASSERT_TRUE(readBlock(modEnv, "*** ModEnv ***\nLooping=0\n", 4));
    EXPECT_EQ(modEnv.ampScaleModSrc.getValue(), -1);
    EXPECT_FLOAT_EQ(modEnv.getAmpScaling().ampScaleAmt.getValue(), 0.0f);
    EXPECT_EQ(modEnv.getValues().looping.load(), 0);
}

TEST_F(EnvelopeGroups, KeyAmpScaleCap)
{
    // Full level: no headroom, also with the breakpoint at either end (no 0/0).
    for (int b : {0, 60, 127})
        for (bool bRight : {false, true})
            for (bool bExp : {false, true})
                EXPECT_EQ(EnvelopeGroup::maxKeyAmpScale(bRight, b, bExp, 1.0f), 0.0f);
    // With the breakpoint at 127 there are no keys to its right, so nothing limits the scale and
    // the cap is 1.
    EXPECT_EQ(EnvelopeGroup::maxKeyAmpScale(true, 127, false, 0.5f), 1.0f);
    // 127 - 60 = 67 keys lie to the right of the breakpoint, which gives 0.0278 / 0.5276 = 0.0527.
    EXPECT_NEAR(EnvelopeGroup::maxKeyAmpScale(true, 60, false, 0.5f), (1.0f / 36.0f) / (67.0f / 127.0f),
                1e-5f);

    // A carrier at full level only ever receives key amplitude scalings of 0 or below.
    part.ops[0]->amplitude.setValue(1.0f, &editContext());
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    for (unsigned seed = 1; seed <= 100; ++seed) {
        // Fixed seeds make a failing round repeatable.
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        env(0).randomiseAll(s, &c);
        EXPECT_LE(env(0).getKeyAmpScale().left.getValue(), 0.0f);
        EXPECT_LE(env(0).getKeyAmpScale().right.getValue(), 0.0f);
        // With a cap of 0 the range for the scale has no upper half, and the normalised value must
        // still be a number.
        EXPECT_TRUE(std::isfinite(env(0).getKeyAmpScale().right.getNormValue()));
    }
}

TEST_F(EnvelopeGroups, RandomiseStaysValid)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    ModEnvParams modEnv{&part.root, &part.root.tempo};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        for (int op : {0, 1, 4}) {  // "2-1": two carriers and a modulator
            // The offset gives each operator its own seeds: 1 to 200, 1001 to 1200 and 4001 to
            // 4200.
            RandomSource s(seededGenerator(seed + 1000 * op), 1.0f, 1.0f, RandomSource::s_noLimit);
            env(op).randomiseAll(s, &c);
            const EnvelopeGroup::Values& v = env(op).getValues();
            EXPECT_LE(v.loopStart.load(), v.loopEnd.load());
            if (op == 0) {
                EXPECT_EQ(env(0).delayTime.getValue(), 0.0f);  // the first carrier keeps its delay
            }
        }
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        modEnv.randomiseAll(s, &c);
        EXPECT_LE(modEnv.getValues().loopStart.load(), modEnv.getValues().loopEnd.load());
        // Source and amount go together: no source with an amount left over, and no source chosen
        // with an amount of 0.
        EXPECT_EQ(modEnv.ampScaleModSrc.getValue() == -1,
                  modEnv.getAmpScaling().ampScaleAmt.getValue() == 0.0f);
        // Without a source the two amounts are free. With one, at least one amount must differ
        // from 0, or the choice would have no effect, as no route is made without an amount.
        if (modEnv.getValues().rateModSrc.load() == -1)
            continue;
        EXPECT_TRUE(modEnv.getValues().rateModAmtAttacks.load() != 0.0f ||
                    modEnv.getValues().rateModAmtDecays.load() != 0.0f);
    }
}

// The four slopes reset as one block, in an operator's envelope and in the modulation envelope,
// whose own parameters are listed after the envelope's.
TEST_F(EnvelopeGroups, SlopeBlock)
{
    const ParamChangeContext block{
        ParamChangeContext::Origin::Editor,    false, ParamChangeContext::Reason::UserEdit,
        ParamChangeContext::Scope::WholeBlock, true,  true,
        ParamChangeContext::Gesture::Single,   false, {}};
    ModEnvParams modEnv{&part.root, &part.root.tempo};
    // The cast gives both list entries the same pointer type, without which the list's type cannot
    // be deduced.
    for (EnvelopeGroup* e : {&env(0), static_cast<EnvelopeGroup*>(&modEnv)}) {
        SCOPED_TRACE(e->getName());
        // Serves as a bystander: the block reset must reach the slopes and leave this time at 2.0.
        e->attackTime.setValue(2.0f, &editContext());
        // The reset is called on the third slope, so it has to spread to slopes before and after
        // it.
        e->decay2Slope.reset(ParameterBase::ResetKind::Zero, &block);
        for (const EnvSlopeParam* p : {&e->attackSlope, &e->decay1Slope, &e->decay2Slope, &e->releaseSlope})
            EXPECT_EQ(p->getValueText(3), "Lin");
        EXPECT_FLOAT_EQ(e->attackTime.getValue(), 2.0f);
    }
}

}  // namespace
