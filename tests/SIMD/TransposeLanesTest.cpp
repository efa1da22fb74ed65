// The lane transposes of every build against plain loops, at the lane count of each build.

#include "SIMD/CpuFeatures.h"

#include <gtest/gtest.h>

#include <vector>

// Declares the four probes in one build's namespace. The signatures must match the probe
// definitions exactly, parameter types included, or the program does not link.
#define SOLVANE_TRANSPOSE_PROBES(ns)                                                                         \
    namespace Synth::ns {                                                                                    \
    void probeTransposeBlock(float* pBlock);                                                                 \
    float probeExtractLane(const float* pVector, int i);                                                     \
    void probeGatherTranspose(const float* const* ppOperators, const float* const* ppStates,                 \
                              float* pOperatorOut, float* pStateOut);                                        \
    void probeTransposeStates(const float* const* ppStates, float* pStateOut);                               \
    }
SOLVANE_TRANSPOSE_PROBES(sse)
SOLVANE_TRANSPOSE_PROBES(avx)
SOLVANE_TRANSPOSE_PROBES(avx2)
#undef SOLVANE_TRANSPOSE_PROBES

namespace {

using namespace Synth;

// One build's lane count and probes, so that the same test bodies serve 4 and 8 lanes.
struct Build
{
    int level;
    int lanes;
    void (*transposeBlock)(float*);
    float (*extractLane)(const float*, int);
    void (*gatherTranspose)(const float* const*, const float* const*, float*, float*);
    void (*transposeStates)(const float* const*, float*);
};

const Build s_builds[] = {
    {1, 4, sse::probeTransposeBlock, sse::probeExtractLane, sse::probeGatherTranspose,
     sse::probeTransposeStates},
    {2, 8, avx::probeTransposeBlock, avx::probeExtractLane, avx::probeGatherTranspose,
     avx::probeTransposeStates},
    {3, 8, avx2::probeTransposeBlock, avx2::probeExtractLane, avx2::probeGatherTranspose,
     avx2::probeTransposeStates},
};

// Distinct values, so that a float in the wrong place shows.
float marker(int i)
{
    // Multiples of 0.25 this small are exact in a float, so the tests can compare with EXPECT_EQ
    // and need no tolerance.
    return 1.0f + 0.25f * static_cast<float>(i);
}

class TransposeLanes : public testing::TestWithParam<Build>
{
protected:
    void SetUp() override
    {
        if (!CpuFeatures::get(0).canRun(GetParam().level))
            GTEST_SKIP() << "this processor does not run level " << GetParam().level;
    }
    const Build& build() const { return GetParam(); }
};

TEST_P(TransposeLanes, BlockTransposeIsAPlainLoopAndTwiceGivesTheBlockBack)
{
    const int n = build().lanes;
    // Sized for the 8x8 case; with 4 lanes only the first 16 floats belong to the block and the
    // other 48 act as a guard.
    alignas(32) float block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = marker(i);
    build().transposeBlock(block);
    // Row r, column c must hold what was at row c, column r. With n = 4, r = 1 and c = 2, index 6
    // must hold marker(9).
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(block[r * n + c], marker(c * n + r)) << r << ", " << c;
    for (int i = n * n; i < 64; ++i)
        EXPECT_EQ(block[i], marker(i));  // nothing beyond the block
    // Transposing twice is the identity, so the whole array must be back to its first contents.
    build().transposeBlock(block);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], marker(i));
}

TEST_P(TransposeLanes, LanePickAnswersEachElement)
{
    alignas(32) float vector[8];
    for (int i = 0; i < 8; ++i)
        vector[i] = marker(i);
    for (int i = 0; i < build().lanes; ++i)
        EXPECT_EQ(build().extractLane(vector, i), marker(i));
}

