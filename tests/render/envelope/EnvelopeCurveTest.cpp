#include "render/envelope/EnvelopeCurve.h"

#include "SIMD/CpuFeatures.h"
#include "render/envelope/EnvelopeSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Synth::EnvelopeSegment;

namespace {

// Each test runs once per build; a build the processor cannot run is skipped (the emulator run,
// without AVX, runs the SSE build only).
class EnvelopeCurve : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }

    std::vector<float> run(const EnvelopeSegment& segment, const std::vector<float>& x, float b) const
    {
        std::vector<float> out(x.size());
        Synth::envelopeCurveBlock(GetParam())(segment, x.data(), b, out.data(), static_cast<int>(x.size()));
        return out;
    }
};

EnvelopeSegment segmentOf(EnvelopeSegment::Curve curve, float start, float target)
{
    EnvelopeSegment segment;
    segment.startLevel = start;
    segment.curveType = static_cast<std::uint8_t>(curve);
    segment.setSegmentTarget(target);
    return segment;
}

// The curves in double precision with exact logarithms and powers.
double referenceCurve(const EnvelopeSegment& s, double x, double b)
{
    const int t = s.curveType;
    const bool falling = (s.flags & EnvelopeSegment::s_flagFalling) != 0;
    const double rates[9] = {4, 2, 1, 0, 1, 2, 4, 8, 16};
    const double c = falling ? -rates[t] : rates[t];
    if (t < 3)
        return b + (s.levelDelta / c) * std::log2(1.0 + (std::exp2(c) - 1.0) * x);
    if (t == 3)
        return b + s.levelDelta * x;
    if (t < 8)
        return b + s.levelDelta / (std::exp2(c) - 1.0) * (std::exp2(c * x) - 1.0);
    return b * std::exp2(static_cast<double>(s.log2Ratio) * x);
}

std::vector<float> positions(int count)
{
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        x[i] = static_cast<float>(i) / static_cast<float>(count - 1);
    return x;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, EnvelopeCurve, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
                         });

TEST_P(EnvelopeCurve, LinearFromHalfByAQuarter)
{
    EnvelopeSegment segment;
    segment.curveType = static_cast<std::uint8_t>(EnvelopeSegment::Curve::Lin);
    segment.levelDelta = 0.25f;
    EXPECT_EQ(run(segment, {0.0f, 0.5f, 1.0f}, 0.5f), (std::vector<float>{0.5f, 0.625f, 0.75f}));
}

TEST_P(EnvelopeCurve, LogOneRisesByLogTwoOfOnePlusX)
{
    EnvelopeSegment segment;
    segment.curveType = static_cast<std::uint8_t>(EnvelopeSegment::Curve::Log1);
    segment.levelDelta = 1.0f;
    const std::vector<float> x = positions(11);
    const std::vector<float> y = run(segment, x, 0.2f);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], 0.2 + std::log2(1.0 + x[i]), 1e-4) << "x = " << x[i];
    EXPECT_NEAR(y.back(), 1.2f, 1e-4f);
}

TEST_P(EnvelopeCurve, ExpSixteenReachesItsTarget)
{
    const EnvelopeSegment segment = segmentOf(EnvelopeSegment::Curve::Exp16, 0.001f, 1.0f);
    const std::vector<float> y = run(segment, {0.0f, 0.5f, 1.0f}, segment.startLevel);
    EXPECT_NEAR(y[0], 0.001f, 0.001f * 1e-4f);
    EXPECT_NEAR(y[1], std::sqrt(0.001f), std::sqrt(0.001f) * 1e-4f);
    EXPECT_NEAR(y[2], 1.0f, 1e-4f);
}

TEST_P(EnvelopeCurve, EveryCurveFollowsTheReferenceBothWays)
{
    // 37 positions: several whole vectors and a partial one at both lane counts.
    const std::vector<float> x = positions(37);
    for (int t = 0; t < EnvelopeSegment::s_curveCount; ++t) {
        for (const auto& [from, to] : {std::pair{0.1f, 0.9f}, std::pair{0.9f, 0.1f}, std::pair{0.0f, 1.0f},
                                       std::pair{1.0f, 0.0f}, std::pair{0.3f, 0.3f}}) {
            SCOPED_TRACE(testing::Message() << "curve type " << t << " from " << from << " to " << to);
            const EnvelopeSegment segment = segmentOf(static_cast<EnvelopeSegment::Curve>(t), from, to);
            const float b = segment.startLevel;
            const std::vector<float> y = run(segment, x, b);
            // The coarse log2 is off by up to about 1e-4 per unit of its result, the bit-pattern
            // power by about 5.4e-5 relative; both scale with the level difference (with the
            // level itself for "Exp16").
            const double tolerance = t == 8 ? 2e-4 * std::max(std::fabs(b), std::fabs(b + segment.levelDelta))
                                            : 2.5e-4 * std::fabs(segment.levelDelta) + 1e-7;
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(y[i], referenceCurve(segment, x[i], b), tolerance) << "x = " << x[i];
            EXPECT_NEAR(y.front(), b, tolerance);
            EXPECT_NEAR(y.back(), b + segment.levelDelta, tolerance);
        }
    }
}

TEST_P(EnvelopeCurve, BuildsAgreeWithEachOther)
{
    if (!Synth::CpuFeatures::get(0).canRun(1))
        GTEST_SKIP();
    const std::vector<float> x = positions(64);
    for (int t = 0; t < EnvelopeSegment::s_curveCount; ++t) {
        const EnvelopeSegment segment = segmentOf(static_cast<EnvelopeSegment::Curve>(t), 0.8f, 0.05f);
        std::vector<float> sse(x.size());
        Synth::envelopeCurveBlock(1)(segment, x.data(), segment.startLevel, sse.data(),
                                     static_cast<int>(x.size()));
        const std::vector<float> mine = run(segment, x, segment.startLevel);
        // The builds round differently (fused multiply-adds), and the AVX build's bit-pattern
        // power of -0.0 (a falling curve at x = 0) takes the other end of its interval: within
        // the power's error of about 5.4e-5, not bit for bit.
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(mine[i], sse[i], 1e-4f) << "curve type " << t << ", x = " << x[i];
    }
}

TEST(EnvelopeCurveEntry, SSEEntryMatchesItsBlockForm)
{
    const EnvelopeSegment segment = segmentOf(EnvelopeSegment::Curve::Exp2, 0.2f, 0.7f);
    alignas(16) float x[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    alignas(16) float y[4];
    _mm_store_ps(y, Synth::curveSSE(segment, _mm_load_ps(x), segment.startLevel));
    float expected[4];
    Synth::sse::envelopeCurveBlock(segment, x, segment.startLevel, expected, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(y[i], expected[i]);
}
