// What a System Exclusive voice becomes in a part's parameters: algorithms and operator places,
// levels, envelopes, key scaling, frequencies, LFOs, the pitch envelope and the part settings.

#include "DSP/SegmentTime.h"
#include "Effects/FxReverbParams.h"
#include "Parameters/ParamChangeContext.h"
#include "patch/sysex/SysExPatch.h"
#include "patch/sysex/VoiceConversion.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include "SysExTestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace SysExTestData;

namespace {

// The last argument decides about locks: false leaves locked parameters alone. The lock test
// builds its own context with true there, so the rest of the tests can share this one.
const ParamChangeContext s_load = ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);

// A part of the synth's parameters that no engine plays.
class VoiceConversion : public testing::Test
{
protected:
    // Operators are numbered from 1, as in "Op1", while the array starts at 0. A number of 0 would
    // turn into a huge index in the cast, so pass 1 to 6.
    Synth::OperatorParams& op(int number)
    {
        return *part.getOperators()[static_cast<std::size_t>(number - 1)];
    }
    Synth::EnvelopeGroup& env(int number) { return op(number).getEnvelope(); }
    // Mixes two countings: the operator counts from 1, the slot from 0. So row(3, 3) is the fourth
    // row of Op3, the one the sources test calls "Src4".
    Synth::ModSlotParams& row(int number, int slot) { return op(number).getSlot(slot); }
    std::string algorithmName() { return part.algorithm.getAlgorithm().getName(); }

    // Both overloads write into the same part, which lives as long as the test. A second apply
    // within one test therefore also shows whether settings of the voice before are cleared.
    void apply(const Voice6Op& v) { v.applyTo(part, s_load); }
    void apply(const Voice4Op& v) { v.applyTo(part, s_load); }

    // The order of these three members matters, as they are built from top to bottom. synth is
    // built from reverb, so reverb comes first and gets the address of a synth that does not exist
    // yet; until synth is built that address can be kept but not read through. part needs synth,
    // so it comes last.
    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
};

// The 6-operator algorithms: the synth's algorithm, the synth operators of OP1..OP6, and the
// operator that takes the feedback with the one it takes it from.
struct Alg6
{
    const char* name;
    // Position k holds the synth operator, counted from 1, that plays OP k+1. In {1, 3, 2, 4, 5,
    // 6} OP2 is played by Op3 and OP3 by Op2.
    std::array<int, 6> ops;
    int feedbackOp;
    // Equal to feedbackOp where an operator feeds itself.
    int feedbackFrom;
};
// Indexed by the algorithm number as the voice stores it, from 0. Several entries share a synth
// algorithm and differ only in the loop: 0 and 1 are both "2-1", with the feedback on Op6 or on
// Op3. Only entries 3 and 5 have a loop over more than one operator: there Op6 is fed from Op2,
// which is OP4, and from Op3, which is OP5.
constexpr Alg6 s_algorithms[32] = {
    {"2-1", {1, 3, 2, 4, 5, 6}, 6, 6}, {"2-1", {1, 3, 2, 4, 5, 6}, 3, 3}, {"2-2", {1, 3, 4, 2, 5, 6}, 6, 6},
    {"2-2", {1, 3, 4, 2, 5, 6}, 6, 2}, {"3-1", {1, 4, 2, 5, 3, 6}, 6, 6}, {"3-1", {1, 4, 2, 5, 3, 6}, 6, 3},
    {"2-3", {1, 3, 2, 4, 5, 6}, 6, 6}, {"2-3", {1, 3, 2, 4, 5, 6}, 4, 4}, {"2-3", {1, 3, 2, 4, 5, 6}, 3, 3},
    {"2-4", {1, 3, 4, 2, 5, 6}, 4, 4}, {"2-4", {1, 3, 4, 2, 5, 6}, 6, 6}, {"2-5", {1, 3, 2, 4, 5, 6}, 3, 3},
    {"2-5", {1, 3, 2, 4, 5, 6}, 6, 6}, {"2-6", {1, 3, 2, 4, 5, 6}, 6, 6}, {"2-6", {1, 3, 2, 4, 5, 6}, 3, 3},
    {"1-1", {1, 2, 3, 4, 5, 6}, 6, 6}, {"1-1", {1, 2, 3, 4, 5, 6}, 2, 2}, {"1-2", {1, 2, 3, 4, 5, 6}, 3, 3},
    {"3-2", {1, 4, 5, 2, 3, 6}, 6, 6}, {"3-3", {1, 2, 4, 3, 5, 6}, 4, 4}, {"4-1", {1, 2, 5, 3, 4, 6}, 5, 5},
    {"4-2", {1, 5, 2, 3, 4, 6}, 6, 6}, {"4-3", {1, 2, 5, 3, 4, 6}, 6, 6}, {"5-1", {1, 2, 3, 4, 5, 6}, 6, 6},
    {"5-2", {1, 2, 3, 4, 5, 6}, 6, 6}, {"3-4", {1, 2, 4, 3, 5, 6}, 6, 6}, {"3-4", {1, 2, 4, 3, 5, 6}, 4, 4},
    {"3-5", {1, 4, 2, 5, 6, 3}, 6, 6}, {"4-4", {1, 2, 3, 5, 4, 6}, 6, 6}, {"4-5", {1, 2, 3, 5, 6, 4}, 6, 6},
    {"5-3", {1, 2, 3, 4, 5, 6}, 6, 6}, {"6-1", {1, 2, 3, 4, 5, 6}, 6, 6},
};

}  // namespace

