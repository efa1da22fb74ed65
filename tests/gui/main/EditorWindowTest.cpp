// The main editor window under Wine, inside a plain host window, over a real plug-in object: every
// child at its design rectangle, the labels' texts, controls edited through their messages reaching
// the bound part's parameters and the host, and the window closed and opened again.
#include "../GuiTestSupport.h"
#include "EditorWindowFixture.h"

#include "editor/logic/main/EditorBindings.h"
#include "editor/logic/main/EditorLayout.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Editor::EditorMember;

using editortest::rectIn;

namespace {

int directChildren(HWND parent)
{
    int n = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        ++n;
    return n;
}

class EditorWindowTest : public editortest::EditorWindowFixture
{
protected:
    Synth::PartParams& part() { return plugin->getCurrentPart()->getParams(); }
};

}  // namespace

// Every child lies at its design rectangle times the scale, origin and size rounded apart, except
// where that rounding made it reach a pixel over a child it is apart from in the design: it then
// ends where that child begins. So its left and top are the scaled design's, its right and bottom
// at most a pixel short of them (none at scale 1), and children apart in the design never overlap.
TEST_F(EditorWindowTest, EveryChildLiesAtItsDesignRectangleAtEveryScale)
{
    ASSERT_TRUE(open());
    const RECT client = editor.getClientRect();
    const RECT whole = guitest::scaled(RECT{0, 0, Editor::s_editorDesignWidth, Editor::s_editorDesignHeight});
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);
    const ui::Wnd* meter = editor.memberWindow(EditorMember::OutputMeter, 0);
    struct Placed
    {
        const char* text;
        RECT design, got;
    };
    std::vector<Placed> placed;
    for (const Editor::ControlSpec& spec : editor.getSpecs()) {
        if (spec.target == nullptr)
            continue;
        ASSERT_NE(spec.target->hwnd(), nullptr) << spec.text;
        EXPECT_EQ(GetParent(spec.target->hwnd()), editor.hwnd());
        RECT want = guitest::scaled(spec.rect);
        const RECT got = rectIn(spec.target->hwnd(), editor.hwnd());
        // The meter narrows itself to whole cells, which it has at scale 1 only.
        if (spec.target == meter && !guitest::atDesignScale() && got.right <= want.right &&
            got.right > want.right - 3)
            want.right = got.right;
        // At scale 1 nothing rounds, and every child lies exactly at its design rectangle.
        const int slack = guitest::atDesignScale() ? 0 : 1;
        const bool bNear = got.left == want.left && got.top == want.top && got.right <= want.right &&
                           got.right >= want.right - slack && got.bottom <= want.bottom &&
                           got.bottom >= want.bottom - slack && got.right > got.left && got.bottom > got.top;
        EXPECT_TRUE(bNear) << (spec.text ? spec.text : "") << " at " << got.left << "," << got.top << " "
                           << got.right << "," << got.bottom << " wants " << want.left << "," << want.top
                           << " " << want.right << "," << want.bottom;
        placed.push_back({spec.text, spec.rect, got});
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            RECT overlap{};
            if (IntersectRect(&overlap, &placed[i].design, &placed[j].design) != FALSE)
                continue;
            EXPECT_FALSE(IntersectRect(&overlap, &placed[i].got, &placed[j].got) != FALSE)
                << (placed[i].text ? placed[i].text : "") << " at " << placed[i].got.left << ","
                << placed[i].got.top << " overlaps " << (placed[j].text ? placed[j].text : "") << " at "
                << placed[j].got.left << "," << placed[j].got.top;
        }
    EXPECT_EQ(directChildren(editor.hwnd()), Editor::s_editorChildCount);
    EXPECT_EQ(static_cast<int>(placed.size()), Editor::s_editorChildCount);
}

