/*
 * Drives two live envelope panels, one bound to operator envelope 0 and one to envelope 6, by
 * sending them window messages and then reading back parameters, info texts, pixels and update
 * regions. Both panels sit in one host window and share one part, so a change made through a
 * parameter reaches the panel bound to it and a click on a panel reaches its parameters. The
 * fixture must bind and create the panels before a test body runs. Stages are chosen by moving the
 * pointer over the graph, because the info line follows the stage selected there.
 */
#include "../GuiTestSupport.h"
#include "../ValueWidgetSupport.h"

#include "Effects/FxReverbParams.h"
#include "editor/envelope/EnvelopePanel.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Gesture = ParamChangeContext::Gesture;
using Synth::EnvelopeGroup;

// Walks the sibling chain, so only direct children count; windows nested inside a child control do
// not.
int childCount(HWND parent)
{
    int n = 0;
    for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        ++n;
    return n;
}

class EnvelopePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // Key state comes from the fixture, so a key held on the machine cannot alter a test.
        // Clicks carry their modifiers in the message's MK_ flags instead.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_SHIFT && shift; });
        part.setPartFlag(true);
        panel.setEnvelope(&env());
        ASSERT_TRUE(panel.createEx(0, panel.className(), "", WS_CHILD | WS_VISIBLE,
                                   guitest::scaled(RECT{4, 4, 316, 135}), hostWindow.hwnd(), 1));
        // Index 6 lies beyond the operators' envelopes, which is why copyFromOperator(6) further
        // down names no operator.
        modPanel.setEnvelope(part.getEnvelopes()[6]);
        ASSERT_TRUE(modPanel.createEx(0, modPanel.className(), "", WS_CHILD | WS_VISIBLE,
                                      guitest::scaled(RECT{4, 140, 316, 271}), hostWindow.hwnd(), 2));
        guitest::pump();
    }
    // The override captures this, so it has to go before the fixture is destroyed.
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    EnvelopeGroup& env(int op = 0) { return *part.getEnvelopes()[static_cast<std::size_t>(op)]; }
    // Takes a normalised value; a level in real units must go through the parameter's normalise()
    // first.
    void set(ParameterBase& p, float n)
    {
        const ParamChangeContext c = ParamChangeContext::host(false);
        p.setNormalised(n, &c);
    }
    // A point of the panel's background, clear of every child.
    static LPARAM background()
    {
        // The corner is scaled but the 82 is added afterwards in device pixels. Without scaling
        // the point is (100, 84) in a panel of 312 by 131.
        const RECT r = guitest::scaled(RECT{100, 2, 101, 3});
        return MAKELPARAM(r.left, r.top + 82);
    }
    // Hovering is enough to select a stage; no button is pressed. Handle points are fractional, so
    // they are rounded to the whole pixels a mouse message can carry.
    void selectStage(Editor::EnvelopePanel& p, int stage)
    {
        Editor::EnvelopeGraphView& g = p.getGraph();
        const Editor::GraphPoint h = g.getHandlePoint(stage);
        g.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(std::lround(h.x), std::lround(h.y)));
    }

    bool shift = false;
    const ParamChangeContext hostContext = ParamChangeContext::host(false);
    // The reverb takes the address of synth before synth is constructed, and synth then takes the
    // reverb by reference. The declaration order of these two members therefore matters.
    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
    guitest::HostWindow hostWindow{330, 290};
    // The panels are declared after the part and the host window, so they are destroyed first,
    // while what they are bound to still exists.
    Editor::OperatorEnvPanel panel{0};
    Editor::ModEnvPanel modPanel;
};

}  // namespace

