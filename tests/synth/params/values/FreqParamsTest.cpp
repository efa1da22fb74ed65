/*
 * Checks the coarse and fine frequency parameters of an operator, which share one stored frequency
 * and split it according to the frequency mode: whole ratio and fraction, semitones and cents, or
 * hertz in two parts. The fixture builds six operators on one record and makes their coarse
 * parameters known to each other, because a randomised modulator picks its ratio from the
 * frequency of the operator it modulates. Most checks set one part and read the shared frequency,
 * the other part or the texts; the rest cover mode switches, old positions, randomising and the
 * text block.
 */
#include "synth/params/ParamsTestSupport.h"

#include "Parameters/ControllingParamT.h"
#include "Parameters/ParameterChoice.h"
#include "records/PartData.h"
#include "synth/params/values/AlgorithmParam.h"
#include "synth/params/values/FreqParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Synth;

// The order gives the mode numbers used throughout: 0 is ratio, 1 is relative, 2 is fixed.
const char* const s_modeNames[] = {"Ratio", "Reltv", "Fixed"};
using ModeParam = ControllingParamT<ParameterChoiceT<int, 3, InsideValueT<int>>>;

// The frequency parameters of the six operators of one part.
struct Operator
{
    // Members are initialised in the order they are declared, and this order is needed: the coarse
    // parameter takes the mode and the role, the fine parameter takes the mode and the coarse one.
    // The fine parameter gets no pointer to the record; it works through the coarse parameter.
    Operator(GroupParamT* pOwner, PartData& data, int op)
        : role(&data.algorithm, op), mode(pOwner, "Freq Mode", ChoiceParamSpec{0, s_modeNames}),
          coarse(pOwner, mode, &data.operators[op].frequency, role), fine(pOwner, mode, coarse)
    {}
    OperatorRole role;
    ModeParam mode;
    FreqCoarseParam coarse;
    FreqFineParam fine;
};

class FreqParams : public ::testing::Test
{
protected:
    FreqParams()
    {
        // The peers are handed over only after the six operators exist, so that no coarse
        // parameter receives an array with null entries.
        std::array<FreqCoarseParam*, 6> peers{};
        for (int op = 0; op < 6; ++op) {
            ops[op] = std::make_unique<Operator>(&root, data, op);
            peers[static_cast<std::size_t>(op)] = &ops[op]->coarse;
        }
        for (auto& o : ops)
            o->coarse.setPeers(peers);
    }
    Operator& op1() { return *ops[0]; }
    float frequency(int op = 0) const { return data.operators[op].frequency.load(); }

    TestRoot root;
    PartData data;
    AlgorithmParam algorithm{&root, {&data.algorithm, nullptr}};
    std::unique_ptr<Operator> ops[6];
};

TEST_F(FreqParams, NewOperatorStartsAtRatioOne)
{
    EXPECT_FLOAT_EQ(frequency(), 1.0f);
    EXPECT_EQ(op1().coarse.getValueText(3), "1x");
    EXPECT_EQ(op1().fine.getValueText(3), ".000x");
    EXPECT_EQ(op1().coarse.formatDisplay(), "  1.000x");
}

TEST_F(FreqParams, RatioMode)
{
    op1().coarse.setFrequency(2.5f, &editContext());
    EXPECT_EQ(op1().coarse.getValueText(3), "2x");
    EXPECT_EQ(op1().fine.getValueText(3), ".500x");
    // Setting the coarse part keeps the fraction, so 2.5 becomes 3.5, and setting the fine part
    // keeps the whole number, so 3.5 becomes 3.25.
    op1().coarse.setValue(3.0f, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 3.5f);
    op1().fine.setValue(0.25f, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 3.25f);
    EXPECT_FLOAT_EQ(op1().coarse.clampFrequency(40.0f), 32.999f);
    // The position counts the whole part alone: 3.25 gives 3 / 32. It also shows that
    // clampFrequency only returned a limited value and did not store it.
    EXPECT_FLOAT_EQ(op1().coarse.getNormValue(), 3.0f / 32.0f);
}

