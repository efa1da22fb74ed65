/*
 * Checks how the SIMD level follows from processor flags and an optional forced value, and how the
 * process-wide result behaves. chooseLevel() is tried on hand-made flags, detect() on the real
 * processor into separate objects, and get() on the one shared object, which keeps its first
 * answer. A level forced through the environment must therefore be in place before the first test
 * runs, and the expectations on the shared object take it into account.
 */
#include "SIMD/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Synth::CpuFeatures;

namespace {

// A run of the tests may force the process's level through SOLVANE_SIMD_LEVEL (the emulator run
// forces the SSE level this way). It must be the first request for the level, so it happens while
// the test program starts, before any test runs.
const int s_forcedLevel = [] {
    const char* pText = std::getenv("SOLVANE_SIMD_LEVEL");
    // atoi gives 0 for text that does not start with a number, so such a value forces nothing,
    // just like an unset variable.
    const int level = pText != nullptr ? std::atoi(pText) : 0;
    if (level != 0)
        CpuFeatures::get(level);
    return level;
}();

CpuFeatures flags(bool bAVX, bool bAVX2, bool bFMA, bool bOSAVX = true)
{
    CpuFeatures f;
    f.bAVX = bAVX;
    f.bAVX2 = bAVX2;
    f.bFMA = bFMA;
    f.bOSAVX = bOSAVX;
    return f;
}

}  // namespace

TEST(CpuFeatures, ChoosesLevelFromFlagsAndForcedLevel)
{
    struct Case {
        const char* what;
        CpuFeatures features;
        int forced;
        int level;
    };
    // Each row holds the case's text, the flags, the forced level (0 for none) and the expected
    // level. A forced 7 stays 7 where AVX2 and FMA are both usable, but drops to 2 when FMA is
    // absent.
    const Case cases[] = {
        {"AVX2 and FMA", flags(true, true, true), 0, 3},
        {"AVX2 without FMA", flags(true, true, false), 0, 2},
        {"FMA and AVX without AVX2", flags(true, false, true), 0, 2},
        {"no AVX", flags(false, false, false), 0, 1},
        {"forced 1 on AVX2", flags(true, true, true), 1, 1},
        {"forced 2 on AVX2", flags(true, true, true), 2, 2},
        {"forced 7 is stored as it is", flags(true, true, true), 7, 7},
        {"forced -3 counts as the AVX2 build", flags(true, true, true), -3, -3},
        // A level that cannot run is lowered to the highest one that does.
        {"forced 3 on AVX only", flags(true, false, false), 3, 2},
        {"forced 7 on AVX only", flags(true, true, false), 7, 2},
        {"forced 2 without AVX", flags(false, false, false), 2, 1},
        {"AVX2 bits but no AVX state saved by the system", flags(true, true, true, false), 0, 1},
        {"forced 3 without AVX state", flags(true, true, true, false), 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpuFeatures::chooseLevel(c.features, c.forced), c.level) << c.what;
}

TEST(CpuFeatures, DetectsFlagsEvenWhenForced)
{
    CpuFeatures detected;
    CpuFeatures::detect(detected, 0);
    EXPECT_EQ(detected.level, detected.highestRunnableLevel());
    EXPECT_EQ(detected.laneCount, detected.level == 1 ? 4 : 8);

    // Forcing level 1 changes the level and the lane count, while the flags must still report the
    // real processor.
    CpuFeatures forced;
    CpuFeatures::detect(forced, 1);
    EXPECT_EQ(forced.level, 1);
    EXPECT_EQ(forced.laneCount, 4);
    EXPECT_EQ(forced.requestedLevel, 1);
    EXPECT_EQ(forced.bAVX, detected.bAVX);
    EXPECT_EQ(forced.bAVX2, detected.bAVX2);
    EXPECT_EQ(forced.bFMA, detected.bFMA);
    EXPECT_EQ(forced.bSSE41, detected.bSSE41);
    EXPECT_EQ(forced.bPOPCNT, detected.bPOPCNT);

    CpuFeatures high;
    CpuFeatures::detect(high, 7);
    EXPECT_EQ(high.requestedLevel, 7);
    // Only a processor that runs level 3 keeps the 7; on others the level falls to the highest
    // runnable one, though requestedLevel still records 7.
    EXPECT_EQ(high.level, detected.highestRunnableLevel() == 3 ? 7 : detected.highestRunnableLevel());
    EXPECT_EQ(high.laneCount, high.level == 1 ? 4 : 8);
}

TEST(CpuFeatures, ProcessLevelIsSettledByTheFirstRequest)
{
    const CpuFeatures& first = CpuFeatures::get(0);
    // Equal addresses show that later requests return the same object, whatever level they ask
    // for.
    EXPECT_EQ(&CpuFeatures::get(1), &first);
    EXPECT_EQ(&CpuFeatures::get(3), &first);
    EXPECT_EQ(first.laneCount, first.level == 1 ? 4 : 8);
    // The shared object keeps the processor's own flags, so chooseLevel() can be run on them again
    // to predict the result, even where the forced level had to be lowered.
    if (s_forcedLevel != 0)
        EXPECT_EQ(first.level, CpuFeatures::chooseLevel(first, s_forcedLevel));
    else
        EXPECT_EQ(first.level, first.highestRunnableLevel());
    std::printf("processor level %d (%s), highest runnable %d\n", static_cast<int>(first.level),
                first.describeLevel().c_str(), static_cast<int>(first.highestRunnableLevel()));
}

TEST(CpuFeatures, DescribesTheLevel)
{
    CpuFeatures f;
    f.level = 1;
    f.bSSE41 = 1;
    EXPECT_EQ(f.describeLevel(), "SSE4.1");
    f.bSSE41 = 0;
    EXPECT_EQ(f.describeLevel(), "SSE2");
    f.level = 2;
    f.bPOPCNT = 1;
    EXPECT_EQ(f.describeLevel(), "AVX, POPCNT");
    // bPOPCNT is still set from the step above, so it shows up in this text too.
    f.level = 7;
    EXPECT_EQ(f.describeLevel(), "AVX2+FMA, POPCNT");
}
