/*
 * Drives a real popup list window with window messages and checks which row is hot, where the
 * window lies and what its client is told. The fixture joins a host window, an owner that is both
 * the popup's client and the source of its model, a fake model and the popup itself. A test fills
 * the model, opens the popup and then sends keys, mouse, wheel or timer messages. Row numbers read
 * from the popup count the leading rows, while the index handed to the owner does not. Rows are 18
 * pixels high, so window positions can be worked out by hand.
 */
#include "../../controls/FakeListModel.h"
#include "../GuiTestSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/lists/PopupList.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Controls::PopupChoice;
using Controls::PopupList;

// The popup with its drag feed and its state open to the tests.
class TestPopup : public PopupList
{
public:
    using PopupList::isDragging;
    // What the raw mouse device reports for a relative vertical movement.
    void dragBy(long dy)
    {
        // Zero initialisation leaves the horizontal movement at 0, and calling the handler
        // directly keeps the test independent of a real device.
        RAWMOUSE mouse{};
        mouse.usFlags = MOUSE_MOVE_RELATIVE;
        mouse.lLastY = dy;
        onRawMouse(mouse);
    }
};

// An owner that records what the popup tells it.
class Owner : public Controls::CustomWnd, public Controls::PopupClient
{
public:
    Owner() : CustomWnd(0, nullptr, 0) {}
    ui::Wnd* ownerWindow() override { return this; }
    Controls::ListModel* getModel(std::uint64_t) override { return model; }
    // The index is negative for a leading row: with one such row, choosing it gives -1. The answer
    // decides whether the popup stays; a default one lets it close.
    PopupChoice onItemChosen(std::uint64_t key, int itemRow) override
    {
        chosen.push_back(itemRow);
        return answer;
    }
    void onPopupClosed() override { ++closed; }

    // Not owned: SetUp points it at the fixture's model before a popup is opened.
    Controls::ListModel* model = nullptr;
    PopupChoice answer;
    std::vector<int> chosen;
    int closed = 0;
};

class PopupListTest : public ::testing::Test
{
protected:
    static constexpr int rowHeight = 18;
    void SetUp() override
    {
        owner.model = &model;
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
        // owner having a window.
        ASSERT_TRUE(owner.createEx(0, owner.className(), "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 150, 40},
                                   host.hwnd(), 1));
        popup.setColours(0xE0E0E0, 0xC8C8C8, 0x202020, 0xBD2A17, 0x808080);
        popup.setRowLayout(0, 1, 0, 0, false);
        // Reports every key as up, so that keys really held on the machine cannot change a result.
        ui::env::setKeyStateOverride([](int) { return false; });
    }
    // The overrides, the wheel preference and the cursor clip outlive the fixture object. This
    // also runs after a failed assertion, so a test that stops in mid-drag does not leave the
    // cursor confined for the next one.
    void TearDown() override
    {
        popup.forgetClient(&owner);
        ui::env::setKeyStateOverride(nullptr);
        ui::env::setClockOverride(nullptr);
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
        ClipCursor(nullptr);
    }
    // rowsEachSide limits the rows shown above and below the anchored one; 0 sets no such limit. A
    // failed assertion leaves only this helper, and the calling test goes on with the failure
    // recorded.
    void open(int index, int rowsEachSide, POINT anchor = POINT{300, 400})
    {
        popup.openWithFontSize(0, &owner, anchor, SIZE{120, rowHeight}, RECT{0, 0, 0, 0}, index, rowsEachSide,
                               90, 0, false);
        ASSERT_TRUE(popup.isOpen());
    }
    RECT windowRect()
    {
        RECT r{};
        GetWindowRect(popup.hwnd(), &r);
        return r;
    }
    void key(WPARAM vk) { popup.sendMessage(WM_KEYDOWN, vk, 1); }

    // Members are destroyed in reverse order: the popup goes before the model and the owner it
    // works with, and the host window goes last.
    guitest::HostWindow host{400, 200};
    Owner owner;
    FakeListModel model;
    TestPopup popup;
};

}  // namespace

