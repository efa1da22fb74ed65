/*
 * Checks that MIDI events timed in seconds reach the blocks of a render on the right sample
 * frames, and that block lengths come out as asked. A BlockSizer gives each length,
 * EventScheduler::takeBlock returns the events falling inside that block, and midiAt reads them
 * back. Blocks are taken in rising order without gaps, each starting where the one before ended.
 */
#include "vsthost/midi/EventScheduler.h"
#include "vsthost/session/BlockSizer.h"

#include <gtest/gtest.h>

using namespace VstHost;

namespace {

// The list is longer than its declared two entries; reach past them through a plain pointer.
const VstMidiEvent* midiAt(VstEvents* pList, int i)
{
    VstEvent* const* entries = pList->events;
    return reinterpret_cast<const VstMidiEvent*>(entries[i]);
}

}  // namespace

TEST(EventScheduler, EveryEventArrivesOnceOnItsFrameWhateverTheBlocks)
{
    TimedMidiEvents events;
    // The times are out of order on purpose: event 27 is at 0.999 s and event 28 at 0.036 s, so
    // the scheduler has to sort them.
    for (int i = 0; i < 200; ++i)
        events.push_back({(i * 37 % 1000) / 1000.0, {0x90, static_cast<std::uint8_t>(i % 128), 1}});
    for (BlockSizer sizer :
         {BlockSizer::fixed(1), BlockSizer::fixed(37), BlockSizer::fixed(512), BlockSizer::random(300, 11)}) {
        EventScheduler scheduler(events, 48000.0);
        std::vector<std::int64_t> delivered;
        std::vector<int> keys;
        // 48000 frames are one second, past the last event at 0.999 s. The final block may reach
        // beyond that.
        for (std::int64_t start = 0; start < 48000;) {
            std::int32_t n = sizer.next();
            VstEvents* pList = scheduler.takeBlock(start, n);
            for (int i = 0; i < pList->numEvents; ++i) {
                const auto* e = midiAt(pList, i);
                ASSERT_EQ(e->type, kVstMidiType);
                ASSERT_EQ(e->byteSize, static_cast<VstInt32>(sizeof(VstMidiEvent)));
                ASSERT_GE(e->deltaFrames, 0);
                ASSERT_LT(e->deltaFrames, n);
                // deltaFrames counts from the start of the block, so adding the start gives the
                // absolute frame.
                delivered.push_back(start + e->deltaFrames);
                keys.push_back(e->midiData[1]);
            }
            start += n;
        }
        ASSERT_EQ(delivered.size(), events.size());
        for (size_t i = 0; i < delivered.size(); ++i) {
            EXPECT_EQ(delivered[i], scheduler.frameOf(i));
            if (i > 0) {
                EXPECT_LE(delivered[i - 1], delivered[i]);
            }
        }
    }
}

TEST(EventScheduler, FramesRoundToTheNearestAndKeepOrderAtEqualFrames)
{
    // Times of 0.45, 1000.4, 1000.0 and 999.6 frames, which round to 0, 1000, 1000 and 1000.
    EventScheduler scheduler({{0.5 / 48000.0 * 0.9, {0x90, 1, 1}},
                              {1000.4 / 48000.0, {0x90, 2, 1}},
                              {1000.0 / 48000.0, {0x80, 3, 1}},
                              {999.6 / 48000.0, {0x90, 4, 1}}},
                             48000.0);
    EXPECT_EQ(scheduler.frameOf(0), 0);
    EXPECT_EQ(scheduler.frameOf(1), 1000);
    EXPECT_EQ(scheduler.frameOf(2), 1000);
    EXPECT_EQ(scheduler.frameOf(3), 1000);
    // A block excludes its end: frames 0 to 999 hold only the first event, and frame 1000 belongs
    // to the next block.
    VstEvents* pList = scheduler.takeBlock(0, 1000);
    EXPECT_EQ(pList->numEvents, 1);
    pList = scheduler.takeBlock(1000, 1);
    ASSERT_EQ(pList->numEvents, 3);
    // Events sharing a frame stay in list order, even though their exact times fall from 1000.4 to
    // 999.6.
    EXPECT_EQ(midiAt(pList, 0)->midiData[1], 2);
    EXPECT_EQ(midiAt(pList, 1)->midiData[1], 3);
    EXPECT_EQ(midiAt(pList, 2)->midiData[1], 4);
}

TEST(BlockSizer, RandomSizesRepeatForASeedAndStayInRange)
{
    BlockSizer a = BlockSizer::random(64, 5), b = BlockSizer::random(64, 5), c = BlockSizer::random(64, 6);
    bool bDiffers = false;
    // Both start at the opposite end of the range, so the final 1 and 64 prove that the extremes
    // were really drawn.
    int smallest = 64, largest = 1;
    for (int i = 0; i < 2000; ++i) {
        int n = a.next();
        EXPECT_EQ(n, b.next());
        // The |= evaluates c.next() on every pass, which keeps c in step with a and b after a
        // difference is found. A short-circuiting || would not.
        bDiffers |= n != c.next();
        smallest = std::min(smallest, n);
        largest = std::max(largest, n);
    }
    EXPECT_TRUE(bDiffers);
    EXPECT_EQ(smallest, 1);
    EXPECT_EQ(largest, 64);
    EXPECT_EQ(BlockSizer::fixed(37).next(), 37);
}
