/*
 * Drives the parameter groups of a part's six operators and checks what reaches the part's record,
 * the sibling groups and the engine's use counts. A TestPart plays the owner: it holds the record
 * and the algorithm, builds the groups and links them, and is bound to an engine or detached. The
 * tests then act through edits, loads, randomises and text blocks. The context passed with a
 * change matters, since a load may take a source that an edit is refused, and the version number
 * given to readBlock selects how an old text is understood. Operator numbers in op() start at 1,
 * while indices in the record and in copyFrom start at 0.
 */
#include "common/CommaLocale.h"
#include "synth/params/ParamsTestSupport.h"

#include "Parameters/ValueText.h"
#include "synth/params/groups/OperatorParams.h"
#include "synth/params/values/AlgorithmParam.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Synth;

// The part around six operator groups: a root, the part's record and "Algorithm", and an engine
// part when bound.
class TestPart : public OperatorOwner
{
public:
    explicit TestPart(bool bBound) : _bBound(bBound)
    {
        // Linking waits for a second loop because getOperatorGroup hands out null for a group that
        // is not built yet. With a single loop, operator 1 would be linked while the other five
        // are still missing.
        for (int op = 0; op < 6; ++op) {
            ops[op] = std::make_unique<OperatorParams>(&root, *this, op, &root.tempo);
            root.addGroup(ops[op].get());
        }
        for (auto& op : ops)
            op->linkOperators();
    }

    PartData& getPartData() override { return data; }
    AlgorithmParam& getAlgorithmParam() override { return algorithm; }
    // Null is how a group learns that its part is detached. The route tests depend on this: a
    // bound part keeps routes and reports uses, a detached one only stores values.
    PartEngineAccess* getEngineAccess() override { return _bBound ? &engine : nullptr; }
    OperatorParams* getOperatorGroup(int opIndex) override { return ops[opIndex].get(); }
    float getLegacyFeedback() const override { return legacyFeedback; }
    bool isPartFlagSet() const override { return false; }

    // Takes the number as shown in the names, so op(4) is ops[3]. There is no range check; 0 or 7
    // would index outside the array.
    OperatorParams& op(int number) { return *ops[number - 1]; }

    // Declaration order matters here. The groups take pointers to the root and its tempo and reach
    // the record through the owner, so ops comes after them: it is filled last and destroyed
    // first, while what it points to is still alive.
    TestRoot root;
    RecordingEngine engine;
    PartData data;
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    float legacyFeedback = 0.0f;
    std::unique_ptr<OperatorParams> ops[6];

private:
    bool _bBound;
};

using Route = std::pair<int, int>;

// Copies just the first count entries, since anything after them in the fixed list is not an
// active route. A pair reads source first, then zero-based slot, so {2, 3} is source 2 feeding the
// fourth slot.
std::vector<Route> routes(const OperatorParams& op)
{
    std::vector<Route> r;
    const ModRouteList& list = op.getModRoutes();
    for (int i = 0; i < list.count; ++i)
        r.emplace_back(list.entries[i].source, list.entries[i].slot);
    return r;
}

