/*
 * Reads the processor's feature bits and the register state the operating system has enabled, and
 * derives from them the level of kernel build to run. detect fills the flags first, because
 * chooseLevel judges a level by them through highestRunnableLevel. get wraps this in a record
 * built once per process and logs when the level had to be lowered.
 */
#include "SIMD/CpuFeatures.h"

#include "common/ProcessLog.h"

#include <cpuid.h>
#include <string>

namespace Synth {

namespace {

struct CpuidRegs {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// A leaf the processor does not offer comes back as all zeros, so its features read as absent.
CpuidRegs cpuid(unsigned leaf, unsigned subLeaf)
{
    CpuidRegs r;
    if (!__get_cpuid_count(leaf, subLeaf, &r.eax, &r.ebx, &r.ecx, &r.edx))
        return CpuidRegs{};
    return r;
}

// XCR0 through XGETBV; only called when OSXSAVE says the instruction exists.
std::uint64_t readXcr0()
{
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

bool bit(unsigned word, int index)
{
    return ((word >> index) & 1u) != 0;
}

const char* levelName(std::int32_t level)
{
    return level == 1 ? "SSE" : level == 2 ? "AVX" : "AVX2+FMA";
}

}  // namespace

// AVX2 counts only together with FMA; a processor with AVX2 alone gets level 2.
std::int32_t CpuFeatures::highestRunnableLevel() const
{
    if (!bOSAVX || !bAVX)
        return 1;
    return (bAVX2 && bFMA) ? 3 : 2;
}

bool CpuFeatures::canRun(std::int32_t lvl) const
{
    // Any value other than 1 and 2 needs level 3, so a forced 7 passes only where AVX2 and FMA
    // both run.
    const std::int32_t needed = lvl == 1 ? 1 : lvl == 2 ? 2 : 3;
    return needed <= highestRunnableLevel();
}

std::int32_t CpuFeatures::chooseLevel(const CpuFeatures& features, std::int32_t forcedLevel)
{
    const std::int32_t runnable = features.highestRunnableLevel();
    if (forcedLevel == 0)
        return runnable;
    return features.canRun(forcedLevel) ? forcedLevel : runnable;
}

CpuFeatures& CpuFeatures::detect(CpuFeatures& features, std::int32_t forcedLevel)
{
    const CpuidRegs leaf1 = cpuid(1, 0);
    // Leaf 0 reports the highest basic leaf, so leaf 7 is asked for only where it exists.
    const CpuidRegs leaf7 = cpuid(0, 0).eax >= 7 ? cpuid(7, 0) : CpuidRegs{};
    features.bSSE3 = bit(leaf1.ecx, 0);
    features.bSSE41 = bit(leaf1.ecx, 19);
    features.bPOPCNT = bit(leaf1.ecx, 23);
    features.bFMA = bit(leaf1.ecx, 12);
    features.bAVX = bit(leaf1.ecx, 28);
    features.bAVX2 = bit(leaf7.ebx, 5);
    // XCR0 bit 1 is the SSE state, bit 2 the upper halves of the AVX registers.
    const bool bOSXSAVE = bit(leaf1.ecx, 27);
    // The short-circuit matters: without OSXSAVE, xgetbv itself would fault. Both state bits are
    // required, so an XCR0 of 3 (SSE state but no AVX state) fails the test.
    features.bOSAVX = bOSXSAVE && (readXcr0() & 0x6u) == 0x6u;

    // What the feature bits alone would choose; the operating system's part comes in below.
    const std::int32_t bitsLevel = (features.bAVX2 && features.bFMA) ? 3 : features.bAVX ? 2 : 1;
    // With AVX2 and FMA present but AVX state not enabled by the system, this records 3 while the
    // chosen level becomes 1; that difference is what makes get write its log line.
    features.requestedLevel = forcedLevel != 0 ? forcedLevel : bitsLevel;
    features.level = chooseLevel(features, forcedLevel);
    features.laneCount = features.level == 1 ? 4 : 8;
    return features;
}

const CpuFeatures& CpuFeatures::get(std::int32_t forcedLevel)
{
    // The static's initialiser runs once, even when several threads call at the same time, and
    // captures the forced level of the call that runs it.
    static const CpuFeatures s_features = [forcedLevel] {
        CpuFeatures features;
        detect(features, forcedLevel);
        if (features.level != features.requestedLevel) {
            Solvane::ProcessLog::write("Processor level " + std::to_string(features.requestedLevel) + " (" +
                                       levelName(features.requestedLevel) +
                                       ") cannot run on this processor and system; using level " +
                                       std::to_string(features.level) + " (" + levelName(features.level) +
                                       ").\n");
        }
        return features;
    }();
    return s_features;
}

std::string CpuFeatures::describeLevel() const
{
    std::string text = level == 1 ? (bSSE41 ? "SSE4.1" : "SSE2") : level == 2 ? "AVX" : "AVX2+FMA";
    if (bPOPCNT)
        text += ", POPCNT";
    return text;
}

}  // namespace Synth
