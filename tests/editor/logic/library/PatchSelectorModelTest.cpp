// The patch selector's list model over a real library on a temporary folder: the patches and
// parts rows, navigation with its hot and current rows, and the library's events from the worker.

#include "editor/logic/library/PatchSelectorModel.h"

#include "editor/LibraryModelFixture.h"

#include <gtest/gtest.h>

#include <thread>

using Editor::PatchSelectorModel;
using Editor::SelectorChoice;
using LibraryModelTest::RecordingList;
using Patch::LibraryNode;

namespace {

// The selector's side of the model, as a test sees it.
class TestSelectorModel : public PatchSelectorModel
{
public:
    TestSelectorModel(int mode, Patch::Library* pLibrary, int part = -1)
        : PatchSelectorModel(mode, pLibrary), _part(part)
    {}

    Controls::ListColour colour() override { return Controls::noColour; }
    int getPathKind() const override { return mode(); }
    int getPartIndex() const override { return _part; }
    void onItemActivated() override
    {
        ++activations;
        library().activateItem(this, library().getListenerPath(this), false);
    }

    int activations = 0;
    int eventsApplied = 0;
    int batchesApplied = 0;

protected:
    void onEventApplied(const Editor::LibraryEventInbox::Event&) override { ++eventsApplied; }
    void onEventsApplied() override { ++batchesApplied; }

private:
    int _part;
};

class PatchSelectorModelTest : public LibraryModelTest::LibraryModelTestBase
{
protected:
    void activate(std::initializer_list<int> steps)
    {
        Patch::TreePathT path(library().getRoot());
        for (int step : steps)
            path.descend(step);
        library().activateForEditor(path);
    }