TEST(OperatorParams, ANewOperatorHasItsParametersInOrderAndItsEnvelope)
{
    TestPart part(false);
    OperatorParams& op1 = part.op(1);
    EXPECT_EQ(op1.getName(), "Op1");
    // The total follows from the positions checked below: 10 parameters come before the first slot
    // (0 to 9), the two slots with fixed sources take 12 (10 to 21), and the three selectable
    // slots take 7 each with their selector in front (22 to 42), so 10 + 12 + 21 = 43. Positions
    // matter because the oldest texts are read by them.
    ASSERT_EQ(op1.getParams().size(), 43u);
    const auto& p = op1.getParams();
    EXPECT_STREQ(p[0]->getName(), "On");
    EXPECT_STREQ(p[9]->getName(), "Feedback");
    EXPECT_STREQ(p[10]->getName(), "LFO1 P.Mod Range");
    EXPECT_STREQ(p[22]->getName(), "Mod Src 3");
    EXPECT_STREQ(p[28]->getName(), "Src3 A.Mod Polarity");
    EXPECT_STREQ(p[42]->getName(), "Src5 A.Mod Polarity");
    ASSERT_EQ(op1.getGroups().size(), 1u);
    EXPECT_EQ(op1.getGroups()[0]->getName(), "Op1 Env");
    EXPECT_EQ(part.op(6).getName(), "Op6");

    // The initial sources of the selectable slots are 3, 2 and 4, in that order rather than
    // ascending. Several tests below rely on it, for instance on source 2 being held by "Mod Src
    // 4" from the start.
    EXPECT_EQ(op1.getModSource(2).getValueText(3), "S&&H");
    EXPECT_EQ(op1.getModSource(3).getValueText(3), "Env");
    EXPECT_EQ(op1.getModSource(4).getValueText(3), "MW");
    EXPECT_EQ(op1.getSlot(4).pitchPolarity.getValueText(3), "Monopolar");
    EXPECT_EQ(op1.getSlot(3).pitchPolarity.getValueText(3), "Bipolar");
    // A new operator feeds back from itself, and the record keeps that as a zero-based index: 0
    // for operator 1, 3 for operator 4.
    EXPECT_EQ(part.data.operators[0].fbInOp.load(), 0);
    EXPECT_EQ(part.data.operators[3].fbInOp.load(), 3);
    EXPECT_EQ(op1.depth.getValueText(3), "100");
    EXPECT_EQ(op1.getDepth(), 0);
    EXPECT_EQ(part.op(3).getDepth(), part.data.algorithm.getOperatorDepths()[2]);
}

// "Depth" and "Feedback" show the same percent text: the value times 100, rounded half away from
// zero (a truncating "Depth" showed 0.995 as "99" and 0.125 as "12").
TEST(OperatorParams, DepthAndFeedbackShowTheSameRoundedPercent)
{
    TestPart part(false);
    OperatorParams& op = part.op(2);
    struct Case
    {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "0"}, Case{0.125f, "13"}, Case{0.335f, "34"}, Case{0.5f, "50"},
                          Case{0.994f, "99"}, Case{0.995f, "100"}, Case{1.0f, "100"}}) {
        op.depth.setValue(c.value, &editContext());
        op.feedback.setValue(c.value, &editContext());
        EXPECT_EQ(op.depth.getValueText(3), c.text) << c.value;
        EXPECT_EQ(op.feedback.getValueText(3), c.text) << c.value;
        // Rounding has to be symmetric, so -0.125 gives "-13" just as 0.125 gives "13". The zero
        // case passes -0.0f, which must print as "0" without a sign.
        EXPECT_EQ(ValueText::percent(-c.value), c.value == 0.0f ? "0" : std::string("-") + c.text) << c.value;
    }
}

TEST(OperatorParams, ASelectorRefusesASourceASiblingHoldsOutsideABatch)
{
    TestPart part(false);
    OperatorModSourceParam& src3 = part.op(1).getModSource(2);
    // A selector has two numberings: setInt and isChoiceEnabled take a position in the choice
    // list, while getValue returns a source id. indexOf turns the id into the position. Position 0
    // stands for no source and reads back as -1.
    const int envChoice = OperatorModSourceBase::indexOf(2);
    EXPECT_FALSE(src3.isChoiceEnabled(envChoice));
    EXPECT_TRUE(src3.isChoiceEnabled(0));
    EXPECT_TRUE(src3.isChoiceEnabled(OperatorModSourceBase::indexOf(5)));

    // The edit is refused because "Mod Src 4" holds source 2 from the start. Refusal means the old
    // value 3 stays, not that the selector falls back to none.
    src3.setInt(envChoice, &editContext());
    EXPECT_EQ(src3.getValue(), 3);
    src3.setInt(0, &editContext());
    EXPECT_EQ(src3.getValue(), -1);
    // The record has entries for the selectable slots alone, so sources[0] belongs to slot index
    // 2.
    EXPECT_EQ(part.data.operators[0].sources[0].load(), -1);

    // Held by the earlier "Mod Src 3", which a batch does not set again: refused even in a load.
    OperatorModSourceParam& src5 = part.op(1).getModSource(4);
    src3.setInt(OperatorModSourceBase::indexOf(7), &editContext());
    src5.setNormalised(src5.normalise(7), &loadContext());
    EXPECT_EQ(src5.getValue(), 4);
}

