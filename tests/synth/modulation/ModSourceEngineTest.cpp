/*
 * Checks an LFO engine and the sums of a modulation matrix directly, with no engine or voice
 * around them. Parameter groups hold the settings, a fake provider supplies source values and logs
 * each request, and the tests write the LFO's output buffer by hand before reading results back.
 * The first fixture covers use counts, reset, restart and block choice. The two parameterised ones
 * run evaluation and routing sums once per processor level. Evaluation keeps state between calls,
 * so a test that wants fresh scaling has to clear the evaluated flag first.
 */
#include "synth/modulation/ModSourceTestSupport.h"

#include "SIMD/BuildDispatch.h"
#include "synth/modulation/LfoEngine.h"
#include "synth/modulation/ModRoutingSum.h"
#include "synth/params/groups/ModMatrixGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

using namespace Synth;
using namespace ModSourceTest;

// Puts a part's LFO and a voice's LFO on the same parameter groups, so one edit reaches both and
// the differences between the kinds show side by side.
class ModSourceKinds : public ::testing::Test
{
protected:
    ModulatorGroups groups;
    FakeProvider provider;
    // Members are constructed in declaration order, so groups and provider must stay above the
    // LFOs that take them. Later edits to the groups and the rate record reach the LFOs without
    // being passed again.
    LfoEngine partLfo{provider, groups.lfo1, groups.rateRecord, false, 1};
    // 8 lanes where the processor runs them: reset runs the rate update of the engine's level.
    LfoEngine voiceLfo{provider, groups.lfo1, groups.rateRecord, true, CpuFeatures::get(0).canRun(2) ? 2 : 1};
};

// The first argument of addUse adds a use when true and removes one when false, with a separate
// count for each kind of use.
TEST_F(ModSourceKinds, PartKindCountsUsesAndSharesStepsWhileOversampling)
{
    partLfo.addUse(true, ModSourceEngine::s_perStep);
    partLfo.addUse(true, ModSourceEngine::s_perStep);
    partLfo.addUse(false, ModSourceEngine::s_perStep);
    partLfo.addUse(true, ModSourceEngine::s_perSample);
    EXPECT_EQ(partLfo.useCount(ModSourceEngine::s_perStep), 1);
    EXPECT_EQ(partLfo.useCount(ModSourceEngine::s_perSample), 1);
    EXPECT_FALSE(partLfo.isStepShared());  // factor 1

    // At factor 2 the one remaining per-step use is enough for sharing. Removing it ends sharing
    // although the per-sample use is still counted.
    groups.rateRecord.update(48000, 2, 2);
    EXPECT_TRUE(partLfo.isStepShared());
    partLfo.addUse(false, ModSourceEngine::s_perStep);
    EXPECT_FALSE(partLfo.isStepShared());

    // A voice's kind ignores uses.
    voiceLfo.addUse(true, ModSourceEngine::s_perStep);
    EXPECT_EQ(voiceLfo.useCount(ModSourceEngine::s_perStep), 0);
    EXPECT_FALSE(voiceLfo.isStepShared());
}

TEST_F(ModSourceKinds, ResetClearsTheVectorsOfItsKind)
{
    // A non-zero fill shows exactly which floats reset clears, and float 16 of the voice's LFO
    // must keep its 7.
    for (LfoEngine* pLfo : {&partLfo, &voiceLfo})
        std::fill_n(pLfo->getOutput(), ModSourceEngine::s_blockFloats, 7.0f);
    partLfo.reset();
    voiceLfo.reset();
    // The part's kind holds three vectors, a voice's two.
    EXPECT_EQ(std::count(partLfo.getOutput(), partLfo.getOutput() + 24, 0.0f), 24);
    EXPECT_EQ(std::count(voiceLfo.getOutput(), voiceLfo.getOutput() + 16, 0.0f), 16);
    EXPECT_EQ(voiceLfo.getOutput()[16], 7.0f);
}

