/*
 * Tests the list control between a fake model that supplies the rows and an owner that records
 * what the list reports. Messages go to the list's window, the list reads the model and calls the
 * owner, and the tests compare the recorded calls with the list's own selection, cursor and marks.
 * attach() has to come before any message. A model changed directly afterwards sends no notice, so
 * a test that wants the list to react calls onListModelChanged itself. Key state, clock and wheel
 * direction are settings outside the fixture, and TearDown puts them back.
 */
#include "../../controls/FakeListModel.h"
#include "../ValueWidgetSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourMaths.h"
#include "controls/lists/ItemList.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Controls::ItemList;

// Records the list's calls in order and gives prepared answers. The first argument of each
// callback is ignored, as one owner serves a single list here. The window is only pointed to, not
// owned.
class Owner : public Controls::ItemListOwner
{
public:
    explicit Owner(ui::Wnd* w) : wnd(w) {}
    ui::Wnd* window() override { return wnd; }
    void onFocusChanged(std::uint64_t, bool bFocused) override { focus.push_back(bFocused); }
    void onSelectionChanged(std::uint64_t, int row, int result) override
    {
        selections.push_back({row, result});
    }
    int onActivate(std::uint64_t, int index, int mode) override
    {
        activations.push_back({index, mode});
        return activateAnswer;
    }
    void onBeginDrag(std::uint64_t, const std::set<int>& marked) override { drags.push_back(marked); }
    bool onDelete(std::uint64_t, const std::set<int>& marked) override
    {
        // The list passes a reference to a set, so a copy is stored; later changes to the marks
        // cannot alter the record.
        deleted.push_back(marked);
        return onDeleteDo ? onDeleteDo() : false;
    }
    void onRename(std::uint64_t, int index, const std::string& text) override
    {
        renames.push_back({index, text});
    }

    ui::Wnd* wnd;
    std::vector<bool> focus;
    // Pairs of row and result. Rows count the leading rows too, so they differ from item indexes
    // as soon as the model has any.
    std::vector<std::pair<int, int>> selections;
    std::vector<std::pair<int, int>> activations;
    // The list acts on this answer: 1 opens the rename box and 2 brings one more selection report.
    int activateAnswer = 0;
    std::vector<std::set<int>> drags;
    std::vector<std::set<int>> deleted;
    // Runs inside onDelete, so a test can shrink the model while the list is still waiting for the
    // answer. When unset, onDelete answers false.
    std::function<bool()> onDeleteDo;
    std::vector<std::pair<int, std::string>> renames;
};

class ItemListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reports each key as up, so a Ctrl or Shift held on the real keyboard cannot turn a plain
        // click into a marking one.
        ui::env::setKeyStateOverride([](int) { return false; });
        model.items = FakeListModel::numbered(8);
    }
    void TearDown() override
    {
        ui::env::setKeyStateOverride(nullptr);
        ui::env::setClockOverride(nullptr);
        // The wheel test relies on this direction at its start and switches it before it ends.
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
    }
    void attach(int height = 200)
    {
        list.attach(0, &model, &owner, guitest::scaled(RECT{10, 10, 210, 10 + height}), 83, -1, true,
                    RECT{2, 2, 2, 2});
        ASSERT_NE(list.hwnd(), nullptr);
    }
    // Sends the press only. Deleting is tested with WM_KEYUP instead, since the list acts on that
    // key when it is released.
    void key(WPARAM vk) { list.sendMessage(WM_KEYDOWN, vk, 1); }
    // Client point in the middle of a row: the margin of 2, the rows between it and the first
    // visible one, then half a row. With a pitch of 16 and row 1 on top, row 3 gives 2 + 2 * 16 +
    // 8 = 42. The row has to be on screen for the point to hit it.
    LPARAM pointOfRow(int row)
    {
        return MAKELPARAM(20, 2 + (row - list.firstVisibleRow()) * list.rowPitch() + list.rowPitch() / 2);
    }
    void press(int row, WPARAM keys = 0)
    {
        // The move comes first, as with a real mouse, so the cursor is already on the row when the
        // button goes down.
        list.sendMessage(WM_MOUSEMOVE, keys, pointOfRow(row));
        list.sendMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, pointOfRow(row));
    }
    void click(int row, WPARAM keys = 0)
    {
        press(row, keys);
        list.sendMessage(WM_LBUTTONUP, keys, pointOfRow(row));
    }

    // Each member uses the ones above it. The list comes last and is destroyed first, while the
    // model and owner it points to still exist.
    guitest::HostWindow host{400, 300};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
    Owner owner{&parent};
    FakeListModel model;
    ItemList list;
};

}  // namespace