TEST(OperatorParams, ALoadMayTakeASourceALaterSelectorIsAboutToGiveUp)
{
    TestPart part(false);
    OperatorParams& op1 = part.op(1);
    // The three lines form a chain of handovers. "Mod Src 3" asks for source 2 while "Mod Src 4"
    // still has it, "Mod Src 4" asks for 4 while "Mod Src 5" has it, and the last line sets "Mod
    // Src 5" to none. Judged one by one as edits, the first two would be refused; within a batch
    // the selectors still to come are expected to give way.
    const std::string text = "*** Op1 ***\nMod Src 3=" + std::to_string(op1.getModSource(2).normalise(2)) +
                             "\nMod Src 4=" + std::to_string(op1.getModSource(3).normalise(4)) +
                             "\nMod Src 5=" + std::to_string(op1.getModSource(4).normalise(-1)) + "\n";
    ASSERT_TRUE(readBlock(op1, text, 8));
    EXPECT_EQ(op1.getSlotSource(2), 2);
    EXPECT_EQ(op1.getSlotSource(3), 4);
    EXPECT_EQ(op1.getSlotSource(4), -1);
}

TEST(OperatorParams, AmountsOfABoundPartMaintainTheRoutesUnderTheEngineMutex)
{
    TestPart part(true);
    OperatorParams& op = part.op(3);
    ModSlotParams& lfo1 = op.getSlot(0);
    // A slot has one route for its two amounts. The first amount to leave zero adds the route and
    // reports the source as used; the second changes neither. The route goes only when both
    // amounts are back at zero, so the pair of uses is one true and one false for four edits.
    lfo1.pitchAmount.setValue(0.05f, &editContext());
    EXPECT_EQ(routes(op), (std::vector<Route>{{0, 0}}));
    EXPECT_EQ(part.engine.uses, (std::vector<std::pair<bool, int>>{{true, 0}}));
    lfo1.ampAmount.setValue(0.5f, &editContext());
    EXPECT_EQ(part.engine.uses.size(), 1u);
    lfo1.pitchAmount.setValue(0.0f, &editContext());
    EXPECT_EQ(routes(op).size(), 1u);
    lfo1.ampAmount.setValue(0.0f, &editContext());
    EXPECT_TRUE(routes(op).empty());
    EXPECT_EQ(part.engine.uses, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 0}}));

    // Changing the source of an active slot moves its route; of an idle slot, nothing.
    ModSlotParams& src4 = op.getSlot(3);
    src4.ampAmount.setValue(1.0f, &editContext());
    EXPECT_EQ(routes(op), (std::vector<Route>{{2, 3}}));
    // Drops the report that source 2 came into use, so that the next comparison shows only what
    // the source changes cause.
    part.engine.uses.clear();
    // Going to none takes the route away and releases source 2, although the amount stays at 1.
    // Choosing source 9 then brings the route back without a report, because that source is not
    // counted; hence the single entry {false, 2} below.
    op.getModSource(3).setInt(OperatorModSourceBase::indexOf(-1), &editContext());
    op.getModSource(3).setInt(OperatorModSourceBase::indexOf(9), &editContext());  // "? On": not counted
    EXPECT_EQ(routes(op), (std::vector<Route>{{9, 3}}));
    EXPECT_EQ(part.engine.uses, (std::vector<std::pair<bool, int>>{{false, 2}}));
    op.getModSource(3).setInt(OperatorModSourceBase::indexOf(8), &editContext());  // "AT P": counted
    EXPECT_EQ(routes(op), (std::vector<Route>{{8, 3}}));
    EXPECT_EQ(part.engine.uses.back(), (std::pair<bool, int>{true, 8}));

    part.engine.uses.clear();
    // With both amounts at zero the slot is idle: this edit removes the route and releases source
    // 8, and the selector change after it must add no route and no report.
    src4.ampAmount.setValue(0.0f, &editContext());
    op.getModSource(3).setInt(OperatorModSourceBase::indexOf(2), &editContext());
    EXPECT_TRUE(routes(op).empty());
    EXPECT_EQ(part.engine.uses, (std::vector<std::pair<bool, int>>{{false, 8}}));
}

