#include "../ValueWidgetSupport.h"

#include "ParameterControls/ParamCtrlIconSel.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "Parameters/GuiServices.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/RootGroupParam.h"
#include "controls/buttons/ChoiceSelector.h"
#include "controls/buttons/IconSelector.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/GdiObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Controls::ChoiceSelector;
using Controls::IconSelector;
using Controls::TextSelector;
constexpr COLORREF keep = ChoiceSelector::keepColour;

// Texts with some of them disabled.
class Choices : public Controls::ChoiceModel
{
public:
    explicit Choices(std::vector<std::string> t) : texts(std::move(t)), enabled(texts.size(), true) {}
    int itemCount(std::uint64_t) override { return static_cast<int>(texts.size()); }
    bool isItemEnabled(std::uint64_t, int i) override { return enabled[i]; }
    std::string item(std::uint64_t, int i) override { return texts[i]; }
    std::vector<std::string> texts;
    std::vector<bool> enabled;
};

// A text selector whose item check follows the model, as the bound one does.
class Selector : public TextSelector
{
public:
    bool isItemEnabled(int i) override { return _pModel->isItemEnabled(0, i); }
    COLORREF textColour() const { return _textColour; }
    COLORREF highlightColour() const { return _highlightColour; }
};

// Icons: a filled square of a size per item.
class Icons : public Controls::IconChoiceModel
{
public:
    explicit Icons(int count)
    {
        for (int i = 0; i < count; ++i) {
            std::uint32_t* bits = nullptr;
            masks.emplace_back();
            masks.back().create32(24, 24, reinterpret_cast<void**>(&bits));
            for (int y = 4 + i; y < 20; ++y)
                for (int x = 4; x < 20 - i; ++x)
                    bits[y * 24 + x] = 0xFF000000u;
        }
    }
    int itemCount(std::uint64_t) override { return static_cast<int>(masks.size()); }
    bool isItemEnabled(std::uint64_t, int) override { return true; }
    HBITMAP item(std::uint64_t, int i) override { return masks[i].get(); }
    std::vector<ui::Bitmap> masks;
};

class Icon : public IconSelector
{
public:
    using IconSelector::_bTracking;
};

class SelectorTest : public ::testing::Test
{
protected:
    template <typename W> void create(W& w, RECT r, UINT id)
    {
        ASSERT_TRUE(
            w.createEx(0, w.className(), "", WS_CHILD | WS_VISIBLE, guitest::scaled(r), parent.hwnd(), id));
    }
    // A text selector bound to a parameter, made in the parent.
    template <typename P> void createBound(ParamCtrlTextSel& s, P& param, int mode)
    {
        s.attach(&param);
        s.setup(mode, 0, 16, {});
        create(s, RECT{10, 10, 110, 30}, 4);
    }
    void TearDown() override { Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true); }
    static void click(ui::Wnd& w, UINT msg, WPARAM keys = 0) { w.sendMessage(msg, keys, MAKELPARAM(5, 5)); }
    static void wheel(ui::Wnd& w, int delta, WPARAM keys = 0)
    {
        w.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), 0);
    }

    guitest::HostWindow host{400, 200};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 200}};
};

}  // namespace