TEST_F(ItemListTest, AttachHoldsWholeRowsAndTheDefaultColoursDeriveFromTheSelection)
{
    attach(200);
    const int pitch = list.rowPitch();
    RECT r{};
    GetClientRect(list.hwnd(), &r);
    // The 4 is the margin of 2 above and below. With a pitch of 16, 196 / 16 gives 12 rows, and
    // the client area is 12 * 16 + 4 = 196 high, with no part of a row left over.
    EXPECT_EQ(list.rowsPerPage(), (200 - 4) / pitch);
    EXPECT_EQ((r.bottom - 4) % pitch, 0);
    EXPECT_EQ(GetDlgCtrlID(list.hwnd()), 10);
    // Attaching registers the list with the model, and exactly once.
    EXPECT_EQ(model.listeners.size(), 1u);
    EXPECT_EQ(list.colour(ItemList::unfocusedSelectionColour), 0xBD5649u);
    EXPECT_EQ(list.colour(ItemList::cursorColour), 0xBD756Cu);
    // Only the first and fourth colours are given. The alternate colour follows the first, each
    // channel going from 32 down to 22, and the unfocused selection is the fourth with less
    // saturation.
    list.setColours(0x202020, ItemList::keepColour, ItemList::keepColour, 0x0000FF, ItemList::keepColour);
    EXPECT_EQ(list.colour(ItemList::alternateColour), 0x161616u);
    EXPECT_EQ(list.colour(ItemList::unfocusedSelectionColour), adjustColourSaturation(0x0000FF, -0.3f));
}

TEST_F(ItemListTest, KeysMoveTheCursorAndSelectWhatTheyReach)
{
    attach();
    struct Step
    {
        WPARAM key;
        int row;
    };
    // The steps build on each other. With no cursor yet, Down lands on row 0; moves past either
    // end stop there, so Page Down from 0 stops at 7. 'I' goes to the next row whose name starts
    // with that letter, which from row 0 is row 1.
    for (const Step& s :
         {Step{VK_DOWN, 0}, Step{VK_UP, 0}, Step{VK_NEXT, 7}, Step{VK_DOWN, 7}, Step{VK_HOME, 0},
          Step{'I', 1}, Step{VK_END, 7}, Step{VK_UP, 6}, Step{VK_UP, 5}, Step{VK_PRIOR, 0}}) {
        key(s.key);
        EXPECT_EQ(list.cursorRow(), s.row) << "key " << s.key;
        EXPECT_EQ(list.selectionRow(), s.row);
    }
    for (int i = 0; i < 5; ++i)
        key(VK_DOWN);
    key(VK_NEXT);  // from row 5 of 8
    EXPECT_EQ(list.selectionRow(), 7);
    // Moving by key replaces the marks with the row reached instead of adding to them.
    EXPECT_EQ(list.marked(), std::set<int>{7});
    EXPECT_EQ(owner.selections.back(), (std::pair<int, int>{7, Controls::selectBecameSelected}));
    EXPECT_EQ(model.selected.back(), 7);

    // A folder row that does not select on the cursor: the move deselects.
    model.items[6].selectOnCursor = false;
    // Goes from row 7 to item 6, which refuses selection. The old selection is dropped rather than
    // left on row 7, and the model hears of it once.
    key(VK_UP);
    EXPECT_EQ(list.selectionRow(), -1);
    EXPECT_TRUE(list.marked().empty());
    EXPECT_EQ(model.deselectCalls, 1);
}

