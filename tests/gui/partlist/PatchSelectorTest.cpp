// The patch selector over a real library on a temporary folder, driven by messages: the press held
// for 200 ms that opens the library's list, the wheel that steps through the patches, the rename
// in place, the accessible names, and the name following changes made on other threads.

#include "../FakeEditorCommands.h"
#include "../GuiTestSupport.h"

#include "../../editor/LibraryModelFixture.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/InPlaceEdit.h"
#include "editor/PatchSelector.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using Editor::PatchSelector;
using namespace std::chrono_literals;

// Gives the tests a scanned library, a fake receiver for the editor's commands and a real host
// window. The selectors a test makes belong to the fixture, which destroys their windows before
// the library they point to is torn down.
class PatchSelectorTest : public LibraryModelTest::LibraryModelTestBase
{
protected:
    void SetUp() override
    {
        LibraryModelTestBase::SetUp();
        // The scan has to come first: rootRowOf() looks the folder up among the rows that the scan
        // puts in the tree. The row doubles as the first step of a path in activate().
        scan();
        bank = rootRowOf("Open");
        // The wheel direction is set through free functions and so outlasts the fixture. The old
        // value is kept here and put back in TearDown(), or later tests would run with this one's
        // direction.
        bWheelDownWasPositive = Controls::isWheelDownPositive(Controls::WheelTarget::Lists);
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
    }

