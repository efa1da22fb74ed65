// The part list's record of its rows, as the panel changes it from the GUI thread and from the
// thread that loads patches.
#include "editor/logic/partlist/PartRowBook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

using Editor::PartRowBook;
using Synth::PartParams;

namespace {

// Stand-ins for the engine's parts: only their addresses are used.
std::array<char, 16> s_storage;
PartParams* part(int n)
{
    return reinterpret_cast<PartParams*>(&s_storage[static_cast<std::size_t>(n)]);
}

// The engine's side: its parts in order, changed beside the record as the part slots do.
struct Parts
{
    std::vector<PartParams*> list;
    int next = 0;

    // A part of the pool that the list does not hold already: an engine never lists one part twice.
    PartParams* add()
    {
        PartParams* p = nullptr;
        do
            p = part(next++ % 16);
        while (std::find(list.begin(), list.end(), p) != list.end());
        list.push_back(p);
        return p;
    }
    void remove(int index) { list.erase(list.begin() + index); }
};

Parts partsOf(int count)
{
    Parts parts;
    for (int i = 0; i < count; ++i)
        parts.add();
    return parts;
}

}  // namespace

TEST(PartRowBook, ResetShowsThePartsAndOnePlaceholderWhileFewerThanFour)
{
    PartRowBook book;
    for (int n = 1; n <= 4; ++n) {
        Parts parts;
        for (int i = 0; i < n; ++i)
            parts.add();
        auto rows = book.lock();
        rows.reset(parts.list);
        EXPECT_TRUE(rows.matches(parts.list)) << n;
        EXPECT_EQ(rows.rowCount(), n < 4 ? n + 1 : 4);
        // After a reset row i is in slot i.
        const PartRowBook::View v = rows.view();
        for (int i = 0; i < v.count; ++i)
            EXPECT_EQ(v.rows[static_cast<std::size_t>(i)].slot, i);
    }
}

TEST(PartRowBook, AddingAndRemovingKeepsTheRowsInEngineOrder)
{
    struct Step
    {
        bool add;
        int index;  // the part removed
    };
    struct Case
    {
        const char* what;
        int start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"adding from a three-part patch fills the last cell, no placeholder", 3, {{true, 0}}},
        {"deleting any part of four brings the placeholder back", 4, {{false, 1}}},
        {"deleting the first of four", 4, {{false, 0}}},
        {"trimming four to three turns the fourth row into the placeholder", 4, {{false, 3}}},
        {"trimming three to two moves the placeholder up", 3, {{false, 2}}},
        {"a patch loaded with more parts", 1, {{true, 0}, {true, 0}, {true, 0}}},
        {"a patch trimmed to one, then grown again",
         4,
         {{false, 3}, {false, 2}, {false, 1}, {true, 0}, {true, 0}}},
    };
    for (const Case& c : cases) {
        PartRowBook book;
        Parts parts;
        for (int i = 0; i < c.start; ++i)
            parts.add();
        book.lock().reset(parts.list);
        for (const Step& s : c.steps) {
            auto rows = book.lock();
            if (s.add) {
                PartParams* p = parts.add();
                const int slot = rows.bindAdded(p);
                ASSERT_GE(slot, 0) << c.what;
                EXPECT_EQ(rows.view().rows[parts.list.size() - 1].slot, slot) << c.what;
            } else {
                parts.remove(s.index);
                EXPECT_TRUE(rows.removePart(s.index)) << c.what;
            }
            EXPECT_TRUE(rows.matches(parts.list)) << c.what;
        }
    }
}

TEST(PartRowBook, TheFourthRowTurnsIntoThePlaceholderInItsSlotButADeletedRowMovesTheOthersUp)
{
    PartRowBook book;
    Parts parts;
    for (int i = 0; i < 4; ++i)
        parts.add();
    auto rows = book.lock();
    rows.reset(parts.list);
    ASSERT_TRUE(rows.removePart(3));
    EXPECT_EQ(rows.view().rows[3].slot, 3);
    EXPECT_EQ(rows.view().rows[3].part, nullptr);

    // Deleting row 2 (index 1) of three: the rows of parts 3 and the placeholder move up, keeping
    // their slots.
    ASSERT_TRUE(rows.removePart(1));
    const PartRowBook::View v = rows.view();
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(v.rows[1].slot, 2);
    EXPECT_EQ(v.rows[2].slot, 3);
    EXPECT_EQ(v.slotRow(1), -1);
}