// Runs the 32 algorithms over one and the same part without resetting it in between. Feedback left
// behind by the algorithm before would show: number 1 puts the loop on Op3, number 2 on Op6, and
// Op3 must then be back at 0.
TEST_F(VoiceConversion, EachSixOperatorAlgorithmPlacesItsOperatorsAndFeedbackLoop)
{
    for (int number = 0; number < 32; ++number) {
        const Alg6& expected = s_algorithms[number];
        Voice6Op v = plainVoice6Op();
        v.algorithm = static_cast<std::uint8_t>(number);
        // The value 7 converts to an amount of 1.0, which sets the operator with the loop clearly
        // apart from the others at 0.
        v.feedback = 7;
        // Each operator's ratio is its number.
        for (int k = 0; k < 6; ++k)
            v.operators[static_cast<std::size_t>(k)].frequencyCoarse = static_cast<std::uint8_t>(k + 1);
        apply(v);
        SCOPED_TRACE("algorithm " + std::to_string(number));
        EXPECT_EQ(algorithmName(), expected.name);
        // The name alone cannot tell apart the voice algorithms that share a synth algorithm; the
        // variant keeps the voice's own number.
        EXPECT_EQ(part.algorithm.getAlgorithm().variant, number);
        for (int k = 0; k < 6; ++k) {
            // The ratio serves as a label of the source operator. For algorithm 0 the table sends
            // OP2 to Op3, so Op3 must have ratio 2; with two operators swapped both checks would
            // fail.
            Synth::OperatorParams& o = op(expected.ops[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(o.freqCoarse.getFrequency(), k + 1, 1e-4) << "OP" << k + 1;
            EXPECT_EQ(o.on.getValue(), 1);
        }
        for (int n = 1; n <= 6; ++n) {
            const bool bLoop = n == expected.feedbackOp;
            // fbInOp counts from 0, the table from 1. An operator outside the loop must name
            // itself, so Op4 holds 3. For algorithm 3 Op6 holds 1, which is Op2.
            EXPECT_EQ(op(n).fbInOp.getValue(), bLoop ? expected.feedbackFrom - 1 : n - 1) << "Op" << n;
            EXPECT_FLOAT_EQ(op(n).feedback.getValue(), bLoop ? 1.0f : 0.0f) << "Op" << n;
        }
    }
}

// Gives two operators the same output level in different roles and opposite key scaling curves, so
// that each rule of the conversion shows in one value of the part.
TEST_F(VoiceConversion, SixOperatorLevelsEnvelopesAndKeyScaling)
{
    // Op6 is a carrier of the algorithm the part had; in "2-1" Op3 (OP2) is a modulator.
    part.algorithm.setValue(Synth::AlgorithmValue{38}, &s_load);
    Voice6Op v = plainVoice6Op();
    // The same level 99 gives 1.0 for a carrier and 0.93734 for a modulator, so the role has to
    // come from this algorithm and not from the one the part held before.
    v.algorithm = 0;
    auto& op1 = v.operators[0];
    op1.outputLevel = 99;
    // The envelope starts from the fourth level, here 0. It rises to 99 at rate 99, falls to 0 at
    // rate 50, stays at 0 for the third segment and releases at rate 70.
    op1.levels = {99, 0, 0, 0};
    op1.rates = {99, 50, 0, 70};
    // The curve number gives both sign and shape. Curves 0 and 1 turn the level down, 2 and 3 turn
    // it up; 0 and 3 give slope 0 with an amount of depth / 99, while 1 and 2 give slope 1 with
    // half of that. So curve 0 at depth 50 is -50/99 = -0.50505, and curve 2 at depth 99 is 0.5.
    op1.leftCurve = 0;
    op1.leftDepth = 50;
    op1.rightCurve = 2;
    op1.rightDepth = 99;
    // Break point 39 becomes key 60 in the part, an offset of 21.
    op1.breakPoint = 39;
    op1.rateScaling = 7;
    op1.keyVelocitySensitivity = 7;
    auto& op2 = v.operators[1];
    op2.outputLevel = 99;
    op2.levels = {99, 99, 99, 0};
    // Rate 0 is the slowest. The rise from 0 to 99 would take 38.8 s at this rate, beyond the 20 s
    // at which the attack time is limited.
    op2.rates = {0, 0, 0, 0};
    op2.leftCurve = 1;
    op2.leftDepth = 99;
    op2.rightCurve = 3;
    op2.rightDepth = 33;
    v.operators[2].outputLevel = 0;
    apply(v);

    EXPECT_NEAR(op(1).amplitude.getValue(), 1.0f, 1e-4) << "carrier at 99";
    EXPECT_NEAR(op(3).amplitude.getValue(), 0.93734f, 1e-4) << "modulator at 99";
    EXPECT_EQ(op(2).amplitude.getValue(), 0.0f) << "level 0 is silent";

    Synth::EnvelopeGroup& e1 = env(1);
    EXPECT_NEAR(e1.attackLevel.getValue(), 1.0f, 5e-4);
    EXPECT_EQ(e1.releaseLevel.getValue(), 0.0f);
    EXPECT_NEAR(e1.attackTime.getValue(), 0.000662f, 1e-6) << "0 to full at rate 99";
    EXPECT_NEAR(e1.decay1Time.getValue(), 1.3348f, 1e-3) << "full to 0 at rate 50";
    // The third segment has rate 0, the slowest there is, yet takes no time because it runs from 0
    // to 0. A time worked out from the rate alone would give a long wait here.
    EXPECT_EQ(e1.decay2Time.getValue(), 0.0f) << "no travel, no time";
    // Unlike the segments before it, the release does not depend on the distance to travel: it is
    // 1 - rate / 99, about 0.293 for rate 70.
    EXPECT_NEAR(e1.releaseTime.getValue(), 1.0f - 70.0f / 99.0f, 1e-6);
    EXPECT_EQ(e1.attackSlope.getValue(), 3) << "rising: straight";
    EXPECT_EQ(e1.decay1Slope.getValue(), 8) << "falling: exponential";
    EXPECT_EQ(e1.timeMode.getValue(), 0);
    EXPECT_EQ(e1.delayTime.getValue(), 0.0f);
    EXPECT_EQ(e1.looping.getValue(), 0);
    EXPECT_EQ(env(3).attackTime.getValue(), 20.0f) << "38.8 s at rate 0, limited";

    Synth::KeyScalingGroup& amp1 = e1.getKeyAmpScale();
    EXPECT_EQ(amp1.breakpoint.getValue(), 60);
    EXPECT_EQ(amp1.slopeLeft.getValue(), 0);
    EXPECT_NEAR(amp1.left.getValue(), -0.50505f, 1e-5);
    EXPECT_EQ(amp1.slopeRight.getValue(), 1);
    EXPECT_NEAR(amp1.right.getValue(), 0.5f, 1e-6);
    Synth::KeyScalingGroup& amp3 = env(3).getKeyAmpScale();
    EXPECT_EQ(amp3.slopeLeft.getValue(), 1);
    EXPECT_NEAR(amp3.left.getValue(), -0.5f, 1e-6);
    EXPECT_EQ(amp3.slopeRight.getValue(), 0);
    EXPECT_NEAR(amp3.right.getValue(), 1.0f / 3.0f, 1e-6);
    // Rate scaling 7 and velocity sensitivity 7 both reach the full 1.0, while the velocity's
    // effect on the rates stays at 0.
    EXPECT_NEAR(e1.getKeyRateScale().right.getValue(), 1.0f, 1e-6);
    EXPECT_NEAR(e1.velAmpScale.getValue(), 1.0f, 1e-6);
    EXPECT_EQ(e1.velOnRateScale.getValue(), 0.0f);

    // A rising segment takes 0.11363636 of the falling one's time.
    Voice6Op rising = plainVoice6Op();
    rising.operators[0].outputLevel = 99;
    rising.operators[0].levels = {99, 99, 99, 0};
    // The rate and the distance match the fall from full to 0 checked above, so only the direction
    // differs: 1.3348 s becomes about 0.152 s.
    rising.operators[0].rates = {50, 0, 0, 0};
    apply(rising);
    EXPECT_NEAR(env(1).attackTime.getValue(), 1.3348f * 0.11363636f, 2e-4);
}

// Puts fixed and ratio operators side by side in one voice, since the two kinds differ both in how
// the frequency is worked out and in whether the pitch envelope reaches them.
TEST_F(VoiceConversion, SixOperatorFrequenciesAndTheirPitchEnvelopeRow)
{
    Voice6Op v = plainVoice6Op();
    // This algorithm sends OP n to Op n, so the checks below can use the voice's own numbering.
    v.algorithm = 31;
    // The values go by position, so a member added to or moved within the operator structure
    // changes what they mean without an error at this line.
    v.operators[0] = {0, {99, 99, 99, 99}, {99, 99, 99, 0}, 0, 0, 0, 0, 0, 0, 0, 99, 1, 2, 0, 7};
    v.operators[1] = v.operators[0];
    v.operators[1].frequencyCoarse = 6;
    v.operators[2] = v.operators[0];
    v.operators[2].oscillatorMode = 0;
    // Coarse 0 stands for the ratio 0.5, not for a frequency of zero.
    v.operators[2].frequencyCoarse = 0;
    v.operators[3] = v.operators[2];
    // Detune 7 is the middle and leaves the ratio as it is. The seven steps up to 14 raise 0.5 to
    // 0.507, or 1.4 percent.
    v.operators[3].detune = 14;
    v.operators[4] = v.operators[2];
    v.operators[4].frequencyCoarse = 3;
    // Fine adds hundredths of the coarse ratio: 3 * 1.50 = 4.5.
    v.operators[4].frequencyFine = 50;
    apply(v);
    EXPECT_EQ(op(1).freqMode.getValue(), 2);
    EXPECT_NEAR(op(1).freqCoarse.getFrequency(), 100.0f, 1e-3);
    EXPECT_NEAR(op(2).freqCoarse.getFrequency(), 100.0f, 1e-3) << "coarse 6 counts as 2";
    EXPECT_EQ(op(3).freqMode.getValue(), 0);
    EXPECT_NEAR(op(3).freqCoarse.getFrequency(), 0.5f, 1e-5);
    EXPECT_NEAR(op(4).freqCoarse.getFrequency(), 0.507f, 1e-5);
    EXPECT_NEAR(op(5).freqCoarse.getFrequency(), 4.5f, 1e-4);

    // Ratio operators hear the pitch envelope at the depth of its range; fixed ones do not.
    EXPECT_EQ(row(3, 3).pitchRange.getValue(), 2);
    EXPECT_FLOAT_EQ(row(3, 3).pitchAmount.getValue(), 4.0f) << "range 0 without a supplement";
    // Compared with the parameter's own initial value, so the check also holds when that default
    // is changed.
    EXPECT_EQ(row(1, 3).pitchAmount.getValue(), row(1, 3).pitchAmount.getInitValue());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(op(n).getModSource(2).getValue(), 3) << "Src3 is the sample and hold";
        EXPECT_EQ(op(n).getModSource(3).getValue(), 2) << "Src4 is the modulation envelope";
        EXPECT_EQ(op(n).getModSource(4).getValue(), -1);
    }

    // The same voice is applied again with only the range changed. Range 3 takes the amount from
    // 4.0 to 0.25, a sixteenth, so a larger range number means a smaller depth.
    v.bHasSupplement = true;
    v.supplement.pitchEnvelopeRange = 3;
    apply(v);
    EXPECT_FLOAT_EQ(row(3, 3).pitchAmount.getValue(), 0.25f);
}

// Walks one voice through the ways its single LFO can land in the part: on LFO1 alone, split over
// LFO1 and LFO2, or in the sample and hold group. The steps build on each other, as the voice and
// the part are carried along.
TEST_F(VoiceConversion, SixOperatorLfoRatesDepthsAndShares)
{
    // Both ends of the speed range and two neighbours from its middle.
    const std::pair<int, float> rates[] = {{0, 0.06f}, {60, 9.3327f}, {61, 9.67f}, {99, 47.17f}};
    for (const auto& [speed, hz] : rates)
        EXPECT_NEAR(Patch::VoiceConversion::lfoRate6Op(speed), hz, 1e-3) << speed;

    // Without a supplement the wheel depths are 5.
    Voice6Op v = plainVoice6Op();
    v.lfoSpeed = 99;
    v.lfoDelay = 99;
    v.lfoWave = 3;
    v.lfoPitchDepth = 94;
    v.pitchModSensitivity = 7;
    v.lfoKeySync = 1;
    apply(v);
    EXPECT_NEAR(part.lfo1.rate.getValue(), 47.17f, 1e-3);
    EXPECT_NEAR(part.lfo1.delay.getValue(), 5.0f, 1e-5);
    EXPECT_EQ(part.lfo1.wave.getValue(), 2) << "square";
    EXPECT_EQ(part.lfo1.getAmpScaling().voiceMode.getValue(), 0) << "key sync: mono reset";
    // The wheel's share is its depth over the sum of the voice's depth and the wheel's: 5 / (94 +
    // 5).
    EXPECT_NEAR(part.lfo1.getAmpScaling().mwAmpScale.getValue(), 5.0f / 99.0f, 1e-6);
    EXPECT_FLOAT_EQ(row(1, 0).pitchAmount.getValue(), 1.0f);
    // LFO2 keeps its initial rate as long as the voice needs only one LFO, which is how the steps
    // below tell the two cases apart.
    EXPECT_EQ(part.lfo2.rate.getValue(), part.lfo2.rate.getInitValue()) << "one LFO";

    // No operator takes amplitude modulation: one LFO still, however the depths differ.
    v.lfoAmpDepth = 10;
    apply(v);
    EXPECT_EQ(part.lfo2.rate.getValue(), part.lfo2.rate.getInitValue());

    // With amplitude modulation and different depths LFO2 carries the amplitude.
    v.operators[2].ampModSensitivity = 3;
    apply(v);
    EXPECT_NEAR(part.lfo2.rate.getValue(), 47.17f, 1e-3);
    // The share is now worked out from the amplitude depths: 5 / (10 + 5).
    EXPECT_NEAR(part.lfo2.getAmpScaling().mwAmpScale.getValue(), 5.0f / 15.0f, 1e-6);
    // The 15 is the voice's amplitude depth 10 plus the wheel's 5, since the row has to reach the
    // depth at full wheel. The whole expression comes to about 0.417.
    const float ampDepth = 20.0f * 0.05f * 3.322f * std::pow(15.0f / 99.0f, 1.1f);
    const Synth::ModSlotParams& lfo1Row = row(s_algorithms[0].ops[2], 0);
    // Slot 0 is the LFO1 row and slot 1 the LFO2 row. Pitch must appear only in the first and
    // amplitude only in the second, or one of them would be applied twice.
    const Synth::ModSlotParams& lfo2Row = row(s_algorithms[0].ops[2], 1);
    EXPECT_FLOAT_EQ(lfo1Row.pitchAmount.getValue(), 1.0f);
    EXPECT_EQ(lfo1Row.ampAmount.getValue(), 0.0f);
    EXPECT_EQ(lfo2Row.pitchAmount.getValue(), 0.0f);
    EXPECT_NEAR(lfo2Row.ampAmount.getValue(), ampDepth, 1e-5);
    EXPECT_EQ(lfo2Row.ampRange.getValue(), 1);
    EXPECT_EQ(row(s_algorithms[0].ops[0], 1).ampAmount.getValue(), 0.0f) << "OP1 has no sensitivity";

    // Sample and hold: its own group and each operator's "Src3" row.
    part.lfo1.wave.setValue(4, &s_load);
    // LFO1 was given a wave of its own just above, so that its return to the initial wave is a
    // real change and not a value nobody touched.
    v.lfoWave = 5;
    apply(v);
    EXPECT_EQ(part.snh.source.getValue(), 8);
    EXPECT_NEAR(part.snh.rate.getValue(), 47.17f, 1e-3);
    EXPECT_EQ(part.lfo1.wave.getValue(), part.lfo1.wave.getInitValue());
    // The apply before had set LFO2 to 47.17 Hz; it must go back once the sample and hold takes
    // over.
    EXPECT_EQ(part.lfo2.rate.getValue(), part.lfo2.rate.getInitValue());
    // The pitch depth moves from slot 0 to slot 2, and slot 0 returns to its initial amount.
    // Otherwise LFO1 would still bend the pitch beside the sample and hold.
    EXPECT_FLOAT_EQ(row(1, 2).pitchAmount.getValue(), 1.0f);
    EXPECT_EQ(row(1, 0).pitchAmount.getValue(), row(1, 0).pitchAmount.getInitValue());
}

TEST_F(VoiceConversion, SixOperatorFeedbackAmounts)
{
    // The steps are far from even: 1 gives about 0.024, and from 6 to 7 the amount still grows by
    // more than 0.22.
    const std::pair<int, float> amounts[] = {{0, 0.0f}, {1, 0.02430556f}, {6, 0.7777778f}, {7, 1.0f}};
    for (const auto& [feedback, amount] : amounts) {
        Voice6Op v = plainVoice6Op();
        v.algorithm = 3;
        v.feedback = static_cast<std::uint8_t>(feedback);
        apply(v);
        EXPECT_NEAR(op(6).feedback.getValue(), amount, 1e-6) << feedback;
        // Checked for amount 0 as well: the source of the loop is set even when no feedback is
        // heard.
        EXPECT_EQ(op(6).fbInOp.getValue(), 1) << "Op6 from Op2";
    }
}

// Checks the level scale around its centre first, then a sweep through the whole range. The part's
// pitch envelope is its modulation envelope, with signed levels.
TEST_F(VoiceConversion, SixOperatorPitchEnvelope)
{
    Voice6Op v = plainVoice6Op();
    // The scale has two centre values: both 49 and 50 convert to exactly 0. With no travel between
    // them the attack and decay times are 0 whatever the rates.
    v.pitchLevels = {50, 49, 50, 50};
    apply(v);
    Synth::ModEnvParams& m = part.modEnv;
    for (const auto* pLevel : {&m.attackLevel, &m.decay1Level, &m.sustainLevel, &m.releaseLevel})
        EXPECT_EQ(pLevel->getValue(), 0.0f);
    EXPECT_EQ(m.attackTime.getValue(), 0.0f);
    EXPECT_EQ(m.decay1Time.getValue(), 0.0f);

    v.pitchLevels = {99, 0, 50, 50};
    v.pitchRates = {99, 0, 50, 33};
    apply(v);
    EXPECT_NEAR(m.attackLevel.getValue(), 1.0f, 5e-4);
    // Level 0 lies 49 steps below the lower centre 49, and twice 49 is the 98 looked up here.
    EXPECT_NEAR(m.decay1Level.getValue(), -Patch::VoiceConversion::normalisedLevel(98), 1e-6);
    // Holds the result to a plain number, because the line above takes its expected value from the
    // conversion's own function.
    EXPECT_LT(m.decay1Level.getValue(), -0.9f);
    // Uses the level the part really holds rather than 1.0, as the attack level is only known to
    // within 5e-4.
    EXPECT_NEAR(m.attackTime.getValue(), segmentTimeFromRate(0.0f, m.attackLevel.getValue(), 1.0f), 1e-6);
    EXPECT_EQ(m.decay1Time.getValue(), 20.0f) << "across zero at rate 0, limited";
    EXPECT_NEAR(m.releaseTime.getValue(), 1.0f - 33.0f / 99.0f, 1e-6);
    EXPECT_EQ(m.attackSlope.getValue(), 3);
    EXPECT_EQ(m.getAmpScaling().voiceMode.getValue(), 2) << "per voice from each note";
}

// Applies two supplements and then a voice without one to the same part, so each step must also
// undo what the one before it set.
TEST_F(VoiceConversion, SixOperatorSupplementSetsVoiceModeUnisonAndGlide)
{
    Voice6Op v = plainVoice6Op();
    // The voice counts its transposition from 0 with 24 as the middle, so 0 becomes -24.
    v.transpose = 0;
    v.bHasSupplement = true;
    v.supplement.voiceModeBits = 3;
    v.supplement.unisonDetune = 7;
    v.supplement.pitchBendRange = 15;  // a packed supplement's largest
    v.supplement.portamentoTime = 99;
    apply(v);
    EXPECT_EQ(part.transpose.getValue(), -24);
    EXPECT_EQ(part.voiceMode.getValue(), 0) << "mono";
    EXPECT_EQ(part.unisonVoices.getValue(), 3);
    EXPECT_FLOAT_EQ(part.unisonDetune.getValue(), 1.0f);
    EXPECT_EQ(part.pitchBendRange.getValue(), 12) << "the part bends 12 semitones at most";
    EXPECT_EQ(part.portamentoMode.getValue(), 2) << "mono without the portamento mode: legato";
    EXPECT_FLOAT_EQ(part.portamentoRate.getNormValue(), 1.0f);

    // Only the lowest bit differs from the 3 used above. The voice mode changes from mono to poly
    // while the three unison voices stay.
    v.supplement.voiceModeBits = 2;
    v.supplement.portamentoMode = 1;
    // Range 0 becomes 1 semitone. Together with the 15 above, which becomes 12, this shows both
    // limits of the part's bend range.
    v.supplement.pitchBendRange = 0;
    v.supplement.lfoPerVoiceTrigger = 1;
    apply(v);
    EXPECT_EQ(part.voiceMode.getValue(), 3) << "poly";
    EXPECT_EQ(part.unisonVoices.getValue(), 3);
    EXPECT_EQ(part.pitchBendRange.getValue(), 1);
    EXPECT_EQ(part.portamentoMode.getValue(), 1);
    EXPECT_EQ(part.lfo1.getAmpScaling().voiceMode.getValue(), 2) << "LFO per voice";

    // Without a supplement the part's own voice settings come back.
    apply(plainVoice6Op());
    EXPECT_EQ(part.voiceMode.getValue(), part.voiceMode.getInitValue());
    EXPECT_EQ(part.unisonVoices.getValue(), part.unisonVoices.getInitValue());
    EXPECT_EQ(part.portamentoMode.getValue(), part.portamentoMode.getInitValue());
}

TEST_F(VoiceConversion, LockedParametersKeepTheirValuesUnlessTheContextIgnoresLocks)
{
    // The value is set before the lock, since a context that respects locks could not change it
    // afterwards.
    part.transpose.setValue(5, &s_load);
    part.transpose.setLocked(true, false);
    env(1).attackLevel.setValue(0.5f, &s_load);
    env(1).attackLevel.setLocked(true, false);
    Voice6Op v = plainVoice6Op();
    v.algorithm = 31;
    // Without the lock this would give 36 - 24 = 12, which is what the last check finds once locks
    // are ignored.
    v.transpose = 36;
    apply(v);
    EXPECT_EQ(part.transpose.getValue(), 5);
    // The attack runs to the level the locked parameter holds.
    EXPECT_NEAR(env(1).attackTime.getValue(),
                ampSegmentTimeFromRate(0.0f, 0.5f, 1.0f, op(1).amplitude.getValue()), 1e-7);

    // Only the last argument differs from the shared context, so the different result comes from
    // the locks alone.
    const ParamChangeContext ignoring =
        ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, true);
    v.applyTo(part, ignoring);
    EXPECT_EQ(part.transpose.getValue(), 12);
}

