// The operator window bound to a part's operator, its controls edited through their messages, the
// background's gestures, the drop that copies an operator, the "On" switch from the host's thread
// and the window's looks as carrier, modulator and switched off.
#include "../DragTestSupport.h"
#include "../EditorPartSupport.h"
#include "../FakeEditorCommands.h"
#include "../GuiTestSupport.h"

#include "Parameters/GuiServices.h"
#include "common/ScreenPixels.h"
#include "editor/envelope/EnvelopeDragDrop.h"
#include "editor/logic/operator/OperatorGestures.h"
#include "editor/operator/OperatorWindow.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/PartParams.h"
#include "synth/params/groups/OperatorParams.h"
#include "synth/params/values/AlgorithmParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Editor::OperatorWindow;

constexpr std::uint8_t s_threeColumns[3] = {3, 2, 0};
constexpr std::uint8_t s_twoColumns[3] = {2, 3, 1};

class OperatorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_SHIFT && shift; });
    }
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    // Operator window `index` of a fresh set of six, bound to the part and created in the host.
    OperatorWindow& open(int index, const std::uint8_t layout[3] = s_threeColumns, int alsoMade = -1)
    {
        for (int i = 0; i < 6; ++i)
            windows.push_back(std::make_unique<OperatorWindow>(i, &editor, &parentBackground));
        // As the grid does: all six built in order and bound, the first made first (it renders the
        // shared icons); of the others only the one under test (shown) and alsoMade get windows.
        const SIZE size =
            layout[0] == 3 ? OperatorWindow::s_sizeThreeColumns : OperatorWindow::s_sizeTwoColumns;
        for (int i = 0; i < 6; ++i) {
            OperatorWindow& w = *windows[static_cast<std::size_t>(i)];
            w.setOperator(&part.op(i));
            if (i != 0 && i != index && i != alsoMade)
                continue;
            EXPECT_TRUE(w.createEx(
                WS_EX_NOPARENTNOTIFY, w.className(), "", WS_CHILD | (i == index ? WS_VISIBLE : 0u),
                guitest::scaled(RECT{0, 0, size.cx, size.cy}), hostWindow.hwnd(), static_cast<UINT>(i)));
            w.applyGridLayout(layout, true);
            w.refreshDepth(static_cast<std::uint8_t>(part.op(i).getDepth()));
        }
        guitest::pump();
        return *windows[static_cast<std::size_t>(index)];
    }

    // The controls bound to the parameters of the group and its child groups and the listeners
    // on them.
    static int boundOrWatched(const GroupParamT& group)
    {
        int n = 0;
        for (ParameterBase* p : group.getParams())
            n +=
                (p->getUIListener() != nullptr ? 1 : 0) + static_cast<int>(group.getParamListeners(p).size());
        for (const GroupParamT* g : group.getGroups())
            n += boundOrWatched(*g);
        return n;
    }

    // A point of the window's own background (right of the envelope panel) in client pixels.
    static LPARAM background()
    {
        const RECT r = guitest::scaled(RECT{372, 100, 373, 101});
        return MAKELPARAM(r.left, r.top);
    }
    static void click(OperatorWindow& w, UINT down, WPARAM keys)
    {
        w.sendMessage(down, keys, background());
        w.sendMessage(down + 1, keys & ~static_cast<WPARAM>(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON),
                      background());
    }
    // Drops a block in the private format on the window through its IDropTarget methods; answers
    // the effect the drop reports.
    static DWORD drop(OperatorWindow& w, const std::vector<std::uint8_t>& block,
                      DWORD allowed = DROPEFFECT_LINK)
    {
        ui::DataSource data;
        data.cacheBytes(ui::s_privateFormat, block.data(), block.size());
        const POINTL at = guitest::screenPoint(w.hwnd(), 372, 100);
        DWORD effect = allowed;
        w.dropTarget().DragEnter(&data, MK_LBUTTON, at, &effect);
        EXPECT_EQ(effect, allowed & DROPEFFECT_LINK);  // whatever is dragged
        effect = allowed;
        w.dropTarget().Drop(&data, 0, at, &effect);
        return effect;
    }
    static std::vector<std::uint8_t> blockOf(std::int32_t opIndex)
    {
        std::vector<std::uint8_t> b(sizeof opIndex);
        std::memcpy(b.data(), &opIndex, sizeof opIndex);
        return b;
    }
    void set(ParameterBase& p, float n)
    {
        const ParamChangeContext quiet{};
        p.setNormalised(n, &quiet);
    }

    ui::OleSession ole;
    bool shift = false;
    guitest::FakeEditorCommands editor;
    guitest::SolidProvider parentBackground{RGB(40, 44, 52)};
    guitest::EditorPart part;
    guitest::EditorPart other;
    guitest::HostWindow hostWindow{590, 460};
    std::vector<std::unique_ptr<OperatorWindow>> windows;
};

}  // namespace