TEST_F(FreqParams, RelativeMode)
{
    op1().mode.setInt(1, &editContext());
    op1().coarse.setFrequency(std::exp2(7.0f / 12.0f), &editContext());
    EXPECT_EQ(op1().coarse.getValueText(3), "7 s");
    EXPECT_EQ(op1().fine.getValueText(3), "0 c");
    EXPECT_EQ(op1().coarse.formatDisplay(), "7s 0c");

    // The split goes towards zero, not down: -30 cents is 0 semitones and -30 cents, not -1
    // semitone and +70. The fine position 0.2 is (-30 + 50) / 100.
    op1().coarse.setFrequency(std::exp2(-30.0f / 1200.0f), &editContext());
    EXPECT_EQ(op1().coarse.getValueText(3), "0 s");
    EXPECT_EQ(op1().fine.getValueText(3), "-30 c");
    EXPECT_EQ(op1().coarse.formatDisplay(), "0s-30c");
    EXPECT_FLOAT_EQ(op1().fine.getNormValue(), 0.2f);

    // A fine part reset to zero counts as ratio 1, never as log2(0).
    op1().coarse.setFrequency(std::exp2(5.0f / 12.0f), &editContext());
    op1().fine.resetToZero(&editContext());
    EXPECT_NEAR(frequency(), std::exp2(5.0f / 12.0f), 1e-5f);
    EXPECT_TRUE(std::isfinite(op1().fine.getNormValue()));
    EXPECT_EQ(op1().fine.getValueText(3), "0 c");
    // The upper limit is 5.0416665 octaves, which is 60.5 semitones: 60 coarse steps plus 50
    // cents.
    EXPECT_FLOAT_EQ(op1().coarse.clampFrequency(100.0f), std::exp2(5.0416665f));
}

TEST_F(FreqParams, FixedMode)
{
    op1().mode.setInt(2, &editContext());
    op1().coarse.setFrequency(440.0f, &editContext());
    EXPECT_EQ(op1().coarse.getValueText(3), "400Hz");
    EXPECT_EQ(op1().fine.getValueText(3), "40.00Hz");
    EXPECT_EQ(op1().coarse.formatDisplay(), "440.0Hz");
    EXPECT_EQ(op1().coarse.formatEditText(), "440.0");
    struct Case
    {
        float hz;
        const char* display;
    };
    // The display text is seven characters wide from 440 Hz upwards. At 1234.5 the unit would make
    // it eight, so it is dropped and a space fills the width; smaller values are not padded.
    for (const Case& c : {Case{25.5f, "25.5Hz"}, Case{5.0f, "5.0Hz"}, Case{1234.5f, " 1234.5"}}) {
        op1().coarse.setFrequency(c.hz, &editContext());
        EXPECT_EQ(op1().coarse.formatDisplay(), c.display);
    }
}

// A host sets a position and reads it back: every position of every mode lands on its own step,
// never on the one below.
TEST_F(FreqParams, EveryCoarsePositionLandsOnItsOwnStep)
{
    for (int mode = 0; mode < 3; ++mode) {
        op1().mode.setInt(mode, &editContext());
        const auto [low, high] = op1().coarse.getDisplayRange();
        const float steps = static_cast<float>(high - low);
        for (int k = 0; k <= high - low; ++k) {
            const float position = static_cast<float>(k) / steps;
            op1().coarse.setNormalised(position, &editContext());
            // A position that falls one step short would be off by 1 / steps, four times the
            // tolerance, while plain float error stays far below it. Truncating k / steps * steps
            // is the typical way to slip, for instance when 3 comes out as 2.9999998.
            EXPECT_NEAR(op1().coarse.normalise(op1().coarse.getValue()), position, 0.25f / steps)
                << "mode " << mode << " step " << k;
        }
    }
}

TEST_F(FreqParams, ModeSwitchesKeepEachFamilysFrequency)
{
    op1().coarse.setFrequency(2.5f, &editContext());
    // Fixed mode remembers its own frequency apart from the ratio, so the first switch shows 100
    // and later ones bring back 440 or 2.5. Ratio and relative carry one value over: log2(2.5) *
    // 1200 is about 1586 cents, hence 15 semitones and 86 cents.
    op1().mode.setInt(2, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 100.0f);  // the last fixed frequency of a new operator
    op1().coarse.setFrequency(440.0f, &editContext());
    op1().mode.setInt(0, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 2.5f);
    op1().mode.setInt(2, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 440.0f);
    // Ratio to relative keeps the heard frequency, within the relative limits.
    op1().mode.setInt(0, &editContext());
    op1().mode.setInt(1, &editContext());
    EXPECT_FLOAT_EQ(frequency(), 2.5f);
    EXPECT_EQ(op1().coarse.formatDisplay(), "15s 86c");
}