// A voice's LFO runs at the voice's own rate even where the part's LFO ran at a division of the
// tempo before.
TEST_F(VoiceConversion, ALfoSyncedBeforeRunsFreeAtTheVoicesRate)
{
    // Both groups are put in the synced mode because the voice's wave decides which of them it
    // uses: LFO1 in the first apply, the sample and hold in the second.
    part.lfo1.rateMode.setValue(1, &s_load);
    part.snh.rateMode.setValue(1, &s_load);
    Voice6Op v = plainVoice6Op();
    v.lfoSpeed = 60;
    apply(v);
    EXPECT_EQ(part.lfo1.rateMode.getValue(), 0);
    EXPECT_NEAR(part.lfo1.rate.getValue(), 9.3327f, 1e-3);
    v.lfoWave = 5;
    apply(v);
    EXPECT_EQ(part.snh.rateMode.getValue(), 0);
}

// Checks for each of the eight algorithms which operators sound, which are switched off and where
// the feedback goes. The same part is used throughout.
TEST_F(VoiceConversion, FourOperatorAlgorithmsUseFourOfTheSixOperators)
{
    const struct
    {
        int algorithm;
        const char* name;
        // Position j holds the synth operator of OP j+1. Together with the two in off, each row
        // names the operators 1 to 6 exactly once.
        std::array<int, 4> ops;
        std::array<int, 2> off;
        // In each row this is the operator that plays OP4.
        int feedbackOp;
    } cases[] = {
        {0, "2-1", {2, 4, 5, 6}, {1, 3}, 6}, {1, "2-6", {2, 4, 5, 6}, {1, 3}, 6},
        {2, "2-3", {2, 5, 6, 4}, {1, 3}, 4}, {3, "2-3", {2, 4, 5, 6}, {1, 3}, 6},
        {4, "3-1", {2, 5, 3, 6}, {1, 4}, 6}, {5, "4-2", {2, 3, 4, 6}, {1, 5}, 6},
        {6, "5-3", {3, 4, 5, 6}, {1, 2}, 6}, {7, "6-1", {3, 4, 5, 6}, {1, 2}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        // The left-over operators had settings of their own.
        for (int n = 1; n <= 6; ++n)
            op(n).wave.setValue(4, &s_load);
        Voice4Op v = plainVoice4Op();
        v.algorithm = static_cast<std::uint8_t>(c.algorithm);
        v.feedback = 7;
        // Ratios 1, 2, 3 and 4.
        constexpr std::array<std::uint8_t, 4> s_ratioIndex = {4, 8, 10, 13};
        for (std::size_t j = 0; j < 4; ++j)
            v.operators[j].frequency = s_ratioIndex[j];
        // The ratio indices 4, 8, 10 and 13 stand for 1, 2, 3 and 4, so each operator's ratio
        // again tells which OP it came from.
        apply(v);
        EXPECT_EQ(algorithmName(), c.name);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(op(c.ops[j]).on.getValue(), 1);
            EXPECT_NEAR(op(c.ops[j]).freqCoarse.getFrequency(), j + 1.0f, 1e-4) << "OP" << j + 1;
        }
        for (const int n : c.off) {
            EXPECT_EQ(op(n).on.getValue(), 0) << "Op" << n;
            // Switching the operator off is not enough: its wave, set to 4 before the apply, must
            // be back at the initial one so that nothing of the former sound stays in the part.
            EXPECT_EQ(op(n).wave.getValue(), op(n).wave.getInitValue()) << "Op" << n;
        }
        EXPECT_EQ(op(c.feedbackOp).fbInOp.getValue(), c.feedbackOp - 1);
        EXPECT_FLOAT_EQ(op(c.feedbackOp).feedback.getValue(), 1.0f);
    }
}