TEST_F(EnvelopePanelTest, ThePanelHoldsItsControlsBoundToTheEnvelope)
{
    // 27 children, and the Mod Env panel has no lamp.
    EXPECT_EQ(childCount(panel.hwnd()), 27);
    EXPECT_EQ(childCount(modPanel.hwnd()), 26);
    EXPECT_EQ(panel.getLevelLamp().hwnd() != nullptr, true);
    EXPECT_EQ(modPanel.getLevelLamp().hwnd(), nullptr);
    EnvelopeGroup& e = env();
    // These checks compare addresses: a control has to hold this envelope's own parameter, not one
    // with an equal value.
    EXPECT_EQ(panel.getModeSlider().getParam(), &e.timeMode);
    EXPECT_EQ(panel.getSlopeSelector(0).getParam(), &e.attackSlope);
    EXPECT_EQ(panel.getSlopeSelector(3).getParam(), &e.releaseSlope);
    EXPECT_EQ(panel.getVelAmpSlider().getParam(), &e.velAmpScale);
    EXPECT_EQ(panel.getVelRateSlider(1).getParam(), &e.velOffRateScale);
    EXPECT_EQ(panel.getRateModSource().getParam(), &e.rateModSrc);
    EXPECT_EQ(panel.getRateModSlider(0).getParam(), &e.rateModAmtAttacks);
    EXPECT_EQ(panel.getGraph().getEnvelope(), &e);
    EXPECT_EQ(panel.getAmpKeyView().group(), &e.getKeyAmpScale());
    EXPECT_EQ(panel.getRateKeyView().group(), &e.getKeyRateScale());
    EXPECT_EQ(panel.getSlopeSelector(0).getSelection(), e.attackSlope.getInt());
    // Nine curve icons, made once for the editor window's panels.
    EXPECT_EQ(panel.itemCount(0), 9);
    EXPECT_NE(panel.item(0, 8), nullptr);
    // The same pointer from both panels shows that the icons are shared. Valid indices run from 0
    // to 8, and 9 yields null.
    EXPECT_EQ(panel.item(0, 8), modPanel.item(0, 8));
    EXPECT_EQ(panel.item(0, 9), nullptr);

    // Rebinding moves every control to the other envelope.
    panel.setEnvelope(&env(3));
    EXPECT_EQ(panel.getSlopeSelector(2).getParam(), &env(3).decay2Slope);
    EXPECT_EQ(panel.getGraph().getEnvelope(), &env(3));
    EXPECT_EQ(panel.getRateKeyView().group(), &env(3).getKeyRateScale());
    // The old envelope's parameter must drop its listener; otherwise its changes would still reach
    // a selector that now shows envelope 3.
    EXPECT_EQ(e.decay2Slope.getUIListener(), nullptr);
}

TEST_F(EnvelopePanelTest, TheInfoLineShowsTheSelectedStagesTimeAndLevel)
{
    EnvelopeGroup& e = env();
    // Stage 6 is the release. Its level is set to zero, which has no finite decibel value, hence
    // "-inf".
    selectStage(panel, 6);
    set(e.releaseLevel, 0.0f);
    EXPECT_EQ(panel.getInfoTexts().right, "-inf");
    EXPECT_EQ(panel.getInfoTexts().left, e.releaseTime.getValueText(0));
    selectStage(panel, 2);
    // A level of 0.5 is 20 * log10(0.5) = -6.02 dB, shown with one decimal.
    e.attackLevel.setNormalised(e.attackLevel.normalise(0.5f), &hostContext);
    EXPECT_EQ(panel.getInfoTexts().right, "-6.0dB");
    // Looping on with the pointer inside the graph: the short form beside the loop's duration.
    e.looping.setInt(1, &hostContext);
    EXPECT_TRUE(panel.getGraph().isPointerInside());
    // The unit is dropped here, while the left text also carries the loop's duration.
    EXPECT_EQ(panel.getInfoTexts().right, "-6.0");
    EXPECT_NE(panel.getInfoTexts().left.find(e.getLoopTimeText()), std::string::npos);

    // The Mod Env panel shows bipolar levels by their size.
    EnvelopeGroup& m = *part.getEnvelopes()[6];
    selectStage(modPanel, 2);
    // The sign is ignored: 20 * log10(0.01) = -40. The pointer leaves afterwards, yet stage 2
    // stays the selected one.
    m.attackLevel.setNormalised(m.attackLevel.normalise(-0.01f), &hostContext);
    modPanel.getGraph().sendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(modPanel.getInfoTexts().right, "-40dB");
}

