/*
 * Checks the lookup tables built at startup: smooth steps, LFO fade and edge tables, keyboard
 * curves and envelope curve coefficients. Several tests compare a stored table exactly with a
 * fresh result of its design function and also check its shape, such as end values, symmetry and
 * rise. The tables are static members that ensureBuilt() fills, and a namespace-level object reads
 * two of them during static initialisation to show that they are ready that early.
 */
#include "render/StartupTables.h"

#include "DSP/FirDesign.h"
#include "render/KeyboardTables.h"
#include "render/envelope/EnvelopeSegment.h"
#include "render/smoothing/LfoSmoothingTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Synth::EnvelopeSegment;
using Synth::StartupTables;

namespace {

bool isAligned32(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 32 == 0;
}

std::vector<float> tableOf(const float* p, int length)
{
    return std::vector<float>(p, p + length);
}

using EdgeBuilderFn = void (*)(float*, const float*, float);
// Indexed by factor, 1 to 4; entry 0 only fills the unused slot, so loops over it start at 1.
const EdgeBuilderFn s_edgeBuilders[5] = {nullptr, &Synth::buildSmoothingTable1, &Synth::buildSmoothingTable2,
                                         &Synth::buildSmoothingTable3, &Synth::buildSmoothingTable4};

// Read during static initialisation, in whatever order the files' initialisers run.
struct EarlyReader
{
    float keyLinTop;
    float curveLogCoef;
    EarlyReader()
    {
        // Must come before the reads: the order in which different files' initialisers run is not
        // fixed, so the tables might not be built yet.
        StartupTables::ensureBuilt();
        keyLinTop = StartupTables::s_keyLin[127];
        curveLogCoef = EnvelopeSegment::s_curveLogCoef[16];
    }
};
const EarlyReader s_earlyReader;

}  // namespace

TEST(StartupTables, AnInitialiserOfAnotherFileFindsThemBuilt)
{
    EXPECT_EQ(s_earlyReader.keyLinTop, 1.0f);
    // 65535 is 2^16 - 1, the rising coefficient of curve type 8, stored at index 2 x 8.
    EXPECT_EQ(s_earlyReader.curveLogCoef, 65535.0f);
}

TEST(StartupTables, SmoothStepsRiseFromZeroToOne)
{
    for (int k = 3; k <= 8; ++k) {
        SCOPED_TRACE(testing::Message() << "k = " << k);
        const int length = 1 << k;
        const float* p = StartupTables::s_smoothSteps[k - StartupTables::s_smoothStepMinLog2];
        ASSERT_TRUE(isAligned32(p));
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_NEAR(p[length - 1], 1.0f, 1e-6f);
        // The module's table is the design, bit for bit.
        EXPECT_EQ(tableOf(p, length), Synth::designSmoothStep(length - 1, 0.01f));
    }
}

// Checks a smooth step of `length` entries: odd symmetry about its middle (T_j + T_(N-j) = 1), and
// either a strict rise or a rise within the given ripple below 0 and above 1.
static void expectSmoothStepShape(const float* p, int length, float ripple)
{
    const int n = length - 1;
    for (int j = 0; j <= n; ++j)
        EXPECT_NEAR(p[j] + p[n - j], 1.0f, 2e-6f) << "entry " << j;
    for (int j = 1; j < length; ++j) {
        // A ripple of zero demands that each entry exceed the one before and stay within 0 to 1
        // with no tolerance; otherwise neighbours may fall and only the widened bounds are
        // checked.
        if (ripple == 0.0f) {
            EXPECT_GT(p[j], p[j - 1]) << "entry " << j;
        }
        EXPECT_GE(p[j], -ripple) << "entry " << j;
        EXPECT_LE(p[j], 1.0f + ripple) << "entry " << j;
    }
}

TEST(StartupTables, SmoothStepsRiseMonotonicallyWhileTheKernelStaysInsideTheSincsMainLobe)
{
    // Up to 63 taps every tap of the sinc at cutoff 0.01 is positive (its first zero lies 50 taps
    // from the centre), so the running sum only rises. The longer kernels reach its negative
    // lobes: their steps dip below 0 and overshoot 1 a little before settling.
    const float ripple[9] = {0, 0, 0, 0, 0, 0, 0, 0.0004f, 0.035f};
    // At k = 6 the 63 taps reach 31 from the centre, short of the first zero at 50; at k = 7 the
    // 127 taps reach 63, so ripple is allowed from there on.
    for (int k = 3; k <= 8; ++k) {
        SCOPED_TRACE(testing::Message() << "k = " << k);
        expectSmoothStepShape(StartupTables::s_smoothSteps[k - 3], 1 << k, ripple[k]);
    }
}

