/*
 * Checks how BlockServer fills host blocks of any length from an engine that renders only whole
 * steps of laneCount frames. What a render gives beyond the host block is carried: it stays in the
 * engine buffers and is handed out first in the next block. serveBlocks passes the blocks through
 * CountingEngine, whose numbered frames make a lost, repeated or misplaced frame visible. The
 * server is configured first, because getEngineBlock gives the size of the engine buffers, and
 * server and engine then stay together from block to block. The last test checks how
 * SplitBlockEvents shares out the events of a host block that is rendered in pieces.
 */
#include "plugin/BlockServer.h"
#include "plugin/SplitBlockEvents.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

using Synth::BlockServer;
using Synth::MidiEventQueue;

namespace {

// An engine whose every frame is numbered: render writes the next frame numbers (left) and their
// negatives (right), so a host buffer shows which rendered frames it was given.
struct CountingEngine
{
    // The vectors take their size from the parameter; the member of the same name is declared
    // after them and is not set yet at that point.
    explicit CountingEngine(std::int32_t engineBlock)
        : left(static_cast<std::size_t>(engineBlock)), right(static_cast<std::size_t>(engineBlock)),
          engineBlock(engineBlock)
    {}

    void render(const BlockServer::Piece& piece)
    {
        // The checks stand before the loop because a failed ASSERT leaves render at once, so a
        // piece that is too long never writes past the buffers.
        ASSERT_GT(piece.renderFrames, 0);
        ASSERT_LE(piece.renderFrames, engineBlock) << "overruns the engine buffers";
        ASSERT_EQ(piece.renderFrames % laneCount, 0) << "not whole steps";
        // Every render starts again at index 0 and overwrites the old frames. Carried frames
        // therefore have to be copied to the host before the next render, or the numbers would
        // jump.
        for (std::int32_t i = 0; i < piece.renderFrames; ++i) {
            left[static_cast<std::size_t>(i)] = static_cast<float>(next);
            right[static_cast<std::size_t>(i)] = -static_cast<float>(next);
            ++next;
        }
        pieces.push_back(piece);
    }

    std::vector<float> left, right;
    std::int32_t engineBlock;
    // Must match the lanes given to configure; the tests with 8 lanes set it after construction.
    std::int32_t laneCount = 4;
    std::int64_t next = 0;
    std::vector<BlockServer::Piece> pieces;
};

// Serves `blocks` host blocks and answers the frame numbers the host received, in order.
std::vector<float> serveBlocks(BlockServer& server, CountingEngine& engine, const std::vector<std::int32_t>& blocks)
{
    std::vector<float> received;
    for (std::int32_t n : blocks) {
        // No frame has the number -1, so a frame that the server leaves unwritten breaks the
        // sequence the tests compare.
        std::vector<float> left(static_cast<std::size_t>(n), -1.0f), right(static_cast<std::size_t>(n), 1.0f);
        float* outputs[2] = {left.data(), right.data()};
        const float* engineOut[2] = {engine.left.data(), engine.right.data()};
        // The same engine buffers are passed for every block, since the carried frames are still
        // in them.
        server.serve(outputs, engineOut, 2, n, [&](const BlockServer::Piece& p) { engine.render(p); });
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(right[i], -left[i]) << "channels out of step";
            received.push_back(left[i]);
        }
    }
    return received;
}

std::vector<float> framesUpTo(std::size_t n)
{
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 0.0f);
    return v;
}

}  // namespace

TEST(BlockServer, EngineBlockIsTheHostBlockInWholeSteps)
{
    // The engine block is the host block rounded up to whole steps: 100 frames at 8 lanes need 13
    // steps, which is 104, while at 4 lanes 100 already fits.
    const struct
    {
        std::int32_t host, lanes, engine;
        bool bMultiple;
    } cases[] = {{100, 8, 104, false}, {100, 4, 100, true}, {1, 8, 8, false}, {512, 8, 512, true}, {3, 4, 4, false}};
    for (const auto& c : cases) {
        BlockServer server;
        server.configure(c.host, c.lanes);
        EXPECT_EQ(server.getEngineBlock(), c.engine) << c.host << " at " << c.lanes << " lanes";
        EXPECT_EQ(server.isLaneMultiple(), c.bMultiple) << c.host << " at " << c.lanes << " lanes";
    }
}