// "&" is a character of the text, never a mnemonic mark: a lone one shows, and two show twice
// its ink, in the selector and in its drop-down list.
TEST_F(SelectorTest, AmpersandsAreShownAsTheyAreAtEveryScale)
{
    Choices choices({"&&", "&", "x"});
    Selector pair, lone;
    for (Selector* s : {&pair, &lone}) {
        s->setModel(0, &choices);
        s->setup(ChoiceSelector::popupMode, 1, 16, {});
    }
    create(pair, RECT{10, 10, 110, 32}, 1);
    create(lone, RECT{10, 40, 110, 62}, 2);
    pair.setSelection(0, 0);
    lone.setSelection(1, 0);
    const int pairInk = guitest::Shot(pair.hwnd()).ink(pair.textRect());
    const int loneInk = guitest::Shot(lone.hwnd()).ink(lone.textRect());
    EXPECT_GT(loneInk, 0);
    EXPECT_GT(pairInk, loneInk * 3 / 2);

    click(lone, WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_TRUE(lone.isPopupOpen());
    Controls::PopupList* popup = TextSelector::sharedPopup();
    UpdateWindow(popup->hwnd());
    guitest::pump();
    const guitest::Shot list(popup->hwnd());
    const int row = lone.textRect().bottom - lone.textRect().top, top = lone.textRect().top;
    // The list opens with the current row (1) over the text line, the first row above it, below a
    // margin as high as the selector's above its text.
    const int rowInk[2] = {list.ink(RECT{0, top, list.width, top + row}),
                           list.ink(RECT{0, top + row, list.width, top + 2 * row})};
    EXPECT_GT(rowInk[1], 0);
    EXPECT_GT(rowInk[0], rowInk[1] * 3 / 2);
    popup->sendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
}

// The drop-down list's text is as large as its selector's, at every DPI and scale factor (the
// fixture places the selector at the run's scale).
TEST_F(SelectorTest, TheDropDownTextIsAsLargeAsTheSelectorsAtEveryScale)
{
    Choices choices({"Sine", "Saw", "Square"});
    Selector s;
    s.setModel(0, &choices);
    s.setup(ChoiceSelector::popupMode, 1, 16, {});
    create(s, RECT{10, 10, 110, 32}, 1);
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_TRUE(s.isPopupOpen());
    EXPECT_NEAR(TextSelector::sharedPopup()->drawnFontSize(), s.fontSize(), 1);
    TextSelector::sharedPopup()->sendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
}

TEST_F(SelectorTest, CycleModeWrapsPastDisabledItemsAndTellsTheParent)
{
    Choices choices({"Off", "Low", "Mid", "High"});
    choices.enabled[3] = false;
    Selector s;
    s.setModel(0, &choices);
    s.setup(ChoiceSelector::cycleMode, 0, 16, {});
    create(s, RECT{10, 10, 110, 30}, 7);
    s.setSelection(2, 0);
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(s.getSelection(), 0);
    click(s, WM_RBUTTONDOWN, MK_RBUTTON);
    EXPECT_EQ(s.getSelection(), 2);
    const guitest::RecordingParent::Notification n{7, 1, s.hwnd()};
    EXPECT_EQ(parent.notifications, (std::vector<guitest::RecordingParent::Notification>{n, n}));
    // setSelection never notifies and ignores what the model does not have.
    s.setSelection(1, 0);
    s.setSelection(4, 0);
    s.setSelection(-1, 0);
    EXPECT_EQ(s.getSelection(), 1);
    EXPECT_EQ(parent.notifications.size(), 2u);
    // All disabled: the search ends and the selection stays.
    choices.enabled.assign(4, false);
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(s.getSelection(), 1);
}

TEST_F(SelectorTest, TheWheelStopsAtTheEndsAndFollowsTheDirectionPreference)
{
    Choices choices({"A", "B", "C", "D", "E"});
    choices.enabled[2] = false;
    Selector s;
    s.setModel(0, &choices);
    s.setup(ChoiceSelector::cycleMode, 0, 16, {});
    create(s, RECT{10, 10, 110, 30}, 7);
    s.setSelection(0, 0);
    struct Step
    {
        int delta;
        WPARAM keys;
        int index;
    };
    // Toward the user (a negative delta) is forward while the preference is 1.
    for (const Step& step : {Step{-120, 0, 1}, Step{-120, 0, 3}, Step{120, 0, 1}, Step{-120, MK_CONTROL, 4},
                             Step{-120, 0, 4}, Step{120, MK_CONTROL, 0}}) {
        wheel(s, step.delta, step.keys);
        EXPECT_EQ(s.getSelection(), step.index) << step.delta << " " << step.keys;
    }
    EXPECT_EQ(parent.notifications.size(), 5u);  // none for the turn at the end
    Controls::setWheelDownPositive(Controls::WheelTarget::Lists, false);
    wheel(s, 120);
    EXPECT_EQ(s.getSelection(), 1);
    s.setSelection(4, 0);
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);  // a click at the end wraps
    EXPECT_EQ(s.getSelection(), 0);
}