TEST(OperatorParams, ADetachedPartStoresWithoutRoutes)
{
    TestPart part(false);
    part.op(1).getSlot(0).pitchAmount.setValue(0.05f, &editContext());
    EXPECT_FLOAT_EQ(part.data.operators[0].pModAmount[0].load(), 0.05f);
    EXPECT_TRUE(routes(part.op(1)).empty());
}

TEST(OperatorParams, BlocksAndMultiGroupsReachTheRightParameters)
{
    TestPart part(false);
    OperatorParams& op2 = part.op(2);
    // Gives two neighbouring slots a value that differs from the initial one, so the reset shows
    // both what it reaches and where it stops.
    op2.getSlot(2).ampAmount.setValue(0.5f, &editContext());
    op2.getModSource(2).setInt(OperatorModSourceBase::indexOf(5), &editContext());
    op2.getSlot(1).ampAmount.setValue(0.5f, &editContext());
    const ParamChangeContext block{
        ParamChangeContext::Origin::Editor,    false, ParamChangeContext::Reason::UserEdit,
        ParamChangeContext::Scope::WholeBlock, false, true,
        ParamChangeContext::Gesture::Single,   false, {}};
    // The reset is called on one parameter, but the context's WholeBlock scope extends it to the
    // slot's block. The amplitude amount returns to 0 and the selector from 5 to its initial
    // source 3.
    op2.getSlot(2).pitchRange.reset(ParameterBase::ResetKind::Initial, &block);
    EXPECT_EQ(op2.getSlot(2).ampAmount.getValue(), 0.0f);
    EXPECT_EQ(op2.getSlotSource(2), 3) << "the selector belongs to its slot's block";
    EXPECT_EQ(op2.getSlot(1).ampAmount.getValue(), 0.5f) << "the neighbouring block stays";

    // The second argument spreads the lock over the parameter's block, which takes in "Depth" and
    // "Sync" but not the feedback source. Passing false, as a later test does, locks the one
    // parameter.
    op2.wave.setLocked(true, true);
    EXPECT_TRUE(op2.depth.isLocked());
    EXPECT_TRUE(op2.sync.isLocked());
    EXPECT_FALSE(op2.fbInOp.isLocked());

    EXPECT_TRUE(op2.hasMultiGroup(&op2.amplitude));
    EXPECT_FALSE(op2.hasMultiGroup(&op2.on));
    EXPECT_EQ(op2.getMultiGroup(&op2.on), nullptr);
    // A multi group joins the same parameter across the six operators, so locking it through
    // operator 2 locks the feedback of the others too. A parameter without one, such as "On",
    // yields null, which a caller has to check.
    ParamBlock* pAll = op2.getMultiGroup(&op2.feedback);
    ASSERT_NE(pAll, nullptr);
    pAll->setLockedAll(true);
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(part.op(n).feedback.isLocked()) << n;
}

TEST(OperatorParams, WrittenAndReadBackEqual)
{
    TestPart a(false), b(false);
    RandomSource source(RandomSource::standardGenerator, 1.0f, 1.0f, RandomSource::s_noLimit);
    const ParamChangeContext randomise = ParamChangeContext::partRandomise(false, false);
    // Randomising one operator can also write to other carriers of its frequency group, so the six
    // are drawn before the first one is compared.
    for (int n = 1; n <= 6; ++n)
        a.op(n).randomiseAll(source, &randomise);
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(readBlock(b.op(n), writeBlock(a.op(n)), 8));
        // The comparison is between texts, which covers the parameters and the envelope at once.
        // The second part starts from initial values, so a drawn value that is written but not
        // read back shows up as a difference.
        EXPECT_EQ(writeBlock(b.op(n)), writeBlock(a.op(n))) << n;
    }
}