TEST_F(ModSourceKinds, LfoRestartTakesStartPhaseHeldValueAndCountdown)
{
    for (int k = 0; k < 4; ++k) {
        // Each setting is a quarter turn: 0, pi/2, pi and 3pi/2 for k = 0 to 3.
        groups.lfo1.startPhase.setInt(k, &editContext());
        partLfo.restart(false);
        EXPECT_DOUBLE_EQ(partLfo.getStartPhase(), k * std::numbers::pi / 2.0);
    }
    // The countdown scales with the oversampling factor, from 96 at factor 1 to 384 at factor 4.
    // The loop leaves the factor at 4, which the last check of this test relies on.
    for (int factor = 1; factor <= 4; ++factor) {
        groups.rateRecord.update(48000, factor, 2);
        partLfo.restart(false);
        EXPECT_EQ(partLfo.getCountdown(), 96 * factor);
    }

    // Continuing fades from the last lane of the raw output at the LFO's lane count.
    for (int i = 0; i < 8; ++i) {
        // Each lane holds its own index, so the held value names the lane it was taken from.
        partLfo.getOutput()[i] = static_cast<float>(i);
        voiceLfo.getOutput()[i] = static_cast<float>(i);
    }
    partLfo.restart(true);
    voiceLfo.restart(true);
    EXPECT_EQ(partLfo.getHeldValue(), 3.0f);  // SSE: 4 lanes
    EXPECT_EQ(voiceLfo.getHeldValue(), static_cast<float>(voiceLfo.getLanes() - 1));
    EXPECT_EQ(partLfo.getCountdown(), 0);

    // Reset drops the held value of 3 and sets the full countdown again, 96 x 4 = 384.
    partLfo.reset();
    EXPECT_EQ(partLfo.getHeldValue(), 0.0f);
    EXPECT_EQ(partLfo.getCountdown(), 384);
}

TEST_F(ModSourceKinds, LfoWaveChoosesTheBlockItsKernelWrites)
{
    struct Case
    {
        int wave;
        bool bSecondBlock;
    };
    // The order alternates between the two blocks, so from one case to the next the output has to
    // move and a stale choice cannot pass.
    for (const Case& c : {Case{2, true}, Case{0, false}, Case{4, true}, Case{1, false}, Case{3, true}}) {
        const float* pBefore = partLfo.outputRef();
        groups.lfo1.wave.setInt(c.wave, &editContext());
        // Only the wave bit moves it.
        partLfo.applySettings(
            static_cast<std::uint8_t>(ModulatorGroup::s_everything & ~ModulatorGroup::s_waveChanged));
        EXPECT_EQ(partLfo.outputRef(), pBefore);
        partLfo.applySettings(partLfo.takeChanged());
        EXPECT_EQ(partLfo.outputRef(), c.bSecondBlock ? partLfo.getSecondBlock() : partLfo.getOutput())
            << c.wave;
    }
}

class ModEvaluation : public AtLevel
{
protected:
    void SetUp() override
    {
        AtLevel::SetUp();
        for (int i = 0; i < 8; ++i)
            lfo.getOutput()[i] = 0.5f + 0.0625f * static_cast<float>(i);
    }

    std::vector<float> evaluate(int polarity, bool bStepLevel = false)
    {
        // Aligned and sized for eight floats, the widest build. Only lanes() of them are returned,
        // since the 4-lane build fills half and the rest is uninitialised.
        alignas(32) float out[8];
        (lfo.*pickBuild(level(), &ModSourceEngine::evaluateSSE, &ModSourceEngine::evaluateAVX,
                        &ModSourceEngine::evaluateAVX2))(polarity, bStepLevel, out);
        return std::vector<float>(out, out + lanes());
    }
    // The raw output times `gain`, lane by lane.
    std::vector<float> raw(float gain = 1.0f) const
    {
        std::vector<float> v;
        for (int i = 0; i < lanes(); ++i)
            v.push_back(gain * (0.5f + 0.0625f * static_cast<float>(i)));
        return v;
    }
    // An amount of 0 leaves its row out of use, so its source is not asked. The first row reads
    // source 4, the second source 5.
    void setRows(float mwAmount, float sourceAmount)
    {
        AmpScalingBlock& block = groups.lfo1.getAmpScaling();
        block.mwAmpScale.setValue(mwAmount, &editContext());
        groups.lfo1.ampScaleModSrc.setValue(static_cast<std::int8_t>(5), &editContext());  // "CTL1"
        block.ampScaleAmt.setValue(sourceAmount, &editContext());
    }

