// The part list under Wine: rows for the engine's parts with the placeholder after them, the rows'
// own add, delete and select commands, and parts added and removed by the patch side on a real
// second thread while the user works the list. The engine is the real one, with its own locks.
#include "../GuiTestSupport.h"
#include "../main/EditorWindowFixture.h"

#include "Parameters/ParamChangeContext.h"
#include "common/PartCountBank.h"
#include "common/TempFolder.h"
#include "controls/colour/ColourThemes.h"
#include "controls/values/SliderNotify.h"
#include "editor/partlist/PartListPanel.h"
#include "editor/partlist/PartRow.h"
#include "patch/library/PatchLibrary.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Editor::PartListPanel;
using Editor::PartRow;

namespace {

// The patch side's changes from a thread that may not touch windows.
constexpr ParamChangeContext s_hostLoad =
    ParamChangeContext::load(ParamChangeContext::Origin::Host, true, false);

std::string accName(Controls::AccessibleNameSource& source)
{
    BSTR name = nullptr;
    if (FAILED(source.getAccName(&name)))
        return {};
    std::string out;
    for (UINT i = 0; i < SysStringLen(name); ++i)
        out += static_cast<char>(name[i]);
    SysFreeString(name);
    return out;
}

void click(ui::Wnd& w)
{
    w.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    w.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// Whether the user sees the control: a row keeps the controls it made, hidden, for its next binding.
bool shows(ui::Wnd& w)
{
    return w.hwnd() != nullptr && IsWindowVisible(w.hwnd());
}

RECT windowRectIn(HWND child, HWND parent)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class PartListPanelTest : public ::testing::Test
{
protected:
    static constexpr RECT s_design{0, 0, 1000, 44};

    PartListPanelTest()
    {
        engine.setup(48000, 64, 2, 64);
        engine.selectPart(0);
    }
    ~PartListPanelTest() override { panel.destroyWindow(); }

    // As the patch side changes the parts: in its turn, under the patch state's lock.
    void setParts(int count)
    {
        Synth::PartSlots& slots = engine.getPartSlots();
        slots.holdingPartCount([&] {
            while (slots.getPartCount() < count)
                slots.getOrCreate(slots.getPartCount(), &s_hostLoad);
            slots.trimTo(count, &s_hostLoad);
        });
    }

    void open()
    {
        ASSERT_TRUE(
            panel.create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, guitest::scaled(s_design), host.hwnd(), 0));
        guitest::pump();
    }

    // The rows as the windows show them agree with the engine: row i bound to part i, the
    // placeholder after the last part while there are fewer than four, each row in its cell and
    // with the look of its binding (a part's controls, or the add button alone).
    void expectInStep()
    {
        const int parts = engine.getPartCount();
        ASSERT_EQ(panel.rowCount(), Editor::partListRowCount(parts));
        const RECT client = panel.getClientRect();
        for (int i = 0; i < panel.rowCount(); ++i) {
            PartRow* row = panel.rowAt(i);
            ASSERT_NE(row, nullptr) << i;
            EXPECT_EQ(row->part(), i < parts ? &engine.getPart(i)->getParams() : nullptr) << i;
            const Editor::PixelRect cell = Editor::partListCell(i, client.right, client.bottom);
            const RECT r = windowRectIn(row->hwnd(), panel.hwnd());
            EXPECT_EQ(r.left, cell.left) << i;
            EXPECT_EQ(r.top, cell.top) << i;
            if (i < parts) {
                EXPECT_EQ(engine.getPart(i)->getOutputMeter(), row) << i;
            }
            const bool bound = i < parts;
            EXPECT_EQ(shows(row->addButton()), !bound) << i;
            EXPECT_EQ(shows(row->deleteButton()), bound && i > 0) << i;
            for (ui::Wnd* control :
                 std::initializer_list<ui::Wnd*>{&row->muteToggle(), &row->panSlider(), &row->levelSlider(),
                                                 &row->meter(), &row->nameSelector()})
                EXPECT_EQ(shows(*control), bound) << i;
        }
    }

    // The rows are bound to the engine's parts in order (the windows' look aside).
    bool rowsFollowEngine()
    {
        const int parts = engine.getPartCount();
        if (panel.rowCount() != Editor::partListRowCount(parts))
            return false;
        for (int i = 0; i < panel.rowCount(); ++i)
            if (panel.rowAt(i) == nullptr ||
                panel.rowAt(i)->part() != (i < parts ? &engine.getPart(i)->getParams() : nullptr))
                return false;
        return true;
    }
    // Handles messages until the list has caught up with every change: the rows follow the engine
    // and no removed part is kept for them. A change that comes while the list's tick holds waits
    // for its next round, and the rows may look right before the last round, from an earlier one
    // (the engine back at a count they showed): only the last round's update releases the parts
    // removed since the one before.
    void catchUp()
    {
        EXPECT_TRUE(guitest::pumpUntil(
            [&] { return rowsFollowEngine() && engine.getPartSlots().removedPartCount() == 0; }));
    }

    // Takes the part list's own posted messages from the queue, handling them; answers how many.
    int handleListMessages()
    {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, panel.hwnd(), WM_APP, 0xBFFF, PM_REMOVE)) {
            ++n;
            DispatchMessageA(&msg);
        }
        return n;
    }

    // A screenshot of the whole panel, put together row by row: at the larger scales the panel is
    // wider than the screen, so each row is brought to the screen's left edge for its shot.
    std::string shootPanel(const char* name)
    {
        const RECT client = panel.getClientRect();
        std::vector<std::uint32_t> all(static_cast<std::size_t>(client.right * client.bottom), 0xFF000000u);
        for (int i = 0; i < panel.rowCount(); ++i) {
            PartRow& row = *panel.rowAt(i);
            const RECT cell = windowRectIn(row.hwnd(), panel.hwnd());
            panel.setWindowPos(nullptr, -cell.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            RedrawWindow(panel.hwnd(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            guitest::pump();
            int width = 0, height = 0;
            const std::vector<std::uint32_t> pixels = guitest::capturePixels(row.hwnd(), width, height);
            for (int y = 0; y < height && cell.top + y < client.bottom; ++y)
                for (int x = 0; x < width && cell.left + x < client.right; ++x)
                    all[static_cast<std::size_t>((cell.top + y) * client.right + cell.left + x)] =
                        pixels[static_cast<std::size_t>(y * width + x)] | 0xFF000000u;
        }
        panel.setWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return guitest::savePixels(all.data(), client.right, client.bottom, name);
    }

    Synth::Engine engine;
    guitest::HostWindow host{1040, 120};
    PartListPanel panel{engine.getPartSlots(), &engine.getPatchState().getLibrary(), nullptr};
};

}  // namespace

TEST_F(PartListPanelTest, OnePartShowsItsRowWithoutDeleteAndThePlaceholderBelow)
{
    setParts(1);
    open();
    expectInStep();
    PartRow& first = *panel.rowAt(0);
    EXPECT_EQ(first.deleteButton().hwnd(), nullptr);
    EXPECT_NE(first.muteToggle().hwnd(), nullptr);
    EXPECT_EQ(accName(first.muteToggle()), "Mute Part 1 Off");
    EXPECT_EQ(accName(first.nameSelector()), "Part 1");
    PartRow& placeholder = *panel.rowAt(1);
    EXPECT_TRUE(placeholder.isPlaceholder());
    EXPECT_TRUE(IsWindowVisible(placeholder.addButton().hwnd()));
    EXPECT_EQ(placeholder.muteToggle().hwnd(), nullptr);
    EXPECT_EQ(accName(placeholder.addButton()), "Add Part");
    if (guitest::atDesignScale()) {
        // A row 500 pixels wide: the meter spans 471 to 497.
        const RECT meter = windowRectIn(first.meter().hwnd(), first.hwnd());
        EXPECT_EQ(meter.left, 471);
        EXPECT_EQ(meter.right, 497);
    }
}

TEST_F(PartListPanelTest, AddingFromThePlaceholderBindsItAndMovesThePlaceholderOn)
{
    setParts(2);
    open();
    click(panel.rowAt(2)->addButton());
    catchUp();
    EXPECT_EQ(engine.getPartCount(), 3);
    expectInStep();
    PartRow& added = *panel.rowAt(2);
    EXPECT_FALSE(IsWindowVisible(added.addButton().hwnd()));
    EXPECT_TRUE(IsWindowVisible(added.deleteButton().hwnd()));
    EXPECT_EQ(accName(added.deleteButton()), "Delete Part 3");
    EXPECT_EQ(accName(added.muteToggle()), "Mute Part 3 Off");

    // From three parts the new row fills the last cell and no placeholder is left.
    click(panel.rowAt(3)->addButton());
    catchUp();
    EXPECT_EQ(engine.getPartCount(), 4);
    expectInStep();
}

TEST_F(PartListPanelTest, DeletingARowMovesTheOthersBackAndBringsThePlaceholderBack)
{
    setParts(4);
    open();
    Synth::PartParams* third = &engine.getPart(2)->getParams();
    Synth::PartParams* fourth = &engine.getPart(3)->getParams();
    PartRow* deleted = panel.rowAt(1);
    click(deleted->deleteButton());
    // A second click before the list caught up deletes nothing more.
    click(deleted->deleteButton());
    catchUp();
    ASSERT_EQ(engine.getPartCount(), 3);
    expectInStep();
    EXPECT_EQ(panel.rowAt(1)->part(), third);
    EXPECT_EQ(panel.rowAt(2)->part(), fourth);
    EXPECT_EQ(accName(panel.rowAt(2)->deleteButton()), "Delete Part 3");
    // The name selectors follow the renumbering.
    EXPECT_EQ(panel.rowAt(2)->nameSelector().partIndex(), 2);
    EXPECT_EQ(accName(panel.rowAt(2)->nameSelector()), "Part 3");
    EXPECT_TRUE(panel.rowAt(3)->isPlaceholder());
}

TEST_F(PartListPanelTest, TheEngineTrimmingTheFourthPartTurnsItsRowIntoThePlaceholder)
{
    setParts(4);
    open();
    PartRow* fourth = panel.rowAt(3);
    setParts(3);
    // The removed part is kept whole until the GUI thread's rows have let go of it.
    EXPECT_EQ(engine.getPartSlots().removedPartCount(), 1);
    catchUp();
    EXPECT_EQ(engine.getPartSlots().removedPartCount(), 0);
    expectInStep();
    EXPECT_EQ(panel.rowAt(3), fourth);
    EXPECT_TRUE(fourth->isPlaceholder());
    EXPECT_FALSE(shows(fourth->muteToggle()));
    setParts(2);
    catchUp();
    expectInStep();
}

// A row that goes while the user presses its "-" (the host loads fewer parts between the press and
// the release, which then reaches another window) leaves no pressed or hot button behind for when
// it comes back, whether the button or the whole row was hidden or moved, or the editor closed
// meanwhile.
TEST_F(PartListPanelTest, ARowThatGoesMidPressComesBackUnpressed)
{
    setParts(3);
    open();
    for (const int fewer : {2, 1}) {
        Controls::Button& minus = panel.rowAt(2)->deleteButton();
        minus.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        minus.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        ASSERT_TRUE(minus.isPressed());
        setParts(fewer);
        catchUp();
        setParts(3);
        catchUp();
        expectInStep();
        EXPECT_FALSE(minus.isPressed()) << fewer << " parts meanwhile";
        EXPECT_FALSE(minus.isHovered()) << fewer << " parts meanwhile";
    }
    // The placeholder's "+" pressed as the host adds a part: the placeholder moves on a cell.
    setParts(2);
    catchUp();
    Controls::Button& plus = panel.rowAt(2)->addButton();
    plus.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    plus.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    setParts(3);
    catchUp();
    expectInStep();
    EXPECT_FALSE(panel.rowAt(3)->addButton().isPressed()) << "the placeholder moved";
    EXPECT_FALSE(plus.isPressed()) << "the placeholder moved";
    Controls::Button& minus = panel.rowAt(2)->deleteButton();
    minus.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    panel.destroyWindow();
    open();
    EXPECT_FALSE(panel.rowAt(2)->deleteButton().isPressed()) << "after the editor closed";
}

// A host stepping through programs faster than the list's updates makes and removes parts that no
// row ever showed: they go with their removal, on the thread that removed them, and the list's
// next update has none of them to free. Parts the rows showed are kept until the rows let go.
TEST_F(PartListPanelTest, PartsMadeAndRemovedBetweenTwoUpdatesAreNotKeptForTheRows)
{
    setParts(2);
    open();
    setParts(4);
    setParts(2);
    EXPECT_EQ(engine.getPartSlots().removedPartCount(), 0);
    catchUp();
    expectInStep();

    setParts(4);
    catchUp();
    setParts(2);
    EXPECT_EQ(engine.getPartSlots().removedPartCount(), 2);
    catchUp();
    expectInStep();
}

// The user's own delete of the fourth of four parts: that row turns into the placeholder, with the
// add button alone (no empty name box, key range or meter left over from the part).
TEST_F(PartListPanelTest, DeletingTheFourthOfFourLeavesThePlaceholderLookOnly)
{
    setParts(4);
    open();
    PartRow& fourth = *panel.rowAt(3);
    click(fourth.deleteButton());
    catchUp();
    ASSERT_EQ(engine.getPartCount(), 3);
    EXPECT_EQ(panel.rowAt(3), &fourth);
    expectInStep();
    // And back: the same window shows the new part's controls again.
    click(fourth.addButton());
    catchUp();
    ASSERT_EQ(engine.getPartCount(), 4);
    expectInStep();
}

// Part-count changes from another thread reach the list gathered: however many came before the GUI
// thread looked, it is woken once and brings the rows in step once, reusing the row windows it
// made before rather than making them again.
TEST_F(PartListPanelTest, ARunOfPartCountChangesIsOneUpdateThatReusesTheRowWindows)
{
    setParts(4);
    open();
    std::vector<HWND> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(panel.rowAt(i)->hwnd());
    std::thread patchSide([&] {
        for (int round = 0; round < 20; ++round)
            setParts(1 + round % 4);
    });
    patchSide.join();
    EXPECT_EQ(handleListMessages(), 1) << "one wake for the run";
    catchUp();
    expectInStep();
    for (int round = 0; round < 6; ++round) {
        setParts(1 + (round * 2) % 3);
        catchUp();
        expectInStep();
        for (int i = 0; i < panel.rowCount(); ++i)
            EXPECT_NE(std::find(made.begin(), made.end(), panel.rowAt(i)->hwnd()), made.end()) << round;
    }
}

// A part-count change brings the rows in step a row a message: a row is dozens of windows, and the
// whole list in one message kept a host's thread for up to a second under fast program changes.
TEST_F(PartListPanelTest, APartCountChangeBringsTheRowsInStepARowAMessage)
{
    setParts(1);
    open();
    std::thread([&] { setParts(4); }).join();
    using Shown = std::array<std::pair<const PartRow*, const Synth::PartParams*>, 4>;
    const auto shown = [&] {
        Shown rows{};
        for (int i = 0; i < 4; ++i)
            if (const PartRow* row = panel.rowAt(i))
                rows[static_cast<std::size_t>(i)] = {row, row->part()};
        return rows;
    };
    Shown before = shown();
    int most = 0;
    int changing = 0;
    guitest::eachMessageUntil([&] { return rowsFollowEngine(); },
                              [&] {
                                  const Shown after = shown();
                                  int changed = 0;
                                  for (std::size_t i = 0; i < after.size(); ++i)
                                      changed += after[i] != before[i] ? 1 : 0;
                                  most = std::max(most, changed);
                                  changing += changed > 0 ? 1 : 0;
                                  before = after;
                              });
    expectInStep();
    EXPECT_EQ(most, 1) << "rows brought in step by a single message";
    EXPECT_EQ(changing, 3) << "the three new rows, one message each";
}

TEST_F(PartListPanelTest, ResizingThePanelPutsEveryRowInItsNewCell)
{
    setParts(3);
    open();
    const RECT wider = guitest::scaled(RECT{0, 0, 1040, 50});
    panel.setWindowPos(nullptr, 0, 0, wider.right, wider.bottom, SWP_NOZORDER);
    guitest::pump();
    expectInStep();
    // The rows keep their controls' design places; the meter keeps the right edge it was given.
    const RECT meter = windowRectIn(panel.rowAt(2)->meter().hwnd(), panel.rowAt(2)->hwnd());
    EXPECT_GT(meter.right, meter.left);
}

TEST_F(PartListPanelTest, ClickingARowOrItsMeterMakesItsPartCurrent)
{
    setParts(3);
    open();
    ASSERT_EQ(engine.getCurrentPartIndex(), 0);
    click(*panel.rowAt(2));
    EXPECT_EQ(engine.getCurrentPartIndex(), 2);
    // A click on the meter reaches the row as a parent notification.
    PartRow& second = *panel.rowAt(1);
    const RECT meter = windowRectIn(second.meter().hwnd(), second.hwnd());
    second.sendMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(meter.left + 2, meter.top + 2));
    EXPECT_EQ(engine.getCurrentPartIndex(), 1);
    // On the placeholder nothing happens.
    click(*panel.rowAt(3));
    EXPECT_EQ(engine.getCurrentPartIndex(), 1);
}

