// The editor's edit gestures as a host hears them: every gesture of every kind of control gives
// each parameter it changes one beginEdit before its first automate and one endEdit after its last.
// The gestures are played on every control of the open editor bound to a parameter, then the
// gestures of the controls that edit several parameters at once (the envelope and key-scaling
// handles, the frequency sliders, the random pad, the part's reset and the drops).
#include "EditorWindowFixture.h"

#include "controls/values/Slider.h"
#include "editor/envelope/KeyScalingView.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using editortest::s_editCalls;

// What is wrong with the host's trace, one line each; empty when each parameter's calls run
// begin, automate..., end.
std::vector<std::string> faultsOf(const std::vector<std::pair<VstInt32, VstInt32>>& calls)
{
    std::vector<std::string> faults;
    std::map<VstInt32, int> state;  // 0 no edit, 1 begun, 2 begun and automated
    for (const auto& [opcode, index] : calls) {
        // Each parameter has its own state, starting at 0 on first sight, so calls for several
        // parameters may interleave. Begin, automate, automate, end moves one parameter through 1,
        // 2, 2 and back to 0 without a fault.
        int& s = state[index];
        const std::string of = " of parameter " + std::to_string(index);
        if (opcode == audioMasterBeginEdit) {
            if (s != 0)
                faults.push_back("a second begin" + of);
            // The state moves on even after a fault, so one misplaced call is not reported again
            // by the correct calls after it.
            s = 1;
        } else if (opcode == audioMasterAutomate) {
            if (s == 0)
                faults.push_back("an automate without begin" + of);
            s = 2;
        } else {
            // Whatever is neither a begin nor an automate counts as an end, so the trace must hold
            // edit calls alone. An end straight after a begin is a fault too, since nothing
            // changed in between.
            if (s != 2)
                faults.push_back((s == 0 ? "an end without begin" : "an end without automate") + of);
            s = 0;
        }
    }
    for (const auto& [index, s] : state)
        if (s != 0)
            faults.push_back("no end" + std::string(" of parameter ") + std::to_string(index));
    return faults;
}

int automatesIn(const std::vector<std::pair<VstInt32, VstInt32>>& calls)
{
    int n = 0;
    for (const auto& call : calls)
        n += call.first == audioMasterAutomate ? 1 : 0;
    return n;
}

LPARAM clientPoint(POINT p)
{
    // Each coordinate is cut to 16 bits; a negative one survives if the receiver reads the halves
    // as signed.
    return MAKELPARAM(p.x, p.y);
}

POINT centreOf(HWND h)
{
    RECT r{};
    GetClientRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void click(HWND h, UINT down, WPARAM button, WPARAM keys, POINT at)
{
    // The press carries the button's own flag beside the modifiers. The release leaves it out,
    // because the button is up by then.
    SendMessageA(h, down, button | keys, clientPoint(at));
    // Windows numbers each button's up message one above its down message, for example
    // WM_RBUTTONDOWN 0x0204 and WM_RBUTTONUP 0x0205.
    SendMessageA(h, down + 1, keys, clientPoint(at));
}

void wheel(HWND h, int delta, POINT at)
{
    // Wheel messages carry screen coordinates, unlike the button and move messages, which take
    // client ones.
    ClientToScreen(h, &at);
    SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
}

// A press, moves through the offsets from it and the release at the last.
void drag(HWND h, POINT from, const std::vector<POINT>& offsets)
{
    SendMessageA(h, WM_MOUSEMOVE, 0, clientPoint(from));
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(from));
    POINT last = from;
    for (POINT o : offsets) {
        // Offsets count from the press, not from the previous move: from (10, 10), {4, 4} and {9,
        // 9} give (14, 14) and (19, 19).
        last = {from.x + o.x, from.y + o.y};
        SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(last));
    }
    SendMessageA(h, WM_LBUTTONUP, 0, clientPoint(last));
    // Capture still held here would carry over into the next gesture.
    if (GetCapture() == h)
        ReleaseCapture();
}

struct Gesture
{
    const char* name;
    bool bAlt;
    std::function<void(HWND)> play;
};