TEST_P(TransposeLanes, OperatorGatherAndStateTransposeArePlainLoops)
{
    const int n = build().lanes;
    // Voice v's operator k: four vectors of 8 floats; its state block: 8 floats.
    std::vector<float> operators(8 * 6 * 32);
    std::vector<float> states(8 * 8);
    for (std::size_t i = 0; i < operators.size(); ++i)
        operators[i] = marker(static_cast<int>(i));
    // States are negative and operators positive, so a value taken from the wrong source cannot
    // match by chance.
    for (std::size_t i = 0; i < states.size(); ++i)
        states[i] = -marker(static_cast<int>(i));
    // Storage runs by voice, then operator, 32 floats each: voice 1, operator 2 starts at float (6
    // + 2) * 32 = 256.
    auto op = [&](int v, int k) { return &operators[static_cast<std::size_t>((v * 6 + k) * 32)]; };
    std::vector<const float*> operatorPointers(static_cast<std::size_t>(6 * n));
    std::vector<const float*> statePointers(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        // The pointer table is ordered the other way round from the storage, by operator and then
        // voice, so the n pointers of one operator lie next to each other.
        for (int k = 0; k < 6; ++k)
            operatorPointers[static_cast<std::size_t>(n * k + v)] = op(v, k);
        statePointers[static_cast<std::size_t>(v)] = &states[static_cast<std::size_t>(8 * v)];
    }

    // The largest marker used here is 384.75, so this value cannot be mistaken for copied data.
    constexpr float kUntouched = 12345.0f;
    // Room for 8 frames, 6 operators, 4 vectors and 8 voices, the largest case, plus 8 guard
    // floats behind it.
    alignas(32) float operatorOut[8 * 6 * 4 * 8 + 8];
    alignas(32) float stateOut[6 * 8 + 8];
    std::fill(std::begin(operatorOut), std::end(operatorOut), kUntouched);
    std::fill(std::begin(stateOut), std::end(stateOut), kUntouched);
    build().gatherTranspose(operatorPointers.data(), statePointers.data(), operatorOut, stateOut);

    // The output runs by frame, operator, vector and voice. With n = 8, frame 1, operator 2,
    // vector 3 and voice 4 land at ((6 + 2) * 4 + 3) * 8 + 4 = 284, taken from float 8 * 3 + 1 =
    // 25 of that voice's operator. With 4 lanes only the first 4 floats of each group of 8 are
    // read.
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < 6; ++k)
            for (int q = 0; q < 4; ++q)
                for (int v = 0; v < n; ++v)
                    ASSERT_EQ(operatorOut[((f * 6 + k) * 4 + q) * n + v], op(v, k)[8 * q + f])
                        << "frame " << f << " operator " << k << " vector " << q << " voice " << v;
    // Each state block has 8 floats, but only the first 6 are transposed into rows.
    for (int k = 0; k < 6; ++k)
        for (int v = 0; v < n; ++v)
            EXPECT_EQ(stateOut[k * n + v], states[static_cast<std::size_t>(8 * v + k)]) << k << ", " << v;
    // Exactly six rows of states, and every operator row, and nothing more.
    for (int i = 6 * n; i < 6 * 8 + 8; ++i)
        EXPECT_EQ(stateOut[i], kUntouched) << i;
    // With 4 lanes the output ends at float 4 * 6 * 4 * 4 = 384, so most of the array must still
    // hold the fill value.
    for (int i = n * 6 * 4 * n; i < 8 * 6 * 4 * 8 + 8; ++i)
        ASSERT_EQ(operatorOut[i], kUntouched) << i;

    // The state transpose alone writes the same rows.
    alignas(32) float alone[6 * 8 + 8];
    std::fill(std::begin(alone), std::end(alone), kUntouched);
    build().transposeStates(statePointers.data(), alone);
    // The comparison covers the guard floats as well, so writing past the six rows would also show
    // here.
    for (int i = 0; i < 6 * 8 + 8; ++i)
        EXPECT_EQ(alone[i], stateOut[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Builds, TransposeLanes, testing::ValuesIn(s_builds),
                         [](const testing::TestParamInfo<Build>& info) {
                             // The suffix names the build in the test's name, so a failure or a
                             // skip can be told apart by level.
                             return info.param.level == 1 ? "SSE" : info.param.level == 2 ? "AVX" : "AVX2";
                         });

}  // namespace
