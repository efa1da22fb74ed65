/*
 * Measures the fast sine, cosine, exponential and logarithm approximations of the SSE, AVX and
 * AVX2 builds. The parameterised tests fetch one build's function table through maths(), feed
 * whole arrays through runBlock(), and compare the output with fixed values or with the
 * double-precision run-time functions. Further tests compare the builds with each other, taking
 * SSE as the reference, and the named four-lane functions with the SSE table. The bounds record
 * the error of the approximations, so a changed coefficient or operation order can break them even
 * when the result still looks plausible.
 */
#include "SIMD/CpuFeatures.h"
#include "SIMD/FastMath.h"
#include "SIMD/FastMathBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using Synth::FastMathBlocks;

namespace {

// Each test runs once per build; a build the processor cannot run is skipped (the emulator run,
// without AVX, runs the SSE build only).
class FastMath : public testing::TestWithParam<int> {
protected:
    // A skip raised in SetUp() also keeps the test body from running, so no instruction of an
    // unsupported build is reached through maths().
    void SetUp() override
    {
        if (!Synth::CpuFeatures::get(0).canRun(GetParam()))
            GTEST_SKIP() << "this processor does not run level " << GetParam();
    }

    const FastMathBlocks& maths() const { return Synth::fastMathBlocks(GetParam()); }
};

// The output gets the size of the input, as the block function receives only one count for both
// arrays.
std::vector<float> runBlock(FastMathBlocks::BlockFn fn, const std::vector<float>& in)
{
    std::vector<float> out(in.size());
    fn(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

// A count of one is less than a whole vector in every build, so this exercises the handling of a
// short block.
float runOne(FastMathBlocks::BlockFn fn, float x)
{
    return runBlock(fn, std::vector<float>{x})[0];
}

float bitsAsFloat(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Both ends are included, which is why the divisor is count - 1; count must be at least 2, or the
// division is by zero.
std::vector<float> linearRange(float from, float to, int count)
{
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(count - 1);
    return v;
}

// Positive normal floats spread evenly in the exponent.
std::vector<float> logRange(float from, float to, int count)
{
    // The ratio is formed in double because it would overflow a float: 3.0e38 / 1.2e-38 is about
    // 2.5e76.
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = static_cast<float>(from * std::pow(static_cast<double>(to) / from, static_cast<double>(i) / (count - 1)));
    return v;
}

// The value the sine approximation reaches at a quarter turn. It falls about 1.57e-4 short of 1,
// and cosine gives the same value at 0.
constexpr float s_peak = 0.99984316f;

}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, FastMath, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "SSE" : info.param == 2 ? "AVX" : "AVX2";
                         });

TEST_P(FastMath, BelongsToItsBuild)
{
    EXPECT_EQ(maths().level, GetParam());
    EXPECT_EQ(maths().lanes, GetParam() == 1 ? 4 : 8);
}

TEST_P(FastMath, SineAtItsFixedPoints)
{
    const float pi = 3.14159274f;
    const std::vector<float> in = {0.0f, pi / 2, -pi / 2, pi, 1.0f, -1.0f, 2.0f, -2.0f, 5.0f};
    const std::vector<float> out = runBlock(maths().sin, in);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], s_peak);
    EXPECT_FLOAT_EQ(out[2], -s_peak);
    EXPECT_EQ(out[3], 0.0f);
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(out[3])) << "sin of the float pi is -0.0";
    // From index 4 on only the sign is compared with the run time: 2.0 must give a positive result
    // and 5.0 a negative one.
    for (size_t i = 4; i < in.size(); ++i)
        EXPECT_EQ(std::signbit(out[i]), std::signbit(std::sin(in[i]))) << "lane " << i;
}