TEST_F(EditorWindowTest, LabelsAreStaticTextsWhoseDoubledAmpersandShowsOnce)
{
    ASSERT_TRUE(open());
    HWND snh = editor.labels[2].hwnd();
    ASSERT_NE(snh, nullptr);
    char cls[32] = {};
    GetClassNameA(snh, cls, sizeof cls);
    EXPECT_EQ(_stricmp(cls, "STATIC"), 0) << cls;
    EXPECT_EQ(editor.labels[2].getWindowText(), "S&&H");
    // Without SS_NOPREFIX the static control draws "&&" as one "&".
    EXPECT_EQ(GetWindowLongA(snh, GWL_STYLE) & SS_NOPREFIX, 0);
    EXPECT_EQ(GetDlgCtrlID(snh), Editor::s_titleId);
    EXPECT_EQ(GetDlgCtrlID(editor.labels[4].hwnd()), 0);
    EXPECT_EQ(editor.labels[38].getWindowText(), "Level");
    EXPECT_EQ(GetWindowLongA(editor.labels[38].hwnd(), GWL_STYLE) & SS_CENTER, SS_CENTER);
}

TEST_F(EditorWindowTest, EditsThroughMessagesReachTheBoundParametersAndTheHost)
{
    ASSERT_TRUE(open());
    Synth::PartParams& p = part();
    EXPECT_EQ(editor.getBoundPart(), &p);

    // A click flips the dither switch's part switch, as one automated step.
    const int dither = p.outputDither.getInt();
    const int before = editortest::s_automations.load();
    editor.ditherSwitch.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    editor.ditherSwitch.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_NE(p.outputDither.getInt(), dither);
    EXPECT_TRUE(editor.ditherSwitch.isOn() == (p.outputDither.getInt() != 0));
    EXPECT_GT(editortest::s_automations.load(), before);

    // A cycling selector steps LFO1's rate mode.
    const int mode = p.lfo1.rateMode.getInt();
    editor.rateModeSelectors[0].sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    editor.rateModeSelectors[0].sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_NE(p.lfo1.rateMode.getInt(), mode);

    // A right click resets matrix row 4's amount and the engine reverb's time to their defaults.
    ParameterBase* amount = p.matrix.findParam("Amt 4");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(editor.modAmountSliders[3].getParam(), amount);
    const ParamChangeContext host = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    amount->setNormalised(0.9f, &host, -1);
    ParameterBase& time = plugin->getReverb().params().time;
    time.setNormalised(0.05f, &host, -1);
    editor.modAmountSliders[3].sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    editor.reverbTimeSlider.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    EXPECT_NE(amount->getNormalised(), 0.9f);
    EXPECT_NE(time.getNormalised(), 0.05f);
}

// Every bound control, reset by its own Ctrl+right click, resets the parameter its row names: a
// control bound to another row's parameter, or to none, leaves the named one where it was.
TEST_F(EditorWindowTest, EveryBoundControlResetsTheParameterItsRowNames)
{
    ASSERT_TRUE(open());
    Synth::PartParams& p = part();
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    for (const Editor::EditorBinding& b : Editor::editorBindings()) {
        const std::string name = Editor::bindingParamName(b, false);
        ParameterBase* param = Editor::findBoundParam(b, p, plugin->getReverb().params(), false);
        ui::Wnd* control = editor.memberWindow(b.member, b.index);
        ASSERT_TRUE(param != nullptr && control != nullptr && control->hwnd() != nullptr) << name;
        bool bReset = false;
        for (float away : {1.0f, 0.0f}) {
            param->setNormalised(away, &edit, -1);
            const float before = param->getNormalised();
            control->sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(2, 2));
            control->sendMessage(WM_RBUTTONUP, MK_CONTROL, MAKELPARAM(2, 2));
            bReset = bReset || param->getNormalised() != before;
        }
        EXPECT_TRUE(bReset) << name << " of member " << static_cast<int>(b.member) << "[" << int(b.index)
                            << "]";
    }
}

// Another part made current while the window is open: the controls show its values at once.
TEST_F(EditorWindowTest, APartChangeWhileOpenShowsTheNewPartsValues)
{
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
    Synth::PartSlots& slots = plugin->getPartSlots();
    Synth::PartParams& first = part();
    Synth::PartParams& second = *slots.getOrCreate(1, &load);
    first.outputDither.setNormalised(0.0f, &load, -1);
    second.outputDither.setNormalised(1.0f, &load, -1);
    ASSERT_TRUE(open());
    EXPECT_FALSE(editor.ditherSwitch.isOn());

    slots.select(1, &load);
    EXPECT_EQ(editor.getBoundPart(), &second);
    EXPECT_TRUE(editor.ditherSwitch.isOn());
    EXPECT_EQ(editor.operatorTabs.getPart(), &second);
    slots.select(0, &load);
    EXPECT_FALSE(editor.ditherSwitch.isOn());
}