TEST_F(SelectorTest, PopupModeOpensTheSharedListOverTheTextLine)
{
    Choices choices({"Sine", "Saw", "Square", "Triangle", "Noise", "S&H", "Off"});
    choices.enabled[4] = false;
    Selector s;
    s.setModel(0, &choices);
    s.setup(ChoiceSelector::popupMode, 1, 16, {});
    s.setColours(keep, keep, keep, keep, 0x808080, 0x202020);
    create(s, RECT{20, 120, 140, 142}, 9);
    s.setSelection(3, 0);
    s.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(s.isHovered());
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_TRUE(s.isPopupOpen());
    Controls::PopupList* popup = TextSelector::sharedPopup();
    POINT textTop{0, s.textRect().top};
    ClientToScreen(s.hwnd(), &textTop);
    RECT r{};
    GetWindowRect(popup->hwnd(), &r);
    const int rowHeight = s.textRect().bottom - s.textRect().top;
    EXPECT_EQ(r.top, textTop.y - 3 * rowHeight - s.textRect().top);  // three rows above the anchored one
    EXPECT_EQ(r.left, textTop.x);
    EXPECT_EQ(popup->hotRow(), 3);

    UpdateWindow(popup->hwnd());
    guitest::pump();
    const guitest::Shot shot(popup->hwnd());
    EXPECT_FALSE(shot.save("TextSelectorPopup").empty());
    EXPECT_GT(shot.ink(RECT{2, 2, shot.width - 2, shot.height - 2}, 40), 40);  // the rows' texts

    popup->sendMessage(WM_KEYDOWN, VK_DOWN, 1);  // over the disabled choice
    EXPECT_EQ(popup->hotRow(), 5);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(s.getSelection(), 5);
    EXPECT_FALSE(s.isPopupOpen());
    EXPECT_FALSE(s.isHovered());
    EXPECT_EQ(parent.notifications.size(), 1u);

    // With one item there is neither a list nor the hover look.
    Choices one({"Only"});
    s.setModel(0, &one);
    s.setSelection(0, 0);
    s.sendMessage(WM_MOUSELEAVE);
    s.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    EXPECT_FALSE(s.isHovered());
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_FALSE(s.isPopupOpen());
}

TEST_F(SelectorTest, TextColoursNoneTextAndTheSharedArrowMasks)
{
    Selector s;
    EXPECT_EQ(s.shownText(), "-- none --");
    Choices none({});
    s.setModel(0, &none);
    EXPECT_EQ(s.shownText(), "-- none --");
    Choices some({"A", "B"});
    s.setModel(0, &some);
    EXPECT_EQ(s.shownText(), "-- none --");  // index -1
    s.setSelection(1, 2);
    EXPECT_EQ(s.shownText(), "B");

    s.setColours(keep, keep, 0x101010, keep, keep, keep);
    EXPECT_EQ(s.textColour(), 0x101010u);
    EXPECT_EQ(s.highlightColour(), 0x101010u);

    create(s, RECT{10, 10, 110, 30}, 3);
    HBITMAP a = ChoiceSelector::getArrowMask(s.hwnd(), SIZE{40, 20});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ChoiceSelector::getArrowMask(s.hwnd(), SIZE{40, 20}), a);
    EXPECT_EQ(ChoiceSelector::getArrowMask(s.hwnd(), SIZE{0x10000 + 40, 20}), a);
    EXPECT_NE(ChoiceSelector::getArrowMask(s.hwnd(), SIZE{40, 22}), a);
    // The arrows lie at the right edge, pointing up in the upper half and down in the lower.
    std::vector<std::uint32_t> bits(40 * 20);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ui::ClientDc dc(s.hwnd());
    ASSERT_EQ(GetDIBits(dc.get(), a, 0, 20, bits.data(), &info, DIB_RGB_COLORS), 20);
    auto alpha = [&](int x, int y) { return bits[y * 40 + x] >> 24; };
    EXPECT_GT(alpha(35, 4), 0u);
    EXPECT_GT(alpha(35, 15), 0u);
    EXPECT_EQ(alpha(5, 10), 0u);
}