TEST(BlockServer, EveryRenderedFrameIsServedOnceInOrder)
{
    for (std::int32_t lanes : {4, 8}) {
        for (std::int32_t block : {1, 3, 37, 100, 512}) {
            BlockServer server;
            server.configure(block, lanes);
            CountingEngine engine(server.getEngineBlock());
            engine.laneCount = lanes;
            // The number of carried frames repeats after 8 blocks at most, so 23 blocks pass
            // through each case more than once.
            const std::vector<std::int32_t> blocks(23, block);
            const std::vector<float> received = serveBlocks(server, engine, blocks);
            EXPECT_EQ(received, framesUpTo(received.size())) << block << " frames at " << lanes << " lanes";
        }
    }
}

TEST(BlockServer, HundredFrameBlocksAtEightLanesCarryFourThenNone)
{
    BlockServer server;
    server.configure(100, 8);
    CountingEngine engine(server.getEngineBlock());
    engine.laneCount = 8;
    serveBlocks(server, engine, {100});
    ASSERT_EQ(engine.pieces.size(), 1u);
    EXPECT_EQ(engine.pieces[0].renderFrames, 104);
    EXPECT_FALSE(engine.pieces[0].bCarriedUsed);
    EXPECT_EQ(server.getCarriedFrames(), 4);
    // The carried frames are the last 4 of the 104 rendered, so reading goes on at index 100 of
    // the engine buffers.
    EXPECT_EQ(server.getCarriedReadOffset(), 100);

    serveBlocks(server, engine, {100});
    ASSERT_EQ(engine.pieces.size(), 2u);
    // 4 carried frames leave 96 to render, which is exactly 12 steps, so nothing is left over this
    // time.
    EXPECT_EQ(engine.pieces[1].renderFrames, 96);
    EXPECT_EQ(engine.pieces[1].hostStart, 4);
    EXPECT_TRUE(engine.pieces[1].bCarriedUsed);
    EXPECT_EQ(server.getCarriedFrames(), 0);
}

TEST(BlockServer, ThreeFrameBlocksAlternateBetweenRenderingAndCarriedFrames)
{
    BlockServer server;
    server.configure(3, 8);
    CountingEngine engine(server.getEngineBlock());
    engine.laneCount = 8;
    // One render gives 8 frames. Calls 1 and 2 use frames 0 to 5, call 3 needs a second render
    // after 6 and 7, calls 4 and 5 take 9 to 14, and call 6 has only frame 15 left and renders
    // again.
    const std::vector<std::size_t> rendersAfter = {1, 1, 2, 2, 2, 3};
    for (std::size_t call = 0; call < rendersAfter.size(); ++call) {
        serveBlocks(server, engine, {3});
        EXPECT_EQ(engine.pieces.size(), rendersAfter[call]) << "call " << call;
    }
    // The third call hands out frames 6 and 7, then the first frame of the next render.
    EXPECT_TRUE(engine.pieces[1].bCarriedUsed);
    EXPECT_EQ(engine.pieces[1].hostStart, 2);
}

TEST(BlockServer, FullLaneMultipleBlocksRenderStraightThrough)
{
    BlockServer server;
    server.configure(64, 8);
    CountingEngine engine(64);
    engine.laneCount = 8;
    serveBlocks(server, engine, {64, 64});
    ASSERT_EQ(engine.pieces.size(), 2u);
    EXPECT_EQ(engine.pieces[1].renderFrames, 64);
    EXPECT_EQ(server.getCarriedFrames(), 0);
    EXPECT_EQ(server.getCarriedReadOffset(), 0);
}