class HostGestureTest : public editortest::EditorWindowFixture
{
protected:
    HostGestureTest() : EditorWindowFixture("host-gestures") {}
    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        // Mouse messages have no flag for Alt, so it is supplied through the key state. All other
        // keys read as up here; Ctrl and Shift travel in the message's wParam.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_MENU && bAlt; });
    }
    // The override captures this test object, so it has to be removed before the object is
    // destroyed.
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    // Plays a gesture and notes what the host heard that was out of order.
    void play(const std::string& what, bool alt, const std::function<void()>& gesture)
    {
        // The trace is shared by all gestures, so it is emptied first. The pump runs before the
        // trace is judged, so calls made during it count for this gesture, though with Alt already
        // up.
        s_editCalls.clear();
        bAlt = alt;
        gesture();
        bAlt = false;
        guitest::pump();
        for (const std::string& fault : faultsOf(s_editCalls))
            faults.push_back(what + ": " + fault);
        // Totals are kept per gesture, not per kind of control: "wheel up on X" counts under
        // "wheel up". A name without " on " is used whole, because substr then takes everything.
        automates[what.substr(0, what.find(" on "))] += automatesIn(s_editCalls);
    }
    // Every window of the editor, deepest last.
    std::vector<HWND> editorWindows()
    {
        std::vector<HWND> windows;
        EnumChildWindows(
            editor.hwnd(),
            [](HWND h, LPARAM list) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        return windows;
    }
    // T may be an interface unrelated to Wnd, as the cast goes by the object's real type. A null
    // from fromHandle stays null and is skipped.
    template <typename T> std::vector<T*> windowsOfKind()
    {
        std::vector<T*> found;
        for (HWND h : editorWindows())
            if (auto* p = dynamic_cast<T*>(ui::Wnd::fromHandle(h)); p != nullptr && IsWindowVisible(h))
                found.push_back(p);
        return found;
    }
    static std::string kindOf(ui::Wnd& w) { return typeid(w).name(); }

    bool bAlt = false;
    std::vector<std::string> faults;
    std::map<std::string, int> automates;
};

}  // namespace