namespace {

const char* const waveNames[] = {"Sine", "Triangle", "Saw", "Square"};

// A choice whose third entry cannot be chosen.
class WaveParam : public Choice4Param
{
public:
    using Choice4Param::Choice4Param;
    bool isChoiceEnabled(int i) const override { return i != 2; }
};

class Root : public RootGroupParam
{
public:
    Root() : RootGroupParam(nullptr, "Synth", {&wave, &curve}) {}
    WaveParam wave{this, "Wave", {.init = 1, .pNames = waveNames}};
    Choice4Param curve{this, "Curve", {.init = 0}};
};

}  // namespace

TEST_F(SelectorTest, TheBoundTextSelectorReadsAndWritesItsParameter)
{
    Root root;
    ParamCtrlTextSel s;
    createBound(s, root.wave, ChoiceSelector::cycleMode);
    EXPECT_EQ(s.getSelection(), 1);  // read when the window was created
    EXPECT_EQ(s.shownText(), "Triangle");
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(root.wave.getInt(), 3);  // "Saw" is skipped
    click(s, WM_LBUTTONUP);
    click(s, WM_RBUTTONDOWN, MK_RBUTTON);  // a plain right click steps back
    EXPECT_EQ(root.wave.getInt(), 1);
    EXPECT_EQ(parent.notifications.size(), 2u);

    root.wave.setNormalisedFromHost(1.0f, false);
    EXPECT_EQ(s.getSelection(), 3);
    EXPECT_EQ(parent.notifications.size(), 2u);  // the host's change is not the user's

    // Ctrl+right click resets to the default, as every bound control does.
    click(s, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(root.wave.getInt(), 1);

    // The popup adapter shows the disabled choice as disabled.
    Controls::ChoiceListAdapter adapter;
    adapter.setChoiceModel(&s);
    EXPECT_FALSE(adapter.item(0, 2)->isEnabled());
    EXPECT_EQ(adapter.item(0, 3)->text(0), "Square");
    EXPECT_EQ(adapter.item(0, 4), nullptr);

    // A lock shows the lock colour.
    s.setLockColour(0x0000C0);
    root.wave.setLocked(true, false);
    EXPECT_EQ(s.currentBackground(), 0x0000C0u);
    root.wave.setLocked(false, false);
    EXPECT_EQ(s.currentBackground(), 0x303030u);
}

// A controlling parameter (the algorithm) may change the choices while the selection stays: the
// text is repainted all the same, or it would keep what another algorithm's choices read.
TEST_F(SelectorTest, AControllingChangeRepaintsTheTextAtAnUnchangedSelection)
{
    Root root;
    ParamCtrlTextSel s;
    createBound(s, root.wave, ChoiceSelector::popupMode);
    for (const auto& [type, bRepainted] : {std::pair{UpdateContext::Type::ControllingParamChange, true},
                                           std::pair{UpdateContext::Type::ValueChange, false}}) {
        UpdateWindow(s.hwnd());
        s.update({type, true});
        EXPECT_EQ(GetUpdateRect(s.hwnd(), nullptr, FALSE) != FALSE, bRepainted) << static_cast<int>(type);
    }
}

TEST_F(SelectorTest, AnUnboundTextSelectorShowsNoneAndIgnoresTheUser)
{
    ParamCtrlTextSel s;
    s.setup(ChoiceSelector::popupMode, 1, 16, {});
    create(s, RECT{10, 10, 110, 30}, 4);
    UpdateWindow(s.hwnd());
    EXPECT_EQ(s.shownText(), "-- none --");
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);
    wheel(s, -120);
    EXPECT_FALSE(s.isPopupOpen());
    EXPECT_TRUE(parent.notifications.empty());
}

