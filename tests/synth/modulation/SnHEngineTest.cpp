#include "synth/modulation/ModSourceTestSupport.h"

#include "Parameters/RandomSource.h"
#include "SIMD/BuildDispatch.h"
#include "synth/modulation/SnHEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Synth;
using namespace ModSourceTest;

// A part's sample-and-hold at a low rendering rate (600 Hz, so that "Rate" up to 60 Hz gives
// periods of ten samples and more), sampling outputs the test writes.
class SampleAndHold
{
public:
    explicit SampleAndHold(int level) : _level(level), _lanes(level == 1 ? 4 : 8)
    {
        groups.snh.smoothing.setValue(0.0f, &editContext());
        _pEngine = std::make_unique<SnHEngine>(provider, groups.snh, rate, false, _refs, level);
    }

    SnHEngine& engine() { return *_pEngine; }
    int lanes() const { return _lanes; }

    void setSource(std::uint8_t mask) { groups.snh.source.setValue(mask, &editContext()); }
    // The rate's normalised position; "Rate" runs linearly up to 60 Hz.
    void setRate(float normalised) { groups.snh.rate.setNormalised(normalised, &editContext()); }
    float period() const { return rate.getOversampledRate() / groups.snh.rate.getModulatedHz(0.0f); }

    // One step; LFO1's output at each frame is `lfo1` plus the frame's index in the step.
    std::vector<float> render(float lfo1, bool bRestartRate = false)
    {
        for (int i = 0; i < 8; ++i)
            _lfo1[i] = lfo1 + static_cast<float>(i);
        (engine().*pickBuild(_level, &SnHEngine::renderSSE, &SnHEngine::renderAVX, &SnHEngine::renderAVX2))(
            bRestartRate);
        return std::vector<float>(engine().getOutput(), engine().getOutput() + _lanes);
    }

    // `frames` frames in which LFO1 counts the frames up from 0.
    std::vector<float> renderCounting(int frames)
    {
        std::vector<float> out;
        for (int frame = 0; static_cast<int>(out.size()) < frames; frame += _lanes) {
            const std::vector<float> step = render(static_cast<float>(frame));
            out.insert(out.end(), step.begin(), step.end());
        }
        return out;
    }

    ModulatorGroups groups;
    FakeProvider provider;
    OversamplingFilterCache rate{600, 1, 2};

private:
    const int _level;
    const int _lanes;
    alignas(32) float _lfo1[8] = {};
    alignas(32) float _lfo2[8] = {};
    alignas(32) float _env[8] = {};
    const float* _outputs[3] = {_lfo1, _lfo2, _env};
    const SnHEngine::SourceRef _refs[3] = {&_outputs[0], &_outputs[1], &_outputs[2]};
    std::unique_ptr<SnHEngine> _pEngine;
};

// The value the next draw of this thread's noise gives, without drawing it.
float peekNoise()
{
    std::mt19937 copy = randomEngine32();
    return 2.0f * (static_cast<float>(copy() >> 8) * 0x1p-24f) - 1.0f;
}

class SnHEngineAtLevel : public AtLevel
{
};

TEST_P(SnHEngineAtLevel, LfoAndNoiseSampleLfoFirstThenPullTowardNoise)
{
    SampleAndHold snh(level());
    snh.setSource(9);  // "LFO1+Rand"
    snh.setRate(0.1f);
    snh.engine().reset();
    const float noise = peekNoise();
    const std::vector<float> out = snh.render(0.5f);
    const float expected = 0.5f + (noise - 0.5f) * 0.2075f;
    for (float v : out)
        EXPECT_EQ(v, expected);
    EXPECT_EQ(snh.engine().getHeldValue(), expected);
}