TEST_F(OperatorWindowTest, TheWindowHoldsItsControlsBoundToTheOperator)
{
    OperatorWindow& w = open(2);
    Synth::OperatorParams& op = part.op(2);
    EXPECT_EQ(w.badge().getParam(), &op.on);
    EXPECT_EQ(w.amplitudeSlider().getParam(), &op.amplitude);
    EXPECT_EQ(w.rowSlider(3).getParam(), &op.getSlot(1).ampAmount);
    EXPECT_EQ(w.modSourceSelector(2).getParam(), &op.getModSource(4));
    EXPECT_EQ(w.envelopePanel().getEnvelope(), &op.getEnvelope());
    for (ui::Wnd* child :
         {static_cast<ui::Wnd*>(&w.envelopePanel()), static_cast<ui::Wnd*>(&w.rangeSelector(9)),
          static_cast<ui::Wnd*>(&w.modSourceSelector(0))})
        EXPECT_NE(child->hwnd(), nullptr);
}

// The source names keep a label's escape ("S&&H"); the selector and its list draw texts literally.
TEST_F(OperatorWindowTest, ModSourceSelectorsShowSampleAndHoldWithOneAmpersand)
{
    OperatorWindow& w = open(1);
    ParamCtrlTextSel& first = w.modSourceSelector(0);
    ASSERT_EQ(first.getParam()->getValueText(0), "S&&H");
    EXPECT_EQ(first.shownText(), "S&H");
    // The drop-down list reads a selector's rows through a choice adapter like this one.
    Controls::ChoiceListAdapter adapter;
    adapter.setChoiceModel(&w.modSourceSelector(1));
    Controls::ListItem* item = adapter.item(0, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), "S&H");
}

TEST_F(OperatorWindowTest, ChildrenStillPaintAfterTheWindowHasDrawnItsBackground)
{
    // The window draws everything on erasing and has no WS_CLIPCHILDREN: its paint handler must
    // not validate its children's areas along with its own.
    class PaintCounter : public ui::Wnd
    {
    public:
        int paints = 0;

    protected:
        LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            if (msg == WM_PAINT)
                ++paints;
            return ui::Wnd::windowProc(msg, wParam, lParam);
        }
    };
    OperatorWindow& w = open(0);
    PaintCounter child;
    ASSERT_TRUE(child.createEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{370, 20, 380, 30}, w.hwnd(), 99));
    guitest::pump();
    child.paints = 0;
    RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    guitest::pump();
    EXPECT_GT(child.paints, 0);
}

namespace {

// The pixels of two captures of one window that differ (all of them when the sizes differ).
long pixelsThatDiffer(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    return testpixels::pixelDifference(a, b, 1).count;
}

// WM_PAINTs sent on this thread to the descendants of a window, while it lives.
class DescendantPaints
{
public:
    explicit DescendantPaints(HWND root)
        : _hook(SetWindowsHookExA(WH_CALLWNDPROC, &onCall, nullptr, GetCurrentThreadId()))
    {
        s_root = root;
        s_count = 0;
    }
    ~DescendantPaints()
    {
        UnhookWindowsHookEx(_hook);
        s_root = nullptr;
    }
    int count() const { return s_count; }

private:
    static LRESULT CALLBACK onCall(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_PAINT && IsChild(s_root, call->hwnd))
            ++s_count;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline HWND s_root = nullptr;
    static inline int s_count = 0;
    HHOOK _hook;
};

}  // namespace