TEST(BlockServer, BlocksLongerThanTheEngineBlockAreRenderedInPieces)
{
    BlockServer server;
    server.configure(37, 8);  // engine block 40
    CountingEngine engine(server.getEngineBlock());
    engine.laneCount = 8;
    // The block of 5 needs no render: the block before it leaves 7 frames, and 2 of them remain
    // for the block of 250.
    const std::vector<float> received = serveBlocks(server, engine, {37, 100, 5, 250, 37});
    EXPECT_EQ(received, framesUpTo(received.size()));

    // The 100-frame block: 3 carried frames, then 40 + 40 + 17 fresh ones.
    ASSERT_GE(engine.pieces.size(), 4u);
    // Piece 0 belongs to the first block of 37, so the block of 100 starts at piece 1.
    EXPECT_TRUE(engine.pieces[1].bFirst && engine.pieces[1].bSplit && engine.pieces[1].bCarriedUsed);
    EXPECT_EQ(engine.pieces[1].hostStart, 3);
    EXPECT_FALSE(engine.pieces[2].bFirst || engine.pieces[2].bCarriedUsed);
    EXPECT_EQ(engine.pieces[3].hostStart, 83);
    EXPECT_EQ(engine.pieces[3].hostFrames, 17);
    // 17 frames are rounded up to 3 steps of 8, which leaves 7 to carry.
    EXPECT_EQ(engine.pieces[3].renderFrames, 24);
}

TEST(BlockServer, ResumeAndStartDropTheCarriedFrames)
{
    BlockServer server;
    server.configure(5, 4);
    CountingEngine engine(server.getEngineBlock());
    serveBlocks(server, engine, {5});
    EXPECT_EQ(server.getCarriedFrames(), 3);

    // Sets the count to 0 but leaves the read offset at 5; only rewind takes the offset back to 0.
    server.dropCarried();
    EXPECT_EQ(server.getCarriedFrames(), 0);
    EXPECT_EQ(server.getCarriedReadOffset(), 5);
    server.rewind();
    EXPECT_EQ(server.getCarriedReadOffset(), 0);

    // A new block size makes new engine buffers: nothing old is read from them.
    serveBlocks(server, engine, {5});
    // The block served just before left 3 frames carried, and configure has to forget them.
    server.configure(2, 4);
    EXPECT_EQ(server.getCarriedFrames(), 0);
}

TEST(BlockServer, AnUnconfiguredEngineGivesSilence)
{
    BlockServer server;
    std::array<float, 16> left, right;
    // Filled with 1, so the zeros checked below must have been written by serve.
    left.fill(1.0f);
    right.fill(1.0f);
    float* outputs[2] = {left.data(), right.data()};
    bool bRendered = false;
    // Without configure there are no engine buffers, so null is passed for them and the render
    // callback must not run.
    server.serve(outputs, nullptr, 2, 16, [&](const BlockServer::Piece&) { bRendered = true; });
    EXPECT_FALSE(bRendered);
    EXPECT_EQ(left, (std::array<float, 16>{}));
    EXPECT_EQ(right, (std::array<float, 16>{}));
}

TEST(SplitBlockEvents, EachPieceGetsItsOwnEventsFromItsOwnStart)
{
    MidiEventQueue queue;
    queue.setup(48000, 40, 8);
    // Unsorted, as hosts may send them.
    for (std::int32_t offset : {90, 0, 42, 3, 39, 43, 200})
        queue.push({0x90, 60, 100, offset});

    Synth::SplitBlockEvents split;
    // Takes the events out of the queue and keeps them until release hands each piece its share.
    split.hold(queue);
    EXPECT_TRUE(queue.getEvents().empty());

    // Pieces are released in host order, each with the host block length of 100. The first piece
    // takes the events before frame 43 with their host offsets, in the order they were pushed.
    auto offsetsOf = [&](const BlockServer::Piece& piece) {
        split.release(queue, piece, 100);
        std::vector<std::int32_t> offsets;
        for (const auto& e : queue.getEvents())
            offsets.push_back(e.frameOffset);
        queue.endBlock();
        return offsets;
    };
    // 3 carried frames, then pieces at 3 (40 frames), 43 (40) and 83 (17).
    EXPECT_EQ(offsetsOf({40, 3, 40, true, true, true}), (std::vector<std::int32_t>{0, 42, 3, 39}));
    // Later pieces count from their own start: 43 becomes 0 here. In the piece from 83, 90 becomes
    // 7, and 200 is first held to frame 99, which gives 16.
    EXPECT_EQ(offsetsOf({40, 43, 40, true, false, true}), (std::vector<std::int32_t>{0}));
    // The event stamped past the host block plays on its last frame.
    EXPECT_EQ(offsetsOf({24, 83, 17, true, false, true}), (std::vector<std::int32_t>{7, 16}));
}