TEST_F(PartListPanelTest, RowSlidersFollowTheHostFromAnotherThreadAndResetByRightClick)
{
    setParts(2);
    open();
    PartRow& row = *panel.rowAt(1);
    ParameterBase& pan = engine.getPart(1)->getParams().pan;
    std::thread host([&] { pan.setNormalisedFromHost(0.25f, true); });
    host.join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return std::abs(row.panSlider().getNormValue() - 0.25f) < 0.01f; }));

    // Shift with the right button: the initial value (the centre).
    row.panSlider().sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(3, 3));
    EXPECT_NEAR(pan.getNormalised(), 0.5f, 1e-6f);
    EXPECT_NEAR(row.panSlider().getNormValue(), 0.5f, 0.01f);
}

// What a host bridge hears of a row slider's drag: single edits only, marked as the part list's
// own, which the slider does not refresh itself from.
TEST_F(PartListPanelTest, DraggingARowSliderSendsTheHostSingleStepsOnly)
{
    setParts(2);
    open();
    struct Recorder final : ParamGroupListener
    {
        Kind getKind() const override { return Kind::HostBridge; }
        void onParamChanged(ParameterBase*, const ParamChangeContext* pContext) override
        {
            contexts.push_back(*pContext);
        }
        std::vector<ParamChangeContext> contexts;
    } host;
    ParameterBase& pan = engine.getPart(1)->getParams().pan;
    pan.addListener(&host);
    Editor::PartRowSlider& slider = panel.rowAt(1)->panSlider();
    for (Controls::SliderReason reason :
         {Controls::SliderReason::Begin, Controls::SliderReason::Change, Controls::SliderReason::End}) {
        slider.slider().setNormValue(reason == Controls::SliderReason::Begin ? 0.6f : 0.7f, false);
        Controls::SliderNotify notify{
            {slider.slider().hwnd(), Controls::SliderAndText::s_sliderId, Controls::s_valueNotifyCode},
            static_cast<std::int32_t>(reason)};
        slider.sendMessage(WM_NOTIFY, Controls::SliderAndText::s_sliderId, reinterpret_cast<LPARAM>(&notify));
    }
    pan.removeListener(&host);
    ASSERT_FALSE(host.contexts.empty());
    for (const ParamChangeContext& c : host.contexts) {
        EXPECT_EQ(c.gesture, ParamChangeContext::Gesture::Single);
        EXPECT_EQ(c.reason, ParamChangeContext::Reason::PartListRowAction);
        EXPECT_EQ(c.origin, ParamChangeContext::Origin::Editor);
    }
    EXPECT_NEAR(pan.getNormalised(), 0.7f, 0.02f);
}