// A window repainted whole (a new layout, depth or background) draws its hundred controls into one
// off-screen picture instead of opening a window paint for each: the picture is what the controls
// show when each paints on its own, pixel for pixel.
TEST_F(OperatorWindowTest, AWindowRepaintedWholeComposesItsControlsWithoutPaintingEachOnItsOwn)
{
    OperatorWindow& w = open(0);
    int composedPaints = 0;
    {
        const DescendantPaints paints(w.hwnd());
        RedrawWindow(w.hwnd(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        guitest::pump();
        composedPaints = paints.count();
    }
    EXPECT_EQ(composedPaints, 0);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> composed = guitest::capturePixels(w.hwnd(), width, height);

    // Now each control alone: the window itself is not invalidated, so every child opens its own
    // paint.
    int ownPaints = 0;
    {
        const DescendantPaints paints(w.hwnd());
        for (HWND c = GetWindow(w.hwnd(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
            RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        guitest::pump();
        ownPaints = paints.count();
    }
    EXPECT_GT(ownPaints, 80);
    const std::vector<std::uint32_t> separate = guitest::capturePixels(w.hwnd(), width, height);
    ASSERT_FALSE(composed.empty());
    EXPECT_EQ(pixelsThatDiffer(composed, separate), 0);
    guitest::saveScreenshot(w.hwnd(), "OperatorWindowComposed");
}

// The envelope panel's rounded corners blend onto the window's background. Repainted alone (its
// lamp, a depth, a value), it must put that background under them first: blended onto its own last
// pixels, they darkened with every repaint.
TEST_F(OperatorWindowTest, TheEnvelopePanelsCornersStayTheSameWhenItRepaintsAlone)
{
    OperatorWindow& w = open(0);
    const HWND panel = w.envelopePanel().hwnd();
    RedrawWindow(w.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    guitest::pump();
    int width = 0, height = 0;
    const std::vector<std::uint32_t> before = guitest::capturePixels(panel, width, height);
    for (int i = 0; i < 8; ++i)
        RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    guitest::pump();
    const std::vector<std::uint32_t> after = guitest::capturePixels(panel, width, height);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(pixelsThatDiffer(before, after), 0);
}

TEST_F(OperatorWindowTest, ControlsEditTheOperatorThroughTheirMessages)
{
    OperatorWindow& w = open(2);
    Synth::OperatorParams& op = part.op(2);
    const float amplitude = op.amplitude.getNormValue();
    w.amplitudeSlider().slider().sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_NE(op.amplitude.getNormValue(), amplitude);

    const int sync = op.sync.getInt();
    w.syncSelector().sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    w.syncSelector().sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_NE(op.sync.getInt(), sync);

    // The number badge switches the operator off: the window dims at once (the GUI thread's change).
    ASSERT_NE(op.on.getInt(), 0);
    w.badge().sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    w.badge().sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(op.on.getInt(), 0);
    EXPECT_TRUE(w.isDimmed());
    EXPECT_TRUE(w.feedbackSlider().isDimmed());
    EXPECT_TRUE(w.polaritySelector(7).isDimmed());
    EXPECT_GT(editor.algorithmRepaints, 0);
}

TEST_F(OperatorWindowTest, RebindingToAnotherPartLeavesNothingOnThePartThatGoes)
{
    OperatorWindow& w = open(2);
    Synth::OperatorParams& gone = part.op(2);
    Synth::OperatorParams& next = other.op(2);
    const int unbound = boundOrWatched(next);

    ASSERT_GT(boundOrWatched(gone), unbound + 40);
    w.setOperator(&next);
    EXPECT_EQ(boundOrWatched(gone), unbound);
    // The grid rebinds all six before the part goes.
    for (int i = 0; i < 6; ++i)
        windows[static_cast<std::size_t>(i)]->setOperator(&other.op(i));
    part.pPart.reset();

    // Edits reach the new part; its "On" dims the window.
    const float amplitude = next.amplitude.getNormValue();
    w.amplitudeSlider().slider().sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_NE(next.amplitude.getNormValue(), amplitude);
    const ParamChangeContext gui = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    next.on.setNormalised(0.0f, &gui);
    EXPECT_TRUE(w.isDimmed());
    EXPECT_EQ(w.envelopePanel().getEnvelope(), &next.getEnvelope());
}

TEST_F(OperatorWindowTest, AHostThreadSwitchingOnTakesEffectThroughThePostedMessage)
{
    OperatorWindow& w = open(1);
    Synth::OperatorParams& op = part.op(1);
    std::thread host([&op] { op.on.setNormalisedFromHost(0.0f, true); });
    host.join();
    EXPECT_FALSE(w.isDimmed());  // not yet: the window hears of it on its own thread
    EXPECT_TRUE(guitest::pumpUntil([&] { return w.isDimmed(); }));
    EXPECT_TRUE(w.envelopePanel().isDimmed());

    std::thread back([&op] { op.on.setNormalisedFromHost(1.0f, true); });
    back.join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return !w.isDimmed(); }));
}

TEST_F(OperatorWindowTest, AnAlgorithmThatMakesTheOperatorACarrierRecoloursItOnce)
{
    int modulator = -1;
    for (int i = 0; i < 6 && modulator < 0; ++i)
        if (part.op(i).getDepth() != 0)
            modulator = i;
    ASSERT_GE(modulator, 0);
    OperatorWindow& w = open(modulator);
    EXPECT_EQ(w.backgroundPair(), Editor::operatorBackgroundPair(1, false));
    EXPECT_FALSE(w.refreshDepth(static_cast<std::uint8_t>(part.op(modulator).getDepth())));

    const ParamChangeContext host = ParamChangeContext::host(false);
    Synth::AlgorithmParam& algorithm = part.pPart->getParams().algorithm;
    for (int alg = 0; alg < 39 && part.op(modulator).getDepth() != 0; ++alg)
        algorithm.setInt(alg, &host);
    ASSERT_EQ(part.op(modulator).getDepth(), 0);
    EXPECT_TRUE(w.refreshDepth(0));
    EXPECT_FALSE(w.refreshDepth(0));
    EXPECT_EQ(w.getDepth(), 0);
    EXPECT_EQ(w.backgroundPair(), Editor::operatorBackgroundPair(0, false));
    EXPECT_EQ(w.envelopePanel().getDepth(), 0);
    EXPECT_EQ(w.badge().depth(), 0);
    EXPECT_EQ(w.waveformPicker().depth(), 0);
}

TEST_F(OperatorWindowTest, CtrlShiftClickLocksOrUnlocksTheWholeOperatorByHowManyAreLocked)
{
    OperatorWindow& w = open(3);
    Synth::OperatorParams& op = part.op(3);
    const std::vector<ParameterBase*>& params = op.getParams();
    const std::size_t half = params.size() / 2;
    struct Case
    {
        std::size_t locked;
        bool lockedAfter;
    };
    // More than half of the operator's own parameters locked unlocks all; otherwise all get locked.
    for (const Case c :
         {Case{params.size(), false}, Case{half + 1, false}, Case{half, true}, Case{0, true}}) {
        op.setLockedAll(false);
        for (std::size_t i = 0; i < c.locked; ++i)
            params[i]->setLocked(true, false);
        click(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
        for (ParameterBase* p : params)
            EXPECT_EQ(p->isLocked(), c.lockedAfter) << c.locked << " locked: " << p->getName();
        EXPECT_EQ(op.getEnvelope().attackTime.isLocked(), c.lockedAfter) << c.locked;
    }
}

TEST_F(OperatorWindowTest, ARightClickResetsTheOperatorOnlyWithAModifier)
{
    OperatorWindow& w = open(4);
    Synth::OperatorParams& op = part.op(4);
    const float initial = other.op(4).amplitude.getNormValue();
    const float changed = initial > 0.5f ? 0.1f : 0.9f;
    set(op.amplitude, changed);
    set(op.getEnvelope().attackTime, 0.77f);

    click(w, WM_RBUTTONDOWN, MK_RBUTTON);
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), changed);

    click(w, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT);
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), initial);
    EXPECT_FLOAT_EQ(op.getEnvelope().attackTime.getNormValue(),
                    other.op(4).getEnvelope().attackTime.getNormValue());
}