TEST(StartupTables, LfoFadeStepsRiseWithinTheirRipple)
{
    // Indexed by factor, with entry 0 unused. Factor 1 has 95 taps that reach 47 from the centre,
    // so it must rise strictly; factor 2 reaches 95 and may ripple.
    const float ripple[5] = {0, 0, 0.012f, 0.045f, 0.064f};
    for (int f = 1; f <= 4; ++f) {
        SCOPED_TRACE(testing::Message() << "factor " << f);
        expectSmoothStepShape(StartupTables::s_lfoFadeSteps[f], 96 * f, ripple[f]);
    }
}

TEST(StartupTables, LfoFadeStepsByFactor)
{
    for (int f = 1; f <= 4; ++f) {
        SCOPED_TRACE(testing::Message() << "factor " << f);
        const int length = StartupTables::s_lfoFadeLengths[f];
        EXPECT_EQ(length, 96 * f);
        const float* p = StartupTables::s_lfoFadeSteps[f];
        ASSERT_TRUE(isAligned32(p));
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_NEAR(p[length - 1], 1.0f, 1e-6f);
        // The design takes the tap count, one less than the entry count: for factor 1, 95 taps
        // give 96 entries, the first being 0.
        EXPECT_EQ(tableOf(p, length), Synth::designSmoothStep(length - 1, 0.01f));
    }
}

TEST(StartupTables, FactorTablesHaveTheirLengths)
{
    for (int f = 1; f <= 4; ++f) {
        EXPECT_EQ(StartupTables::s_lfoKernelLengths[f], 256 * f);
        // Half the kernel's length, because this table runs from the central tap to one end.
        EXPECT_EQ(StartupTables::s_lfoBandLimitedLengths[f], 128 * f);
        EXPECT_EQ(StartupTables::s_lfoFadeLengths[f], 96 * f);
        EXPECT_NE(StartupTables::s_lfoBandLimitedSteps[f], nullptr);
    }
}

TEST(StartupTables, EdgeSmoothingTablesRiseFromTheCentralTapToOne)
{
    for (int f = 1; f <= 4; ++f) {
        SCOPED_TRACE(testing::Message() << "factor " << f);
        const int length = StartupTables::s_lfoBandLimitedLengths[f];
        const float* p = StartupTables::s_lfoBandLimitedSteps[f];
        ASSERT_TRUE(isAligned32(p));
        const std::vector<float> kernel = Synth::designSmoothingKernel(f, 0.001f);
        ASSERT_EQ(static_cast<int>(kernel.size()), StartupTables::s_lfoKernelLengths[f]);
        EXPECT_NEAR(p[0], kernel[128 * f], 1e-6f);
        EXPECT_GT(p[0], 0.0f);
        EXPECT_LT(p[0], 0.02f);
        EXPECT_NEAR(p[length - 1], 1.0f, 2e-6f);
        for (int k = 1; k < length; ++k)
            ASSERT_GE(p[k], p[k - 1]) << "entry " << k;
        std::vector<float> fresh(static_cast<std::size_t>(length));
        // The scale of 2 makes a sum over half of a symmetric kernel end at 1 instead of 0.5.
        s_edgeBuilders[f](fresh.data(), kernel.data(), 2.0f);
        EXPECT_EQ(tableOf(p, length), fresh);
    }
}

TEST(StartupTables, FactorFourKernelComesFromItsOwnBuilder)
{
    // The 1024 entries hold 1023 taps: entry 0 is 0 and the taps stand at 1 to 1023, centred on
    // 512.
    const std::array<float, 1024> k = Synth::buildSmoothingKernel1023(0.001f);
    const std::vector<float> designed = Synth::designSmoothingKernel(4, 0.001f);
    EXPECT_EQ(std::vector<float>(k.begin(), k.end()), designed);
    EXPECT_EQ(k[0], 0.0f);
    double sum = 0.0;
    for (float v : k)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // The last pass, i = 511, pairs entry 1 with entry 1023; entry 0 has no partner.
    for (int i = 1; i < 512; ++i)
        EXPECT_EQ(k[512 - i], k[512 + i]) << "the kernel is symmetric about entry 512";
}

