#pragma once

#include <cstdint>
#include <string>

namespace Synth {

// The processor level: which of the three builds of every audio kernel runs in this process.
// 1 is the SSE build (4 lanes), 2 the AVX build (8 lanes), and every other value the AVX2-with-FMA
// build (8 lanes). It is decided once, on the first request, and never changes afterwards.
struct CpuFeatures {
    std::int32_t level = 1;
    std::int32_t laneCount = 4;
    std::uint8_t bSSE3 = 0;    // recorded, consulted by nothing
    std::uint8_t bSSE41 = 0;   // the once-resolved floor
    std::uint8_t bAVX = 0;
    std::uint8_t bAVX2 = 0;
    std::uint8_t bFMA = 0;
    std::uint8_t bPOPCNT = 0;  // the once-resolved bit count
    // The operating system saves the AVX register state (OSXSAVE set, XCR0 enables SSE and AVX
    // state). Without it every AVX instruction faults, whatever the feature bits say.
    std::uint8_t bOSAVX = 0;
    // The level asked for before it was lowered to one this processor runs (the forced level, or
    // the detected one); equal to `level` unless the level had to be lowered.
    std::int32_t requestedLevel = 1;

    // The process's record. The first call builds it, with `forcedLevel` 0 meaning detection and
    // any other value forcing that level; the argument of every later call is ignored. A level the
    // processor or the operating system cannot run is lowered to the highest one that runs, and
    // that is written once to the standard output (the log).
    static const CpuFeatures& get(std::int32_t forcedLevel);

    // Fills `features` from the processor and returns it, with the level chosen as `get` does.
    static CpuFeatures& detect(CpuFeatures& features, std::int32_t forcedLevel);

    // The level for the flags of `features` and a forced level (0: detect). A forced level that
    // runs is kept unchanged (7 stays 7); one that does not is lowered.
    static std::int32_t chooseLevel(const CpuFeatures& features, std::int32_t forcedLevel);

    // The highest level the processor and the operating system can run: 3, 2 or 1.
    std::int32_t highestRunnableLevel() const;

    // Whether this processor runs the build of `level` (level 3 for every value above 2).
    bool canRun(std::int32_t level) const;

    // The level as the information display names it: "SSE4.1", "SSE2", "AVX" or "AVX2+FMA",
    // followed by ", POPCNT" when the processor has it.
    std::string describeLevel() const;
};

}  // namespace Synth