TEST_F(SelectorTest, IconSelectorsColourTheirIconAndShareOneList)
{
    Icons icons(4);
    Icon a, b;
    for (Icon* s : {&a, &b}) {
        s->setModel(0, &icons);
        s->setup(ChoiceSelector::popupMode, 0, {});
        s->setColours(0x303030, 0x505050, 0xE0E0E0, 0x40A0FF);
    }
    create(a, RECT{10, 10, 40, 40}, 1);
    create(b, RECT{50, 10, 80, 40}, 2);
    a.setSelection(1, 0);
    COLORREF pair[2];
    a.colourPair(pair);
    EXPECT_EQ(pair[0], 0x505050u);
    EXPECT_EQ(pair[1], 0xE0E0E0u);
    a._bTracking = true;  // hovered, option 0: the normal icon on a highlighted face
    a.colourPair(pair);
    EXPECT_EQ(pair[0], 0x40A0FFu);
    EXPECT_EQ(pair[1], 0xE0E0E0u);
    a.setup(ChoiceSelector::popupMode, 1, {});  // option 1: a highlighted icon on the normal face
    a.colourPair(pair);
    EXPECT_EQ(pair[0], 0x505050u);
    EXPECT_EQ(pair[1], 0x40A0FFu);
    a._bTracking = false;
    a.setDimmed(true);  // a light icon on a dark face: the icon darkens
    a.colourPair(pair);
    EXPECT_EQ(pair[0], 0x505050u);
    EXPECT_EQ(pair[1], scaleColour(0xE0E0E0, -0.2f));
    a.setDimmed(false);

    click(a, WM_LBUTTONDOWN, MK_LBUTTON);
    ASSERT_TRUE(a.isPopupOpen());
    click(b, WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_TRUE(b.isPopupOpen());
    EXPECT_FALSE(a.isPopupOpen());
    Controls::IconPopupList* popup = IconSelector::sharedPopup();
    RECT r{};
    GetWindowRect(popup->hwnd(), &r);
    EXPECT_EQ(r.bottom - r.top, 4 * (b.faceRect().bottom - b.faceRect().top));
    UpdateWindow(popup->hwnd());
    guitest::pump();
    const guitest::Shot shot(popup->hwnd());
    EXPECT_FALSE(shot.save("IconPopupList").empty());
    EXPECT_GT(shot.count(guitest::screenOf(0xE0E0E0), 40), 20);  // the icons
    popup->sendMessage(WM_KEYDOWN, VK_END, 1);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(b.getSelection(), 3);
    EXPECT_EQ(a.getSelection(), 1);
}

TEST_F(SelectorTest, TheBoundIconSelectorFollowsItsParameterQuietly)
{
    Root root;
    Icons icons(4);
    ParamCtrlIconSel s;
    s.setModel(0, &icons);
    s.attach(&root.curve);
    s.setColours(0x303030, 0x505050, 0xE0E0E0, keep);
    create(s, RECT{10, 10, 40, 40}, 5);
    EXPECT_EQ(s.getSelection(), 0);
    root.curve.setNormalisedFromHost(1.0f, false);
    EXPECT_EQ(s.getSelection(), 3);
    EXPECT_TRUE(parent.notifications.empty());
    click(s, WM_LBUTTONDOWN, MK_LBUTTON);  // cycle mode: wraps to the first curve
    EXPECT_EQ(root.curve.getInt(), 0);
    EXPECT_EQ(parent.notifications.size(), 1u);
    s.setLockColour(0x0000C0);
    root.curve.setLocked(true, false);
    EXPECT_EQ(s.currentBackground(), 0x0000C0u);
    root.curve.setLocked(false, false);
    EXPECT_EQ(s.currentBackground(), 0x303030u);
    UpdateWindow(s.hwnd());
    const guitest::Shot shot(s.hwnd());
    EXPECT_FALSE(shot.save("IconSelector").empty());
    EXPECT_GT(shot.count(guitest::screenOf(0xE0E0E0), 40), 5);  // the icon
}