    ModulatorGroups groups;
    FakeProvider provider;
    LfoEngine lfo{provider, groups.lfo1, groups.rateRecord, false, GetParam()};
};

TEST_P(ModEvaluation, AmplitudeScalingRowsScaleTheRawOutput)
{
    // With the bipolar source s mapped to m = (s + 1) / 2, a positive amount a gives the gain 1 -
    // a(1 - m) and a negative one 1 - |a|m. In the last case s = 0 gives m = 0.5, so the second
    // row's gain is 1 - 0.5 x 0.5 = 0.75.
    struct Case
    {
        float mwAmount, mw;    // row 0: "MW Amp Scale" and the wheel's bipolar value
        float ctlAmount, ctl;  // row 1: "Amp Scale Amt" with "CTL1"
        float gain;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, -1.0f, 0.0f, -1.0f, 1.0f},   // no rows
        {1.0f, -1.0f, 0.0f, 0.0f, 0.0f},    // amount 1, source at 0 (monopolar): silent
        {1.0f, 1.0f, 0.0f, 0.0f, 1.0f},     // amount 1, source at 1: whole
        {0.0f, 0.0f, -1.0f, 1.0f, 0.0f},    // amount -1, source at 1: silent
        {0.0f, 0.0f, -1.0f, -1.0f, 1.0f},   // amount -1, source at 0: whole
        {0.5f, -1.0f, 0.0f, 0.0f, 0.5f},    // 1 - a at source 0
        {0.5f, 1.0f, -0.5f, 0.0f, 0.75f},   // rows multiply: 1 x (1 - 0.25)
    };
    // clang-format on
    for (const Case& c : cases) {
        setRows(c.mwAmount, c.ctlAmount);
        provider.setSource(4, c.mw);
        provider.setSource(5, c.ctl);
        provider.sourceRequests.clear();
        // Without this, evaluate would return the values kept from the previous case and ask for
        // no source.
        lfo.clearEvaluated();
        const std::vector<float> out = evaluate(0);
        const std::vector<float> expected = raw(c.gain);
        for (int i = 0; i < lanes(); ++i)
            EXPECT_FLOAT_EQ(out[i], expected[i]) << c.mwAmount << " " << c.ctlAmount << " lane " << i;
        // Each row in use asks its source once, monopolar.
        const std::size_t rows = (c.mwAmount != 0.0f ? 1 : 0) + (c.ctlAmount != 0.0f ? 1 : 0);
        ASSERT_EQ(provider.sourceRequests.size(), rows);
        for (const FakeProvider::SourceRequest& r : provider.sourceRequests)
            EXPECT_EQ(r.polarity, 1);
    }
}

TEST_P(ModEvaluation, ScalesOncePerStepThenReadsTheKeptValues)
{
    setRows(0.5f, 0.0f);
    provider.setSource(4, -1.0f);
    // The first evaluation scales, even for a step-level request.
    EXPECT_EQ(evaluate(0, true), raw(0.5f));
    EXPECT_TRUE(lfo.isEvaluated());

    // Later ones in the step neither rescale nor ask the provider.
    provider.sourceRequests.clear();
    // Changing the raw lane must not show until the flag is cleared, which proves that the scaled
    // values are kept apart from the raw ones.
    lfo.getOutput()[0] = 100.0f;
    EXPECT_EQ(evaluate(0), raw(0.5f));
    for (int i = 0; i < 8; ++i)
        lfo.getOutput()[2 * lanes() + i] = -0.25f;  // the step-level vector
    // Vectors are packed by lane count, so the step-level one starts at 2 x lanes(). From -0.25,
    // monopolar gives (-0.25 + 1) / 2 = 0.375 and rectified gives 0.25.
    EXPECT_EQ(evaluate(0, true), std::vector<float>(lanes(), -0.25f));
    // Polarity applies to the kept value: monopolar, rectified.
    EXPECT_EQ(evaluate(1, true), std::vector<float>(lanes(), 0.375f));
    EXPECT_EQ(evaluate(2, true), std::vector<float>(lanes(), 0.25f));
    EXPECT_TRUE(provider.sourceRequests.empty());

    lfo.clearEvaluated();
    // The raw 100 written earlier is now scaled by the row's gain of 0.5.
    EXPECT_EQ(evaluate(0)[0], 50.0f);
}

