/*
 * Checks how a part's value parameters map between stored values, normalised positions and display
 * texts, how they read positions saved under older version numbers, and whom they notify of a
 * change. Each test binds parameters to plain record fields, sets them through an edit or load
 * context, then compares the field, the text and the normalised value. The fixture supplies a
 * root, a record and an algorithm parameter; tests needing further parameters build them locally.
 * A parameter that depends on another is built after it, because its constructor takes the other
 * by reference.
 */
#include "synth/params/ParamsTestSupport.h"

#include "Parameters/ControllingParamT.h"
#include "records/PartData.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/ModMatrixValueParams.h"
#include "synth/params/values/PartChoiceParams.h"
#include "synth/params/values/PortamentoRateParam.h"

#include <gtest/gtest.h>

namespace {

using namespace Synth;

// Keeps the algorithm and a copy of the update context for each call, index by index. The context
// pointer is dereferenced unchecked, so a change reported to it must carry one.
struct RecordingDependant : AlgorithmDependant
{
    void onAlgorithmChange(AlgID algorithm, const ParamChangeContext* pContext) override
    {
        seen.push_back(algorithm);
        types.push_back(pContext->updateContext);
    }
    std::vector<AlgID> seen;
    std::vector<UpdateContext> types;
};

class PartValueTypes : public ::testing::Test
{
protected:
    // Declared before the parameter that points into it, so that the record and the root are built
    // first and destroyed last.
    PartData data;
    TestRoot root;
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
};

TEST_F(PartValueTypes, AlgorithmMapping)
{
    EXPECT_EQ(algorithm.getValueText(3), "2-1");
    // A fresh record holds algorithm 6; 39 choices span 38 steps, hence 6/38.
    EXPECT_FLOAT_EQ(algorithm.getNormValue(), 6.0f / 38.0f);
    algorithm.setNormalised(1.0f, &editContext());
    EXPECT_EQ(algorithm.getValueText(3), "6-1");
    EXPECT_EQ(data.algorithm.algorithm, 38);
    EXPECT_EQ(algorithm.getChoiceText(22), "3-B");
    algorithm.resetToZero(&editContext());
    EXPECT_EQ(algorithm.getInt(), 0);
}

TEST_F(PartValueTypes, AlgorithmOlderTexts)
{
    struct Case
    {
        float n;
        int version;
        const char* name;
        int variant;
    };
    // Positions of the form (k + 0.5) / N lie in the middle of slot k of N equal slots, so
    // rounding cannot tip them into a neighbour. The slot's meaning depends on the version:
    // 22.5/39 is "3-C" in version 7, but in version 8 it is 21.9 of 38 steps, nearest to 22,
    // "3-B". A variant of -1 means that the stored position names none.
    for (const Case& c :
         {Case{22.5f / 39.0f, 7, "3-C", -1}, Case{23.5f / 39.0f, 6, "3-B", -1},
          Case{22.5f / 39.0f, 8, "3-B", -1}, Case{0.0f, 2, "2-1", 0}, Case{1.0f, 2, "6-1", 31},
          Case{15.5f / 32.0f, 0, "1-1", 15}, Case{0.0f, 4, "1-1", 15}, Case{3.5f / 42.0f, 3, "1-A", 32},
          Case{1.0f, 5, "6-1", 31}}) {
        const AlgID id = AlgorithmParam::fromStored(c.n, c.version);
        EXPECT_STREQ(id.getName(), c.name) << c.n << " v" << c.version;
        EXPECT_EQ(id.variant, c.variant) << c.n << " v" << c.version;
    }
    // Through a text block, the variant reaches the part's record.
    TestRoot r;
    PartData d;
    AlgorithmParam a{&r, {&d.algorithm, nullptr}};
    struct Group : GroupParamT
    {
        Group(GroupParamT* p, ParameterBase* pAlg) : GroupParamT(p, "Part", {pAlg}) {}
    } part(&r, &a);
    r.addGroup(&part);
    ASSERT_TRUE(readBlock(r, "*** Root ***\n*** Part ***\nAlgorithm=1\n", 2));
    EXPECT_EQ(d.algorithm, (AlgID{38, 31}));
    EXPECT_FLOAT_EQ(a.getNormValue(), 1.0f);
}

TEST_F(PartValueTypes, AlgorithmVariantAloneIsNoChange)
{
    RecordingDependant dependant;
    algorithm.addDependant(&dependant);
    RecordingListener listener;
    algorithm.addListener(&listener);
    // Clears what setup may have left, so that the flag tells only of the calls below.
    algorithm.testAndClearDirty();

    // The record already holds algorithm 6, so only the variant differs: it is stored, but nobody
    // is notified.
    algorithm.setValue(AlgorithmValue{AlgID{6, 12}}, &editContext());
    EXPECT_EQ(data.algorithm.variant, 12);
    EXPECT_FALSE(algorithm.isDirty());
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(dependant.seen.empty());

    algorithm.setValue(AlgorithmValue{AlgID{20, -1}}, &loadContext());
    EXPECT_TRUE(algorithm.isDirty());
    ASSERT_EQ(dependant.seen.size(), 1u);
    EXPECT_EQ(dependant.seen[0], (AlgID{20, -1}));
    // The dependant receives a context of its own type, not the one passed to setValue.
    EXPECT_EQ(dependant.types[0].type, UpdateContext::Type::ControllingParamChange);
    EXPECT_FALSE(dependant.types[0].bInval);  // a bulk load repaints later
    EXPECT_EQ(listener.changes.size(), 1u);
    // The listener ends with this test body, before the fixture's parameter does.
    algorithm.removeListener(&listener);
}

TEST_F(PartValueTypes, AlgorithmRandomiseStaysNearWithSmallAmounts)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // Starts alternate between 3/38 (0.079) and 35/38 (0.921). The nearer end is closer than
        // the amount of 0.2, so only movement towards the middle needs a limit.
        algorithm.setInt(seed % 2 == 0 ? 3 : 35, &editContext());
        const float before = algorithm.getNormValue();
        RandomSource s(seededGenerator(seed), 1.0f, 0.2f, RandomSource::s_noLimit);
        algorithm.randomise(s, &c);
        const float n = algorithm.getNormValue();
        // From 0.921 the plain limit is 0.721, or 27.4 steps; the extra 1/38 admits a result that
        // lands on step 27.
        if (before < 0.5f)
            EXPECT_LE(n, before + 0.2f + 1e-6f);
        else
            EXPECT_GE(n, before - 0.2f - 1.0f / 38.0f);
    }
}