    void TearDown() override
    {
        // Windows go first, then the selector objects, then the base's library, because each
        // selector was built with raw pointers to the library and to the commands.
        for (auto& pSelector : selectors)
            pSelector->destroyWindow();
        selectors.clear();
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, bWheelDownWasPositive);
        LibraryModelTestBase::TearDown();
    }

    // Builds a selector and its child window in the host. The part index counts from 0, and -1
    // stands for no part. The rectangle is in design units and is scaled here. The returned
    // reference stays valid when a later call grows the vector, since the vector holds pointers
    // and not the selectors themselves.
    PatchSelector& make(int mode, int part = -1, RECT rect = RECT{20, 20, 220, 40})
    {
        selectors.push_back(std::make_unique<PatchSelector>(mode, pLibrary.get(), &commands, nullptr));
        PatchSelector& selector = *selectors.back();
        selector.setPartIndex(part, false);
        EXPECT_TRUE(selector.createEx(0, selector.className(), "", WS_CHILD | WS_VISIBLE,
                                      guitest::scaled(rect), host.hwnd(), 1));
        return selector;
    }

    // Walks down from the root by child index and loads the patch found there. With {bank, 4} the
    // path takes the bank's row and then its fifth child, the patch "B05".
    void activate(std::initializer_list<int> steps)
    {
        Patch::TreePathT path(library().getRoot());
        for (int step : steps)
            path.descend(step);
        library().activateForEditor(path);
    }

    // The name follows a change through messages, so a check right after the change could still
    // see the old text. Pumping until the text matches gives the message time to arrive, and the
    // result is false if it never does.
    bool showsName(PatchSelector& selector, const std::string& name)
    {
        return guitest::pumpUntil([&] { return selector.getWindowText() == name; });
    }

    // The popup's rows as texts (leading rows, items and trailing rows).
    std::vector<std::string> popupTexts(PatchSelector& selector)
    {
        // Rows run from -leading through the items to the trailing ones. Leading rows keep their
        // negative index, while trailing rows are asked for from 0 again, hence r - items. With
        // two leading rows, text 6 is therefore item 4.
        Controls::ListModel& model = *selector.getModel(0);
        std::vector<std::string> texts;
        const Controls::ExtraRowCounts extra = model.extraRows(0);
        const int items = model.itemCount(0, false);
        for (int r = -extra.leading; r < items + extra.trailing; ++r)
            texts.push_back((r < 0       ? model.extraRow(0, r)
                             : r < items ? model.item(0, r)
                                         : model.extraRow(0, r - items))
                                ->text(0));
        return texts;
    }

    // Moves the real pointer, in screen coordinates. The client position carried by a sent button
    // message does not move it, and a held press opens the list only if the pointer is still over
    // the selector when the time is up.
    void centreCursorOn(HWND hWnd)
    {
        RECT r{};
        GetWindowRect(hWnd, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    int bank = -1;
    bool bWheelDownWasPositive = false;
    guitest::FakeEditorCommands commands;
    guitest::HostWindow host{400, 300};
    // Declared after the host and the commands, so that even without TearDown() the selectors
    // would be destroyed before the things they refer to.
    std::vector<std::unique_ptr<PatchSelector>> selectors;
};

TEST_F(PatchSelectorTest, APressHeldFor200MsOpensTheListAtTheCurrentPatch)
{
    activate({bank, 4});
    PatchSelector& selector = make(PatchSelector::patchMode);
    EXPECT_EQ(selector.getWindowText(), "B05");
    centreCursorOn(selector.hwnd());

    // A quick click opens nothing.
    selector.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    selector.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(selector.isHoldPending());
    // A condition that is never true turns the call into a plain wait with messages running. 300
    // ms is longer than the 200 ms hold, so a timer left running by the quick click would have
    // opened the list by now.
    guitest::pumpUntil([] { return false; }, 300ms);
    EXPECT_FALSE(selector.popup().isOpen());

    // A press whose pointer has left the selector when the time is up opens nothing either.
    selector.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The button stays down here and just the pointer leaves. This separates the check of the
    // pointer's position from the release tested above.
    SetCursorPos(1, 1);
    EXPECT_TRUE(guitest::pumpUntil([&] { return !selector.isHoldPending(); }));
    EXPECT_FALSE(selector.popup().isOpen());

    centreCursorOn(selector.hwnd());
    selector.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The press itself must not open the list. That happens in a later message, which is why the
    // next line pumps.
    EXPECT_FALSE(selector.popup().isOpen());
    ASSERT_TRUE(guitest::pumpUntil([&] { return selector.popup().isOpen(); }));
    selector.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Inside the bank: "go back", the bank's heading, its twelve patches, no command rows.
    EXPECT_EQ(selector.popup().currentRow(), 2 + 4);
    const std::vector<std::string> texts = popupTexts(selector);
    // Two leading rows and twelve patches make 14, which leaves no room for trailing command rows.
    ASSERT_EQ(texts.size(), 14u);
    EXPECT_EQ(texts[1], "Open");
    EXPECT_EQ(texts[6], "B05");

    // Enter on the next row loads it and closes the list; the name follows.
    selector.popup().sendMessage(WM_KEYDOWN, VK_DOWN, 1);
    selector.popup().sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(selector.popup().isOpen());
    EXPECT_TRUE(showsName(selector, "B06"));
    EXPECT_EQ(library().getCurrentPatch()->getName(), "B06");
}

TEST_F(PatchSelectorTest, TheRootEndsWithLoadAndManageAndFoldersKeepTheListOpen)
{
    PatchSelector& selector = make(PatchSelector::patchMode);
    selector.openPopup();
    ASSERT_TRUE(selector.popup().isOpen());
    std::vector<std::string> texts = popupTexts(selector);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "Patches");
    EXPECT_EQ(texts[texts.size() - 2], "Load...");
    EXPECT_EQ(texts.back(), "Manage...");
    // Taken while the list still shows the root. Choosing a folder makes the same model answer
    // with that folder's rows, so a later count would be a different number.
    const int items = selector.model().itemCount(0, false);

    // A folder keeps the list open on its rows, without the command rows.
    Controls::PopupChoice choice = selector.onItemChosen(0, rootRowOf("\\Sub"));
    EXPECT_EQ(choice.action, Controls::PopupChoice::keepOpen);
    texts = popupTexts(selector);
    // The folder has the same two leading rows as the bank, followed by its 28 entries.
    EXPECT_EQ(texts.size(), 2u + 28u);
    EXPECT_EQ(texts[1], "\\Sub");
    // Row -2 is the first of the two leading rows, "go back". The list has to be at the root again
    // before the next choice, or the count taken above would not point at "Load...".
    selector.onItemChosen(0, -2);

    // Trailing rows are chosen by the indexes after the last item: items is "Load..." and items +
    // 1 is "Manage...".
    choice = selector.onItemChosen(0, items);
    EXPECT_EQ(choice.action, Controls::PopupChoice::close);
    EXPECT_EQ(commands.fileDialogs, 1);
    selector.onItemChosen(0, items + 1);
    EXPECT_EQ(commands.patchManagerOpens, 1);
}

