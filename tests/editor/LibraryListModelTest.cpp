// The patch manager's list models over a real library on a temporary folder: rows, navigation,
// shading, numbering, the destination filter, and the library's events, which the scan worker
// sends from its own thread while the GUI thread reads the rows.

#include "editor/manager/logic/LibraryListModel.h"

#include "LibraryModelFixture.h"

#include "patch/model/FileNode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using Editor::LibraryListModel;
using LibraryModelTest::RecordingList;
using Patch::LibraryNode;

namespace {

constexpr std::uint64_t mainPane = 0;
constexpr std::uint64_t partsPane = 1;

class LibraryListModelTest : public LibraryModelTest::LibraryModelTestBase
{
protected:
    void SetUp() override
    {
        LibraryModelTestBase::SetUp();
        scan();
        for (LibraryListModel* pModel : {&source, &dest}) {
            pModel->setListener(mainPane, true, &mainList);
            pModel->setListener(partsPane, true, &partsList);
            pModel->resetAndTrack({1, 0, 0, 0});
        }
        mainList.takeCodes();
        partsList.takeCodes();
    }

    void TearDown() override
    {
        source.untrack();
        dest.untrack();
        LibraryModelTestBase::TearDown();
    }

    std::string textOf(LibraryListModel& model, std::uint64_t pane, int index, int column = 0)
    {
        return model.item(pane, index)->text(column);
    }

    std::vector<std::string> mainTexts(LibraryListModel& model)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < model.itemCount(mainPane, false); ++i)
            texts.push_back(textOf(model, mainPane, i));
        return texts;
    }

    int rowOfText(LibraryListModel& model, const std::string& text)
    {
        const std::vector<std::string> texts = mainTexts(model);
        const auto found = std::find(texts.begin(), texts.end(), text);
        return found == texts.end() ? -1 : static_cast<int>(found - texts.begin());
    }

    LibraryListModel source{pLibrary.get(), false};
    LibraryListModel dest{pLibrary.get(), true};
    RecordingList mainList;
    RecordingList partsList;
};