// Only a part the GUI thread has taken from the record can be bound to a row: one added and removed
// between two of its looks need not be kept for it. The mark follows the part through the moves of
// its row, and a row bound anew (the placeholder taking an added part, a fourth row turned into the
// placeholder) forgets it.
TEST(PartRowBook, APartCountsAsHandedOverOnlyOnceAViewForTheWindowsHeldIt)
{
    PartRowBook book;
    Parts parts = partsOf(2);
    auto rows = book.lock();
    rows.reset(parts.list);
    EXPECT_FALSE(rows.wasHandedOver(1)) << "made, not looked at yet";
    (void)rows.view();
    EXPECT_FALSE(rows.wasHandedOver(1)) << "a plain look hands nothing over";
    (void)rows.handOver();
    EXPECT_TRUE(rows.wasHandedOver(0));
    EXPECT_TRUE(rows.wasHandedOver(1));
    EXPECT_FALSE(rows.wasHandedOver(2)) << "the placeholder holds no part";
    EXPECT_FALSE(rows.wasHandedOver(7));

    // Added into the placeholder's row after the look: not handed over, while the others still are,
    // also once a deletion moved them up.
    rows.bindAdded(parts.add());
    EXPECT_FALSE(rows.wasHandedOver(2));
    ASSERT_TRUE(rows.removePart(0));
    EXPECT_TRUE(rows.wasHandedOver(0));
    EXPECT_FALSE(rows.wasHandedOver(1));

    // Four rows, the last one handed over, then turned into the placeholder and bound again.
    rows.bindAdded(parts.add());
    rows.bindAdded(parts.add());
    ASSERT_EQ(rows.boundCount(), 4);
    (void)rows.handOver();
    ASSERT_TRUE(rows.removePart(3));
    rows.bindAdded(parts.add());
    EXPECT_FALSE(rows.wasHandedOver(3));
    EXPECT_TRUE(rows.wasHandedOver(2));
}

TEST(PartRowBook, StaleOrRepeatedReportsChangeNothing)
{
    PartRowBook book;
    Parts parts = partsOf(2);
    auto rows = book.lock();
    rows.reset(parts.list);
    // A removal of a part the record never had (reported twice, or before the rows were made).
    EXPECT_FALSE(rows.removePart(2));
    EXPECT_FALSE(rows.removePart(-1));
    // A part that the rows already show (bound when the list was made, then reported as added).
    EXPECT_EQ(rows.bindAdded(parts.list[1]), 1);
    EXPECT_TRUE(rows.matches(parts.list));
    // A cleared record (the window is gone) makes a first row for an added part.
    rows.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_GE(rows.bindAdded(parts.list[0]), 0);
    EXPECT_EQ(rows.rowCount(), 2);
}

// The patch side adds and trims parts on its own thread while the GUI thread deletes parts and
// takes the views it brings the windows in step with. Run in the thread-sanitizer tree this is the
// check that the record is only touched under its lock; every view is whole: bound rows first, in
// order, at most one placeholder, which is last.
TEST(PartRowBook, ThePatchThreadAndTheGuiThreadShareTheRecordOnlyUnderItsLock)
{
    PartRowBook book;
    std::mutex engine;  // the engine's part list, which both threads change
    Parts parts;
    parts.add();
    book.lock().reset(parts.list);
    std::atomic<bool> stop{false};

    std::thread patchThread([&] {
        for (int i = 0; i < 3000; ++i) {
            std::lock_guard<std::mutex> lock(engine);
            if (i % 3 != 2 && parts.list.size() < 4) {
                PartParams* p = parts.add();
                book.lock().bindAdded(p);
            } else if (parts.list.size() > 1) {
                const int last = static_cast<int>(parts.list.size()) - 1;
                parts.remove(last);
                book.lock().removePart(last);
            }
        }
        stop = true;
    });

    int views = 0;
    while (!stop || views < 100) {
        const PartRowBook::View v = book.lock().view();
        bool placeholderSeen = false;
        for (int i = 0; i < v.count; ++i) {
            const bool placeholder = v.rows[static_cast<std::size_t>(i)].part == nullptr;
            EXPECT_FALSE(placeholderSeen) << "a row after the placeholder";
            placeholderSeen = placeholderSeen || placeholder;
        }
        EXPECT_TRUE(v.count == 4 || placeholderSeen);
        if (views++ % 10 == 0) {
            // The user deletes the second part.
            std::lock_guard<std::mutex> lock(engine);
            if (parts.list.size() > 1) {
                parts.remove(1);
                book.lock().removePart(1);
            }
        }
        std::this_thread::yield();
    }
    patchThread.join();
    EXPECT_TRUE(book.lock().matches(parts.list));
}