TEST_P(FastMath, SineBeyondTheIntegerRangeAndOfNaNKeepsTheSign)
{
    // These magnitudes exceed 2^31 = 2147483648, the limit of a 32-bit integer. The expected
    // result is the peak value with the sign of the input; for NaN only the magnitude is checked.
    const std::vector<float> in = {3.4e9f, -3.4e9f, 1.0e20f, -1.0e20f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<float> out = runBlock(maths().sin, in);
    EXPECT_FLOAT_EQ(out[0], s_peak);
    EXPECT_FLOAT_EQ(out[1], -s_peak);
    EXPECT_FLOAT_EQ(out[2], s_peak);
    EXPECT_FLOAT_EQ(out[3], -s_peak);
    EXPECT_FLOAT_EQ(std::fabs(out[4]), s_peak);
}

TEST_P(FastMath, SineAndCosineFollowTheRunTimeWithinTheirError)
{
    // The sweep covers a little over six turns on each side of zero in steps of about 0.0008, so
    // errors in the range reduction would show as well as errors in the polynomial.
    const std::vector<float> in = linearRange(-40.0f, 40.0f, 100003);
    const std::vector<float> sine = runBlock(maths().sin, in);
    const std::vector<float> cosine = runBlock(maths().cos, in);
    double worstSin = 0, worstCos = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        worstSin = std::max(worstSin, std::fabs(sine[i] - std::sin(static_cast<double>(in[i]))));
        worstCos = std::max(worstCos, std::fabs(cosine[i] - std::cos(static_cast<double>(in[i]))));
        // The polynomial peaks just before a quarter turn, a few 1e-7 above its value there.
        ASSERT_LE(std::fabs(sine[i]), 0.9998440f);
    }
    // The bound cannot be much tighter: at the peaks the approximation is already about 1.57e-4
    // below 1.
    EXPECT_LT(worstSin, 1.7e-4);
    EXPECT_LT(worstCos, 1.7e-4);
    EXPECT_EQ(runOne(maths().cos, 0.0f), s_peak);
}

TEST_P(FastMath, Exp2AtItsFixedPoints)
{
    // 127.4 lies in the highest binade, where 2^127.4 is about 2.245e38 and still fits a float.
    // 128 is the first power of two that does not, so infinity is expected.
    const std::vector<float> out = runBlock(maths().exp2, {0.0f, 1.0f, 0.5f, -0.5f, 127.4f, 128.0f, -3.0f});
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_NEAR(out[2], 1.41421f, 3e-4);
    EXPECT_NEAR(out[3], 0.70711f, 2e-4);
    EXPECT_NEAR(out[4], 2.245e38f, 0.002e38f);
    EXPECT_EQ(out[5], std::numeric_limits<float>::infinity()) << "no clamp";
    EXPECT_EQ(out[6], 0.125f);
}

TEST_P(FastMath, Exp2FollowsTheRunTimeWithinItsError)
{
    // From -126 to 127 the exact results stay normal, finite floats, so a relative error is
    // meaningful across the whole sweep.
    const std::vector<float> in = linearRange(-126.0f, 127.0f, 100003);
    const std::vector<float> out = runBlock(maths().exp2, in);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] / std::exp2(static_cast<double>(in[i])) - 1));
    EXPECT_LT(worst, 2e-4);
}

TEST_P(FastMath, Pow2BitsReadAsFloats)
{
    // The approximation is not exact even at whole exponents: 0 gives about 1.0000305 instead of
    // 1, so these are tolerance checks, unlike those for exp2.
    const std::vector<float> out = runBlock(maths().pow2Bits, {0.0f, 1.0f, -0.0f});
    EXPECT_NEAR(out[0], 1.0000305f, 2e-7);
    EXPECT_NEAR(out[1], 2.000061f, 4e-7);
    // Only the AVX build takes -0.0 for +0.0.
    EXPECT_NEAR(out[2], GetParam() == 2 ? 1.0000305f : 1.0000534f, 2e-7);

    const std::vector<float> in = linearRange(-125.0f, 127.0f, 100003);
    const std::vector<float> sweep = runBlock(maths().pow2Bits, in);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::fabs(sweep[i] / std::exp2(static_cast<double>(in[i])) - 1));
    // The largest offset pinned above, 5.34e-5 for -0.0, already comes close to this bound.
    EXPECT_LT(worst, 5.5e-5);
}