TEST_F(ItemListTest, EnterOnTheSelectedRowActivatesIt)
{
    attach();
    // Two steps from no cursor select row 1, so the Enter that follows finds its row already
    // selected.
    key(VK_DOWN);
    key(VK_DOWN);
    const std::size_t before = owner.selections.size();
    key(VK_RETURN);
    // The keyboard arrives as mode 2; the double click in the rename test arrives as mode 0.
    EXPECT_EQ(owner.activations, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(owner.selections.size(), before);
    owner.activateAnswer = 2;
    key(VK_SPACE);
    EXPECT_EQ(owner.selections.size(), before + 1);
}

TEST_F(ItemListTest, CtrlAndShiftClicksMarkItemsAndAClickOnAMarkKeepsTheSet)
{
    // A gap in the middle, to show that ranges step over items that cannot be marked.
    model.items[3].selectable = false;
    attach();
    click(1);
    EXPECT_EQ(list.selectionRow(), 1);
    EXPECT_EQ(list.marked(), std::set<int>{1});
    click(1, MK_CONTROL);  // the only mark goes, and the selection with it
    EXPECT_TRUE(list.marked().empty());
    EXPECT_EQ(list.selectionRow(), -1);
    // On an empty set a Ctrl click marks and also selects. The next one adds item 2 but leaves the
    // selection on 1, which stays the start of the Shift range.
    click(1, MK_CONTROL);
    click(2, MK_CONTROL);
    EXPECT_EQ(list.marked(), (std::set<int>{1, 2}));
    EXPECT_EQ(list.selectionRow(), 1);
    click(5, MK_SHIFT);  // from the selection: only the markable ones
    EXPECT_EQ(list.marked(), (std::set<int>{1, 2, 4, 5}));
    EXPECT_EQ(list.selectionRow(), 1);
    click(0);
    click(0, MK_SHIFT);  // a range of one
    EXPECT_EQ(list.marked(), std::set<int>{0});

    // The range runs from the selected item 0 to 6 and again leaves out 3.
    click(6, MK_SHIFT);
    press(4);  // on a marked item: the set stays, ready to be dragged
    EXPECT_EQ(list.marked(), (std::set<int>{0, 1, 2, 4, 5, 6}));
    // Sends the drag timer's message by hand, so the test does not have to wait for the delay.
    list.sendMessage(WM_TIMER, ItemList::dragTimerId, 0);
    ASSERT_EQ(owner.drags.size(), 1u);
    EXPECT_EQ(owner.drags[0], (std::set<int>{0, 1, 2, 4, 5, 6}));
    list.sendMessage(WM_LBUTTONUP, 0, pointOfRow(4));  // a plain release ends with the pressed item only
    EXPECT_EQ(list.marked(), std::set<int>{4});
    EXPECT_EQ(list.selectionRow(), 4);
}

TEST_F(ItemListTest, APressReleasedBeforeTheDragDelayDragsNothing)
{
    attach();
    click(2);
    // Timer messages arrive only while messages are pumped, so the wait has to pump. The click's
    // own release must have ended its timer, and 400 ms pass without a drag.
    EXPECT_FALSE(guitest::pumpUntil([&] { return !owner.drags.empty(); }, std::chrono::milliseconds(400)));
    press(3);
    // The long limit only allows for a slow machine; the wait ends as soon as the drag is
    // reported.
    EXPECT_TRUE(guitest::pumpUntil([&] { return !owner.drags.empty(); }, std::chrono::milliseconds(2000)));
    list.sendMessage(WM_LBUTTONUP, 0, pointOfRow(3));
}

TEST_F(ItemListTest, AQuickRightClickSelectsTheBackRow)
{
    using namespace std::chrono_literals;
    std::chrono::nanoseconds now = 1s;
    // Time stands still unless the test moves it. The lambda refers to a local variable, so it
    // must not be called after the test body; TearDown removes it before the list is destroyed.
    ui::env::setClockOverride([&] { return now; });
    model.leading = FakeListModel::named({".."});
    attach();
    auto rightClick = [&](std::chrono::nanoseconds held) {
        // Row 4 is clicked each time although the back row is row 0: the place of the click does
        // not matter, only how long the button is held.
        list.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, pointOfRow(4));
        now += held;
        list.sendMessage(WM_RBUTTONUP, 0, pointOfRow(4));
    };
    rightClick(100ms);
    EXPECT_TRUE(owner.selections.empty());  // no back row
    model.back = 0;
    // Held too long. 200 ms is refused and 150 ms below is accepted, so the limit lies between the
    // two.
    rightClick(200ms);
    EXPECT_TRUE(owner.selections.empty());
    rightClick(150ms);
    EXPECT_EQ(owner.selections, (std::vector<std::pair<int, int>>{{0, Controls::selectBecameSelected}}));
    // The model counts without leading rows: row 0 minus the one leading row gives -1.
    EXPECT_EQ(model.selected, std::vector<int>{-1});
}