TEST_F(VoiceConversion, FourOperatorFrequencies)
{
    EXPECT_EQ(Voice4Op::ratio(0), 0.5f);
    EXPECT_EQ(Voice4Op::ratio(4), 1.0f);
    EXPECT_NEAR(Voice4Op::ratio(63), 25.95f, 1e-5);
    // Starts at 1 because each ratio is compared with the one before it. Two equal neighbours fail
    // as well, so the table must rise at every step.
    for (int i = 1; i < 64; ++i)
        EXPECT_LT(Voice4Op::ratio(i - 1), Voice4Op::ratio(i));

    Voice4Op v = plainVoice4Op();
    v.algorithm = 7;                    // Op3..Op6 take OP1..OP4
    v.operators[0].frequencyFine = 15;  // ratio 1.0 (base 1, multiplier 1)
    v.operators[1].frequency = 1;       // 0.707: base 0.5 times 1.414
    v.operators[1].frequencyFine = 8;   // halfway to the multiplier
    v.operators[1].detune = 6;          // 3 cents up
    v.operators[2].fixedFrequency = 1;  // range 0, frequency 0, fine 0
    v.operators[2].frequency = 0;
    v.operators[3].fixedFrequency = 1;
    // The largest fixed frequency: 63 / 4 gives 15 whole steps, 15 * 16 + 15 = 255, and range 7
    // doubles that seven times, 255 * 128 = 32640 Hz. The part stops at its own maximum.
    v.operators[3].fixedRange = 7;
    v.operators[3].frequency = 63;
    v.operators[3].frequencyFine = 15;
    apply(v);
    // Fine 15 adds fifteen sixteenths to the ratio 1.0.
    EXPECT_NEAR(op(3).freqCoarse.getFrequency(), 1.9375f, 1e-5);
    // Eight fine steps of 0.707 / 8 lead from 0.707 to 1.414, and 3 cents up make it about 1.4165.
    EXPECT_NEAR(op(4).freqCoarse.getFrequency(),
                (0.707f + 8.0f * (1.414f - 0.707f) / 8.0f) * std::exp2(3.0f / 1200.0f), 1e-4);
    EXPECT_EQ(op(5).freqMode.getValue(), 2);
    EXPECT_NEAR(op(5).freqCoarse.getFrequency(), 8.0f, 1e-3);
    EXPECT_NEAR(op(6).freqCoarse.getFrequency(), Synth::FreqCoarseParam::s_maxHz, 1e-2)
        << "32640 Hz, limited";
    EXPECT_EQ(row(3, 3).pitchRange.getValue(), 2);
    EXPECT_FLOAT_EQ(row(3, 3).pitchAmount.getValue(), 4.0f);
    // Op5 plays OP3, which has a fixed frequency, so the pitch envelope row keeps its initial
    // amount as in the 6-operator family.
    EXPECT_EQ(row(5, 3).pitchAmount.getValue(), row(5, 3).pitchAmount.getInitValue());
}

