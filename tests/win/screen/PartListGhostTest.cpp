// The part list under the user's "+" and "-" raced against the host's program changes and chunks,
// from the host's GUI thread and from threads of its own: whatever the order, once the list has
// settled the display shows what a freshly opened editor shows for the same state. A row once
// stayed behind with an empty name, a key range and no add button, for ever.
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

// The bank beside the DLL: program n has n parts (1 to 3).
constexpr int s_programOfParts[] = {0, 1, 2, 3};

bool isPartButton(const std::string& name)
{
    return name == "Add Part" || name.rfind("Delete Part ", 0) == 0;
}

HWND findPartList(HWND editor)
{
    const std::vector<HWND> buttons = windowsNamed(editor, isPartButton);
    return buttons.empty() ? nullptr : GetParent(GetParent(buttons.front()));
}

class PartListGhost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_host.loaded());
        // The chunks of the programs with one, two and three parts, for the chunk loads.
        for (int parts = 1; parts <= 3; ++parts) {
            _host.dispatch(effSetProgram, 0, s_programOfParts[parts]);
            void* pData = nullptr;
            const VstIntPtr size = _host.dispatch(effGetChunk, 1, 0, &pData);
            ASSERT_GT(size, 0);
            _chunks[static_cast<std::size_t>(parts)].assign(static_cast<const char*>(pData),
                                                            static_cast<const char*>(pData) + size);
        }
    }

    // Opens the editor and waits until its part list shows.
    HWND openList()
    {
        if (!_host.openEditor())
            return nullptr;
        HWND list = nullptr;
        pumpUntil([&] { return (list = findPartList(_host.editor())) != nullptr; });
        return list;
    }

    void loadProgramWithParts(int parts) { _host.dispatch(effSetProgram, 0, s_programOfParts[parts]); }
    void loadChunkWithParts(int parts)
    {
        std::vector<char>& chunk = _chunks[static_cast<std::size_t>(parts)];
        _host.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    }

    static std::string buttonNames(HWND list)
    {
        std::string names;
        windowsNamed(list, [&](const std::string& n) {
            if (isPartButton(n))
                names += "\"" + n + "\" ";
            return false;
        });
        return names;
    }

    static bool shows(HWND list, const std::string& name)
    {
        return !windowsNamed(list, [&](const std::string& n) { return n == name; }).empty();
    }

    // Clicks the list's button of that accessible name; false when the list shows none.
    bool clickButton(HWND list, const std::string& name)
    {
        const std::vector<HWND> found = windowsNamed(list, [&](const std::string& n) { return n == name; });
        if (found.empty())
            return false;
        RECT r{};
        GetWindowRect(found.front(), &r);
        clickAt(centreOf(r));
        return true;
    }

    // The list's picture once the editor has caught up, against a freshly opened editor's for the same
    // state (which then stays open); answers the fresh list.
    HWND expectAsFresh(HWND list, const std::string& what)
    {
        parkPointer();
        EXPECT_TRUE(_host.catchUp()) << what << ": the editor never caught up";
        const RECT area = onTheScreen(list);
        const std::vector<std::uint32_t> shown = grabSteadyScreen(area);
        _host.closeEditor();
        const HWND fresh = openList();
        if (fresh == nullptr) {
            ADD_FAILURE() << what << ": the editor did not open again";
            return nullptr;
        }
        parkPointer();
        EXPECT_TRUE(_host.catchUp()) << what << ": the fresh editor never caught up";
        const RECT freshArea = onTheScreen(fresh);
        EXPECT_TRUE(EqualRect(&area, &freshArea)) << what;
        EXPECT_FALSE(shown.empty()) << what;
        EXPECT_EQ(differingPixels(shown, grabSteadyScreen(freshArea)), 0)
            << what << ": the part list at (" << area.left << "," << area.top << ")-(" << area.right << ","
            << area.bottom << ")";
        return fresh;
    }

    EditorOnScreen _host{"solvane_part_list_ghost"};
    std::vector<char> _chunks[4];
};

// "+" on three parts, and the host loads a two-part program within 30 ms of it, from its GUI thread
// or from a thread of its own.
TEST_F(PartListGhost, AddClickedJustBeforeTheHostLoadsFewerParts)
{
    loadProgramWithParts(3);
    HWND list = openList();
    ASSERT_NE(list, nullptr);
    for (const bool fromHostThread : {false, true})
        for (const int delayMs : {0, 15, 30}) {
            const std::string what = std::string(fromHostThread ? "host thread" : "GUI thread") + ", " +
                                     std::to_string(delayMs) + " ms after the click";
            // From another program: a host may skip loading the program it is on.
            loadProgramWithParts(1);
            loadProgramWithParts(3);
            // The patch side may keep a part the user added during the last round's load.
            pumpFor(100);
            if (shows(list, "Delete Part 4"))
                clickButton(list, "Delete Part 4");
            ASSERT_TRUE(pumpUntil([&] { return shows(list, "Delete Part 3") && shows(list, "Add Part"); }))
                << what << ": the list shows " << buttonNames(list);
            ASSERT_TRUE(clickButton(list, "Add Part")) << what;
            pumpFor(delayMs);
            if (fromHostThread) {
                std::atomic<bool> bDone{false};
                std::thread hostThread([&] {
                    loadProgramWithParts(2);
                    bDone = true;
                });
                pumpUntil([&] { return bDone.load(); });
                hostThread.join();
            } else {
                loadProgramWithParts(2);
            }
            list = expectAsFresh(list, what);
            ASSERT_NE(list, nullptr);
        }
}

// The user's "-" on the fourth of four parts: that row turns into the placeholder, nothing of the
// part's controls left in it.
TEST_F(PartListGhost, DeleteClickedOnTheFourthOfFourParts)
{
    loadProgramWithParts(3);
    const HWND list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(clickButton(list, "Add Part"));
    ASSERT_TRUE(pumpUntil([&] { return shows(list, "Delete Part 4"); }));
    ASSERT_TRUE(clickButton(list, "Delete Part 4"));
    expectAsFresh(list, "\"-\" on row 4");
}

// The user clicks "+" and "-" at random while the host changes the program every 30 ms on one
// thread of its own and loads chunks on another, each among patches of one, two and three parts.
TEST_F(PartListGhost, ClicksRacingProgramChangesAndChunksFromTwoThreads)
{
    HWND list = openList();
    ASSERT_NE(list, nullptr);
    std::mt19937 random(64);
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> bStop{false};
        std::thread programs([&] {
            for (int k = 0; !bStop.load(); ++k) {
                loadProgramWithParts(1 + (k + round) % 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        std::thread chunks([&] {
            for (int k = 0; !bStop.load(); ++k) {
                loadChunkWithParts(3 - (k + round) % 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(47));
            }
        });
        int clicks = 0;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
             std::chrono::steady_clock::now() < end;) {
            const std::vector<HWND> buttons = windowsNamed(list, isPartButton);
            if (!buttons.empty()) {
                RECT r{};
                GetWindowRect(buttons[random() % buttons.size()], &r);
                clickAt(centreOf(r));
                ++clicks;
            }
            pumpFor(static_cast<int>(random() % 40));
        }
        bStop = true;
        programs.join();
        chunks.join();
        list = expectAsFresh(list,
                             "round " + std::to_string(round) + " (" + std::to_string(clicks) + " clicks)");
        ASSERT_NE(list, nullptr);
    }
}

}  // namespace

#endif
