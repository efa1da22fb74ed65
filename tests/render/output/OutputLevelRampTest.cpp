/*
 * Checks the output level as a ramp that moves by at most 0.001 per frame toward the part's level,
 * or toward 0 while the part is muted. The tests build a ramp on the fixture's part, may change
 * the part afterwards, and pull frames through the build under test.
 */
#include "render/output/OutputLevelRamp.h"

#include "SIMD/BuildDispatch.h"
#include "records/PartData.h"
#include "render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Synth::OutputLevelRamp;

namespace {

class OutputLevel : public RenderTest::LevelTest
{
protected:
    // The levels of `frames` frames, step by step.
    std::vector<float> run(OutputLevelRamp& ramp, int frames)
    {
        const auto next = Synth::pickBuild(level(), &OutputLevelRamp::nextSSE, &OutputLevelRamp::nextAVX,
                                           &OutputLevelRamp::nextAVX2);
        std::vector<float> levels(static_cast<std::size_t>(frames));
        // Each call writes lanes() floats, so `frames` must be a multiple of the lane count or the
        // last call would run past the vector.
        for (int start = 0; start < frames; start += lanes())
            (ramp.*next)(levels.data() + start);
        return levels;
    }

    // A ramp goes on reading this part after construction; as a fixture member it outlives the
    // test's local ramp.
    Synth::PartData _part;
};

TEST_P(OutputLevel, StartsSettledAtTheLevel)
{
    _part.outputLevel = 0.7f;
    OutputLevelRamp ramp(_part);
    for (float level : run(ramp, 16))
        EXPECT_EQ(level, 0.7f);
    EXPECT_TRUE(ramp.isSettled());
}

// Muting from level 1 moves 0.001 per frame and arrives at 0 after 1000 frames; unmuting goes
// back up to the level the same way.
TEST_P(OutputLevel, MuteRampsToSilenceInAThousandFrames)
{
    OutputLevelRamp ramp(_part);
    _part.mute = 1;
    const std::vector<float> down = run(ramp, 1000);
    // The step that lands on 0 does not report settled yet; the next one, with nothing left to
    // move, does.
    EXPECT_FALSE(ramp.isSettled());
    float previous = 1.0f;
    for (std::size_t i = 0; i < down.size(); ++i) {
        ASSERT_NEAR(previous - down[i], 0.001f, 2e-5f) << "frame " << i;
        previous = down[i];
    }
    EXPECT_EQ(down.back(), 0.0f);
    EXPECT_EQ(run(ramp, 8).front(), 0.0f);
    EXPECT_TRUE(ramp.isSettled());
    EXPECT_EQ(ramp.getCurrent(), 0.0f);

    _part.mute = 0;
    // 10.5 steps of 0.001: up[9] is near 0.010, and up[10] would be 0.011 without the clamp.
    _part.outputLevel = 0.0105f;
    const std::vector<float> up = run(ramp, 16);
    EXPECT_FLOAT_EQ(up[0], 0.001f);
    EXPECT_EQ(up[10], 0.0105f);  // clamped at the target, never past it
    EXPECT_EQ(up.back(), 0.0105f);
}

TEST_P(OutputLevel, SettleJumpsToTheTarget)
{
    OutputLevelRamp ramp(_part);
    _part.outputLevel = 2.0f;
    // Skips the 1000 frames the ramp from 1 to 2 would take.
    ramp.settle();
    EXPECT_EQ(ramp.getCurrent(), 2.0f);
    EXPECT_EQ(run(ramp, 8)[0], 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, OutputLevel, testing::Values(1, 2, 3), RenderTest::levelName);

}  // namespace
