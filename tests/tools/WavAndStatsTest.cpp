/*
 * Checks a WAV writer and a sample-statistics accumulator on small hand-computed inputs. The WAV
 * test writes to a memory stream, then decodes header and samples byte by byte through two
 * little-endian readers, which do no bounds checks of their own.
 */
#include "vsthost/files/WavWriter.h"
#include "vsthost/session/SignalStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using namespace VstHost;

namespace {

std::uint32_t u32(const std::string& s, size_t at)
{
    // Each byte goes through uint8_t because a signed char of 0x80 or more would sign-extend over
    // the higher bytes: -1.0f is stored as 00 00 80 BF.
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::uint16_t u16(const std::string& s, size_t at)
{
    return static_cast<std::uint16_t>(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

}  // namespace

TEST(WavWriter, WritesFloatStereoWithSizesFilledIn)
{
    std::stringstream out;
    WavWriter wav(out, 96000);
    const float left[3] = {0.5f, -1.0f, 0.25f}, right[3] = {-0.5f, 1.0f, 0.0f};
    // Two calls, so the second must append its frame and the sizes must cover both.
    wav.write(left, right, 2);
    wav.write(left + 2, right + 2, 1);
    wav.finish();
    std::string file = out.str();
    // 12 bytes of RIFF header, 26 of fmt chunk, 12 of fact and 8 of data header make 58; three
    // stereo frames take 8 bytes each. Asserted, since the reads below rely on this length.
    ASSERT_EQ(file.size(), 58u + 3 * 8);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(file, 4), file.size() - 8);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(file, 20), 3);  // IEEE float
    EXPECT_EQ(u16(file, 22), 2);
    EXPECT_EQ(u32(file, 24), 96000u);
    EXPECT_EQ(u32(file, 28), 96000u * 8);
    EXPECT_EQ(u16(file, 32), 8);
    EXPECT_EQ(u16(file, 34), 32);
    EXPECT_EQ(file.substr(38, 4), "fact");
    EXPECT_EQ(u32(file, 46), 3u);
    EXPECT_EQ(file.substr(50, 4), "data");
    EXPECT_EQ(u32(file, 54), 24u);
    const float expected[6] = {0.5f, -0.5f, -1.0f, 1.0f, 0.25f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        std::uint32_t bits = u32(file, 58 + 4 * i);
        float v;
        std::memcpy(&v, &bits, 4);
        EXPECT_EQ(v, expected[i]) << i;
    }
}

TEST(SignalStats, LevelsAndUnhealthySamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float samples[] = {0.5f, -0.75f, nan, inf, -inf, denormal, 0.0f, 0.25f};
    SignalStats stats;
    stats.add(samples, 4);
    // The infinities fall in different calls, so the counts must carry over.
    stats.add(samples + 4, 4);
    EXPECT_EQ(stats.getFrames(), 8u);
    EXPECT_EQ(stats.getNaNs(), 1u);
    EXPECT_EQ(stats.getInfs(), 2u);
    EXPECT_EQ(stats.getDenormals(), 1u);
    EXPECT_EQ(stats.getPeak(), 0.75f);
    // Over the five finite samples.
    EXPECT_NEAR(stats.getRms(), std::sqrt((0.25 + 0.5625 + 0.0625) / 5.0), 1e-12);
    EXPECT_NEAR(SignalStats::toDbfs(0.5), -6.0206, 1e-4);
    EXPECT_TRUE(std::isinf(SignalStats::toDbfs(0.0)));
    // No samples must give 0, not the NaN of 0/0.
    EXPECT_EQ(SignalStats().getRms(), 0.0);
}
