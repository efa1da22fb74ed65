/*
 * Checks the memory layout of the SIMD float blocks and of the heap buffer: zeroed contents,
 * 32-byte alignment and the distance between vectors. The layout of a block depends on the shared
 * lane count s_lanes, which the fixture replaces for one test and then puts back.
 */
#include "SIMD/AlignedFloatBuffer.h"
#include "SIMD/CpuFeatures.h"
#include "SIMD/SIMDFloats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using Synth::SIMDFloats;

namespace {

// Builds blocks at a chosen lane count, to see what the constructor clears and where each vector
// lies.
class SIMDFloatsLayout : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The old count is saved because s_lanes is shared by the whole process; without the
        // restore, the later comparison with the processor's lane count could fail.
        _savedLanes = Synth::SIMDFloatsBase::s_lanes;
        Synth::SIMDFloatsBase::s_lanes = GetParam();
    }
    void TearDown() override { Synth::SIMDFloatsBase::s_lanes = _savedLanes; }

    std::int32_t _savedLanes = 0;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Lanes, SIMDFloatsLayout, testing::Values(4, 8));

TEST_P(SIMDFloatsLayout, ClearsTheVectorsInUseAtTheLaneStride)
{
    const int lanes = GetParam();
    SIMDFloats<3> block;
    // Only the vectors in use are checked: 12 floats at 4 lanes, 24 at 8.
    for (int i = 0; i < 3 * lanes; ++i)
        EXPECT_EQ(block.data()[i], 0.0f) << "float " << i;
    // Vectors lie one lane count of 4-byte floats apart: 16 bytes at 4 lanes, 32 at 8.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.vector(1)) - reinterpret_cast<std::uintptr_t>(block.vector(0)),
              static_cast<std::uintptr_t>(4 * lanes));
    // The last lane of the last vector is float 2 * lanes + lanes - 1, so index 11 or 23.
    block.at(2, lanes - 1) = 5.0f;
    EXPECT_EQ(block.data()[3 * lanes - 1], 5.0f);
}

TEST(SIMDFloats, TakesTheLaneCountOfTheProcessorLevel)
{
    SIMDFloats<1> block;
    EXPECT_EQ(Synth::SIMDFloatsBase::s_lanes, Synth::CpuFeatures::get(0).laneCount);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % 32, 0u);
}

#ifndef _WIN32
TEST(SIMDFloatsDeathTest, MisalignedBlockEndsTheProcess)
{
    // An offset of 16 from a 32-byte boundary is certain to be misaligned, and the extra 32 bytes
    // keep the shifted object inside the storage.
    alignas(32) unsigned char storage[sizeof(SIMDFloats<2>) + 32];
    // Under the undefined-behaviour sanitizer the misaligned construction is reported first.
    EXPECT_DEATH(new (storage + 16) SIMDFloats<2>(), "_paSamples % 32 == 0|misaligned");
}
#endif

TEST(AlignedFloatBuffer, AllocatesZeroedAlignedArrays)
{
    Synth::AlignedFloatBuffer buffer;
    EXPECT_EQ(buffer.samples(), nullptr);
    EXPECT_EQ(buffer.length(), 0u);

    buffer.allocate(37);
    ASSERT_NE(buffer.samples(), nullptr);
    EXPECT_EQ(buffer.length(), 37u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.samples()) % 32, 0u);
    for (std::uint32_t i = 0; i < 37; ++i)
        EXPECT_EQ(buffer.samples()[i], 0.0f);

    // Sample and positions are made non-zero so that the next allocation has something to clear.
    buffer.samples()[3] = 1.0f;
    buffer.position(0) = 12;
    buffer.position(1) = 7;
    buffer.allocate(100);
    EXPECT_EQ(buffer.samples()[3], 0.0f);
    EXPECT_EQ(buffer.position(0), 0u);
    EXPECT_EQ(buffer.position(1), 0u);

    buffer.allocate(0);
    EXPECT_EQ(buffer.samples(), nullptr);
    EXPECT_EQ(buffer.length(), 0u);
}