TEST_F(PopupListTest, TheAnchoredRowStaysAtTheAnchorWithRowsAroundIt)
{
    struct Case
    {
        int items, index, eachSide;
        int rowsAbove, rowsShown;
    };
    // The rows shown run from index - eachSide to index + eachSide, cut at the ends of the list.
    // Index 19 of 20 with 3 on each side shows rows 16 to 19: four rows, three of them above the
    // anchor, so the top is 400 - 3 * 18 = 346.
    for (const Case& c :
         {Case{20, 0, 3, 0, 4}, Case{20, 19, 3, 3, 4}, Case{5, 2, 0, 2, 5}, Case{20, 10, 3, 3, 7}}) {
        SCOPED_TRACE(c.items * 100 + c.index);
        model.items = FakeListModel::numbered(c.items);
        open(c.index, c.eachSide);
        const RECT r = windowRect();
        EXPECT_EQ(r.top, 400 - c.rowsAbove * rowHeight);
        EXPECT_EQ(r.bottom - r.top, c.rowsShown * rowHeight);
        EXPECT_EQ(r.left, 300);
        EXPECT_EQ(r.right - r.left, 120 + 2);  // the scroll indicator's strip
        EXPECT_EQ(popup.anchorRow(), c.index);
        key(VK_ESCAPE);
        EXPECT_FALSE(popup.isOpen());
    }
}

TEST_F(PopupListTest, APopupOpenedNearTheScreensEdgeStaysOnTheScreen)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    model.items = FakeListModel::numbered(30);
    // The anchors push against the right and bottom edges, then the left and top ones, then the
    // middle of the height. Row 15 wants 15 * 18 = 270 pixels above it, where the second anchor
    // has 3.
    for (POINT anchor :
         {POINT{screenWidth - 20, screenHeight - 5}, POINT{-40, 3}, POINT{5, screenHeight / 2}}) {
        SCOPED_TRACE(anchor.y);
        open(15, 0, anchor);
        const RECT r = windowRect();
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, screenWidth);
        EXPECT_LE(r.bottom, screenHeight);
        // Fitting to the screen must not shrink the list to the anchored row alone.
        EXPECT_GT(r.bottom - r.top, rowHeight);
    }
}

TEST_F(PopupListTest, KeysMoveTheHotRowAndEnterChoosesIt)
{
    model.leading = FakeListModel::named({"Up"});
    model.leading[0].enabled = false;
    model.items = FakeListModel::named({"Alpha", "Beta", "Gamma", "Delta", "Beryl", "Zeta"});
    model.items[2].enabled = false;
    open(0, 0);  // item 0 is row 1
    EXPECT_EQ(popup.hotRow(), 1);
    struct Step
    {
        WPARAM key;
        int hotRow;
    };
    // The rows are Up 0, Alpha 1, Beta 2, Gamma 3, Delta 4, Beryl 5 and Zeta 6, and each step
    // starts where the last one ended. Arrows skip the disabled item Gamma but do reach the
    // disabled leading row. A letter searches onward from the hot row and wraps: B from 6 finds 2,
    // then 5. Q matches nothing and stays, and G lands on Gamma although it is disabled.
    for (const Step& s : {Step{VK_UP, 0},                      // onto a disabled leading row
                          Step{VK_DOWN, 1}, Step{VK_DOWN, 2},  //
                          Step{VK_DOWN, 4},                    // over the disabled item
                          Step{VK_HOME, 0}, Step{VK_END, 6}, Step{VK_DOWN, 6}, Step{VK_PRIOR, 0},
                          Step{VK_NEXT, 6}, Step{'B', 2}, Step{'B', 5}, Step{'Q', 5}, Step{'G', 3}}) {
        key(s.key);
        EXPECT_EQ(popup.hotRow(), s.hotRow) << "key " << s.key;
    }
    EXPECT_EQ(popup.getWindowText(), "Gamma");
    key(VK_RETURN);  // a disabled item is not chosen
    EXPECT_TRUE(owner.chosen.empty());
    EXPECT_TRUE(popup.isOpen());
    // From Gamma back to Beta at row 2, which the owner receives as 2 - 1 = 1.
    key(VK_UP);
    key(VK_RETURN);
    EXPECT_EQ(owner.chosen, std::vector<int>{1});  // counted without the leading row
    EXPECT_FALSE(popup.isOpen());
    EXPECT_EQ(owner.closed, 1);
}

TEST_F(PopupListTest, TheWheelAtTheLastRowMovesNothingButArmsTheRelease)
{
    model.items = FakeListModel::numbered(4);
    open(3, 3);
    popup.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);  // downward: toward later rows
    EXPECT_EQ(popup.hotRow(), 3);
    EXPECT_TRUE(owner.chosen.empty());
    popup.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(owner.chosen, std::vector<int>{3});

    // A plain release (the click that opened the popup) leaves it open; the wheel upward moves
    // the rows, with the other direction preference too.
    open(3, 3);
    popup.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(popup.isOpen());
    Controls::setWheelDownPositive(Controls::WheelTarget::Lists, false);
    // The same delta as in the first half now means toward earlier rows. Row 2 becomes the
    // anchored one and must lie at y 400, so the window's top moves down from 346 to 364.
    popup.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    EXPECT_EQ(popup.hotRow(), 2);
    EXPECT_EQ(windowRect().top, 400 - 2 * rowHeight);
}

