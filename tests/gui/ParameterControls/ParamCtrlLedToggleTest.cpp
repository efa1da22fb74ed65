// The lamp bound to a part switch: it shows the switch, a click flips it as one edit, the lock
// gesture locks it and shows the lock colour, and a right click resets it without flipping the lamp.
#include "../EditorPartSupport.h"
#include "../GuiTestSupport.h"

#include "ParameterControls/ParamCtrlLedToggle.h"
#include "synth/params/PartParams.h"

#include <gtest/gtest.h>

namespace {

// Binds the lamp to a real part's dither switch and gives it a parent that records notifications,
// so a test can compare the parameter, the lamp and what the parent heard.
class ParamCtrlLedToggleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        led.setLockColour(s_lockColour);
        led.setup(false, 1, true, Controls::BackgroundSource{});
        led.attach(&dither());
        ASSERT_TRUE(led.createEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                                 guitest::scaled(RECT{10, 10, 18, 18}), parent.hwnd(), 7));
    }
    // The window is destroyed while its parent and the part that owns the switch still exist.
    void TearDown() override { led.destroyWindow(); }

    ParameterBase& dither() { return engine.pPart->getParams().outputDither; }
    // Sends the press without a release, since the tests expect the switch to change on button
    // down. The flags add Ctrl or Shift.
    void click(UINT flags) { led.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | flags, MAKELPARAM(2, 2)); }

    // A COLORREF holds blue, green, red from the high byte down, so this is red 0xC0, green 0x30,
    // blue 0x20.
    static constexpr COLORREF s_lockColour = 0x2030C0;
    guitest::HostWindow host{100, 60};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 100, 60}};
    guitest::EditorPart engine;
    ParamCtrlLedToggle led;
};

}  // namespace

TEST_F(ParamCtrlLedToggleTest, ShowsTheSwitchAndAClickFlipsItOnceAndTellsTheParent)
{
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    // Puts the switch on whatever its default is, so the two clicks have a known course: 1 to 0,
    // then back to 1.
    dither().setNormalised(1.0f, &edit, -1);
    led.update({UpdateContext::Type::ValueChange, false});
    EXPECT_TRUE(led.isOn());

    click(0);
    EXPECT_EQ(dither().getInt(), 0);
    EXPECT_FALSE(led.isOn());
    // One click must give exactly one notification; this is checked before the second click adds
    // its own.
    ASSERT_EQ(parent.notifications.size(), 1u);
    EXPECT_EQ(parent.notifications[0].code, 1u);
    click(0);
    EXPECT_EQ(dither().getInt(), 1);
}

TEST_F(ParamCtrlLedToggleTest, TheLockGestureLocksAndShowsTheLockColourWithoutFlipping)
{
    // The state is remembered, not assumed, because the default of the switch is not set here.
    const bool bWasOn = led.isOn();
    click(MK_CONTROL | MK_SHIFT);
    EXPECT_TRUE(dither().isLocked());
    EXPECT_TRUE(led.isLockedLook());
    EXPECT_EQ(led.shownBackground(), s_lockColour);
    EXPECT_EQ(led.isOn(), bWasOn);
    // The same gesture toggles: the second one unlocks and must also take the lock colour away.
    click(MK_CONTROL | MK_SHIFT);
    EXPECT_FALSE(dither().isLocked());
    EXPECT_FALSE(led.isLockedLook());
    EXPECT_NE(led.shownBackground(), s_lockColour);
}

TEST_F(ParamCtrlLedToggleTest, ARightClickResetsTheSwitchAndNeverReachesTheLamp)
{
    const int initial = dither().getInt();
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    // Moves the switch to the opposite of its default, so the reset has something to undo. With a
    // default of 0 it goes to 1, and the right click must bring it back to 0 with the lamp off.
    dither().setNormalised(initial != 0 ? 0.0f : 1.0f, &edit, -1);
    led.update({UpdateContext::Type::ValueChange, false});
    led.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(2, 2));
    led.sendMessage(WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(2, 2));
    EXPECT_EQ(dither().getInt(), initial);
    EXPECT_EQ(led.isOn(), initial != 0);
    // Neither the reset nor the release may reach the parent as a click of the lamp.
    EXPECT_TRUE(parent.notifications.empty());
}