TEST_F(HostGestureTest, EveryGestureOfEveryControlGivesEachParameterOneBeginAndOneEnd)
{
    ASSERT_TRUE(open());
    const std::vector<Gesture> gestures = {
        {"wheel up", false, [](HWND h) { wheel(h, WHEEL_DELTA, centreOf(h)); }},
        {"wheel down", false, [](HWND h) { wheel(h, -WHEEL_DELTA, centreOf(h)); }},
        {"reset", false, [](HWND h) { click(h, WM_RBUTTONDOWN, MK_RBUTTON, 0, centreOf(h)); }},
        {"revert", false, [](HWND h) { click(h, WM_RBUTTONDOWN, MK_RBUTTON, MK_SHIFT, centreOf(h)); }},
        {"zero", false,
         [](HWND h) { click(h, WM_RBUTTONDOWN, MK_RBUTTON, MK_CONTROL | MK_SHIFT, centreOf(h)); }},
        {"randomise", false, [](HWND h) { click(h, WM_MBUTTONDOWN, MK_MBUTTON, 0, centreOf(h)); }},
        {"randomise the multi-group", false,
         [](HWND h) { click(h, WM_MBUTTONDOWN, MK_MBUTTON, MK_CONTROL, centreOf(h)); }},
        {"randomise the block", true, [](HWND h) { click(h, WM_MBUTTONDOWN, MK_MBUTTON, 0, centreOf(h)); }},
        {"lock and unlock", false,
         [](HWND h) {
             // Clicked twice, so that the control is not left locked for the gestures that follow.
             for (int i = 0; i < 2; ++i)
                 click(h, WM_LBUTTONDOWN, MK_LBUTTON, MK_CONTROL | MK_SHIFT, centreOf(h));
         }},
        {"lock all and unlock", true,
         [](HWND h) {
             for (int i = 0; i < 2; ++i)
                 click(h, WM_LBUTTONDOWN, MK_LBUTTON, MK_CONTROL | MK_SHIFT, centreOf(h));
         }},
    };
    std::map<std::string, int> kinds;
    // The pointers are collected before any gesture is played, so no gesture may destroy a control
    // still waiting in the list.
    for (ParamUIListener* pControl : windowsOfKind<ParamUIListener>()) {
        auto& w = dynamic_cast<ui::Wnd&>(*pControl);
        ++kinds[kindOf(w)];
        for (const Gesture& g : gestures)
            play(std::string(g.name) + " on " + kindOf(w), g.bAlt, [&] { g.play(w.hwnd()); });
    }
    // Every slider, also those inside the frequency control, the algorithm diagram and the rows.
    for (Controls::Slider* pSlider : windowsOfKind<Controls::Slider>()) {
        const HWND h = pSlider->hwnd();
        play("drag on " + kindOf(*pSlider), false, [&] { drag(h, centreOf(h), {{4, 4}, {9, 9}, {12, 12}}); });
        play("drag back on " + kindOf(*pSlider), false, [&] {
            drag(h, centreOf(h), {{-6, -6}, {-12, -12}});
        });
    }
    for (Editor::EnvelopeGraphView* pGraph : windowsOfKind<Editor::EnvelopeGraphView>())
        for (int stage : {1, 2, 3, 4, 6}) {
            // Read anew for each stage, since dragging an earlier handle may have moved this one.
            const Editor::GraphPoint at = pGraph->getHandlePoint(stage);
            const POINT from{static_cast<int>(at.x), static_cast<int>(at.y)};
            play("handle drag on " + kindOf(*pGraph), false, [&] {
                // The last offset comes twice, so the graph also gets a move that goes nowhere
                // while the button is down.
                drag(pGraph->hwnd(), from, {{3, 0}, {6, 4}, {9, 8}, {9, 8}});
            });
        }
    for (Editor::KeyScalingView* pView : windowsOfKind<Editor::KeyScalingView>())
        for (int item = 0; item < 3; ++item)
            play("handle drag on " + kindOf(*pView), false, [&] {
                drag(pView->hwnd(), pView->handlePoint(item), {{0, 5}, {4, 9}, {4, 9}});
            });
    play("XY pad drag", false, [&] { drag(editor.randomPad.hwnd(), {4, 4}, {{10, 10}, {20, 15}}); });
    play("part reset", false, [&] {
        click(editor.resetButton.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0, {4, 4});
    });
    // Moves the parameters away from what the reset left before the drop copies between operators.
    play("XY pad drag", false, [&] { drag(editor.randomPad.hwnd(), {20, 4}, {{-10, 10}}); });
    // Drops: an operator onto another and an envelope onto another.
    play("operator drop", false, [&] {
        const std::int32_t from = 0;
        ui::DataSource data;
        // The payload is the source operator's index as four raw bytes.
        data.cacheBytes(ui::s_privateFormat, reinterpret_cast<const std::uint8_t*>(&from), sizeof from);
        Editor::OperatorWindow& target = editor.operatorTabs.window(1);
        POINT centre = centreOf(target.hwnd());
        // Drop targets receive screen coordinates.
        ClientToScreen(target.hwnd(), &centre);
        const POINTL at{centre.x, centre.y};
        DWORD effect = DROPEFFECT_LINK;
        target.dropTarget().DragEnter(&data, MK_LBUTTON, at, &effect);
        // The effect is both input and output: DragEnter may have overwritten it, so the allowed
        // effect is set again for Drop.
        effect = DROPEFFECT_LINK;
        target.dropTarget().Drop(&data, 0, at, &effect);
    });
    play("XY pad drag", false, [&] { drag(editor.randomPad.hwnd(), {4, 20}, {{10, -10}}); });
    // Calls the copy itself, with no data object or mouse message.
    play("envelope drop", false, [&] { editor.operatorTabs.window(2).envelopePanel().copyFromOperator(3); });

    EXPECT_GE(kinds.size(), 10u) << "the kinds of bound controls the gestures reached";
    // An empty trace has no faults, so these counts prove that the gestures changed something. A
    // misspelt name reads as 0 and fails. Gestures not listed, such as revert and the locks, are
    // checked for order alone.
    for (const char* gesture :
         {"wheel up", "reset", "zero", "randomise", "randomise the multi-group", "randomise the block",
          "drag", "handle drag", "XY pad drag", "part reset", "operator drop", "envelope drop"})
        EXPECT_GT(automates[gesture], 0) << gesture << " reached the host";
    std::string all;
    for (const std::string& fault : faults)
        all += fault + "\n";
    // The count covers all faults, while the text is cut at 6000 characters.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all.substr(0, 6000);
}