TEST_F(PatchSelectorTest, TheWheelStepsThroughPatchesAndPartSelectorsOfOtherPartsStepNothing)
{
    activate({bank, 4});
    PatchSelector& selector = make(PatchSelector::patchMode);
    PatchSelector& otherPart = make(PatchSelector::partMode, 1, RECT{20, 50, 220, 70});
    // With "wheel down is positive" a turn down goes on to the next patch, one per message.
    selector.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), 0);
    EXPECT_TRUE(showsName(selector, "B06"));
    // Two messages upwards take two steps back, "B06" to "B05" to "B04".
    selector.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    selector.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_TRUE(showsName(selector, "B04"));

    otherPart.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // Lets posted work run before the check. Otherwise a step that was merely delayed would pass
    // for no step at all.
    guitest::pump();
    EXPECT_EQ(library().getCurrentPatch()->getName(), "B04");
    // One load from activate() and three from the wheel. A step by the other part's selector would
    // have made it five.
    EXPECT_EQ(owner.loads.load(), 4);
    EXPECT_FALSE(owner.bLastLoadIgnoredLocks);

    // With Shift held the load takes the locked parameters too.
    ui::env::setKeyStateOverride([](int vk) { return vk == VK_SHIFT; });
    selector.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    ui::env::setKeyStateOverride(nullptr);
    EXPECT_TRUE(showsName(selector, "B03"));
    EXPECT_TRUE(owner.bLastLoadIgnoredLocks);
}

TEST_F(PatchSelectorTest, F2OrERenamesInPlaceAndEscapeKeepsTheName)
{
    activate({bank, 4});
    PatchSelector& selector = make(PatchSelector::patchMode);
    selector.setFocus();
    selector.sendMessage(WM_KEYDOWN, VK_F2, 1);
    // The edit box belongs to the fake commands, so its window handle tells whether a rename is
    // under way: set while the box is open, null once it has closed.
    ASSERT_NE(commands.edit.hwnd(), nullptr);
    EXPECT_EQ(GetParent(commands.edit.hwnd()), selector.hwnd());
    EXPECT_EQ(commands.edit.getWindowText(), "B05");
    DWORD from = 0, to = 0;
    commands.edit.sendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    // From 0 to 3 is all of "B05", so the first letter typed replaces the old name.
    EXPECT_EQ(to, 3u);
    commands.edit.setWindowText("Renamed");
    commands.edit.sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(commands.edit.hwnd(), nullptr);
    EXPECT_EQ(library().getCurrentPatch()->getName(), "Renamed");
    EXPECT_TRUE(showsName(selector, "Renamed"));

    selector.setFocus();
    selector.sendMessage(WM_KEYDOWN, 'E', 1);
    ASSERT_NE(commands.edit.hwnd(), nullptr);
    commands.edit.setWindowText("Dropped");
    commands.edit.sendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(library().getCurrentPatch()->getName(), "Renamed");

    // The wheel during a rename commits it before stepping.
    selector.sendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_NE(commands.edit.hwnd(), nullptr);
    commands.edit.setWindowText("Wheeled");
    // The order matters: the text has to go to child 4 before the step to child 5. Were the step
    // first, "Wheeled" would land on "B06", so both patches are checked below.
    selector.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(commands.edit.hwnd(), nullptr);
    EXPECT_TRUE(showsName(selector, "B06"));
    // Taken before the tree is walked and held to the end of the test, so it covers the whole way
    // from the root to the child.
    Patch::Library::Pin pin(library());
    EXPECT_EQ(library().getRoot()->getChild(bank)->getChild(4)->getDisplayName(0, true), "Wheeled");
}

TEST_F(PatchSelectorTest, PartSelectorsNameTheirPartAndAnswerAccessibleNames)
{
    activate({rootRowOf("Loose")});
    PatchSelector& patch = make(PatchSelector::patchMode);
    PatchSelector& second = make(PatchSelector::partMode, 1, RECT{20, 50, 220, 70});
    PatchSelector& none = make(PatchSelector::partMode, -1, RECT{20, 80, 220, 100});
    EXPECT_EQ(patch.getWindowText(), "Loose");
    EXPECT_EQ(second.getWindowText(), "y");
    EXPECT_EQ(none.getWindowText(), "");
    EXPECT_EQ(guitest::accessibleName(patch.hwnd()), "Patch");
    // The accessible name counts parts from 1, so index 1 reads "Part 2". By the same sum a
    // selector with no part, index -1, reads "Part 0".
    EXPECT_EQ(guitest::accessibleName(second.hwnd()), "Part 2");
    EXPECT_EQ(guitest::accessibleName(none.hwnd()), "Part 0");
    // The name is checked without pumping: here the new part's name has to be there as soon as the
    // call returns.
    none.setPartIndex(0, true);
    EXPECT_EQ(none.getWindowText(), "x");

    // A part renamed in place renames that part of the current patch.
    second.setFocus();
    second.sendMessage(WM_KEYDOWN, VK_F2, 1);
    commands.edit.setWindowText("Why");
    commands.edit.sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(showsName(second, "Why"));
    EXPECT_EQ(library().getCurrentPatch()->getPart(1).getName(), "Why");
}