// The raised probability an operator gives "Wave" (and "Depth") once is theirs alone: when they
// are locked it does not pass to "Sync". Every draw is 0.12, so only a raised probability takes one.
TEST(OperatorParams, ALockedWaveOrDepthPassesItsOneTimeProbabilityOn)
{
    const ParamChangeContext bulk = ParamChangeContext::partRandomise(false, false);
    for (const int wave : {0, 1}) {
        TestPart part(false);
        OperatorParams& op = part.op(1);
        op.wave.setInt(wave, &editContext());
        op.wave.setLocked(true, false);
        op.depth.setLocked(true, false);
        // The source's base probability is 0, so a draw of 0.12 changes nothing unless a
        // parameter's own probability has been raised above it. A count of 0 therefore proves that
        // the raise meant for the locked parameters reached no other one.
        ScriptedGenerator draws{{0.12f}};
        RandomSource source(draws.fn(), 0.0f, 1.0f, RandomSource::s_noLimit);
        op.randomiseAll(source, &bulk);
        EXPECT_EQ(source.count, 0u) << "wave " << wave;
    }
}

TEST(OperatorParams, CopyFromTakesAnotherOperatorsValuesAndEnvelope)
{
    TestPart part(false);
    part.op(4).getSlot(2).ampAmount.setValue(0.25f, &editContext());
    part.op(4).getEnvelope().attackLevel.setNormalised(0.3f, &editContext());
    // The argument is a zero-based index, so 3 names operator 4. The envelope is a group of its
    // own below the operator and has to be copied along with the operator's own parameters.
    part.op(1).copyFrom(3, &editContext());
    EXPECT_FLOAT_EQ(part.op(1).getSlot(2).ampAmount.getValue(), 0.25f);
    EXPECT_FLOAT_EQ(part.op(1).getEnvelope().attackLevel.getNormValue(), 0.3f);
}

TEST(OperatorParams, RandomisingAModulatorNeverTouchesItsPitchAmounts)
{
    TestPart part(false);
    RandomSource source(RandomSource::standardGenerator, 1.0f, 1.0f, RandomSource::s_noLimit);
    const ParamChangeContext bulk = ParamChangeContext::partRandomise(false, false);
    OperatorParams& modulator = part.op(6);
    // Depth 0 marks a carrier. Without this guard, a different initial algorithm could make
    // operator 6 a carrier, and the zero amounts expected below would be the wrong rule to check.
    ASSERT_NE(modulator.getDepth(), 0);
    for (int i = 0; i < 20; ++i) {
        modulator.randomiseAll(source, &bulk);
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ(modulator.getSlot(k).pitchAmount.getValue(), 0.0f);
    }
}

TEST(OperatorParams, AWholePartRandomiseGivesGroupedCarriersTheSamePitchModulation)
{
    // An algorithm in which a carrier keys a master-frequency group with another carrier.
    int algorithm = -1, key = -1, other = -1;
    // Searches the algorithm table instead of naming an entry. A match needs an operator of depth
    // 0 whose group holds another operator of depth 0. The break leaves only the innermost loop;
    // the two outer ones stop because their conditions test algorithm < 0.
    for (int a = 0; a < AlgID::s_algorithmCount && algorithm < 0; ++a) {
        const AlgID id{static_cast<std::int8_t>(a), -1};
        for (int op = 0; op < 6 && algorithm < 0; ++op) {
            const std::vector<int>* pGroup = id.getCarrierMasterFreqGroup(op);
            if (pGroup == nullptr || id.getOperatorDepths()[op] != 0)
                continue;
            for (int m : *pGroup)
                if (m != op && id.getOperatorDepths()[m] == 0) {
                    algorithm = a, key = op, other = m;
                    break;
                }
        }
    }
    ASSERT_GE(algorithm, 0);
    TestPart part(false);
    part.algorithm.setInt(algorithm, &editContext());
    RandomSource source(RandomSource::standardGenerator, 1.0f, 1.0f, RandomSource::s_noLimit);
    const ParamChangeContext bulk = ParamChangeContext::partRandomise(false, false);
    bool bAnyPitch = false;
    for (int i = 0; i < 10; ++i) {
        // Only the key operator is randomised. The other carrier is never drawn itself, so equal
        // values there can only have come through the group.
        part.ops[key]->randomiseAll(source, &bulk);
        for (int k = 0; k < 5; ++k) {
            const ModSlotParams& s = part.ops[key]->getSlot(k);
            const ModSlotParams& t = part.ops[other]->getSlot(k);
            // A slot whose pitch amount was drawn as 0 is not compared. The flag set below makes
            // sure that at least one of the 50 slot checks had something to compare, otherwise the
            // test would pass without proving anything.
            if (s.pitchAmount.getValue() == 0.0f)
                continue;
            bAnyPitch = true;
            EXPECT_EQ(t.pitchAmount.getValue(), s.pitchAmount.getValue());
            EXPECT_EQ(t.pitchRange.getValue(), s.pitchRange.getValue());
            EXPECT_EQ(t.pitchPolarity.getValue(), s.pitchPolarity.getValue());
        }
    }
    EXPECT_TRUE(bAnyPitch);
}

