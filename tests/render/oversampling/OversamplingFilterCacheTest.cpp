/*
 * Checks the filters that bring oversampled audio back to the host rate and the step that applies
 * them. The cache remembers a rate and a factor; update compares a new format with them, sets
 * change flags and designs the filters still lacking. A decimation step then takes factor x lanes
 * samples of one channel, moves that channel's history on and writes lanes samples. Above factor
 * 1, update has to come before the first step, since looking up a missing filter throws.
 */
#include "render/oversampling/OversamplingFilterCache.h"

#include "SIMD/BuildDispatch.h"
#include "render/RenderTestSupport.h"
#include "render/oversampling/DecimationStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

using Synth::OversamplingFilterCache;

namespace {

constexpr double s_pi = 3.141592653589793;

// Sums over the factors above 1. Each has its own container, and filters made at one factor stay
// while another is in use.
std::size_t filterCount(const OversamplingFilterCache& cache)
{
    return cache.getFilters(2).size() + cache.getFilters(3).size() + cache.getFilters(4).size();
}

TEST(OversamplingFilterCache, ChangeFlagsNameWhatTheUpdateChanged)
{
    struct Case
    {
        int rate;
        int factor;
        std::uint8_t flags;
    };
    OversamplingFilterCache cache(0, 1, 2);
    // Bit 0 stands for a changed rate and bit 1 for a changed factor: 48000 x2 to 96000 x3 gives
    // 3, the same format again 0. Each case starts from the format the one before it left, so
    // their order matters.
    for (const Case& c : {Case{44100, 1, 1}, Case{44100, 1, 0}, Case{44100, 2, 2}, Case{48000, 2, 1},
                          Case{96000, 3, 3}, Case{96000, 3, 0}}) {
        cache.update(OversamplingFilterCache(c.rate, c.factor, 2));
        EXPECT_EQ(cache.getChangeFlags(), c.flags) << c.rate << " x" << c.factor;
        EXPECT_EQ(cache.getOversampledRate(), static_cast<float>(c.rate * c.factor));
        EXPECT_DOUBLE_EQ(cache.getSamplePeriod(), 1.0 / (c.rate * c.factor));
        cache.clearChangeFlags();
    }
    EXPECT_EQ(&cache.factorRef(), &cache.factorRef());
    EXPECT_EQ(cache.factorRef(), 3);
}

TEST(OversamplingFilterCache, FactorOneDesignsNothing)
{
    OversamplingFilterCache cache(0, 1, 2);
    cache.update(44100, 1, 2);
    cache.update(48000, 1, 2);
    EXPECT_EQ(filterCount(cache), 0u);
}

// 2 -> 4 -> 2 at one rate: the x2 filters are designed once and, on the way back, start from
// silence. A rate change designs new filters for both channels.
TEST(OversamplingFilterCache, KeepsItsFiltersAndRestartsTheirHistory)
{
    OversamplingFilterCache cache(0, 1, 2);
    cache.update(44100, 2, 2);
    ASSERT_EQ(cache.getFilters(2).size(), 2u);
    // Held across the updates below: the address must survive a design at another factor and the
    // return to this one.
    OversamplingFilterCache::FilterEntry* pLeft = &cache.getFilter(0);
    const std::vector<float> coefficients(pLeft->coefficients, pLeft->coefficients + 48);
    std::fill(std::begin(pLeft->history), std::end(pLeft->history), 0.25f);

    cache.update(44100, 4, 2);
    EXPECT_EQ(cache.getFilters(4).size(), 2u);
    cache.update(44100, 2, 2);
    EXPECT_EQ(cache.getFilters(2).size(), 2u);
    EXPECT_EQ(&cache.getFilter(0), pLeft);
    EXPECT_EQ(std::vector<float>(pLeft->coefficients, pLeft->coefficients + 48), coefficients);
    EXPECT_TRUE(
        std::all_of(std::begin(pLeft->history), std::end(pLeft->history), [](float h) { return h == 0.0f; }));

    // The same format again leaves a running filter alone.
    std::fill(std::begin(pLeft->history), std::end(pLeft->history), 0.25f);
    cache.update(44100, 2, 2);
    EXPECT_EQ(pLeft->history[10], 0.25f);

    cache.update(48000, 2, 2);
    EXPECT_EQ(cache.getFilters(2).size(), 4u);
    // The key is the host rate plus the channel: 48000 for the left filter, 48001 for the right.
    EXPECT_EQ(cache.getFilters(2).count(48000), 1u);
    EXPECT_EQ(cache.getFilters(2).count(48001), 1u);
}

// A record built with a factor above 1 has no filters yet; its first update makes them, even
// though the format did not change, and so does an update that adds a channel.
TEST(OversamplingFilterCache, AnUnchangedFormatStillGetsTheFiltersItLacks)
{
    OversamplingFilterCache cache(44100, 2, 1);
    EXPECT_THROW(cache.getFilter(0), std::out_of_range);
    cache.update(44100, 2, 1);
    EXPECT_EQ(cache.getChangeFlags(), 0);
    EXPECT_EQ(cache.getFilters(2).size(), 1u);
    EXPECT_THROW(cache.getFilter(1), std::out_of_range);
    cache.update(44100, 2, 2);
    EXPECT_NO_THROW(cache.getFilter(1));

    // Without a rate there is nothing to design a filter for.
    OversamplingFilterCache noRate(0, 1, 2);
    noRate.update(0, 4, 2);
    EXPECT_EQ(filterCount(noRate), 0u);
    // A rate of 0 answers a period of 0 instead of dividing by it.
    EXPECT_EQ(noRate.getSamplePeriod(), 0.0);
}

TEST(OversamplingFilterCache, FiltersHaveTheirCutoffsAndUnitGainAtDC)
{
    struct Case
    {
        int factor;
        double cutoff;
    };
    // The cutoff falls as the factor grows. At factor 2 it lies just above the host's Nyquist
    // frequency of 22050 Hz.
    for (const Case& c : {Case{2, 22113.0}, Case{3, 21409.0}, Case{4, 21057.0}}) {
        SCOPED_TRACE(c.factor);
        EXPECT_NEAR(OversamplingFilterCache::cutoffOf(c.factor, 44100), c.cutoff, 1.0);
        OversamplingFilterCache cache(0, 1, 2);
        cache.update(44100, c.factor, 2);
        const OversamplingFilterCache::FilterEntry& filter = cache.getFilter(1);
        EXPECT_EQ(filter.slots, 24 * c.factor);
        // With slot 0 at zero an odd number of taps is left, 47 at factor 2, where slot k mirrors
        // slot 48 - k around slot 24.
        EXPECT_EQ(filter.coefficients[0], 0.0f);
        // The sum of the coefficients is the filter's gain for a constant input; the 0.0 makes the
        // addition run in double.
        EXPECT_NEAR(std::accumulate(filter.coefficients, filter.coefficients + filter.slots, 0.0), 1.0, 1e-6);
        // Symmetric about the middle tap, so it delays without bending the phase.
        for (int k = 1; k < filter.slots; ++k)
            EXPECT_EQ(filter.coefficients[k], filter.coefficients[filter.slots - k]);
    }
}

class Decimation : public RenderTest::LevelTest
{
protected:
    // One step: reads factor x lanes() samples, writes lanes() and updates the channel's history
    // in the cache.
    void decimate(OversamplingFilterCache& cache, float* pOut, const float* pIn, int channel)
    {
        Synth::pickBuild(level(), &Synth::decimateStepSSE, &Synth::decimateStepAVX,
                         &Synth::decimateStepAVX2)(cache, pOut, pIn, channel);
    }