TEST_F(PatchSelectorTest, ChangesMadeOnOtherThreadsReachTheNameByItsMessage)
{
    activate({bank, 4});
    PatchSelector& selector = make(PatchSelector::patchMode);
    // However many changes, one message wakes the name: they are gathered for its tick, as a host
    // changing the program every few milliseconds would otherwise repaint it at each.
    std::thread([&] {
        for (int i = 0; i < 20; ++i)
            library().renameCurrentPatch(i < 19 ? "Renamed " + std::to_string(i) : "Elsewhere");
    }).join();
    // The thread has been joined, so all twenty renames are done, but this thread has not handled
    // a message since. The old name shows that nothing touched the window from the other thread.
    EXPECT_EQ(selector.getWindowText(), "B05");
    int wakes = 0;
    MSG msg;
    // The filter takes just the refresh message of this window and leaves timers and paints in the
    // queue. The message is still dispatched, because the selector must handle it for the name to
    // change.
    while (PeekMessageA(&msg, selector.hwnd(), Editor::WM_SELECTOR_REFRESH, Editor::WM_SELECTOR_REFRESH,
                        PM_REMOVE)) {
        ++wakes;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(showsName(selector, "Elsewhere"));
    // A rescan of the root on the worker while the list is open: the list stays open and marks the
    // current patch, which the rebuilt tree makes the init entry again.
    selector.openPopup();
    LibraryTest::writeFile(root / "Later.svp", Patch::Test::patchText("a", "Later"));
    scan();
    // Waits with messages running, so that the notice of the rescan can reach the open list before
    // it is examined.
    guitest::pumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(selector.popup().isOpen());
    EXPECT_EQ(library().getCurrentPatch()->getName(), "Init");
    // Row 0 is the "Patches" heading, so row 1 is the entry directly below it.
    EXPECT_EQ(selector.popup().currentRow(), 1);
}

TEST_F(PatchSelectorTest, ScreenshotOfTheOpenListInPatchAndPartsMode)
{
    activate({bank, 4});
    for (int theme : {0, 3}) {
        PatchSelector& selector = make(PatchSelector::patchMode);
        selector.applyTheme(theme);
        UpdateWindow(selector.hwnd());
        const std::string name = "PatchSelectorPatchMode" + std::to_string(theme);
        const guitest::Shot field(selector.hwnd());
        EXPECT_FALSE(field.save((name + "Field").c_str()).empty());
        // Leaves a border of 3 design pixels out of the measurement, so that the ink counted is
        // the name's and not the frame's. At a scale of 2 the inset is 6, and max() keeps it at 3
        // or more for smaller scales.
        const int inset = 3 * std::max(1, static_cast<int>(std::lround(Controls::getUIScale(nullptr).x())));
        EXPECT_GT(field.readableInk(RECT{inset, inset, field.width - inset, field.height - inset}), 10)
            << name;
        selector.openPopup();
        ASSERT_TRUE(selector.popup().isOpen());
        UpdateWindow(selector.popup().hwnd());
        const guitest::Shot list(selector.popup().hwnd());
        EXPECT_FALSE(list.save(name.c_str()).empty());
        EXPECT_GT(list.ink(RECT{2, 2, list.width - 2, list.height - 2}, 40), 40) << name;
        // Closes this round's list before the next theme makes a new selector and opens its own.
        selector.popup().sendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    }
    PatchSelector& part = make(PatchSelector::partMode, 0, RECT{20, 50, 220, 70});
    part.openPopup();
    ASSERT_TRUE(part.popup().isOpen());
    EXPECT_EQ(popupTexts(part)[3], "a");
    UpdateWindow(part.popup().hwnd());
    const guitest::Shot list(part.popup().hwnd());
    EXPECT_FALSE(list.save("PatchSelectorPartsMode").empty());
    EXPECT_GT(list.ink(RECT{2, 2, list.width - 2, list.height - 2}, 40), 40);
}

}  // namespace