TEST_F(ItemListTest, TheWheelScrollsTowardLaterRowsAndNeverPastTheEnd)
{
    attach(100);
    // Two rows more than a page, so the first visible row can only be 0, 1 or 2. The items are
    // replaced directly, which is why the list is told on the next line.
    model.items = FakeListModel::numbered(list.rowsPerPage() + 2);
    list.onListModelChanged(&model, Controls::listReset, false);
    list.sendMessage(WM_MOUSEMOVE, 0, pointOfRow(1));
    list.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), 0);  // toward the user: later rows
    EXPECT_EQ(list.firstVisibleRow(), 1);  // three rows halved to the one that lies below the page
    EXPECT_EQ(list.cursorRow(), 2);        // the cursor keeps its place on the screen
    list.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(list.firstVisibleRow(), 2);
    // Already at the last possible first row, so another notch changes nothing.
    list.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(list.firstVisibleRow(), 2);
    list.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
    EXPECT_EQ(list.firstVisibleRow(), 0);
    Controls::setWheelDownPositive(Controls::WheelTarget::Lists, false);
    // A notch away from the user, which led to earlier rows before the direction was switched, now
    // leads to later ones.
    list.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(list.firstVisibleRow(), 1);
    // Row 1 is on top and the range is 0 to 2, so one row fits either way. A step of two is
    // refused as a whole, not shortened.
    EXPECT_TRUE(list.canScrollBy(-1));
    EXPECT_FALSE(list.canScrollBy(-2));
    EXPECT_TRUE(list.canScrollBy(1));
    EXPECT_FALSE(list.canScrollBy(2));
}

TEST_F(ItemListTest, RenamingGoesThroughTheSharedEditAndReportsOnlyAChange)
{
    attach();
    click(2);
    struct Case
    {
        const char* typed;  // null: leave the text
        WPARAM endKey;
        bool reported;
    };
    // The owner only records a rename and does not change the model, so each pass starts with
    // "Item 2" again. The last case shows that Enter on unchanged text reports nothing.
    for (const Case& c : {Case{"Bright pad", VK_RETURN, true}, Case{"Dull pad", VK_ESCAPE, false},
                          Case{nullptr, VK_RETURN, false}}) {
        key(VK_F2);
        ASSERT_NE(list.renameBox().hwnd(), nullptr);
        EXPECT_EQ(list.renamingItem(), 2);
        EXPECT_EQ(list.renameBox().getWindowText(), "Item 2");
        EXPECT_EQ(GetFocus(), list.renameBox().hwnd());
        if (c.typed != nullptr)
            list.renameBox().setWindowText(c.typed);
        owner.renames.clear();
        // The key goes to the box, not the list. As the box closes, the list hears of it, reports
        // a changed name and forgets the item being renamed.
        list.renameBox().sendMessage(WM_KEYDOWN, c.endKey, 1);
        EXPECT_EQ(list.renameBox().hwnd(), nullptr);
        EXPECT_EQ(list.renamingItem(), -1);
        EXPECT_EQ(owner.renames.size(), c.reported ? 1u : 0u);
    }
    // A double click that the owner answers with 1 starts a rename too; one the model forbids does not.
    owner.activateAnswer = 1;
    click(3);
    list.sendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, pointOfRow(3));
    EXPECT_EQ(owner.activations.back(), (std::pair<int, int>{3, 0}));
    EXPECT_EQ(list.renamingItem(), 3);
    // Closes the shared box first, so that the check after F2 can only see a box opened by that
    // key.
    list.renameBox().cancel();
    model.editable = false;
    key(VK_F2);
    EXPECT_EQ(list.renameBox().hwnd(), nullptr);
}