TEST_F(PopupListTest, AHeldPressDragsTheRowsPastTheAnchor)
{
    model.items = FakeListModel::numbered(10);
    open(2, 3);
    popup.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Sending the timer message by hand starts the drag without waiting out a held press.
    popup.sendMessage(WM_TIMER, TestPopup::pressTimerId, 0);
    ASSERT_TRUE(popup.isDragging());
    // 35 pixels fall short of the 36 that make a step. The single pixel after them completes it,
    // because travel adds up over separate reports.
    popup.dragBy(2 * rowHeight - 1);  // two row heights of travel per row
    EXPECT_EQ(popup.hotRow(), 2);
    popup.dragBy(1);
    EXPECT_EQ(popup.hotRow(), 3);
    // 72 pixels are two more steps, from row 3 to 5. Rows 2 to 8 then show, three of them above
    // the anchor.
    popup.dragBy(4 * rowHeight);
    EXPECT_EQ(popup.anchorRow(), 5);
    EXPECT_EQ(windowRect().top, 400 - 3 * rowHeight);
    popup.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(popup.isDragging());
    EXPECT_EQ(owner.chosen, std::vector<int>{5});
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, 1);  // the cursor is free again

    // Released without a step: the popup stays open.
    open(2, 3);
    popup.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    popup.sendMessage(WM_TIMER, TestPopup::pressTimerId, 0);
    popup.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(popup.isOpen());
    EXPECT_EQ(owner.chosen.size(), 1u);

    // Another window takes the mouse mid-drag: the cursor is freed and the release chooses nothing.
    open(2, 3);
    popup.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    popup.sendMessage(WM_TIMER, TestPopup::pressTimerId, 0);
    popup.dragBy(2 * rowHeight);
    ASSERT_EQ(popup.hotRow(), 3);
    // SetCapture notifies the window that loses the mouse before it returns, so the drag's end can
    // be checked at once, without pumping messages.
    SetCapture(owner.hwnd());
    EXPECT_FALSE(popup.isDragging());
    EXPECT_FALSE(popup.isRawDragRunning());
    GetClipCursor(&clip);
    EXPECT_GT(clip.right - clip.left, 1);
    ReleaseCapture();
    popup.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Row 3 was hot when the capture went, yet the count still holds just the choice made by the
    // first drag.
    EXPECT_EQ(owner.chosen.size(), 1u);
}

TEST_F(PopupListTest, AQuickRightClickActivatesTheBackRow)
{
    using namespace std::chrono_literals;
    std::chrono::nanoseconds now = 1s;
    // The clock reads now by reference, so adding to it between press and release gives an exact
    // hold time without sleeping.
    ui::env::setClockOverride([&] { return now; });
    model.leading = FakeListModel::named({".."});
    model.items = FakeListModel::numbered(3);
    open(1, 3);
    auto rightClick = [&](std::chrono::nanoseconds held) {
        popup.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, 0);
        now += held;
        popup.sendMessage(WM_RBUTTONUP, 0, 0);
    };
    rightClick(100ms);  // no back row
    EXPECT_TRUE(owner.chosen.empty());
    model.back = 0;
    rightClick(200ms);
    EXPECT_TRUE(owner.chosen.empty());
    // The limit is exclusive: 200 ms is too long, one nanosecond less counts. The back row is row
    // 0, a leading row, so the owner receives 0 - 1 = -1.
    rightClick(199'999'999ns);
    EXPECT_EQ(owner.chosen, std::vector<int>{-1});
}

TEST_F(PopupListTest, AChoiceThatReplacesTheRowsKeepsThePopupOpen)
{
    model.items = FakeListModel::numbered(6);
    open(1, 3);
    // This answer keeps the popup open and gives 4 for both rows, so the current and the hot row
    // both move from 1 to 4.
    owner.answer = PopupChoice{PopupChoice::keepOpen, 4, 4};
    key(VK_RETURN);
    EXPECT_TRUE(popup.isOpen());
    EXPECT_EQ(popup.currentRow(), 4);
    EXPECT_EQ(popup.hotRow(), 4);
    // The pointer leaving the freshly filled list does not close it.
    popup.sendMessage(WM_MOUSELEAVE);
    popup.sendMessage(WM_TIMER, TestPopup::leaveTimerId, 0);
    EXPECT_FALSE(popup.isOpen());  // a timer that fires anyway still closes it
}