    // `steps` steps of one channel.
    std::vector<float> run(OversamplingFilterCache& cache, const std::vector<float>& input, int channel)
    {
        const int factor = cache.getFactor();
        const int steps = static_cast<int>(input.size()) / (factor * lanes());
        std::vector<float> output(static_cast<std::size_t>(steps * lanes()));
        for (int step = 0; step < steps; ++step)
            decimate(cache, output.data() + step * lanes(), input.data() + step * factor * lanes(), channel);
        return output;
    }

    static std::vector<float> sine(double frequency, double rate, int count)
    {
        std::vector<float> samples(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<float>(std::sin(2.0 * s_pi * frequency * i / rate));
        return samples;
    }

    // `from` leaves out the start, where the history still holds zeros or an earlier signal.
    static float peak(const std::vector<float>& samples, std::size_t from)
    {
        float largest = 0.0f;
        for (std::size_t i = from; i < samples.size(); ++i)
            largest = std::max(largest, std::fabs(samples[i]));
        return largest;
    }
};

TEST_P(Decimation, FactorOneCopies)
{
    OversamplingFilterCache cache(0, 1, 2);
    cache.update(44100, 1, 2);
    const std::vector<float> input = {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f, -0.8f};
    std::vector<float> output(8, 9.0f);
    // Channel 5 has no filter, and at factor 1 none is looked up. The 9s in the output show up if
    // a sample is not written.
    decimate(cache, output.data(), input.data(), 5);
    for (int i = 0; i < lanes(); ++i)
        EXPECT_EQ(output[i], input[i]);
}

// Against the filter written out: for each output frame the history moves on by the factor's
// samples and the output is the sum of every slot's product. Several steps, so the history is
// seen to carry from step to step; the two channels keep apart.
TEST_P(Decimation, FollowsTheFilterSampleBySample)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int factor = 2; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        OversamplingFilterCache cache(0, 1, 2);
        cache.update(48000, factor, 2);
        // A copy: its coefficients and length are all that is read, so the steps run below do not
        // affect it.
        const OversamplingFilterCache::FilterEntry filter = cache.getFilter(1);
        std::vector<float> input(static_cast<std::size_t>(16 * factor * lanes()));
        for (float& x : input)
            x = unit(random);
        // Ones fill channel 0's history first; if channel 1 shared it, its first outputs would
        // miss the model, which starts from zeros.
        std::vector<float> other(input.size(), 1.0f);
        run(cache, other, 0);
        const std::vector<float> output = run(cache, input, 1);