TEST_P(SnHEngineAtLevel, SmoothingGlidesTowardTheHeldValue)
{
    SampleAndHold snh(level());
    snh.setSource(1);  // "LFO1"
    snh.setRate(0.1f);
    snh.engine().reset();

    // "Smoothing" 0: the held value as it is.
    for (float v : snh.render(0.5f))
        EXPECT_EQ(v, 0.5f);

    // "Smoothing" 1: the output moves 0.1 % of the way per sample (c = 1 - 0.999).
    snh.groups.snh.smoothing.setValue(1.0f, &editContext());
    snh.engine().restart(false);
    const std::vector<float> out = snh.render(-0.5f);
    float last = 0.5f;
    for (float v : out) {
        EXPECT_NEAR(v - last, (-0.5f - last) * 0.001f, 1e-6f);
        last = v;
    }
}

TEST_P(SnHEngineAtLevel, RateZeroHoldsTheFirstValueForEver)
{
    SampleAndHold snh(level());
    snh.setSource(1);
    snh.setRate(0.0f);
    snh.engine().reset();
    EXPECT_EQ(snh.engine().getHoldLength(), SnHEngine::s_holdForever);
    const std::vector<float> out = snh.renderCounting(20000);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_P(SnHEngineAtLevel, HoldsAverageTheFractionalPeriod)
{
    // 10.3 rounds down (holds of 10 and 11), 10.7 up (11 and 10), 12.5 ties to even (12 and 13).
    for (const float target : {10.3f, 10.7f, 12.5f}) {
        SampleAndHold snh(level());
        snh.setSource(1);
        snh.setRate(600.0f / target / 60.0f);
        snh.engine().reset();
        const float period = snh.period();
        ASSERT_NEAR(period, target, 0.01f);

        // LFO1 counts the frames, so every sampling shows as a new value.
        const std::vector<float> out = snh.renderCounting(40000);
        std::vector<int> starts{0};
        for (int i = 1; i < static_cast<int>(out.size()); ++i)
            if (out[i] != out[i - 1])
                starts.push_back(i);
        ASSERT_GT(starts.size(), 1000u);
        for (std::size_t k = 1; k < starts.size(); ++k) {
            const int hold = starts[k] - starts[k - 1];
            ASSERT_TRUE(hold == static_cast<int>(std::floor(period)) ||
                        hold == static_cast<int>(std::ceil(period)))
                << "hold " << hold << " for a period of " << period;
        }
        const float mean = static_cast<float>(starts.back()) / static_cast<float>(starts.size() - 1);
        EXPECT_NEAR(mean, period, 2.0f / static_cast<float>(starts.size())) << target;
    }
}

TEST_P(SnHEngineAtLevel, RateFollowsTheRoutingSumWhenAsked)
{
    SampleAndHold snh(level());
    snh.setRate(0.5f);  // 30 Hz: 20 samples
    snh.engine().reset();
    EXPECT_EQ(snh.engine().getHoldLength(), 20);
    EXPECT_EQ(snh.provider.destinationRequests, std::vector<int>{2});  // "S&&H Rt"

    // Lane 0 of the routing sum moves the rate's position: 0.75 is 45 Hz, 13 1/3 samples.
    snh.provider.destinationSums[2] = 0.25f;
    snh.render(0.0f);
    EXPECT_EQ(snh.engine().getHoldLength(), 20);
    snh.render(0.0f, true);
    EXPECT_EQ(snh.engine().getHoldLength(), 13);
    EXPECT_NEAR(snh.engine().getFraction(), 1.0f / 3.0f, 1e-4f);
    EXPECT_EQ(snh.provider.destinationRequests.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Builds, SnHEngineAtLevel, testing::Values(1, 2, 3), levelName);

TEST(SnHEngineBuilds, AgreeSampleForSample)
{
    // The same source mix, smoothing, fractional period and noise draws in every build.
    const std::mt19937 saved = randomEngine32();
    std::vector<std::vector<float>> outputs;
    for (int level = 1; level <= 3; ++level) {
        if (!CpuFeatures::get(0).canRun(level))
            continue;
        randomEngine32() = saved;
        SampleAndHold snh(level);
        snh.setSource(9);
        snh.groups.snh.smoothing.setValue(0.5f, &editContext());
        snh.setRate(600.0f / 10.3f / 60.0f);
        snh.engine().reset();
        outputs.push_back(snh.renderCounting(400));
    }
    for (std::size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[0]) << "build " << i;
}

}  // namespace
