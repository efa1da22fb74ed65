/*
 * Checks the pixel arithmetic of a voice display, the shades of its block frames, a badge's text
 * and bar, and the passing of voice states between threads. The layout tests feed the cells from
 * layoutVoiceCells into voiceBlockFrame, so a frame follows from the cells and not from the
 * window. The last two tests read an array of atomic records, first alone and then while a second
 * thread keeps writing.
 */
#include "editor/logic/partlist/VoiceCells.h"
#include "editor/logic/operator/BadgeLayout.h"
#include "editor/logic/partlist/VoiceStates.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using Editor::PixelRect;

TEST(VoiceCells, SixtyFourVoicesAtDesignSizeFormFourBlocksOfFourByFour)
{
    const std::vector<PixelRect> cells = Editor::layoutVoiceCells(64, 87, 13, 1, 1, 1);
    ASSERT_EQ(cells.size(), 64u);
    // Cells are 4 wide at a pitch of 5; from block to block the step is 7, as from 16 to 23, which
    // leaves room for two frames and one clear pixel between them.
    const int columnLefts[16] = {1, 6, 11, 16, 23, 28, 33, 38, 45, 50, 55, 60, 67, 72, 77, 82};
    const int rowTops[4] = {1, 4, 7, 10};
    for (int i = 0; i < 64; ++i) {
        const PixelRect& c = cells[static_cast<std::size_t>(i)];
        EXPECT_EQ(c, (PixelRect{columnLefts[i % 16], rowTops[i / 16], columnLefts[i % 16] + 4,
                                rowTops[i / 16] + 2}))
            << "cell " << i;
    }
    // The frames enclose each block with one pixel to spare, inside the design rectangle.
    EXPECT_EQ(Editor::voiceBlockFrame(cells, 0, 1), (PixelRect{0, 0, 21, 13}));
    EXPECT_EQ(Editor::voiceBlockFrame(cells, 3, 1), (PixelRect{66, 0, 87, 13}));
}

TEST(VoiceCells, LargerScalesAndOtherCountsStayInsideTheWindow)
{
    // Scale 2: frame 2, a design pixel 2 x 2.
    const std::vector<PixelRect> cells = Editor::layoutVoiceCells(64, 174, 26, 2, 2, 2);
    EXPECT_EQ(cells[0], (PixelRect{2, 2, 2 + 8, 2 + 4}));
    // The gap between blocks grows with the scale, 6 pixels here against 3 at scale 1, while the
    // gap between rows stays at one pixel.
    EXPECT_EQ(cells[4].left, cells[3].right + 2 + 4);
    EXPECT_EQ(cells[16].top, cells[0].bottom + 1);
    EXPECT_LE(cells[63].right + 2, 174);
    EXPECT_LE(cells[63].bottom + 2, 26);
    // Fewer voices: the layout simply stops; a fifth row would start a new band of blocks.
    EXPECT_EQ(Editor::layoutVoiceCells(0, 87, 13, 1, 1, 1).size(), 0u);
    const std::vector<PixelRect> seventy = Editor::layoutVoiceCells(70, 87, 13, 1, 1, 1);
    EXPECT_EQ(seventy[64].top, seventy[63].bottom + 2 + 1);
    const std::vector<PixelRect> six = Editor::layoutVoiceCells(6, 87, 13, 1, 1, 1);
    // Block 1 holds only voices 4 and 5, so its frame shrinks to them: 23 - 1 to 32 + 1 across,
    // and down to 3 + 1. Block 2 has no voice and gives the empty rectangle.
    EXPECT_EQ(Editor::voiceBlockFrame(six, 1, 1), (PixelRect{22, 0, 33, 4}));
    EXPECT_EQ(Editor::voiceBlockFrame(six, 2, 1), (PixelRect{}));
    // A window too small for cells gives empty ones, never negative sizes.
    for (const PixelRect& c : Editor::layoutVoiceCells(64, 10, 3, 1, 1, 1)) {
        EXPECT_EQ(c.right, c.left);
        EXPECT_EQ(c.bottom, c.top);
    }
}