    std::string rowText(PatchSelectorModel& model, int row, int column = 0)
    {
        return (row < 0 ? model.extraRow(0, row) : model.item(0, row))->text(column);
    }
};

TEST_F(PatchSelectorModelTest, WithoutATreeTheHeadingSaysTheScanRuns)
{
    TestSelectorModel model(PatchSelectorModel::patchesMode, pLibrary.get());
    EXPECT_EQ(model.syncToCurrent({1, 0, 0, 0}), -1);
    EXPECT_EQ(model.itemCount(0, false), 0);
    EXPECT_EQ(model.extraRows(0).leading, 1);
    EXPECT_EQ(rowText(model, -1), "Scanning patches, please wait...");
    EXPECT_EQ(rowText(model, -1, -1), "Scanning patches, please wait...");
    EXPECT_FALSE(model.extraRow(0, -1)->isEnabled());
    EXPECT_EQ(model.backRow(0), -1);
}

TEST_F(PatchSelectorModelTest, PatchesModeOpensOnTheCurrentPatchAndNavigates)
{
    scan();
    const int bank = rootRowOf("Open");
    activate({bank, 4});
    TestSelectorModel model(PatchSelectorModel::patchesMode, pLibrary.get());
    EXPECT_EQ(model.syncToCurrent({1, 0, 0, 0}), 4);

    EXPECT_EQ(model.extraRows(0).leading, 2);
    EXPECT_EQ(model.backRow(0), 0);
    EXPECT_EQ(model.itemCount(0, false), 12);
    EXPECT_EQ(model.itemCount(0, true), 14);
    EXPECT_EQ(rowText(model, -2, -1), "Go back");
    EXPECT_EQ(rowText(model, -2), "..\\");
    EXPECT_EQ(rowText(model, -1), "Open");
    EXPECT_EQ(rowText(model, 4), "B05");
    EXPECT_EQ(model.item(0, 4)->number(), 5);
    EXPECT_EQ(model.item(0, 4)->indentLevel(), 0);
    EXPECT_TRUE(model.item(0, 10)->isShaded());
    EXPECT_FALSE(model.item(0, 9)->isShaded());
    EXPECT_EQ(model.findByInitial(0, 2 + 4, 'B'), 2 + 5);

    // Going back shows the root with the bank just left hot and on the way to the current patch.
    SelectorChoice choice = model.selectRow(0, -2);
    EXPECT_EQ(choice.action, SelectorChoice::keepOpen);
    EXPECT_EQ(choice.hotRow, bank);
    EXPECT_EQ(choice.currentRow, bank);
    EXPECT_EQ(model.extraRows(0).leading, 1);
    EXPECT_EQ(rowText(model, -1), "Patches");
    EXPECT_EQ(rowText(model, -1, -1), "Patches List");
    EXPECT_EQ(model.item(0, rootRowOf("\\Sub"))->number(), -1);

    // Into a folder: the list stays open; a patch there is loaded and closes it.
    choice = model.selectRow(0, rootRowOf("\\Sub"));
    EXPECT_EQ(choice.action, SelectorChoice::keepOpen);
    EXPECT_EQ(choice.hotRow, 0);
    EXPECT_EQ(choice.currentRow, -1);
    EXPECT_EQ(model.itemCount(0, false), 28);
    EXPECT_TRUE(model.item(0, 3)->isShaded());
    EXPECT_FALSE(model.item(0, 2)->isShaded());
    choice = model.selectRow(0, 3);
    EXPECT_EQ(choice.action, SelectorChoice::close);
    EXPECT_EQ(model.activations, 1);
    EXPECT_EQ(library().getCurrentPatch()->getName(), "Pat01");
    EXPECT_EQ(model.syncToCurrent({1, 0, 0, 0}), 3);
}

TEST_F(PatchSelectorModelTest, PartsModeListsEachPatchWithItsPartsIndented)
{
    scan();
    const int bank = rootRowOf("Open");
    owner.currentPart = 1;
    activate({bank, 1});
    TestSelectorModel model(PatchSelectorModel::partsMode, pLibrary.get(), 1);
    // Rows: B01, a, b, B02, a, b, ...: part 1 of the second patch is row 3 + 1 + 1.
    EXPECT_EQ(model.syncToCurrent({1, 0, 0, 0}), 5);
    EXPECT_EQ(model.itemCount(0, false), 36);
    EXPECT_EQ(rowText(model, -1), "Open");
    EXPECT_EQ(model.rowOfChild(2), 6);

    struct Row
    {
        int row;
        const char* text;
        bool bEnabled;
        int indent;
        int number;
    };
    const Row rows[] = {
        {0, "B01", false, 0, 1},
        {1, "a", true, 1, -1},
        {5, "b", true, 1, -1},
        {6, "B03", false, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        Controls::ListItem* pItem = model.item(0, row.row);
        EXPECT_EQ(pItem->text(0), row.text);
        EXPECT_EQ(pItem->isEnabled(), row.bEnabled);
        EXPECT_EQ(pItem->indentLevel(), row.indent);
        EXPECT_EQ(pItem->number(), row.number);
    }
    EXPECT_EQ(rowText(model, 5, -1), "B02 Part 2 b");
    // A patch and its parts share one band: B04 (rows 9-11) and B11's parts (rows 30-32).
    EXPECT_FALSE(model.item(0, 11)->isShaded());
    EXPECT_TRUE(model.item(0, 32)->isShaded());
    // Type-ahead lands on the first part of the next patch.
    EXPECT_EQ(model.findByInitial(0, 2 + 1, 'B'), 2 + 4);

    // Choosing a part closes the list and loads it into the current slot.
    EXPECT_EQ(model.selectRow(0, 7).action, SelectorChoice::close);
    EXPECT_EQ(model.activations, 1);
    EXPECT_EQ(model.syncToCurrent({1, 0, 0, 0}), 7);

    // Entering a bank makes its first part hot (patch headings cannot be chosen).
    model.selectRow(0, -2);
    EXPECT_EQ(rowText(model, -1), "Parts");
    const SelectorChoice choice = model.selectRow(0, model.rowOfChild(bank));
    EXPECT_EQ(choice.action, SelectorChoice::keepOpen);
    EXPECT_EQ(choice.hotRow, 1);
    // The current row is on the way to the current patch (B02), at the current part.
    EXPECT_EQ(choice.currentRow, 5);
}

TEST_F(PatchSelectorModelTest, WorkerEventsAreAppliedOnTheGuiThread)
{
    scan();
    TestSelectorModel model(PatchSelectorModel::patchesMode, pLibrary.get());
    RecordingList list;
    model.setListener(0, true, &list);
    model.setListener(0, true, &list);
    model.syncToCurrent({1, 0, 0, 0});
    ASSERT_EQ(model.itemCount(0, false), 5);

    LibraryTest::writeFile(root / "Later.svp", Patch::Test::patchText("a", "Later"));
    scan();
    EXPECT_GT(list.postedCount(), 0);
    EXPECT_TRUE(list.takeCodes().empty());
    EXPECT_TRUE(model.applyPendingEvents());
    EXPECT_FALSE(list.takeCodes().empty());
    EXPECT_EQ(model.itemCount(0, false), 6);
    // Each event is told, and what follows the state they leave is read once for all of them.
    EXPECT_GT(model.eventsApplied, 0);
    EXPECT_EQ(model.batchesApplied, 1);
    EXPECT_FALSE(model.applyPendingEvents());
    EXPECT_EQ(model.batchesApplied, 1) << "no events, nothing to read again";

    model.setListener(0, false, &list);
    model.setListener(0, false, &list);
    std::thread([&] { library().renameCurrentPatch("Renamed"); }).join();
    model.applyPendingEvents();
    EXPECT_TRUE(list.takeCodes().empty());
    EXPECT_EQ(rowText(model, 0), "Renamed");
}

// Patch files are read by their names alone; their parts are read when first asked for, here by
// the GUI thread's rows and a host thread's loads at once. Under the thread sanitizer neither sees
// the other's reading.
TEST_F(PatchSelectorModelTest, PartsReadOnDemandWhileAHostThreadLoadsThem)
{
    scan();
    TestSelectorModel model(PatchSelectorModel::partsMode, pLibrary.get(), 0);
    model.syncToCurrent({1, 0, 0, 0});
    const int sub = rootRowOf("\\Sub");
    ASSERT_EQ(model.selectRow(0, model.rowOfChild(sub)).action, SelectorChoice::keepOpen);
    std::atomic<bool> bGo{false};
    std::thread host([&] {
        while (!bGo) {
        }
        for (int i = 0; i < 25; ++i)
            activate({sub, 3 + i});
    });
    bGo = true;
    const int rows = model.itemCount(0, false);
    for (int row = 0; row < rows; ++row) {
        model.item(0, row)->text(-1);
        model.item(0, row)->suffix();
    }
    host.join();
    EXPECT_EQ(rows, 3 + 25 * 2);
    EXPECT_EQ(rowText(model, 3 + 2 * 24 + 1, -1), "Pat25 Part 1 a");
}

}  // namespace