TEST_F(EnvelopePanelTest, BackgroundClicksLockResetAndRandomiseTheWholeEnvelope)
{
    EnvelopeGroup& e = env();
    // Ctrl+Shift locks the group, on the Mod Env panel as well.
    for (Editor::EnvelopePanel* p :
         {static_cast<Editor::EnvelopePanel*>(&panel), static_cast<Editor::EnvelopePanel*>(&modPanel)}) {
        EnvelopeGroup& g = *p->getEnvelope();
        p->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, background());
        EXPECT_TRUE(g.isMostlyLocked());
        // The same click on a locked group unlocks it, so the gesture is a toggle.
        p->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, background());
        EXPECT_FALSE(g.isMostlyLocked());
    }

    set(e.attackTime, 0.8f);
    set(e.velAmpScale, 0.3f);
    const float attack = e.attackTime.getNormValue();
    panel.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, background());  // plain: nothing
    EXPECT_EQ(e.attackTime.getNormValue(), attack);
    // One locked parameter shows that the reset passes over locks while attackTime goes back to 0.
    e.decay1Time.setLocked(true, false);
    const float decay1 = e.decay1Time.getNormValue();
    panel.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL | MK_SHIFT, background());
    EXPECT_EQ(e.attackTime.getNormValue(), 0.0f);
    EXPECT_EQ(e.decay1Time.getNormValue(), decay1);  // locked
    e.decay1Time.setLocked(false, false);

    // The middle button randomises the group.
    const std::string before = [&] {
        // Joins the normalised values into one string, so a change in any parameter shows up in a
        // single comparison.
        std::string s;
        for (ParameterBase* p : e.getParams())
            s += std::to_string(p->getNormValue()) + " ";
        return s;
    }();
    std::string after = before;
    // A random draw may leave the values as they were, so up to five clicks are tried and the loop
    // stops at the first difference.
    for (int i = 0; i < 5 && after == before; ++i) {
        panel.sendMessage(WM_MBUTTONDOWN, MK_MBUTTON, background());
        after.clear();
        for (ParameterBase* p : e.getParams())
            after += std::to_string(p->getNormValue()) + " ";
    }
    EXPECT_NE(after, before);
}

TEST_F(EnvelopePanelTest, ADropCopiesTheWholeEnvelopeAndOnlyOperatorsTakeDrops)
{
    set(env(4).velAmpScale, 0.25f);
    set(env(4).attackTime, 0.9f);
    panel.copyFromOperator(4);
    EXPECT_FLOAT_EQ(env().velAmpScale.getNormValue(), env(4).velAmpScale.getNormValue());
    EXPECT_FLOAT_EQ(env().attackTime.getNormValue(), env(4).attackTime.getNormValue());
    // No assertion follows; the call merely has to return.
    panel.copyFromOperator(6);  // not an operator of the part
    struct Receiver : Editor::EnvelopeDropReceiver
    {
        void copyFromOperator(int) override {}
    } receiver;
    Editor::EnvelopeDropTarget probe(Editor::EnvelopeDropKind::EnvelopeAndScaling, &receiver);
    // Windows accepts one drop target per window. The probe's failure shows that the operator
    // panel already has one, and its success that the Mod Env panel has none.
    EXPECT_FALSE(probe.registerWith(panel.hwnd()));
    EXPECT_TRUE(probe.registerWith(modPanel.hwnd()));
    // The Mod Env window outlives the probe and its receiver, so the registration must end here.
    probe.revoke();
}