TEST_F(PartValueTypes, MatrixSelectorsOfOlderTexts)
{
    // The field holds the choice less one: -1 is "None", and choice 5 is stored as 4.
    std::int8_t src = -1;
    std::int8_t dst = -1;
    ModSourceParam source{&root, "Source 1", -1, 0, {&src, nullptr}};
    ModDestParam dest{&root, "Dest 1", -1, 0, {&dst, nullptr}};

    struct Case
    {
        ParameterBase* p;
        float n;
        int version;
        const char* text;
        bool bStored;
    };
    // The cases reuse the same two parameters, so each starts from what the previous one left.
    for (const Case& c : {Case{&dest, 0.1f, 4, "FB 1", true}, Case{&dest, 0.15f, 4, "Detune", true},
                          Case{&dest, 1.0f, 6, "Dly FB", true}, Case{&dest, 0.0f, 6, "None", true},
                          Case{&source, 0.95f, 5, "Vel", true}, Case{&source, 0.45f, 4, "? On", true},
                          Case{&source, 1.0f, 6, "Uni #", true}, Case{&source, 0.0f, -1, "None", true}}) {
        // With bStored false either return value would pass; a true one demands that the call
        // report success.
        EXPECT_EQ(c.p->setNormalisedValue(c.n, &loadContext(), c.version) || !c.bStored, true);
        EXPECT_EQ(c.p->getValueText(3), c.text) << c.n << " v" << c.version;
    }
    // Version 2 destinations are the matrix group's business.
    dest.setInt(5, &editContext());
    // A refused value must leave the field as setInt(5) left it.
    EXPECT_FALSE(dest.setNormalisedValue(0.5f, &loadContext(), 2));
    EXPECT_EQ(dst, 4);
    EXPECT_STREQ(ModDestParam::getDestName(18), "S&&H Rt");
}

TEST_F(PartValueTypes, AmountFollowsItsSourceWithoutTellingListeners)
{
    std::int8_t src = -1;
    float amt = 0.0f;
    ModSourceParam source{&root, "Source 1", -1, 0, {&src, nullptr}};
    ModAmountParam amount{&root, "Amt 1", 0.25f, source, {&amt, nullptr}};
    RecordingControl control;
    control.attach(&amount);
    RecordingListener listener;
    amount.addListener(&listener);

    source.setInt(3, &editContext());
    // A new source refreshes the attached control once, since the amount's display may change,
    // while its value stays and listeners hear nothing.
    EXPECT_EQ(control.updates.size(), 1u);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_FLOAT_EQ(amt, 0.25f);
    EXPECT_EQ(amount.getValueText(3), "25");
    EXPECT_EQ(amount.getDisplayRange(), (std::pair<int, int>{100, -100}));
    // The range -1 to 1 maps onto 0 to 1: (0.25 + 1) / 2 = 0.625.
    EXPECT_FLOAT_EQ(amount.getNormValue(), 0.625f);
    amount.removeListener(&listener);
}