TEST(VoiceCells, FrameColoursMoveTheLargestChannelBy25And26)
{
    const struct
    {
        std::uint32_t in, dark, light;
    } cases[] = {
        {0x646464, 0x4B4B4B, 0x7E7E7E}, {0x000064, 0x00004B, 0x00007E},
        {0x204080, 0x1A3467, 0x274D9A},  // channels in proportion to the largest, rounded
        {0x191919, 0x000000, 0x333333},  // below 26: black
        {0xF0F0F0, 0xD7D7D7, 0xFFFFFF},  // the light one stops at 255
        {0x000000, 0x000000, 0x000000},
    };
    // For 0x204080 the largest channel is 128: dark scales by 103/128, so 64 gives 51.5, rounded
    // to 52 (0x34); light scales by 154/128, so 32 gives 38.5, rounded to 39 (0x27). Black has
    // nothing to scale and stays black in both.
    for (const auto& c : cases) {
        EXPECT_EQ(Editor::voiceFrameDark(c.in), c.dark) << std::hex << c.in;
        EXPECT_EQ(Editor::voiceFrameLight(c.in), c.light) << std::hex << c.in;
    }
}

TEST(BadgeLayout, TheTextSitsInsideTheFrameAboveABarOfTheFramesWidth)
{
    const Editor::BadgeLayout one = Editor::layoutBadge(16, 16, 1);
    EXPECT_EQ(one.text, (PixelRect{1, 1, 15, 14}));
    EXPECT_EQ(one.bar, (PixelRect{1, 14, 15, 15}));
    // With a frame of 2 the bar ends at 30 - 2 = 28 and starts at 28 - 2 = 26, where the text
    // stops.
    const Editor::BadgeLayout two = Editor::layoutBadge(32, 30, 2);
    EXPECT_EQ(two.text, (PixelRect{2, 2, 30, 26}));
    EXPECT_EQ(two.bar, (PixelRect{2, 26, 30, 28}));
}

TEST(VoiceStates, APaintTakesTheMarksAndShowsUnknownStatesAsPlainCells)
{
    std::array<Editor::VoiceActivity, 4> records;
    records[1].sounding = 1;
    records[2].sounding = 2;
    records[3].sounding = 9;
    std::array<std::uint8_t, 4> states{};
    Editor::takeVoiceStates(records.data(), 4, states.data());
    EXPECT_EQ(states, (std::array<std::uint8_t, 4>{0, 1, 2, 0}));
    for (const Editor::VoiceActivity& r : records)
        EXPECT_EQ(r.changed.load(), 0);
}

// The audio side writes states and marks while the display reads them: under the thread
// sanitizer this shows the two share only atomic bytes.
TEST(VoiceStates, TheDisplayReadsWhileTheAudioThreadWrites)
{
    std::array<Editor::VoiceActivity, 64> records;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int round = 0; !stop.load(std::memory_order_relaxed); ++round)
            for (int i = 0; i < 64; ++i) {
                const auto state = static_cast<std::uint8_t>((round + i) % 3);
                // exchange hands back the old state, so a voice is marked only when its state
                // changes, and the new state is in place before the mark.
                if (records[static_cast<std::size_t>(i)].sounding.exchange(state) != state)
                    records[static_cast<std::size_t>(i)].changed.store(1);
            }
    });
    std::array<std::uint8_t, 64> states{};
    for (int paint = 0; paint < 2000; ++paint) {
        Editor::takeVoiceStates(records.data(), 64, states.data());
        for (std::uint8_t s : states)
            ASSERT_LT(s, Editor::s_voiceLookCount);
    }
    // The writer loops until it sees the flag, so the flag must be set before the join; the join
    // ends its use of the records before they are destroyed.
    stop = true;
    audio.join();
}