TEST_F(FreqParams, LegacyNormalised)
{
    op1().coarse.setFromLegacyNormalised(0.5f, &loadContext());
    EXPECT_FLOAT_EQ(frequency(), 0.5f * 32.995f);
    op1().mode.setInt(1, &editContext());
    // The old position is linear in ratio mode, 0.5 * 32.995, but in relative mode its middle is
    // zero semitones, which is ratio 1.
    op1().coarse.setFromLegacyNormalised(0.5f, &loadContext());
    EXPECT_FLOAT_EQ(frequency(), 1.0f);
}

TEST_F(FreqParams, RandomiseFromTheRatioSets)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(true, false);
    // "2-1": operators 1 and 2 carry, 3 modulates 1.
    algorithm.setInt(6, &editContext());
    // The ratio list depends on the modulated operator, so the test needs exactly one target; with
    // none, front() would have nothing to return.
    ASSERT_EQ(AlgID({6, -1}).getDirectTargets(2).count(), 1);
    const int target = AlgID({6, -1}).getDirectTargets(2).front();
    ops[target]->coarse.setFrequency(3.0f, &editContext());
    const std::vector<float>& list = *FreqCoarseParam::findRatioList(3.0f);
    int firstEntries = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomSource s(seededGenerator(seed), 1.0f, 0.0f, RandomSource::s_noLimit);
        ops[2]->coarse.randomise(s, &c);
        // The exact comparison works because the chosen ratio is stored just as it stands in the
        // list. Fixed seeds make the 300 draws repeat from run to run.
        EXPECT_NE(std::find(list.begin(), list.end(), frequency(2)), list.end()) << frequency(2);
        firstEntries += frequency(2) == 1.0f ? 1 : 0;
    }
    // Two in three of 300 draws is about 200, so 150 leaves room for chance and still fails if the
    // choice became even over a list of three or more.
    EXPECT_GT(firstEntries, 150);  // amount 0 favours the first entry (about two in three)

    // The only carrier of an algorithm stays on ratio 1.
    algorithm.setInt(0, &editContext());
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        op1().coarse.randomise(s, &c);
        EXPECT_FLOAT_EQ(frequency(0), 1.0f);
    }
    // Fixed mode stays inside 0.01 Hz .. 19999.99 Hz.
    op1().mode.setInt(2, &editContext());
    for (unsigned seed = 1; seed <= 50; ++seed) {
        RandomSource s(seededGenerator(seed), 1.0f, 1.0f, RandomSource::s_noLimit);
        op1().coarse.randomise(s, &c);
        EXPECT_GE(frequency(0), 0.01f);
        EXPECT_LE(frequency(0), 19999.99f);
    }
}

TEST_F(FreqParams, TextBlockCarriesTheThreeParameters)
{
    struct Group : GroupParamT
    {
        // The mode is listed before the two parts because a mode switch replaces the current
        // frequency; applied after them, it would undo what they had set.
        Group(GroupParamT* p, Operator& o) : GroupParamT(p, "Op1", {&o.mode, &o.coarse, &o.fine}) {}
    };
    Group g(&root, op1());
    root.addGroup(&g);
    op1().mode.setInt(2, &editContext());
    op1().coarse.setFrequency(440.0f, &editContext());
    const std::string text = writeBlock(g);
    // Moves the operator to another mode and frequency before reading, so that 440 Hz has to be
    // rebuilt from the text: the mode first, then 400 and 40.
    op1().mode.setInt(0, &editContext());
    op1().coarse.setFrequency(2.0f, &editContext());
    ASSERT_TRUE(readBlock(g, text, 9));
    EXPECT_FLOAT_EQ(frequency(), 440.0f);
    EXPECT_EQ(writeBlock(g), text);
}

}  // namespace
