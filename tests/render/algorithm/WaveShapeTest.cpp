#include "render/algorithm/WaveShape.h"

#include "SIMD/FastMathBlocks.h"
#include "render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr float s_pi = 3.14159265f;

class WaveShape : public RenderTest::LevelTest
{
protected:
    std::vector<float> shape(std::uint8_t code, const std::vector<float>& x,
                             const std::vector<float>& d) const
    {
        std::vector<float> out(x.size());
        Synth::waveShapeBlock(level())(code, x.data(), d.data(), out.data(), static_cast<int>(x.size()));
        return out;
    }
    float shapeAt(std::uint8_t code, float x, float d) const { return shape(code, {x}, {d})[0]; }
    float sine(float x) const
    {
        float out = 0.0f;
        Synth::fastMathBlocks(level()).sin(&x, &out, 1);
        return out;
    }
};

// Phases over two cycles from -1 cycle, away from the half-cycle edges where a wrap may fall either way.
std::vector<float> phases()
{
    std::vector<float> x;
    for (int i = 0; i < 64; ++i)
        x.push_back(-2.0f * s_pi + (static_cast<float>(i) + 0.3f) * (4.0f * s_pi / 64.0f));
    return x;
}

TEST_P(WaveShape, PlainSineBlendsToItselfAndSignFlips)
{
    const std::vector<float> x = phases();
    const std::vector<float> some(x.size(), 0.3f), full(x.size(), 1.0f);
    const std::vector<float> plain = shape(0x00, x, some);
    const std::vector<float> negFull = shape(0x01, x, full);
    const std::vector<float> negSome = shape(0x01, x, some);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float s = sine(x[i]);
        EXPECT_NEAR(plain[i], s, 1e-6f) << x[i];
        EXPECT_EQ(negFull[i], -s) << x[i];
        EXPECT_NEAR(negSome[i], (-s - s) * 0.3f + s, 1e-6f) << x[i];
    }
}

TEST_P(WaveShape, HalfWaveShapesSilenceTheSecondHalf)
{
    const std::vector<float> x = phases();
    const std::vector<float> full(x.size(), 1.0f);
    const std::vector<float> halfWave = shape(0x04, x, full);    // A3+
    const std::vector<float> compressed = shape(0x0C, x, full);  // A4+
    const std::vector<float> rectified = shape(0x0E, x, full);   // A5+
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float w = x[i] - 2.0f * s_pi * std::floor(x[i] / (2.0f * s_pi));
        if (w > s_pi) {
            EXPECT_EQ(halfWave[i], 0.0f) << x[i];
            EXPECT_EQ(compressed[i], 0.0f) << x[i];
            EXPECT_EQ(rectified[i], 0.0f) << x[i];
        } else {
            EXPECT_EQ(halfWave[i], sine(x[i])) << x[i];
            // A whole period at twice the speed in the first half.
            EXPECT_EQ(compressed[i], sine(x[i] + x[i])) << x[i];
            EXPECT_EQ(rectified[i], std::fabs(sine(x[i] + x[i]))) << x[i];
        }
    }
}