// Sets OP1 and OP2 apart in role, second decay and waveform, so that one apply covers both
// branches of each rule.
TEST_F(VoiceConversion, FourOperatorLevelsAndEnvelopes)
{
    Voice4Op v = plainVoice4Op();
    v.algorithm = 0;  // OP1 a carrier (Op2), OP2 a modulator (Op4)
    v.operators[0].outputLevel = 99;
    v.operators[1].outputLevel = 99;
    v.operators[2].outputLevel = 0;
    // A shift of 2 raises the envelope's floor: the release ends at 1/16 of full level instead of
    // 0.
    v.operators[0].envelopeShift = 2;
    // Rate 0 means that there is no second decay, so OP1 holds its level. OP2, with rate 20, must
    // go on falling to 0 over a time above zero.
    v.operators[0].decay2Rate = 0;
    v.operators[1].decay2Rate = 20;
    v.operators[1].waveform = 7;
    v.operators[0].levelScaling = 99;
    v.operators[0].rateScaling = 3;
    apply(v);
    EXPECT_NEAR(op(2).amplitude.getValue(), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(op(4).amplitude.getValue(), 1.0f) << "25.13 / 14, limited";
    EXPECT_EQ(op(5).amplitude.getValue(), 0.0f);

    Synth::EnvelopeGroup& e = env(2);
    EXPECT_FLOAT_EQ(e.releaseLevel.getValue(), 0.0625f);
    EXPECT_EQ(e.attackLevel.getValue(), 1.0f);
    const float d1 = Patch::VoiceConversion::normalisedLevel(93);
    EXPECT_FLOAT_EQ(e.decay1Level.getValue(), d1);
    EXPECT_FLOAT_EQ(e.sustainLevel.getValue(), d1) << "no decay 2: the sustain holds decay 1's level";
    EXPECT_EQ(e.decay2Time.getValue(), 0.0f);
    EXPECT_NEAR(e.attackTime.getValue(), ampSegmentTimeFromRate(0.0f, 1.0f, 1.0f, 1.0f), 1e-7);
    EXPECT_NEAR(e.releaseTime.getValue(), 1.0f - 60.0f / 99.0f, 1e-6);
    EXPECT_EQ(e.attackSlope.getValue(), 3);
    EXPECT_EQ(e.releaseSlope.getValue(), 8);
    // Level scaling only lowers the level towards the high keys, with the full amount -1.0 at 99,
    // starting from key 36.
    EXPECT_NEAR(e.getKeyAmpScale().right.getValue(), -1.0f, 1e-6);
    EXPECT_EQ(e.getKeyAmpScale().breakpoint.getValue(), 36);
    EXPECT_NEAR(e.getKeyRateScale().right.getValue(), 1.0f, 1e-6);

    Synth::EnvelopeGroup& e4 = env(4);
    EXPECT_EQ(e4.sustainLevel.getValue(), 0.0f);
    EXPECT_GT(e4.decay2Time.getValue(), 0.0f);
    EXPECT_EQ(op(4).wave.getValue(), 94);
    EXPECT_EQ(op(4).sync.getValue(), 0);
}

TEST_F(VoiceConversion, FourOperatorLfoAndPartSettings)
{
    EXPECT_NEAR(Patch::VoiceConversion::lfoRate4Op(99), 55.001f, 1e-4);
    // Speed 0 still gives a very slow LFO rather than one with a rate of zero.
    EXPECT_NEAR(Patch::VoiceConversion::lfoRate4Op(0), 0.001f, 1e-7);

    Voice4Op v = plainVoice4Op();
    // Wave 3 is the sample and hold in this family; a 6-operator voice uses 5 for it.
    v.lfoWave = 3;
    v.lfoSpeed = 99;
    // The longest delay is 10 s here, twice that of a 6-operator voice.
    v.lfoDelay = 99;
    v.mono = 1;
    v.portamentoSwitch = 1;
    v.portamentoMode = 1;
    v.chorusSwitch = 1;
    v.pitchBendRange = 0;
    // Here too 24 is the middle, so 48 becomes 24 semitones up.
    v.transpose = 48;
    apply(v);
    EXPECT_EQ(part.snh.source.getValue(), 8);
    EXPECT_NEAR(part.snh.rate.getValue(), 55.001f, 1e-3);
    EXPECT_NEAR(part.snh.delay.getValue(), 10.0f, 1e-5);
    EXPECT_EQ(part.portamentoMode.getValue(), 2);
    EXPECT_EQ(part.voiceMode.getValue(), 1) << "mono legato";
    EXPECT_EQ(part.pitchBendRange.getValue(), 1);
    EXPECT_EQ(part.transpose.getValue(), 24);
    EXPECT_EQ(part.findGroup("FX Chorus")->findParam("Mode")->getInt(), 2);

    // Two LFOs: pitch on LFO1, amplitude at the high range on LFO2 for operators that take it.
    v = plainVoice4Op();
    v.lfoWave = 0;
    v.pitchModSensitivity = 7;
    v.ampModSensitivity = 3;
    v.lfoPitchDepth = 99;
    v.lfoAmpDepth = 50;
    v.operators[0].ampModEnable = 1;
    apply(v);
    EXPECT_EQ(part.lfo1.wave.getValue(), 3) << "saw up";
    // Portamento, mono mode and chorus were all on after the first apply. The new voice has them
    // off, and the part must follow.
    EXPECT_EQ(part.portamentoMode.getValue(), 0);
    EXPECT_EQ(part.voiceMode.getValue(), 3);
    EXPECT_EQ(part.findGroup("FX Chorus")->findParam("Mode")->getInt(), 0);
    Synth::OperatorParams& op1 = op(2);  // OP1 in "2-1"
    EXPECT_NEAR(op1.getSlot(0).pitchAmount.getValue(), 7.0f / 12.0f, 1e-6);
    EXPECT_EQ(op1.getSlot(1).ampRange.getValue(), 2);
    const float x = 50.0f / 99.0f;
    // The depth enters as its third power: with x about 0.505 the expression comes to roughly
    // 0.856.
    EXPECT_NEAR(op1.getSlot(1).ampAmount.getValue(), 40.0f * 0.025f * 6.644f * x * x * x, 1e-5);
    EXPECT_EQ(op(4).getSlot(1).ampAmount.getValue(), 0.0f) << "OP2 takes no amplitude modulation";
    EXPECT_NEAR(part.lfo1.getAmpScaling().mwAmpScale.getValue(), 0.0f, 1e-6);

    // One LFO takes the larger of the two wheel shares.
    v.lfoAmpDepth = 99;
    v.modWheelAmpDepth = 33;
    v.modWheelPitchDepth = 0;
    // Without sensitivity nothing needs a separate amplitude LFO, so LFO2 is given up again.
    v.ampModSensitivity = 0;
    apply(v);
    EXPECT_EQ(part.lfo2.rate.getValue(), part.lfo2.rate.getInitValue());
    // The amplitude share is 33 / (99 + 33) = 0.25 and the pitch share is 0, so the larger one is
    // 0.25.
    EXPECT_NEAR(part.lfo1.getAmpScaling().mwAmpScale.getValue(), 33.0f / 132.0f, 1e-6);
}

// Fixed frequencies and waveforms travel in the supplement only. The same voice is written with
// and without one, and the second reading must lose them.
TEST_F(VoiceConversion, AFourOperatorSupplementGivesFixedFrequenciesAndWaveforms)
{
    Voice4Op v = plainVoice4Op();
    v.algorithm = 7;
    v.operators[0].fixedFrequency = 1;
    v.operators[0].fixedRange = 3;
    v.operators[0].frequency = 8;
    v.operators[1].waveform = 3;
    const Bytes first = singleFile4Op(v, Supplement4Op::First);
    const Bytes none = singleFile4Op(v);
    // With the supplement first, its 23 data bytes start at 16, and the 93 voice bytes at 47:
    // behind the 41 bytes of the supplement message and the voice's own 6-byte header.
    Voice4Op::fromUnpacked(SysExView(first).subspan(47, 93), SysExView(first).subspan(16, 23))
        .applyTo(part, s_load);
    EXPECT_EQ(op(3).freqMode.getValue(), 2);
    // Frequency 8 gives 8 / 4 = 2, range 3 gives a factor of 8, and together with the 16 this
    // makes 256 Hz.
    EXPECT_NEAR(op(3).freqCoarse.getFrequency(), 2.0f * 8.0f * 16.0f, 1e-3);
    EXPECT_EQ(op(4).wave.getValue(), 84);
    // A voice without a supplement starts at 6, right behind its header. The part still holds the
    // fixed frequency and wave 84 from the first apply, so both must be reset.
    Voice4Op::fromUnpacked(SysExView(none).subspan(6, 93), std::nullopt).applyTo(part, s_load);
    for (int n = 3; n <= 6; ++n) {
        EXPECT_EQ(op(n).freqMode.getValue(), 0);
        EXPECT_EQ(op(n).wave.getValue(), 0);
    }
}

TEST_F(VoiceConversion, ApplyingAVoicePatchResetsTheReverbAndLeavesTheTempo)
{
    std::vector<float> initial;
    for (ParameterBase* pParam : synth.getFxGroup().getParams()) {
        // Each parameter is moved at least 0.4 away from its initial value, to 0.9 from the lower
        // half and to 0.1 from the upper, so a reset that does not happen cannot go unnoticed.
        initial.push_back(pParam->getNormalised());
        pParam->setNormalised(initial.back() < 0.5f ? 0.9f : 0.1f, &s_load);
    }
    synth.getTempo().setValue(97.0f, &s_load);
    // Goes through the patch rather than the voice's own applyTo, as the patch is what reaches the
    // synth's shared effects.
    auto pVoice = Patch::makeSingleVoice(Patch::SysExKind::Voice6Op, "v.syx", singleFile6Op(plainVoice6Op()));
    pVoice->apply(synth, s_load);
    for (std::size_t i = 0; i < initial.size(); ++i)
        EXPECT_FLOAT_EQ(synth.getFxGroup().getParams()[i]->getNormalised(), initial[i]) << i;
    EXPECT_EQ(synth.getTempo().getValue(), 97.0f);
}