TEST_F(ItemListTest, AnEventFromAWorkerThreadResetsTheListOnItsOwnThread)
{
    model.items = FakeListModel::numbered(40);
    attach(100);
    // The first Down lands on row 0, so thirty of them end on row 29.
    for (int i = 0; i < 30; ++i)
        key(VK_DOWN);
    // The selection is already on row 29, so this marks a range of one. Its real purpose is to
    // make the mouse the last input, which decides where the reset leaves the cursor.
    click(29, MK_SHIFT);
    ASSERT_GT(list.firstVisibleRow(), 0);
    const std::size_t marked = list.marked().size();
    std::thread scan([&] { model.replaceItems(FakeListModel::numbered(5), Controls::listRefresh, true); });
    // Joining first means the model is no longer being changed when the test reads on. No messages
    // are pumped in between, so the list has not reacted yet.
    scan.join();
    EXPECT_EQ(list.marked().size(), marked);  // nothing touched off the GUI thread
    // Pumping lets the waiting change run on the list's own thread. There the refresh acts as a
    // full reset: scroll position, selection and marks all go.
    ASSERT_TRUE(guitest::pumpUntil([&] { return list.firstVisibleRow() == 0; }));
    EXPECT_EQ(list.selectionRow(), -1);
    EXPECT_TRUE(list.marked().empty());
    EXPECT_EQ(list.cursorRow(), -1);  // the last input was the mouse

    // Makes the keyboard the last input, so the next reset puts the cursor on row 0 instead of
    // removing it.
    key(VK_DOWN);
    list.onListModelChanged(&model, Controls::listReset, false);
    EXPECT_EQ(list.cursorRow(), 0);  // after the keyboard
    // A refresh on the GUI thread keeps the selection.
    key(VK_DOWN);
    list.onListModelChanged(&model, Controls::listRefresh, false);
    // The reset left the cursor on row 0, so Down reached row 1, and the refresh leaves it
    // selected. The contents change that follows drops it.
    EXPECT_EQ(list.selectionRow(), 1);
    list.onListModelChanged(&model, Controls::listContentsChanged, false);
    EXPECT_EQ(list.selectionRow(), -1);
}

TEST_F(ItemListTest, DeletingTheSelectedLastRowSelectsTheNewLastRow)
{
    attach();
    key(VK_END);
    // The owner removes the item during the call, and true tells the list that something was
    // deleted.
    owner.onDeleteDo = [&] {
        model.items.pop_back();
        return true;
    };
    list.sendMessage(WM_KEYUP, VK_DELETE, 1);
    EXPECT_EQ(owner.deleted, std::vector<std::set<int>>{{7}});
    // Row 7 no longer exists with seven items left, so the selection moves to 6.
    EXPECT_EQ(list.selectionRow(), 6);
    model.editable = false;
    list.sendMessage(WM_KEYUP, VK_DELETE, 1);
    // With a model that forbids editing the owner is not even asked, so the count stays at 1.
    EXPECT_EQ(owner.deleted.size(), 1u);
}

// "&" in a name is a character, never a mnemonic mark: a lone one shows, and two show twice its
// ink.
TEST_F(ItemListTest, AmpersandsInNamesAreShownAsTheyAre)
{
    model.items = FakeListModel::named({"&&", "x"});
    attach(100);
    auto firstRowInk = [this] {
        const guitest::Shot shot(list.hwnd());
        // Measures the first row only, inside the margin of 2, so the second name adds no ink.
        return shot.ink(RECT{2, 2, shot.width - 2, 2 + list.rowPitch()});
    };
    const int pair = firstRowInk();
    model.items[0].text = "&";
    const int lone = firstRowInk();
    EXPECT_GT(lone, 0);
    // Read as a mnemonic mark, "&&" would be drawn as a single sign with the same ink as the lone
    // one. Half as much again is enough to tell them apart without asking for an exact double.
    EXPECT_GT(pair, lone * 3 / 2);
}

TEST_F(ItemListTest, ScreenshotWithMarksAndSelection)
{
    // Two leading rows shift the items, so item i is shown in row i + 2. The clicks on rows 3 to 5
    // mark items 1 to 3, and row 8 is item 6.
    model.leading = FakeListModel::named({"..", "Factory"});
    model.items =
        FakeListModel::named({"Glass bells", "Warm pad", "Bass 7", "Brass", "E. piano", "Clav", "Organ"});
    for (int i = 0; i < 7; ++i) {
        model.items[i].number = i + 1;
        model.items[i].detail = i % 2 != 0 ? "4 parts" : "1 part";
        model.items[i].shaded = i >= 5;
    }
    model.items[1].suffix = " *";
    model.items[4].highlighted = true;
    model.items[6].enabled = false;
    model.numbers = true;
    model.columns = 2;
    attach(150);
    click(3);
    click(5, MK_SHIFT);
    list.sendMessage(WM_MOUSEMOVE, 0, pointOfRow(8));
    // Marked rows have another colour without the focus, so the list must have it before the
    // pixels are taken.
    SetFocus(list.hwnd());
    UpdateWindow(list.hwnd());
    guitest::pump();
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = guitest::capturePixels(list.hwnd(), w, h);
    const int pitch = list.rowPitch();
    // Index of a pixel at half the row's height, 60 pixels in from the right edge. With a pitch of
    // 16, row 4 is read at y = 2 + 64 + 8 = 74.
    auto at = [&](int row) { return pixels[(2 + row * pitch + pitch / 2) * w + w - 60]; };
    // Exact colours are compared at the design scale only; the ink check below runs at any scale.
    if (guitest::atDesignScale()) {
        EXPECT_EQ(at(4), guitest::screenOf(0xBD2A17));  // marked, focused
        EXPECT_EQ(at(6), guitest::screenOf(0xDB4835));  // the current item
        EXPECT_EQ(at(8), guitest::screenOf(0xBD756C));  // under the cursor
        EXPECT_EQ(at(2), guitest::screenOf(0xC8B4B4));
    }
    const guitest::Shot shot(list.hwnd());
    EXPECT_FALSE(shot.save("ItemList").empty());
    // The names and details are written in the rows at every scale.
    EXPECT_GT(shot.ink(RECT{2, 2, shot.width / 2, 2 + 7 * pitch}, 40), 60);
}