TEST_F(OperatorWindowTest, AMiddleClickRandomisesTheWholeOperatorPassingLocksOnlyWithShift)
{
    OperatorWindow& w = open(1);
    Synth::OperatorParams& op = part.op(1);
    auto values = [&op] {
        std::vector<float> v;
        for (ParameterBase* p : op.getParams())
            v.push_back(p->getNormValue());
        for (ParameterBase* p : op.getEnvelope().getParams())
            v.push_back(p->getNormValue());
        return v;
    };
    op.setLockedAll(true);
    const std::vector<float> before = values();
    click(w, WM_MBUTTONDOWN, MK_MBUTTON);
    EXPECT_EQ(values(), before);
    shift = true;
    click(w, WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT);
    EXPECT_NE(values(), before);
}

TEST_F(OperatorWindowTest, HoveringTheWindowHighlightsItsOperatorInTheDiagram)
{
    OperatorWindow& w = open(5);
    w.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(w.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(editor.highlighted, 5);
}

TEST_F(OperatorWindowTest, DraggingOneWindowOntoAnotherCopiesTheWholeOperator)
{
    ASSERT_TRUE(ole.isReady());
    OperatorWindow& to = open(5, s_threeColumns, 2);
    OperatorWindow& from = *windows[2];
    const RECT below = guitest::scaled(RECT{0, 230, 385, 453});
    from.setWindowPos(HWND_TOP, below.left, below.top, below.right - below.left, below.bottom - below.top,
                      SWP_SHOWWINDOW | SWP_NOACTIVATE);
    set(part.op(2).amplitude, 0.3f);
    set(part.op(2).getEnvelope().attackTime, 0.7f);
    set(part.op(2).getSlot(1).pitchAmount, 0.8f);
    guitest::pump();

    guitest::ImmediateDragSource<Editor::EnvelopeDragSource> source;
    const LPARAM start = background();
    guitest::dragWithMouse(guitest::screenPoint(from.hwnd(), LOWORD(start), HIWORD(start)),
                           guitest::screenPoint(to.hwnd(), LOWORD(start), HIWORD(start)), source.rounds(),
                           [&] { return Editor::startEnvelopeDrag(from.hwnd(), 2, source); });
    guitest::pump();

    Synth::OperatorParams& op = part.op(5);
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.3f);
    EXPECT_FLOAT_EQ(op.getEnvelope().attackTime.getNormValue(), 0.7f);
    EXPECT_FLOAT_EQ(op.getSlot(1).pitchAmount.getNormValue(), 0.8f);
}