TEST_F(LibraryListModelTest, RootListsEveryChildWithoutNavigationRows)
{
    EXPECT_EQ(source.extraRows(mainPane).leading, 0);
    EXPECT_EQ(source.backRow(mainPane), -1);
    EXPECT_EQ(mainTexts(source), (std::vector<std::string>{"Init", "Shut", "\\Sub", "Open", "Loose"}));
    EXPECT_EQ(source.itemCount(mainPane, true), 5);
    EXPECT_FALSE(source.showNumbers(mainPane));
    EXPECT_EQ(source.columnMode(mainPane), 2);
    EXPECT_EQ(source.columnMode(partsPane), 1);

    struct Row
    {
        const char* name;
        Controls::ListColour colour;
        bool bSelectable;
        bool bSelectOnCursor;
    };
    const Row rows[] = {
        {"\\Sub", LibraryListModel::s_folderColour, false, false},
        {"Open", LibraryListModel::s_bankColour, false, true},
        {"Loose", Controls::noColour, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Controls::ListItem* pItem = source.item(mainPane, rowOfText(source, row.name));
        EXPECT_EQ(pItem->colour(), row.colour);
        EXPECT_EQ(pItem->isSelectable(), row.bSelectable);
        EXPECT_EQ(pItem->selectOnCursor(), row.bSelectOnCursor);
        EXPECT_EQ(pItem->number(), -1);
        EXPECT_TRUE(pItem->isEnabled());
    }
    // Flyweights: the item describes the row asked for last.
    Controls::ListItem* pFirst = source.item(mainPane, 0);
    source.item(mainPane, 4);
    EXPECT_EQ(pFirst->text(0), "Loose");
}

TEST_F(LibraryListModelTest, FolderShowsGoBackAndHeadingAndShadesTenPatchBands)
{
    EXPECT_EQ(source.select(mainPane, rowOfText(source, "\\Sub")), Controls::selectNavigated);
    EXPECT_EQ(mainList.takeCodes(), (std::vector<int>{Controls::listReset}));

    EXPECT_EQ(source.extraRows(mainPane).leading, 2);
    EXPECT_EQ(source.backRow(mainPane), 0);
    EXPECT_EQ(source.itemCount(mainPane, false), 28);
    EXPECT_EQ(source.itemCount(mainPane, true), 30);
    EXPECT_EQ(source.extraRow(mainPane, -2)->text(0), "..\\");
    EXPECT_EQ(source.extraRow(mainPane, -2)->colour(), LibraryListModel::s_navigationColour);
    Controls::ListItem* pHeading = source.extraRow(mainPane, -1);
    EXPECT_EQ(pHeading->text(0), "\\Sub");
    EXPECT_FALSE(pHeading->isEnabled());
    EXPECT_EQ(textOf(source, mainPane, 3), "Pat01");

    for (int row = 0; row < 28; ++row) {
        const bool bShaded = (row >= 3 && row <= 12) || row >= 23;
        EXPECT_EQ(source.item(mainPane, row)->isShaded(), bShaded) << "row " << row;
    }

    // Going back reaches the root again, where a quick right click has nothing to go back to.
    EXPECT_EQ(source.select(mainPane, -2), Controls::selectNavigated);
    EXPECT_EQ(source.backRow(mainPane), -1);
    EXPECT_EQ(source.itemCount(mainPane, false), 5);
}

TEST_F(LibraryListModelTest, BankIsSelectedByTheFirstActivationAndEnteredByTheSecond)
{
    const int bankRow = rowOfText(source, "Open");
    EXPECT_EQ(source.select(mainPane, bankRow), Controls::selectBecameSelected);
    EXPECT_EQ(partsList.takeCodes(), (std::vector<int>{Controls::listReset}));
    EXPECT_EQ(source.selectedBank(), library().getRoot()->getChild(bankRow));
    EXPECT_EQ(source.itemCount(partsPane, false), 0);

    EXPECT_EQ(source.select(mainPane, bankRow), Controls::selectNavigated);
    EXPECT_EQ(source.selectedRow(), -1);
    ASSERT_NE(source.shownBank(), nullptr);
    EXPECT_TRUE(source.showNumbers(mainPane));
    EXPECT_EQ(source.itemCount(mainPane, false), 12);
    EXPECT_EQ(source.extraRow(mainPane, -1)->text(0), "Open");
    for (int row : {0, 9, 10, 11}) {
        Controls::ListItem* pItem = source.item(mainPane, row);
        EXPECT_EQ(pItem->number(), row + 1);
        EXPECT_EQ(pItem->isShaded(), row >= 10) << "row " << row;
    }

    // A patch row selects the patch, whose parts pane 1 lists, numbered.
    EXPECT_EQ(source.select(mainPane, 4), Controls::selectBecameSelected);
    EXPECT_EQ(source.itemCount(partsPane, false), 2);
    EXPECT_EQ(source.itemCount(partsPane, true), 2);
    EXPECT_EQ(textOf(source, partsPane, 1), "b");
    EXPECT_EQ(source.item(partsPane, 1)->number(), 2);
    EXPECT_EQ(source.findByInitial(partsPane, 0, 'B'), -1);
    EXPECT_EQ(source.pathToSelection().steps().back().pNode, source.nodeAt(4));

    source.deselect(mainPane);
    EXPECT_EQ(source.itemCount(partsPane, false), 0);
}

TEST_F(LibraryListModelTest, ThePlayingPatchIsHighlightedOnItsWay)
{
    Patch::TreePathT path(library().getRoot());
    path.descend(rootRowOf("Open"));
    path.descend(2);
    library().activateForEditor(path);
    source.applyPendingEvents();
    EXPECT_TRUE(source.item(mainPane, rootRowOf("Open"))->isHighlighted());
    EXPECT_FALSE(source.item(mainPane, rootRowOf("Loose"))->isHighlighted());
    source.select(mainPane, rootRowOf("Open"));
    source.select(mainPane, rootRowOf("Open"));
    EXPECT_TRUE(source.item(mainPane, 2)->isHighlighted());
    EXPECT_FALSE(source.item(mainPane, 3)->isHighlighted());
}

// The detail column of the init entry while it plays: its "[cur]" mark and its label read as two
// words, not as "[cur]Init".
TEST_F(LibraryListModelTest, TheCurrentInitEntryShowsItsMarkApartFromItsLabel)
{
    owner.init.setCurrent(true);
    EXPECT_EQ(owner.init.getDecoration(true), "[cur]Init");
    EXPECT_EQ(textOf(source, mainPane, rootRowOf("Init"), 1), "[cur] Init");
    EXPECT_EQ(textOf(source, mainPane, rootRowOf("Init"), 0), "Init");
}

TEST_F(LibraryListModelTest, DestinationHidesWhatCannotChange)
{
    // The built-in init patch is not of the native text format; the locked bank cannot change.
    EXPECT_EQ(mainTexts(dest), (std::vector<std::string>{"\\Sub", "Open", "Loose"}));
    EXPECT_TRUE(dest.isEditable(mainPane));
    EXPECT_FALSE(source.isEditable(mainPane));
    EXPECT_TRUE(dest.item(mainPane, 0)->isRenamable());
    // A loose patch may be renamed but not dragged into a folder's list.
    EXPECT_FALSE(dest.item(mainPane, 2)->isSelectable());
    EXPECT_EQ(dest.rowOfChild(rootRowOf("Shut")), -1);
    EXPECT_EQ(dest.rowOfChild(rootRowOf("Loose")), 2);
    EXPECT_EQ(dest.findByInitial(mainPane, 0, 'L'), 2);

    dest.select(mainPane, 1);
    EXPECT_EQ(dest.select(mainPane, 1), Controls::selectNavigated);
    EXPECT_EQ(dest.itemCount(mainPane, false), 12);
    EXPECT_TRUE(dest.item(mainPane, 0)->isSelectable());
}

TEST_F(LibraryListModelTest, TypeAheadWrapsAroundAndMissesLeaveNothing)
{
    source.select(mainPane, rowOfText(source, "\\Sub"));
    // From the last patch, 'P' wraps around to the first patch (list rows count the two leading).
    EXPECT_EQ(source.findByInitial(mainPane, 29, 'P'), 3 + 2);
    EXPECT_EQ(source.findByInitial(mainPane, 5, 'P'), 4 + 2);
    EXPECT_EQ(source.findByInitial(mainPane, 5, 'Z'), -1);
}

TEST_F(LibraryListModelTest, RemovingTheShownBankGoesUpAndEmptiesThePartsPane)
{
    const int bankRow = rowOfText(source, "Open");
    source.select(mainPane, bankRow);
    source.select(mainPane, bankRow);
    source.select(mainPane, 0);
    ASSERT_EQ(source.itemCount(partsPane, false), 2);
    partsList.takeCodes();

    library().removeNode(source.path());
    source.applyPendingEvents();
    EXPECT_EQ(source.shownBank(), nullptr);
    EXPECT_EQ(source.itemCount(partsPane, false), 0);
    EXPECT_EQ(source.backRow(mainPane), -1);
    EXPECT_EQ(mainTexts(source), (std::vector<std::string>{"Init", "Shut", "\\Sub", "Loose"}));
    const std::vector<int> codes = partsList.takeCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), Controls::listReset), codes.end());
}