TEST_F(ItemListTest, MarksOfItemsThatVanishedNeverReachTheOwner)
{
    attach();
    click(4);
    click(7, MK_SHIFT);
    // Pressing on a marked item keeps all four marks, 4 to 7, ready for the drag.
    press(4);
    // Leaves items 0 to 5. The list has had no notice and still holds marks for 6 and 7, so it has
    // to drop them when it hands the set to the owner.
    model.items.resize(6);  // gone before the model told anyone
    list.sendMessage(WM_TIMER, ItemList::dragTimerId, 0);
    ASSERT_EQ(owner.drags.size(), 1u);
    EXPECT_EQ(owner.drags[0], (std::set<int>{4, 5}));
    // Shift is held at the release because a plain one would reduce the marks to item 4, and the
    // delete below would then report only that.
    list.sendMessage(WM_LBUTTONUP, MK_SHIFT, pointOfRow(4));
    list.sendMessage(WM_KEYUP, VK_DELETE, 1);
    EXPECT_EQ(owner.deleted, (std::vector<std::set<int>>{{4, 5}}));
}

TEST_F(ItemListTest, TheScrollBarShowsOnlyForMoreRowsThanAPageAndMovesTheFirstRow)
{
    attach(100);
    auto barShown = [&] { return (GetWindowLongPtrA(list.hwnd(), GWL_STYLE) & WS_VSCROLL) != 0; };
    // How many rows fit depends on the row height, so the expectation is worked out rather than
    // fixed.
    EXPECT_EQ(barShown(), 8 > list.rowsPerPage());
    model.items = FakeListModel::numbered(40);
    list.onListModelChanged(&model, Controls::listContentsChanged, false);
    ASSERT_TRUE(barShown());
    // The highest first row that still fills the page: with 6 rows to a page it would be 40 - 6 =
    // 34.
    const int lastFirst = 40 - list.rowsPerPage();
    struct Step
    {
        int code, position, first;
    };
    // Each step starts where the last one ended. A page step is ten rows, whatever the page holds,
    // and a thumb position of 99 is cut to the last first row. Scroll codes end at 8, so 9 is
    // unknown and must leave the list where it is.
    for (const Step& s : {Step{SB_PAGEDOWN, 0, 10}, Step{SB_LINEDOWN, 0, 11}, Step{SB_LINEUP, 0, 10},
                          Step{SB_BOTTOM, 0, lastFirst}, Step{SB_PAGEUP, 0, lastFirst - 10},
                          Step{SB_THUMBTRACK, 7, 7}, Step{SB_THUMBPOSITION, 1, 1},
                          Step{SB_THUMBPOSITION, 99, lastFirst}, Step{9, 3, lastFirst}, Step{SB_TOP, 0, 0}}) {
        // The thumb position travels in the upper half of wParam, beside the code.
        list.sendMessage(WM_VSCROLL, MAKEWPARAM(s.code, s.position), 0);
        EXPECT_EQ(list.firstVisibleRow(), s.first) << "code " << s.code;
    }
    SCROLLINFO info{};
    // GetScrollInfo relies on the size being filled in beforehand.
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    GetScrollInfo(list.hwnd(), SB_VERT, &info);
    // The range ends at the last first row, not at the number of items, so a thumb position is
    // directly the row to show on top.
    EXPECT_EQ(info.nMax, lastFirst);
}