TEST_P(FastMath, Log2AtItsFixedPoints)
{
    // Powers of two must come out exact. Zero gives -127 and not minus infinity, which matches an
    // exponent field of 0 less the float bias of 127.
    const std::vector<float> out = runBlock(maths().log2, {1.0f, 8.0f, 0.0f, 2.0f, 0.25f});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], -127.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[4], -2.0f);
}

TEST_P(FastMath, Log2FollowsTheRunTimeWithinItsError)
{
    // The range starts just above the smallest normal float, about 1.175e-38, and ends below the
    // largest, about 3.4e38. Denormal inputs are left out.
    const std::vector<float> in = logRange(1.2e-38f, 3.0e38f, 100003);
    const std::vector<float> out = runBlock(maths().log2, in);
    const std::vector<float> fromBits = runBlock(maths().log2Bits, in);
    double worst = 0, worstBits = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        // The error is absolute here, because log2 passes through zero at 1 and a relative error
        // would blow up there.
        const double exact = std::log2(static_cast<double>(in[i]));
        worst = std::max(worst, std::fabs(out[i] - exact));
        worstBits = std::max(worstBits, std::fabs(fromBits[i] - exact));
    }
    EXPECT_LT(worst, 4e-4);
    EXPECT_LT(worstBits, 9e-5);
}

TEST_P(FastMath, Log2BitsAtItsFixedPoints)
{
    // The bit variant carries a small offset: log2 of 1 comes out as 6.63e-5 rather than 0, inside
    // the 9e-5 allowed in the sweep.
    const std::vector<float> out = runBlock(maths().log2Bits, {1.0f, 2.0f, bitsAsFloat(0)});
    EXPECT_NEAR(out[0], 6.63e-5f, 1e-6);
    EXPECT_NEAR(out[1], 1.0000663f, 1e-6);
    EXPECT_NEAR(out[2], -126.99993f, 1e-5);
}

TEST_P(FastMath, EveryLaneAndTheTailAreComputed)
{
    // 13 inputs: whole vectors and a tail; each lane must see its own input.
    std::vector<float> in(13);
    // Signs alternate and magnitudes grow from 0.1 to 3.7, so an input taken from the wrong lane
    // gives a clearly different sine. Four lanes make three vectors and one left over; eight lanes
    // make one vector and five.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (0.1f + 0.3f * static_cast<float>(i));
    const std::vector<float> out = runBlock(maths().sin, in);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], std::sin(in[i]), 1.7e-4) << "lane " << i;
}