TEST_F(LibraryListModelTest, RescanOfTheRootReturnsBothModelsToTheRoot)
{
    source.select(mainPane, rowOfText(source, "\\Sub"));
    dest.select(mainPane, 0);
    dest.select(mainPane, 3);
    ASSERT_EQ(dest.selectedRow(), 3);
    mainList.takeCodes();

    LibraryTest::writeFile(root / "Later.svp", Patch::Test::patchText("a", "Later"));
    scan();
    // The worker's events reach the lists as posts; the GUI thread applies them on the next use.
    EXPECT_GT(mainList.postedCount(), 0);
    EXPECT_TRUE(mainList.takeCodes().empty());
    for (LibraryListModel* pModel : {&source, &dest}) {
        EXPECT_EQ(pModel->backRow(mainPane), -1);
        EXPECT_EQ(pModel->selectedRow(), -1);
    }
    EXPECT_EQ(rowOfText(source, "Later"), 4);
    const std::vector<int> codes = mainList.takeCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), Controls::listReset), codes.end());
}

// The scan worker changes the tree and reports it while the GUI thread reads the rows: under the
// thread sanitizer no model state is shared without a lock, and no row reads a freed node.
TEST_F(LibraryListModelTest, RowsReadWhileTheWorkerRescans)
{
    source.select(mainPane, rowOfText(source, "\\Sub"));
    std::atomic<bool> bDone{false};
    constexpr int rounds = 16;
    std::thread worker([&] {
        for (int round = 0; round < rounds; ++round) {
            LibraryTest::writeFile(root / "Sub" / ("new" + std::to_string(round) + ".svp"),
                                   Patch::Test::patchText("ab", "New" + std::to_string(round)));
            library().updatePath(0, {}, {}).wait();
            // Rescans start while the one before still walks its tree, whose root the next one
            // retires: the reads' pins free it as soon as the next root is in place.
            std::future<void> first = library().rescan(root, {});
            std::future<void> second = library().rescan(root, {});
            library().rescan(root, {}).wait();
            first.wait();
            second.wait();
        }
        bDone = true;
    });
    int reads = 0;
    while (!bDone || reads < 50) {
        for (LibraryListModel* pModel : {&source, &dest}) {
            const int rows = pModel->itemCount(mainPane, true);
            const int leading = pModel->extraRows(mainPane).leading;
            for (int r = 0; r < rows; ++r) {
                Controls::ListItem* pItem = r < leading ? pModel->extraRow(mainPane, r - leading)
                                                        : pModel->item(mainPane, r - leading);
                pItem->text(0);
                pItem->text(1);
                pItem->suffix();
                pItem->isShaded();
                pItem->colour();
            }
            if (rows > 3 && pModel->select(mainPane, rows - 3) == Controls::selectBecameSelected)
                pModel->itemCount(partsPane, false);
        }
        ++reads;
        std::this_thread::yield();
    }
    worker.join();
    // Whatever the reads left the models at, a rescan of the root brings them back to it.
    scan();
    EXPECT_EQ(source.backRow(mainPane), -1);
    EXPECT_EQ(source.itemCount(mainPane, false), 5);
    EXPECT_EQ(source.select(mainPane, rowOfText(source, "\\Sub")), Controls::selectNavigated);
    EXPECT_EQ(source.itemCount(mainPane, false), 28 + rounds);
}

}  // namespace