TEST_P(WaveShape, FamiliesAtTheirCharacteristicPoints)
{
    const float peak = sine(s_pi / 2.0f);  // the fast sine's 0.99984
    EXPECT_NEAR(peak, 0.99984f, 1e-5f);
    // H: 2t - s at a quarter cycle, where the triangle is 1.
    EXPECT_NEAR(shapeAt(0x70, s_pi / 2.0f, 1.0f), 2.0f - peak, 1e-6f);
    // G: the bent triangle reaches +-1 where the triangle does.
    EXPECT_NEAR(shapeAt(0x60, s_pi / 2.0f, 1.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(shapeAt(0x60, 1.5f * s_pi, 1.0f), -1.0f, 1e-3f);
    EXPECT_NEAR(shapeAt(0x60, 0.0f, 1.0f), 0.0f, 1e-6f);
    // C: the cube; F: |s| s.
    EXPECT_NEAR(shapeAt(0x20, 1.0f, 1.0f), std::pow(sine(1.0f), 3.0f), 1e-6f);
    EXPECT_NEAR(shapeAt(0x50, -1.0f, 1.0f), -sine(1.0f) * sine(1.0f), 1e-6f);
    // M at full depth (k = 0.9995): log2(1 + k sin(x + pi)) / log2(1 - k), near 1 at a quarter
    // cycle (0.96 with the fast sine's peak) and about -0.09 at three quarters.
    const auto m = [&](float x) {
        const double k = 0.9995;
        return static_cast<float>(std::log2(1.0 + k * sine(x + s_pi)) / std::log2(1.0 - k));
    };
    EXPECT_NEAR(shapeAt(0xC0, s_pi / 2.0f, 1.0f), m(s_pi / 2.0f), 3e-3f);
    EXPECT_GT(shapeAt(0xC0, s_pi / 2.0f, 1.0f), 0.95f);
    EXPECT_NEAR(shapeAt(0xC0, 1.5f * s_pi, 1.0f), m(1.5f * s_pi), 1e-3f);
    EXPECT_NEAR(shapeAt(0xC0, 1.5f * s_pi, 1.0f), -0.091f, 2e-3f);
    // L: sin(pi sqrt 2 x q) is 0 where q is 0 and sin(4.44) where q is 1.
    EXPECT_NEAR(shapeAt(0xB0, 0.0f, 1.0f), sine(4.442883f * std::sqrt(0.5f)), 2e-3f);
    // Every family stays near the unit range at full depth (D peaks at 1.05, H and I at 1 + 0.99984).
    const std::vector<float> x = phases();
    const std::vector<float> full(x.size(), 1.0f);
    for (int family = 0; family <= 12; ++family)
        for (float y : shape(static_cast<std::uint8_t>(family << 4), x, full)) {
            EXPECT_TRUE(std::isfinite(y)) << family;
            EXPECT_LE(std::fabs(y), family == 7 || family == 8 ? 2.0f : 1.06f) << family;
        }
}

TEST_P(WaveShape, DepthZeroIsThePlainSineForEveryCode)
{
    const std::vector<float> x = phases();
    const std::vector<float> zero(x.size(), 0.0f);
    for (int family = 0; family <= 12; ++family)
        for (int group : {0, 1, 2, 6, 7})
            for (int sign : {0, 1}) {
                const auto code = static_cast<std::uint8_t>(family << 4 | group << 1 | sign);
                const std::vector<float> y = shape(code, x, zero);
                for (std::size_t i = 0; i < x.size(); ++i)
                    ASSERT_EQ(y[i], sine(x[i])) << "code " << int(code) << " at " << x[i];
            }
}

// The blend is skipped only when every lane's depth is exactly 1: one lane at 0.999 makes every
// lane go through (y - s0) x d + s0, which rounds a small shape value next to a large sine.
TEST_P(WaveShape, BlendIsSkippedOnlyWhenEveryLaneHasFullDepth)
{
    const float x = 0.01f;  // C: y = s^3 is tiny beside s0 = s
    const std::vector<float> xs(lanes(), x);
    std::vector<float> d(lanes(), 1.0f);
    const float s = sine(x);
    const float pure = (s * s) * s;
    const float throughBlend = (pure - s) + s;
    ASSERT_NE(pure, throughBlend);
    EXPECT_EQ(shape(0x20, xs, d)[0], pure);
    d.back() = 0.999f;
    EXPECT_EQ(shape(0x20, xs, d)[0], throughBlend);
}

INSTANTIATE_TEST_SUITE_P(Levels, WaveShape, testing::Values(1, 2, 3), RenderTest::levelName);

// The builds agree on random phases and depths for every code the "Wave" parameter produces; the
// AVX2 build fuses its multiply-adds, so only it may differ, and only in the last bits.
TEST(WaveShapeBuilds, AgreeOnEveryCode)
{
    const Synth::CpuFeatures& cpu = Synth::CpuFeatures::get(0);
    if (!cpu.canRun(2))
        GTEST_SKIP() << "only the SSE build runs here";
    RenderTest::ScopedRenderFloatMode mode;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> phase(-20.0f, 20.0f), depth(0.0f, 1.0f);
    std::vector<float> x(256), d(256);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = phase(random);
        d[i] = i < 128 ? depth(random) : 1.0f;
    }
    std::vector<float> outSSE(x.size()), outAVX(x.size()), outAVX2(x.size());
    for (int family = 0; family <= 12; ++family)
        for (int group : {0, 1, 2, 6, 7})
            for (int sign : {0, 1}) {
                const auto code = static_cast<std::uint8_t>(family << 4 | group << 1 | sign);
                const int n = static_cast<int>(x.size());
                Synth::waveShapeBlock(1)(code, x.data(), d.data(), outSSE.data(), n);
                Synth::waveShapeBlock(2)(code, x.data(), d.data(), outAVX.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(outSSE[i], outAVX[i]) << "code " << int(code) << " at " << x[i];
                if (!cpu.canRun(3))
                    continue;
                Synth::waveShapeBlock(3)(code, x.data(), d.data(), outAVX2.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR(outSSE[i], outAVX2[i], 1e-4f) << "code " << int(code) << " at " << x[i];
            }
}

}  // namespace