        std::vector<double> history(filter.slots, 0.0);
        for (std::size_t j = 0; j < output.size(); ++j) {
            // The oldest sample sits at the front, against coefficient 0. At factor 2 two samples
            // leave there and two new ones join at the back, so the length stays at 48.
            history.erase(history.begin(), history.begin() + factor);
            for (int k = 0; k < factor; ++k)
                history.push_back(input[j * factor + k]);
            double expected = 0.0;
            for (int k = 0; k < filter.slots; ++k)
                expected += static_cast<double>(filter.coefficients[k]) * history[k];
            ASSERT_NEAR(output[j], expected, 1e-5) << "output " << j;
        }
    }
}

// At 44100 Hz: a steady level passes whole, a 1 kHz sine keeps its level, and a sine just below
// the oversampled Nyquist frequency (far above the host's) is gone.
TEST_P(Decimation, PassesTheAudioBandAndStopsWhatWouldFoldIntoIt)
{
    constexpr int rate = 44100;
    for (int factor = 2; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        // 64 steps, at least 256 outputs. The filter spans 24 of them (24 x factor input samples),
        // so the last output and the whole second half are clear of the start.
        const int count = 64 * factor * lanes();
        const double oversampled = static_cast<double>(factor) * rate;
        OversamplingFilterCache cache(0, 1, 2);
        cache.update(rate, factor, 2);

        const std::vector<float> dc = run(cache, std::vector<float>(count, 0.5f), 0);
        EXPECT_NEAR(dc.back(), 0.5f, 1e-6f);

        const std::vector<float> low = run(cache, sine(1000.0, oversampled, count), 1);
        EXPECT_NEAR(peak(low, low.size() / 2), 1.0f, 0.01f);

        // The format is unchanged, so channel 1 keeps its 1 kHz history; the next peak is taken
        // from the second half, after that has passed through.
        cache.update(rate, factor, 2);
        // At factor 2 this is 42100 Hz, which would fold to 2000 Hz at the host rate. The limit of
        // 1e-3 is 60 dB down.
        const std::vector<float> high = run(cache, sine(0.5 * oversampled - 2000.0, oversampled, count), 1);
        EXPECT_LT(peak(high, high.size() / 2), 1e-3f);
    }
}

TEST_P(Decimation, AChannelWithoutAFilterIsAnError)
{
    std::vector<float> input(32, 0.0f);
    std::vector<float> output(8);
    OversamplingFilterCache notUpdated(44100, 2, 2);
    EXPECT_THROW(decimate(notUpdated, output.data(), input.data(), 0), std::out_of_range);
    OversamplingFilterCache cache(0, 1, 2);
    cache.update(44100, 4, 2);
    EXPECT_NO_THROW(decimate(cache, output.data(), input.data(), 1));
    // The update made filters for channels 0 and 1, so index 2 is the first without one.
    EXPECT_THROW(decimate(cache, output.data(), input.data(), 2), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Levels, Decimation, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