TEST_F(EnvelopePanelTest, ScreenshotsOfThePanelsInTwoThemesAndDimmed)
{
    EnvelopeGroup& m = *part.getEnvelopes()[6];
    // Levels on both sides of zero make the bipolar curve visible in the pictures.
    m.attackLevel.setNormalised(m.attackLevel.normalise(0.5f), &hostContext);
    m.decay1Level.setNormalised(m.decay1Level.normalise(-0.5f), &hostContext);
    selectStage(panel, 3);
    struct Look
    {
        const char* name;
        int theme;
        int depth;
        bool inactive;
    };
    for (const Look& look : {Look{"carrier", 0, 0, false}, Look{"modulator-theme3", 3, 1, false},
                             Look{"inactive", 0, 1, true}}) {
        panel.setDepth(static_cast<std::uint8_t>(look.depth));
        panel.setInactive(look.inactive);
        panel.applyTheme(look.theme);
        modPanel.applyTheme(look.theme);
        RedrawWindow(hostWindow.hwnd(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        guitest::pump();
        // The list's type is spelled out because the two pointers have different types and none
        // could be deduced.
        for (Editor::EnvelopePanel* p : std::initializer_list<Editor::EnvelopePanel*>{&panel, &modPanel}) {
            // The top right pixel serves as the background colour; over 30% of the panel must
            // differ from it.
            const guitest::Shot shot(p->hwnd());
            const std::string name =
                std::string(p == &panel ? "envelope-panel-" : "envelope-panel-modenv-") + look.name;
            EXPECT_FALSE(shot.save(name.c_str()).empty());
            // The graph and the controls stand out from the panel's own background.
            EXPECT_GT(shot.shareOtherThan(RECT{0, 0, shot.width, shot.height}, shot.at(shot.width - 1, 0)),
                      0.3)
                << name;
        }
    }
    // The info line has text in it.
    panel.setInactive(false);
    panel.applyTheme(0);
    RedrawWindow(panel.hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    guitest::pump();
    const guitest::Shot shot(panel.hwnd());
    RECT info = panel.getInfoBox();
    // The inset keeps the box's edge from being counted as text.
    InflateRect(&info, -2, -2);
    EXPECT_GT(shot.ink(info, 40), 5);
}

TEST_F(EnvelopePanelTest, TheOperatorsEnvelopeOutputLightsTheLamp)
{
    const float full[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float silent[8] = {};
    // 64 blocks of 8 samples, 512 in all, settle the lamp on silence and give the baseline for the
    // full-level run.
    for (int i = 0; i < 64; ++i)
        panel.push(silent, 8);
    panel.refreshLamp();
    const int dark = panel.getLevelLamp().step();
    for (int i = 0; i < 64; ++i)
        panel.push(full, 8);
    panel.refreshLamp();
    EXPECT_GT(panel.getLevelLamp().step(), dark);
}

TEST_F(EnvelopePanelTest, TheOperatorsLevelRepaintsTheInfoLineOnlyForTheRelease)
{
    auto* amplitude =
        const_cast<ParameterBase*>(static_cast<const ParameterBase*>(env().getTimeScaleParam()));
    ASSERT_NE(amplitude, nullptr);
    auto infoRepainted = [&](float level) {
        // Flushes pending paints, including those from selecting a stage, so the update region
        // afterwards comes from the level change alone.
        UpdateWindow(panel.hwnd());
        set(*amplitude, level);
        RECT r{};
        const RECT info = panel.getInfoBox();
        // The region's bounds must equal the info box exactly; a wider repaint counts as false
        // too.
        return GetUpdateRect(panel.hwnd(), &r, FALSE) != FALSE && EqualRect(&r, &info) != FALSE;
    };
    selectStage(panel, 6);
    EXPECT_TRUE(infoRepainted(0.3f));
    selectStage(panel, 3);
    EXPECT_FALSE(infoRepainted(0.6f));
}