TEST(OperatorParams, AVersion4TextMovesTheFixedSourceKeysIntoTheSelectableSlots)
{
    TestPart part(false);
    OperatorParams& op = part.op(2);
    // Clearing the selector first makes the later result meaningful: source 3 must come from the
    // "S&H" key in the text, not from the initial value.
    op.getModSource(2).setInt(0, &editContext());
    ASSERT_TRUE(readBlock(op, "*** Op2 ***\nS&H P.Mod=0.75\nMW A.Mod=1\nMW A.Mod Range=1\n", 4));
    EXPECT_EQ(op.getSlotSource(2), 3);
    EXPECT_FLOAT_EQ(op.getSlot(2).pitchAmount.getNormValue(), 0.75f);
    EXPECT_FLOAT_EQ(op.getSlot(4).ampAmount.getNormValue(), 1.0f);
    EXPECT_EQ(op.getSlot(4).ampRange.getValueText(3), "High");
}

TEST(OperatorParams, AVersion5TextGivesTheLegacyFeedbackToTheTopOfTheVariantPath)
{
    TestPart part(false);
    // Variant 5: the feedback path is operators 3 and 6.
    part.data.algorithm = AlgID{0, 5};
    part.legacyFeedback = 0.4f;
    // Sets a feedback that no expected result contains. The texts below have no feedback line, so
    // the 0.4 and the zeros can only come from the handling of version 5.
    for (int n = 1; n <= 6; ++n)
        part.op(n).feedback.setValue(0.9f, &editContext());
    for (int n = 1; n <= 6; ++n)
        ASSERT_TRUE(readBlock(part.op(n), "*** Op" + std::to_string(n) + " ***\nOn=1\n", 5));
    // The loop closes at operator 6 alone: it takes index 2, operator 3, as its source and
    // receives the old feedback of 0.4. Operator 3 is on the path too, yet it keeps itself as
    // source and a feedback of 0, like the remaining four.
    EXPECT_EQ(part.data.operators[5].fbInOp.load(), 2);
    EXPECT_FLOAT_EQ(part.op(6).feedback.getValue(), 0.4f);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(part.data.operators[n - 1].fbInOp.load(), n - 1) << n;
        EXPECT_EQ(part.op(n).feedback.getValue(), 0.0f) << n;
    }

    // A variant past the table (old texts produce 32 and up) closes no loop.
    part.data.algorithm = AlgID{0, 40};
    // Operator 6 still has source 2 and feedback 0.4 from the first half, so this read must
    // overwrite both and bring it back to its own index 5 with no feedback.
    ASSERT_TRUE(readBlock(part.op(6), "*** Op6 ***\nOn=1\n", 5));
    EXPECT_EQ(part.data.operators[5].fbInOp.load(), 5);
    EXPECT_EQ(part.op(6).feedback.getValue(), 0.0f);
}