TEST(StartupTables, SmoothingTableScaleStretchesAboutTheMiddle)
{
    const std::vector<float> kernel = Synth::designSmoothingKernel(1, 0.001f);
    std::vector<float> unit(128), doubled(128);
    Synth::buildSmoothingTable1(unit.data(), kernel.data(), 1.0f);
    // Doubling a float only changes its exponent, so the comparison below can ask for exact
    // equality.
    Synth::buildSmoothingTable1(doubled.data(), kernel.data(), 2.0f);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(doubled[k], 2.0f * unit[k]);
}

TEST(StartupTables, KeyboardTablesAtTheirEdgeKeys)
{
    // The expected values follow (2 x key - 127) / 127 and its square with the sign kept: key 64
    // gives 1/127 = 0.0078740 and 1/16129 = 0.0000620. Keys 63 and 64 lie on either side of zero,
    // and neither gives 0.
    struct Case
    {
        int key;
        float keyLin;
        float keyExp;
    };
    for (const Case c : {Case{0, -1.0f, -1.0f}, Case{127, 1.0f, 1.0f}, Case{64, 0.0078740f, 0.0000620f},
                         Case{63, -0.0078740f, -0.0000620f}}) {
        EXPECT_NEAR(StartupTables::s_keyLin[c.key], c.keyLin, 1e-7f) << "key " << c.key;
        EXPECT_NEAR(StartupTables::s_keyExp[c.key], c.keyExp, 1e-7f) << "key " << c.key;
    }
    for (int v = 0; v < 128; ++v) {
        EXPECT_EQ(StartupTables::s_keyLin[v], Synth::midiToBipolar(v));
        EXPECT_EQ(StartupTables::s_keyExp[v], Synth::midiToSignedSquare(v));
    }
    EXPECT_TRUE(isAligned32(StartupTables::s_keyLin));
}

TEST(StartupTables, MidiValueTableTakesAnyFunction)
{
    float table[128];
    Synth::buildMidiValueTable(table, [](int v) { return static_cast<float>(v) * 2.0f; });
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[127], 254.0f);
}

TEST(StartupTables, CurveTables)
{
    // Nine curve types, each stored as a pair: entry 2t for rising and 2t + 1 for falling. The
    // coefficients are 2^rate - 1 and 2^-rate - 1, so rate 4 gives 15 and -0.9375.
    const float rate[9] = {4, 2, 1, 0, 1, 2, 4, 8, 16};
    const float logCoefRising[9] = {15, 3, 1, 0, 1, 3, 15, 255, 65535};
    const float logCoefFalling[9] = {
        -0.9375f, -0.75f, -0.5f, 0, -0.5f, -0.75f, -0.9375f, 0.00390625f - 1.0f, 1.52587890625e-05f - 1.0f};
    for (int t = 0; t < 9; ++t) {
        SCOPED_TRACE(testing::Message() << "curve type " << t);
        EXPECT_EQ(EnvelopeSegment::s_curveRate[2 * t], rate[t]);
        EXPECT_EQ(EnvelopeSegment::s_curveRate[2 * t + 1], -rate[t]);
        // Type 3 has rate 0, so its scale and reciprocal are expected as 0, where a division would
        // give infinity. The negated zero still compares equal to 0.
        const float scale = t == 3 ? 0.0f : 1.0f / rate[t];
        EXPECT_EQ(EnvelopeSegment::s_curveScale[2 * t], scale);
        EXPECT_EQ(EnvelopeSegment::s_curveScale[2 * t + 1], -scale);
        EXPECT_EQ(EnvelopeSegment::s_curveLogCoef[2 * t], logCoefRising[t]);
        EXPECT_EQ(EnvelopeSegment::s_curveLogCoef[2 * t + 1], logCoefFalling[t]);
        for (int f = 0; f < 2; ++f) {
            const float coef = EnvelopeSegment::s_curveLogCoef[2 * t + f];
            EXPECT_EQ(EnvelopeSegment::s_curveExpRecip[2 * t + f], t == 3 ? 0.0f : 1.0f / coef);
        }
    }
}