TEST_F(OperatorWindowTest, ADropCopiesAnotherOperatorOverLocksOnlyWithShift)
{
    ASSERT_TRUE(ole.isReady());
    OperatorWindow& w = open(5);
    Synth::OperatorParams& op = part.op(5);
    set(part.op(3).amplitude, 0.3f);
    set(part.op(3).feedback, 0.6f);
    set(op.amplitude, 0.9f);
    op.amplitude.setLocked(true, false);

    // An envelope panel's drag carries the same block: dropped on the window it copies the operator.
    EXPECT_EQ(drop(w, blockOf(3)), static_cast<DWORD>(DROPEFFECT_LINK));
    EXPECT_FLOAT_EQ(op.feedback.getNormValue(), 0.6f);
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.9f);  // locked
    shift = true;
    drop(w, blockOf(3));
    EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.3f);
}

TEST_F(OperatorWindowTest, ADropOfItsOwnOperatorOrOfForeignDataChangesNothing)
{
    ASSERT_TRUE(ole.isReady());
    OperatorWindow& w = open(5);
    Synth::OperatorParams& op = part.op(5);
    set(part.op(1).amplitude, 0.3f);
    set(op.amplitude, 0.9f);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> block;
        DWORD allowed;
        DWORD reported;
    };
    const Case cases[] = {
        {"its own operator", blockOf(5), DROPEFFECT_LINK, DROPEFFECT_LINK},
        {"an index outside the part", blockOf(6), DROPEFFECT_LINK, DROPEFFECT_NONE},
        {"a block of another size", {1, 0}, DROPEFFECT_LINK, DROPEFFECT_NONE},
        {"a drag without the link effect", blockOf(1), DROPEFFECT_COPY, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drop(w, c.block, c.allowed), c.reported) << c.what;
        EXPECT_FLOAT_EQ(op.amplitude.getNormValue(), 0.9f) << c.what;
    }
}