TEST_F(PartValueTypes, PortamentoRate)
{
    static const char* const s_modes[] = {"Normal", "Fixed", "Sync"};
    ControllingParamT<ParameterChoiceT<int, 3, InsideValueT<int>>> mode{&root, "Portamento Time Mode",
                                                                        ChoiceParamSpec{0, s_modes}};
    PartData d;
    PortamentoRateParam rate{&root, mode, &root.tempo, {&d.portamentoRate, nullptr}};
    struct Case
    {
        float seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.05f, "50ms"}, Case{0.5f, "0.50s"}, Case{1.0f, "1s"}, Case{0.02f, "20ms"}}) {
        rate.setValue(c.seconds, &editContext());
        EXPECT_EQ(rate.getValueText(3), c.text);
        EXPECT_FLOAT_EQ(rate.getSeconds(), c.seconds);
    }
    mode.setInt(1, &editContext());
    EXPECT_FALSE(rate.isTempoSynced());
    // The mode must be set before the position, which picks one of 22 divisions only when synced.
    // The scale runs backwards: (1 - n) x 22 = 12.5, the middle of slot 12.
    mode.setInt(2, &editContext());
    rate.setNormalised(1.0f - 12.5f / 22.0f, &editContext());  // division 12, "1/4"
    EXPECT_EQ(rate.getValueText(3), "1/4");
    // A quarter note lasts 0.5 s at 120 beats per minute.
    EXPECT_FLOAT_EQ(rate.getSeconds(), 0.5f);
    EXPECT_EQ(rate.getDisplayRange(), (std::pair<int, int>{0, 21}));

    // Version 2 stored the free position reversed and without skew.
    mode.setInt(0, &editContext());
    rate.setNormalisedValue(0.75f, &loadContext(), 2);
    // The old 0.75 reversed is 0.25 of the span from 0.001 to 1 s; today's skew squares the
    // position, so 0.25 sits at 0.5.
    EXPECT_FLOAT_EQ(rate.getNormValue(), 0.5f);
    EXPECT_NEAR(d.portamentoRate.load(), 0.001f + 0.999f * 0.25f, 1e-6f);
}

TEST_F(PartValueTypes, ChoicesOfOlderTexts)
{
    PartData d;
    TuningChoiceParam scale{&root, {&d.scale, nullptr}};
    // The top position means the last choice of that version's list, so the same 1.0 gives
    // different scales.
    scale.setNormalisedValue(1.0f, &loadContext(), 3);
    EXPECT_EQ(scale.getValueText(3), "Bohlen-P");
    scale.setNormalisedValue(1.0f, &loadContext(), 4);
    EXPECT_EQ(scale.getValueText(3), "MTS-ESP");

    std::uint8_t slopeValue = 0;
    EnvSlopeParam slope{&root, "Attack Slope", 0, {&slopeValue, nullptr}};
    // Zero is the linear slope, not the lowest position: "Log4" has normalised value 0, although
    // version 2 kept it at 1.
    slope.resetToZero(&editContext());
    EXPECT_EQ(slope.getValueText(3), "Lin");
    slope.setNormalisedValue(0.0f, &loadContext(), 2);
    EXPECT_EQ(slope.getValueText(3), "Exp16");
    slope.setNormalisedValue(1.0f, &loadContext(), 2);
    EXPECT_EQ(slope.getValueText(3), "Log4");
    EXPECT_FLOAT_EQ(slope.getNormValue(), 0.0f);

    UnisonVoicesParam unison{&root, {&d.unisonVoices, nullptr}};
    unison.setNormalisedValue(1.0f, &loadContext(), 2);
    EXPECT_EQ(d.unisonVoices.load(), 3);
    // Version 2's top is three voices, now index 2 of 0 to 3, hence 2/3; from version 3 the top is
    // index 3.
    EXPECT_FLOAT_EQ(unison.getNormValue(), 2.0f / 3.0f);
    unison.setNormalisedValue(1.0f, &loadContext(), 3);
    EXPECT_EQ(unison.getInt(), 3);

    std::uint8_t pol = 0;
    ModPolarityParam envPolarity{&root, "Env P.Mod Polarity", 0, {&pol, nullptr}, true};
    envPolarity.setNormalisedValue(0.9f, &loadContext(), 2);
    EXPECT_EQ(envPolarity.getValueText(3), "Monopolar");
    envPolarity.setNormalisedValue(0.9f, &loadContext(), 3);
    EXPECT_EQ(envPolarity.getValueText(3), "Rectified");
}

}  // namespace