// The mend: a row slider's listener leaves the part's parameter with the row's binding. Rows keep
// their objects while the editor is closed, and parts live on: a parameter changed then must call
// no slider.
TEST_F(PartListPanelTest, ClosingTheListUnlinksEveryListenerOfItsRows)
{
    setParts(2);
    open();
    Synth::PartParams& part = engine.getPart(1)->getParams();
    auto listens = [&](ParameterBase& p, ParamGroupListener* l) {
        const std::vector<ParamGroupListener*> all = p.getListeners();
        return std::find(all.begin(), all.end(), l) != all.end();
    };
    PartRow& row = *panel.rowAt(1);
    ASSERT_TRUE(listens(part.pan, &row.panSlider()));
    ASSERT_TRUE(listens(part.outputLevel, &row.levelSlider()));
    panel.destroyWindow();
    EXPECT_FALSE(listens(part.pan, &row.panSlider()));
    EXPECT_FALSE(listens(part.outputLevel, &row.levelSlider()));
    EXPECT_EQ(part.mute.getUIListener(), nullptr);
    EXPECT_EQ(engine.getPart(1)->getOutputMeter(), nullptr);

    // Opened again after the host trimmed the patch: exactly its parts and one placeholder.
    setParts(1);
    open();
    expectInStep();
}