// The builds agree within these bounds on the same input. AVX runs the SSE steps on 8 lanes; the
// AVX2 build fuses its multiply-adds, which moves the last bits. The bit-pattern exponential
// truncates a float v = (x + 127) x 2^23 below 2^31, whose last place is up to 256 units of the
// integer; a fused step that moves v by a place or two moves the integer by up to 512.
TEST(FastMathBuilds, AgreeWithTheSSEBuild)
{
    const Synth::CpuFeatures& cpu = Synth::CpuFeatures::get(0);
    const FastMathBlocks& sse = Synth::fastMathBlocks(1);
    const std::vector<float> angles = linearRange(-40.0f, 40.0f, 20011);
    const std::vector<float> exponents = linearRange(-125.0f, 127.0f, 20011);
    const std::vector<float> positives = logRange(1.2e-38f, 3.0e38f, 20011);
    struct Op {
        const char* name;
        // A pointer to member lets one row name the same function in every build's table; it is
        // applied with .* in the loop below.
        FastMathBlocks::BlockFn FastMathBlocks::*fn;
        const std::vector<float>* pIn;
        double absTolerance, relTolerance;
        std::int64_t bitTolerance;  // compared as integers when not 0
    };
    const Op ops[] = {
        {"sin", &FastMathBlocks::sin, &angles, 3e-7, 0, 0},
        {"cos", &FastMathBlocks::cos, &angles, 3e-7, 0, 0},
        {"exp2", &FastMathBlocks::exp2, &exponents, 0, 1e-6, 0},
        {"pow2Bits", &FastMathBlocks::pow2Bits, &exponents, 0, 0, 512},
        {"log2", &FastMathBlocks::log2, &positives, 2e-5, 0, 0},
        {"log2Bits", &FastMathBlocks::log2Bits, &positives, 2e-5, 0, 0},
    };
    for (int level : {2, 3}) {
        // This test walks the levels itself, so an unsupported one is passed over instead of
        // skipping the whole test.
        if (!cpu.canRun(level))
            continue;
        const FastMathBlocks& other = Synth::fastMathBlocks(level);
        for (const Op& op : ops) {
            const std::vector<float> a = runBlock(sse.*op.fn, *op.pIn);
            const std::vector<float> b = runBlock(other.*op.fn, *op.pIn);
            for (size_t i = 0; i < a.size(); ++i) {
                if (op.bitTolerance != 0) {
                    // The 32-bit patterns are widened to 64 bits before subtraction, so the
                    // difference cannot overflow.
                    const std::int64_t ia = std::bit_cast<std::int32_t>(a[i]);
                    const std::int64_t ib = std::bit_cast<std::int32_t>(b[i]);
                    ASSERT_LE(std::abs(ia - ib), op.bitTolerance) << op.name << " level " << level << " at " << (*op.pIn)[i];
                    continue;
                }
                // Rows set either the absolute or the relative part. For exp2 the allowance grows
                // with the result, 1e-6 of its size, since the values span many powers of two.
                const double tolerance = op.absTolerance + op.relTolerance * std::fabs(a[i]);
                ASSERT_LE(std::fabs(static_cast<double>(a[i]) - b[i]), tolerance)
                    << op.name << " level " << level << " at " << (*op.pIn)[i];
            }
        }
    }
}

TEST(FastMathEntries, NamedFourLaneEntriesMatchTheSSEBuild)
{
    const __m128 x = _mm_setr_ps(0.3f, -1.7f, 4.0f, 100.0f);
    alignas(16) float in[4], sine[4], cosine[4], viaSin[4];
    _mm_store_ps(in, x);
    __m128 s, c;
    Synth::FastSinCosSSE(x, s, c);
    _mm_store_ps(sine, s);
    _mm_store_ps(cosine, c);
    _mm_store_ps(viaSin, Synth::FastSinSSE(x));
    const FastMathBlocks& sse = Synth::fastMathBlocks(1);
    for (int i = 0; i < 4; ++i) {
        // Exact equality is intended: the combined function, the sine-only function and the block
        // function must agree to the last bit, even though the block call sees each input alone.
        EXPECT_EQ(sine[i], viaSin[i]);
        EXPECT_EQ(sine[i], runOne(sse.sin, in[i]));
        EXPECT_EQ(cosine[i], runOne(sse.cos, in[i]));
    }
    const __m128 e = _mm_setr_ps(0.0f, 1.0f, -3.0f, 10.0f);
    // _mm_cvtss_f32 reads only the lowest lane, so just the result for 0.0 is checked here.
    EXPECT_EQ(_mm_cvtss_f32(Synth::FastExp2SSE(e)), 1.0f);
    EXPECT_EQ(_mm_cvtss_f32(Synth::FastLog2SSE(_mm_set1_ps(8.0f))), 3.0f);
    EXPECT_NEAR(_mm_cvtss_f32(_mm_castsi128_ps(Synth::FastPow2BitsSSE(_mm_set1_ps(1.0f)))), 2.000061f, 4e-7);
    // 0x40000000 is the bit pattern of 2.0f, hence a result just above 1.
    EXPECT_NEAR(_mm_cvtss_f32(Synth::FastLog2BitsSSE(_mm_set1_epi32(0x40000000))), 1.0000663f, 1e-6);
}
