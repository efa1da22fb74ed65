// The part list with fewer parts than it showed: whether the host lowered the count (a program or a
// chunk, on its GUI thread or on a thread of its own) or the user deleted a part, the cells the rows
// left show on the display what a freshly opened editor shows there. The list paints no background
// of its own, so a row's pixels once stayed in its cell until the editor was opened again.
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

enum class Lowering
{
    programOnGuiThread,
    programFromHostThread,
    chunkOnGuiThread,
    deleteClicked,
};

struct LoweringCase
{
    const char* name;
    int fromParts;
    int toParts;
    Lowering how;
};

void PrintTo(const LoweringCase& c, std::ostream* os)
{
    *os << c.name;
}

// The part list: the window that holds the part rows, whose buttons carry these names.
HWND findPartList(HWND editor)
{
    const std::vector<HWND> buttons = windowsNamed(editor, [](const std::string& name) {
        return name == "Add Part" || name.rfind("Delete Part ", 0) == 0;
    });
    return buttons.empty() ? nullptr : GetParent(GetParent(buttons.front()));
}

// The rows the list shows, the placeholder that adds a part included.
int shownRows(HWND partList)
{
    int n = 0;
    for (HWND h = GetWindow(partList, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        n += IsWindowVisible(h) ? 1 : 0;
    return n;
}

class PartListRepaint : public ::testing::TestWithParam<LoweringCase>
{
protected:
    // Opens the editor and waits until the list shows `parts` parts and the placeholder.
    HWND openWithParts(int parts)
    {
        if (!_host.openEditor())
            return nullptr;
        HWND list = nullptr;
        pumpUntil([&] {
            list = findPartList(_host.editor());
            return list != nullptr && shownRows(list) == parts + 1;
        });
        return list;
    }

    EditorOnScreen _host{"solvane_part_list_repaint"};
};

TEST_P(PartListRepaint, CellsTheRowsLeftShowWhatAFreshEditorShows)
{
    const LoweringCase& c = GetParam();
    ASSERT_TRUE(_host.loaded());
    // The chunk of the program with fewer parts, for the chunk load.
    std::vector<char> chunk;
    if (c.how == Lowering::chunkOnGuiThread) {
        _host.dispatch(effSetProgram, 0, c.toParts);
        void* pData = nullptr;
        const VstIntPtr size = _host.dispatch(effGetChunk, 1, 0, &pData);
        ASSERT_GT(size, 0);
        chunk.assign(static_cast<const char*>(pData), static_cast<const char*>(pData) + size);
    }
    _host.dispatch(effSetProgram, 0, c.fromParts);
    const HWND list = openWithParts(c.fromParts);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(shownRows(list), c.fromParts + 1);

    switch (c.how) {
    case Lowering::programOnGuiThread:
        _host.dispatch(effSetProgram, 0, c.toParts);
        break;
    case Lowering::programFromHostThread: {
        std::atomic<bool> bDone{false};
        std::thread hostThread([&] {
            _host.dispatch(effSetProgram, 0, c.toParts);
            bDone = true;
        });
        pumpUntil([&] { return bDone.load(); });
        hostThread.join();
        break;
    }
    case Lowering::chunkOnGuiThread:
        _host.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data());
        break;
    case Lowering::deleteClicked: {
        const std::vector<HWND> second =
            windowsNamed(list, [](const std::string& name) { return name == "Delete Part 2"; });
        ASSERT_EQ(second.size(), 1u);
        RECT r{};
        GetWindowRect(second.front(), &r);
        clickAt(centreOf(r));
        break;
    }
    }
    parkPointer();
    ASSERT_TRUE(pumpUntil([&] { return shownRows(list) == c.toParts + 1; })) << shownRows(list) << " rows";
    ASSERT_TRUE(_host.catchUp()) << c.name << ": the editor never caught up";
    const RECT area = onTheScreen(list);
    const std::vector<std::uint32_t> shown = grabSteadyScreen(area);
    ASSERT_FALSE(shown.empty());

    _host.closeEditor();
    const HWND fresh = openWithParts(c.toParts);
    ASSERT_NE(fresh, nullptr);
    parkPointer();
    ASSERT_TRUE(_host.catchUp()) << c.name << ": the fresh editor never caught up";
    const RECT freshArea = onTheScreen(fresh);
    ASSERT_TRUE(EqualRect(&area, &freshArea));
    const long differ = differingPixels(shown, grabSteadyScreen(freshArea));
    EXPECT_EQ(differ, 0) << c.name << ": the part list at (" << area.left << "," << area.top << ")-("
                         << area.right << "," << area.bottom << ")";
}

const LoweringCase s_lowerings[] = {
    {"ProgramOnGuiThread3To1", 3, 1, Lowering::programOnGuiThread},
    {"ProgramFromHostThread3To1", 3, 1, Lowering::programFromHostThread},
    {"ProgramOnGuiThread2To1", 2, 1, Lowering::programOnGuiThread},
    {"ChunkOnGuiThread3To1", 3, 1, Lowering::chunkOnGuiThread},
    {"DeleteClicked3To2", 3, 2, Lowering::deleteClicked},
};

std::string caseName(const ::testing::TestParamInfo<LoweringCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Lowerings, PartListRepaint, ::testing::ValuesIn(s_lowerings), caseName);

}  // namespace

#endif