// The patch side adds and removes parts on its own thread (as a host loading patches does) while
// the user deletes a part through its button; the two sides' calls into the engine take turns, as
// they would in a host, but the windows follow and bind to the parts they show at any moment.
// Messages posted for rows that were bound and removed again before the GUI thread saw them are
// recognised as stale. At the end the rows agree with the engine and no removed part is kept.
TEST_F(PartListPanelTest, PartsAddedAndRemovedFromAnotherThreadWhileTheUserDeletesOne)
{
    setParts(2);
    open();
    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::thread patchSide([&] {
        for (int round = 0; round < 40; ++round) {
            setParts(4);
            setParts(1 + round % 3);
            steps.fetch_add(1);
            std::this_thread::yield();
        }
        done = true;
    });
    int deletes = 0;
    while (!done) {
        guitest::pump();
        const int parts = engine.getPartCount();
        if (steps.load() % 4 == 1 && parts > 1)
            if (PartRow* row = panel.rowAt(parts - 1);
                row != nullptr && !row->isPlaceholder() && row->deleteButton().hwnd() != nullptr) {
                click(row->deleteButton());
                ++deletes;
            }
    }
    patchSide.join();
    catchUp();
    expectInStep();
    RecordProperty("deletes", deletes);
}

TEST_F(PartListPanelTest, ScreenshotsWithOneAndFourPartsInTwoThemes)
{
    for (int theme : {0, 2}) {
        for (int parts : {1, 4}) {
            setParts(parts);
            open();
            panel.applyTheme(theme);
            guitest::pump();
            const std::string name = "part-list-" + std::to_string(parts) + "-theme" + std::to_string(theme);
            EXPECT_FALSE(shootPanel(name.c_str()).empty());
            panel.destroyWindow();
        }
    }
}