// The destination sums of a part's matrix.
class RoutingSum : public AtLevel
{
protected:
    // Picks the sum function of the level under test. Its buffer starts uninitialised, so the
    // zeros expected for an unused destination must be written by the function itself.
    std::vector<float> sum(int destination)
    {
        alignas(32) float out[8];
        pickBuild(level(), &sumRoutingSSE, &sumRoutingAVX, &sumRoutingAVX2)(matrix, destination, provider,
                                                                            out);
        return std::vector<float>(out, out + lanes());
    }
    void setRow(int row, int destination, int source, int polarity, float amount)
    {
        ModMatrixGroup::RowParams& p = matrix.rowParams(row);
        p.dest.setValue(static_cast<std::int8_t>(destination), &editContext());
        p.source.setValue(static_cast<std::int8_t>(source), &editContext());
        p.polarity.setValue(static_cast<std::uint8_t>(polarity), &editContext());
        p.amount.setValue(amount, &editContext());
    }

    ModulatorGroups groups;
    FakeProvider provider;
    ModMatrixGroup matrix{&groups.root, &groups.engine, nullptr};
};

TEST_P(RoutingSum, DestinationWithoutRoutingsIsZeroWithoutAskingAnySource)
{
    EXPECT_EQ(sum(18), std::vector<float>(lanes(), 0.0f));
    EXPECT_TRUE(provider.sourceRequests.empty());
}

TEST_P(RoutingSum, AddsEachRoutingsValueTimesItsAmount)
{
    // "S&H" monopolar at 1, amount 0.5, to "S&&H Rt".
    provider.setSource(3, 1.0f);
    setRow(1, 18, 3, 1, 0.5f);
    EXPECT_EQ(sum(18), std::vector<float>(lanes(), 0.5f));
    ASSERT_EQ(provider.sourceRequests.size(), 1u);
    EXPECT_EQ(provider.sourceRequests[0].polarity, 1);
    EXPECT_FALSE(provider.sourceRequests[0].bStepLevel);

    // A second routing, bipolar, lane by lane.
    for (int i = 0; i < 8; ++i)
        provider.sources[5][i] = 0.125f * static_cast<float>(i) - 0.5f;
    // This adds to the 0.5 of the first routing: lane 0 holds -0.5 and gives 0.5 + 0.25 = 0.75,
    // while lane 4 holds 0 and stays at 0.5.
    setRow(2, 18, 5, 0, -0.5f);
    const std::vector<float> out = sum(18);
    for (int i = 0; i < lanes(); ++i)
        EXPECT_FLOAT_EQ(out[i], 0.5f - 0.5f * provider.sources[5][i]) << i;

    // The part effects read the once-per-step values.
    provider.sourceRequests.clear();
    // The two earlier rows stay set but lead to destination 18, so summing 20 makes a single
    // request.
    setRow(3, 20, 5, 0, 1.0f);
    sum(20);
    ASSERT_EQ(provider.sourceRequests.size(), 1u);
    EXPECT_TRUE(provider.sourceRequests[0].bStepLevel);
}

INSTANTIATE_TEST_SUITE_P(Builds, ModEvaluation, testing::Values(1, 2, 3), levelName);
INSTANTIATE_TEST_SUITE_P(Builds, RoutingSum, testing::Values(1, 2, 3), levelName);

}  // namespace