TEST(OperatorParams, AVersion0TextListsValuesByPosition)
{
    TestPart part(false);
    OperatorParams& op = part.op(1);
    op.getModSource(2).setInt(0, &editContext());
    // On, Amplitude, Freq Mode, Freq Coarse, Wave, Sync, then the slot parameters.
    std::string text = "*** Op1 ***\nOn=0\nAmplitude=0.25\nnothing here\nFreq Coarse=0.5\nWave=0\nSync=1\n";
    // A line counts by its place, so the one without a key still uses up the place of "Freq Mode",
    // which stays 0, and the next line lands on "Freq Coarse": 0.5 * 32.995 = 16.4975. The text
    // stops before the selectors, yet the cleared one ends on source 3 again.
    ASSERT_TRUE(readBlock(op, text, 0));
    EXPECT_EQ(op.on.getValue(), 0);
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.25f);
    EXPECT_EQ(op.freqMode.getValue(), 0);
    EXPECT_FLOAT_EQ(op.freqCoarse.getFrequency(), 0.5f * 32.995f);
    EXPECT_EQ(op.sync.getValueText(3), "None");
    EXPECT_EQ(op.getSlotSource(2), 3);
    EXPECT_EQ(op.getSlotSource(3), 2);
    EXPECT_EQ(op.getSlotSource(4), 4);
}

// The first texts' values by position read with their point whatever locale the host has set.
TEST(OperatorParams, AVersion0TextKeepsItsPointUnderACommaLocale)
{
    TestPart part(false);
    OperatorParams& op = part.op(1);
    {
        // The guard lives only for this inner block, so the text is read under the comma locale
        // and the checks run after it. A reader that follows the locale would stop at the point
        // and take "0.25" as 0.
        const testsupport::CommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no locale with a decimal comma on this system";
        ASSERT_TRUE(readBlock(op, "*** Op1 ***\nOn=1\nAmplitude=0.25\nFreq Mode=0\nFreq Coarse=0.5\n", 0));
    }
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.25f);
    EXPECT_FLOAT_EQ(op.freqCoarse.getFrequency(), 0.5f * 32.995f);
}

TEST(OperatorParams, OlderSelectorTextsUseTheirOwnSourceLists)
{
    TestPart part(false);
    OperatorModSourceParam& src3 = part.op(1).getModSource(2);
    // The same position means different sources in different versions, because each list has its
    // own length. Here 3.5 / 8 is the middle of entry 3 of eight, which is source 7. In version 6,
    // 10.5 / 11 is the middle of the last of eleven entries, source 17. Aiming at the middle keeps
    // float rounding from reaching a neighbour.
    src3.setNormalised(3.5f / 8.0f, &loadContext(), 5);
    EXPECT_EQ(src3.getValue(), 7);
    src3.setNormalised(10.5f / 11.0f, &loadContext(), 6);
    EXPECT_EQ(src3.getValue(), 17);
    src3.setNormalised(1.0f, &loadContext(), 8);
    EXPECT_EQ(src3.getValue(), 17);
    EXPECT_FLOAT_EQ(src3.getNormValue(), 1.0f);
}

}  // namespace

// The editor colours an amount's row by the source it follows.
TEST(OperatorParams, AnAmountNamesTheSourceOfItsSlot)
{
    TestPart part(false);
    OperatorParams& op = part.op(2);
    EXPECT_EQ(op.getSlot(0).pitchAmount.getSourceId(), 0);
    EXPECT_EQ(op.getSlot(1).ampAmount.getSourceId(), 1);
    for (int slot = 2; slot < 5; ++slot)
        EXPECT_EQ(op.getSlot(slot).ampAmount.getSourceId(), op.getSlotSource(slot)) << "slot " << slot;
    // The amount asks its selector for the current source, so a new choice shows without the
    // amount itself being set. With no source chosen, the id is -1.
    op.getModSource(3).setInt(OperatorModSourceBase::indexOf(17), &editContext());
    EXPECT_EQ(op.getSlot(3).pitchAmount.getSourceId(), 17);
    op.getModSource(3).setInt(0, &editContext());
    EXPECT_EQ(op.getSlot(3).pitchAmount.getSourceId(), -1);
}