// Changes that reach the list from another thread before the GUI thread handled the messages of
// the earlier ones: a row update naming a binding that has gone since is dropped, and the rows end
// in step with the engine whatever the order.
TEST_F(PartListPanelTest, MessagesOverTakenByLaterChangesLeaveTheRowsInStep)
{
    const std::vector<std::vector<int>> sequences = {{3, 2}, {2, 4, 1}, {4, 3, 4}, {1, 3}};
    for (const std::vector<int>& counts : sequences) {
        setParts(2);
        open();
        std::thread patchSide([&] {
            for (int count : counts)
                setParts(count);
        });
        patchSide.join();
        catchUp();
        expectInStep();
        panel.destroyWindow();
    }
}

// Opening the list while another thread applies a patch (holding the patch state's lock) does not
// wait for it: the window is made at once, and its rows follow once the lock is free.
TEST_F(PartListPanelTest, OpeningWhileAPatchIsAppliedElsewhereDoesNotWaitForIt)
{
    setParts(2);
    std::mutex m;
    std::condition_variable cv;
    bool bHeld = false;
    bool bOpened = false;
    bool bOpenedWhileHeld = false;
    std::thread patchSide([&] {
        engine.getPartSlots().holdingPartCount([&] {
            std::unique_lock<std::mutex> lock(m);
            bHeld = true;
            cv.notify_all();
            // Bounded, so that a test that fails does not hang.
            bOpenedWhileHeld = cv.wait_for(lock, std::chrono::seconds(10), [&] { return bOpened; });
            setParts(3);
        });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return bHeld; });
    }
    open();
    {
        std::lock_guard<std::mutex> lock(m);
        bOpened = true;
        cv.notify_all();
    }
    patchSide.join();
    EXPECT_TRUE(bOpenedWhileHeld);
    for (int i = 0; i < 50 && panel.rowCount() != Editor::partListRowCount(3); ++i) {
        Sleep(20);
        guitest::pump();
    }
    expectInStep();
}