TEST_F(PopupListTest, RowsRemovedOnAWorkerThreadNeverLeaveAStaleRow)
{
    model.items = FakeListModel::numbered(20);
    open(15, 3);
    std::thread scan(
        [&] { model.replaceItems(FakeListModel::numbered(4), Controls::listContentsChanged, true); });
    // After the join the model's change is complete, but this thread has handled no message yet.
    // That makes the old hot row below a certain result and not a race.
    scan.join();
    EXPECT_EQ(popup.hotRow(), 15);  // nothing touched off the GUI thread
    // Pumping lets the popup take in the change. Row 15 is past the end of a four-row list and
    // falls back to the last row, 3.
    ASSERT_TRUE(guitest::pumpUntil([&] { return popup.hotRow() == 3; }));
    EXPECT_EQ(popup.anchorRow(), 3);
    EXPECT_EQ(windowRect().bottom - windowRect().top, 4 * rowHeight);
    key(VK_RETURN);
    EXPECT_EQ(owner.chosen, std::vector<int>{3});
}

TEST_F(PopupListTest, MouseMovesWithinARowHeightMakeTheRowHot)
{
    model.items = FakeListModel::numbered(10);
    open(5, 3);  // rows 2..8 show
    // The row under the pointer is the first one shown plus y / 18, here 2 + 0.
    popup.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 2));
    EXPECT_EQ(popup.hotRow(), 2);
    popup.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 3 * rowHeight + 2));
    EXPECT_EQ(popup.hotRow(), 2) << "a jump of a whole row or more is the window moving under the cursor";
    // y 69 is 13 pixels from the ignored move at 56 but 67 from the one at 2. It counts as a small
    // move only because the ignored one was still remembered as the last position.
    popup.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 4 * rowHeight - 3));
    EXPECT_EQ(popup.hotRow(), 5);
    popup.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 4 * rowHeight + 4));
    EXPECT_EQ(popup.hotRow(), 6);
}

// Right after the list opens the pointer has not hovered yet (or its first move jumped, which the
// hover takes for the window moving): a click still chooses the row under the pointer.
TEST_F(PopupListTest, AClickChoosesTheRowUnderThePointerWithoutAHoverFirst)
{
    model.items = FakeListModel::numbered(10);
    struct Case
    {
        const char* name;
        bool bJumpFirst;
    };
    for (const Case& c : {Case{"no move", false}, Case{"a jump", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's owner, so the first case's choice has to go.
        owner.chosen.clear();
        open(5, 3);  // rows 2..8 show
        // y is 5 * 18 + 4 = 94, the sixth row shown, and 2 + 5 = 7.
        const LPARAM overRow7 = MAKELPARAM(10, 5 * rowHeight + 4);
        if (c.bJumpFirst)
            popup.sendMessage(WM_MOUSEMOVE, 0, overRow7);
        popup.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, overRow7);
        popup.sendMessage(WM_LBUTTONUP, 0, overRow7);
        EXPECT_EQ(owner.chosen, std::vector<int>{7});
    }
}

TEST_F(PopupListTest, ScreenshotOfAnOpenList)
{
    model.leading = FakeListModel::named({"Back"});
    model.items =
        FakeListModel::named({"Sine", "Saw up", "Saw down", "Square", "Triangle", "Noise", "Sample && hold"});
    model.items[3].enabled = false;
    model.items[1].number = 2;
    model.numbers = true;
    // Item 2 is row 3 behind the one leading row, which is where the pixel check below looks: y =
    // 3 * 18 + 9 = 63.
    open(2, 0, POINT{40, 200});
    popup.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 5 * rowHeight + 3));
    UpdateWindow(popup.hwnd());
    guitest::pump();
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = guitest::capturePixels(popup.hwnd(), w, h);
    // 120 pixels of rows and the 2-pixel strip. The width must be right before it is used to index
    // the pixels, which are stored row by row.
    ASSERT_EQ(w, 122);
    // The current row is filled with the highlight colour, right of its text.
    EXPECT_EQ(pixels[(3 * rowHeight + rowHeight / 2) * w + 115], guitest::screenOf(0xBD2A17));
    EXPECT_FALSE(guitest::saveScreenshot(popup.hwnd(), "PopupList").empty());
}