TEST_F(OperatorWindowTest, ChildrenFollowTheGridLayoutAndRescaleOnlyWithTheScale)
{
    OperatorWindow& w = open(0);
    auto placeOf = [&w](ui::Wnd& child) {
        RECT r;
        GetWindowRect(child.hwnd(), &r);
        MapWindowPoints(nullptr, w.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    auto expectAt = [&](ui::Wnd& child, RECT design, Controls::ScalePair scale) {
        const RECT want = Editor::scaledRect(design, scale);
        const RECT got = placeOf(child);
        EXPECT_TRUE(EqualRect(&want, &got))
            << got.left << "," << got.top << " " << got.right << "," << got.bottom;
    };
    const Controls::ScalePair scale = Controls::getUIScale(w.hwnd());
    expectAt(w.rowSlider(0), RECT{24, 168, 95, 188}, scale);
    expectAt(w.rowLabels(0), RECT{2, 176, 24, 186}, scale);

    // Two columns: the section moves to the right of the envelope panel, sources 4 and 5 below.
    w.applyGridLayout(s_twoColumns, false);
    expectAt(w.rowSlider(0), RECT{362, 18, 433, 38}, scale);
    expectAt(w.modSourceSelector(1), RECT{454, 69, 485, 82}, scale);
    expectAt(w.rangeSelector(7), RECT{488, 113, 505, 124}, scale);

    // The grid's moves for an algorithm change (SWP_NOACTIVATE) keep the children's scale; a
    // change of the editor's scale re-places them.
    const float factor = Controls::getScaleFactor();
    Controls::setScaleFactor(factor * 1.5f);
    const Controls::ScalePair larger = Controls::getUIScale(w.hwnd());
    const RECT size = Editor::scaledRect(RECT{0, 0, 580, 147}, larger);
    w.setWindowPos(nullptr, 0, 0, size.right, size.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    expectAt(w.amplitudeSlider(), RECT{48, 3, 175, 14}, scale);
    w.setWindowPos(nullptr, 0, 0, size.right + 1, size.bottom, SWP_NOZORDER);
    Controls::setScaleFactor(factor);
    expectAt(w.amplitudeSlider(), RECT{48, 3, 175, 14}, larger);
    expectAt(w.rowSlider(0), RECT{362, 18, 433, 38}, larger);
}

TEST_F(OperatorWindowTest, TheFirstWindowOwnsTheIconsTheOthersShow)
{
    open(3);
    for (const std::unique_ptr<OperatorWindow>& w : windows) {
        EXPECT_EQ(w->itemCount(OperatorWindow::polarityIcons), 3);
        EXPECT_EQ(w->itemCount(OperatorWindow::rangeIcons), 3);
        EXPECT_EQ(w->itemCount(OperatorWindow::syncIcons), 5);
        EXPECT_EQ(w->item(OperatorWindow::rangeIcons, 2), windows[0]->item(OperatorWindow::rangeIcons, 2));
    }
    windows[0].reset();
    EXPECT_EQ(windows[3]->itemCount(OperatorWindow::polarityIcons), 0);
    EXPECT_EQ(windows[3]->item(OperatorWindow::syncIcons, 0), nullptr);
}

TEST_F(OperatorWindowTest, Screenshot)
{
    int carrier = -1, modulator = -1;
    for (int i = 0; i < 6; ++i)
        (part.op(i).getDepth() == 0 ? carrier : modulator) = i;
    ASSERT_GE(carrier, 0);
    ASSERT_GE(modulator, 0);
    struct Look
    {
        const char* name;
        int op;
        bool off;
        int theme;
        std::uint8_t layout[3];
    };
    const Look looks[] = {
        {"operator-window-carrier", carrier, false, 0, {3, 2, 0}},
        {"operator-window-modulator", modulator, false, 0, {3, 2, 0}},
        {"operator-window-modulator-off", modulator, true, 0, {3, 2, 0}},
        {"operator-window-carrier-theme3", carrier, false, 3, {3, 2, 0}},
        {"operator-window-modulator-theme3-wide", modulator, false, 3, {2, 3, 1}},
    };
    for (const Look& look : looks) {
        windows.clear();
        editor.theme = look.theme;
        OperatorWindow& w = open(look.op, look.layout);
        const ParamChangeContext gui = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
        part.op(look.op).on.setNormalised(look.off ? 0.0f : 1.0f, &gui);
        RedrawWindow(hostWindow.hwnd(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        guitest::pump();
        EXPECT_EQ(w.backgroundPair(), Editor::operatorBackgroundPair(look.op == carrier ? 0 : 1, look.off))
            << look.name;
        // The wide layout is larger than the screen at the largest scale: put together from parts.
        const guitest::Shot shot(hostWindow.hwnd(), w.hwnd());
        EXPECT_FALSE(shot.save(look.name).empty());
        // The sources' names are written on their selectors.
        for (int i = 0; i < 3; ++i) {
            RECT r = guitest::rectInShot(w.modSourceSelector(i).hwnd(), w.hwnd());
            InflateRect(&r, -2, -2);
            EXPECT_GT(shot.ink(r, 40), 8) << look.name << " source " << i;
        }
    }
}