TEST_F(EditorWindowTest, ThePointerOverTheWindowItselfClearsTheDiagramsHighlight)
{
    ASSERT_TRUE(open());
    editor.setHighlightedOperator(2);
    const LPARAM move = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    editor.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(editor.ditherSwitch.hwnd()), move);
    EXPECT_EQ(editor.algorithmDiagram.highlighted(), 2) << "over a child the highlight stays";
    editor.sendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(editor.hwnd()), move);
    EXPECT_EQ(editor.algorithmDiagram.highlighted(), -1);
}

TEST_F(EditorWindowTest, ReopeningMakesTheSameChildrenBoundToTheCurrentPart)
{
    ASSERT_TRUE(open());
    const int first = directChildren(editor.hwnd());
    ParameterBase* dither = editor.ditherSwitch.getParam();
    ASSERT_EQ(dither, &part().outputDither);
    editor.destroyWindow();
    ASSERT_TRUE(open());
    EXPECT_EQ(directChildren(editor.hwnd()), first);
    EXPECT_EQ(editor.getBoundPart(), &part());
    EXPECT_EQ(editor.ditherSwitch.getParam(), &part().outputDither);
    EXPECT_EQ(editor.sourceLamps[3].source(), plugin->getCurrentPart()->getModSourceOutput(3));

    // A part added and made current while the editor is closed is the one the next window shows.
    editor.destroyWindow();
    plugin->addPart();
    plugin->selectPart(1);
    ASSERT_TRUE(open());
    EXPECT_EQ(editor.getBoundPart(), &part());
    EXPECT_EQ(editor.operatorTabs.getPart(), &part());
    EXPECT_EQ(editor.ditherSwitch.getParam(), &part().outputDither);
    EXPECT_EQ(editor.sourceLamps[0].source(), plugin->getCurrentPart()->getModSourceOutput(0));
}

// The controls hold nothing of a part while the window is closed, so a part removed meanwhile (a
// chunk or program the host loads) is never touched, and the next window binds to what exists then.
TEST_F(EditorWindowTest, ClosingDropsEveryBindingAndReopeningBindsThePartsThatExistThen)
{
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
    Synth::PartSlots& slots = plugin->getPartSlots();
    Synth::PartParams& second = *slots.getOrCreate(1, &load);
    slots.select(1, &load);
    ASSERT_TRUE(open());
    EXPECT_EQ(editor.getBoundPart(), &second);
    EXPECT_EQ(editor.modAmountSliders[0].getParam(), second.matrix.findParam("Amt 1"));

    editor.destroyWindow();
    EXPECT_EQ(editor.getBoundPart(), nullptr);
    EXPECT_EQ(editor.ditherSwitch.getParam(), nullptr);
    EXPECT_EQ(editor.modAmountSliders[0].getParam(), nullptr);
    EXPECT_EQ(editor.reverbTimeSlider.getParam(), nullptr);
    EXPECT_EQ(editor.operatorTabs.getPart(), nullptr);
    EXPECT_EQ(editor.sourceLamps[2].source(), nullptr);

    slots.trimTo(1, &load);
    ASSERT_TRUE(open());
    EXPECT_EQ(editor.getBoundPart(), &part());
    EXPECT_EQ(editor.ditherSwitch.getParam(), &part().outputDither);
    EXPECT_EQ(editor.reverbTimeSlider.getParam(), &plugin->getReverb().params().time);
}

TEST_F(EditorWindowTest, WholeWindowScreenshot)
{
    ASSERT_TRUE(open());
    guitest::pump();
    const guitest::Shot shot(host.hwnd(), editor.hwnd());
    EXPECT_FALSE(shot.save("EditorWindowScreenshot").empty());
    // Every label's text is drawn where the label lies.
    for (Controls::Label& label : editor.labels) {
        if (label.hwnd() == nullptr || label.getWindowText().empty())
            continue;
        EXPECT_GT(shot.ink(guitest::rectInShot(label.hwnd(), editor.hwnd()), 30), 2) << label.getWindowText();
    }
}