namespace {

std::chrono::milliseconds programRunTime()
{
    if (const char* pText = std::getenv("SOLVANE_STRESS_SECONDS"))
        if (const int seconds = std::atoi(pText); seconds > 0)
            return std::chrono::seconds(seconds);
    return std::chrono::milliseconds(3000);
}

}  // namespace

// The whole editor open while the host changes programs of one, two and three parts every 10 ms
// from a thread of its own, as a host stepping through a bank does. Each program change that
// lowers the part count removes parts that the part list's rows may still show, so they are kept
// until the list's next update; that update releases every one no row shows. Hence, whenever a
// message of the editor released parts, what is still kept is no more than the rows hold and what
// the host removed while the message ran: however long the changes go on, nothing piles up. Once
// they stop, the list's first update releases all of them. The run lasts a few seconds and until
// the list has released parts a few times; SOLVANE_STRESS_SECONDS (e.g. 30) makes it a soak.
TEST(PartListUnderProgramChanges, RemovedPartsAreKeptOnlyUntilTheListsNextUpdate)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
    const testsupport::ScopedTempFolder folder("solvane-part-list-programs");
    testbank::writePartCountBank(folder.path() / "Programs.svpb", "Programs");
    SynthPlugin* plugin = new SynthPlugin(&editortest::hostCallback, folder.path());
    auto dispatch = [plugin](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                             float opt = 0.0f) { return plugin->dispatcher(opcode, index, value, ptr, opt); };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);
    Synth::PartSlots& slots = plugin->getPartSlots();
    // Programs 1 to 3 have one to three parts (program 0 is the init patch).
    for (int program = 1; program <= 3; ++program) {
        dispatch(effSetProgram, 0, program);
        ASSERT_EQ(plugin->getPartCount(), program);
    }
    guitest::HostWindow host{1180, 680};
    auto editor = std::make_unique<editortest::TestEditor>(plugin);
    ASSERT_TRUE(
        editor->createEx(0, nullptr, "Solvane FM", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, host.hwnd(), 0));
    guitest::pump();

    std::atomic<bool> bStop{false};
    std::atomic<int> changes{0};
    std::thread hostThread([&] {
        for (int i = 0; !bStop.load(); ++i) {
            dispatch(effSetProgram, 0, i % 4);
            changes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // Handles the editor's messages one at a time. A message that lowered the kept count released
    // parts (nothing else lowers it); after it, at most the rows' parts and those that the program
    // changes made meanwhile (the one under way included) removed may still be kept.
    constexpr int s_mostRemovedByAChange = Synth::PartSlots::s_maxParts - 1;
    int releases = 0;
    int mostKept = 0;
    // Whether there was a message to handle.
    auto handleOne = [&]() -> bool {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            return false;
        const int changesBefore = changes.load();
        const int keptBefore = slots.removedPartCount();
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        const int kept = slots.removedPartCount();
        const int during = changes.load() - changesBefore;
        mostKept = std::max(mostKept, kept);
        if (kept >= keptBefore)
            return true;
        ++releases;
        EXPECT_LE(kept, Synth::PartSlots::s_maxParts + s_mostRemovedByAChange * (during + 1))
            << "after a release, with " << during << " program changes while it ran";
        return true;
    };
    const auto idle = [] { MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT); };

    constexpr int s_fewestReleases = 3;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + programRunTime();
    const Clock::time_point cap = end + std::chrono::minutes(2);
    for (Clock::time_point now = start; now < cap && (now < end || releases < s_fewestReleases);
         now = Clock::now()) {
        if (!handleOne())
            idle();
    }
    bStop = true;
    hostThread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(releases, s_fewestReleases) << "the list released parts while the changes went on";

    // After the stop the list's updates, once the pacing sees the quiet, bring the rows in step and
    // release every part; a row brought in step in a later round lets its part go then (the cap
    // only ends a run that would never see it).
    const int keptAtStop = slots.removedPartCount();
    const Clock::time_point stopped = Clock::now();
    const auto caughtUp = [&] {
        return slots.removedPartCount() == 0 &&
               editor->partList().rowCount() == Editor::partListRowCount(plugin->getPartCount());
    };
    while (!caughtUp() && Clock::now() < stopped + std::chrono::seconds(20)) {
        if (!handleOne())
            idle();
    }
    const double caughtUpMs = std::chrono::duration<double, std::milli>(Clock::now() - stopped).count();
    EXPECT_EQ(slots.removedPartCount(), 0) << "removed parts still kept";
    EXPECT_EQ(editor->partList().rowCount(), Editor::partListRowCount(plugin->getPartCount()));

    RecordProperty("programChanges", changes.load());
    RecordProperty("releases", releases);
    RecordProperty("mostKept", mostKept);
    RecordProperty("caughtUpAfterStopMs", static_cast<int>(caughtUpMs));
    std::printf("%d program changes in %.1f s, %d releases, at most %d removed parts kept; %d kept at the "
                "stop, all released and the rows in step %.0f ms after it\n",
                changes.load(), seconds, releases, mostKept, keptAtStop, caughtUpMs);
    editor.reset();
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
}
