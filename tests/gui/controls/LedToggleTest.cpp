/*
 * Puts real toggle windows under a recording parent, acts on them as a user and as their owner,
 * and checks state, layout, notifications and painted pixels. The fixture starts GDI+ and owns the
 * windows around the control; a test makes its own LedToggle, sets colours and options if it needs
 * them, then calls create before sending messages. Painted results are read back through a
 * captured picture and compared with colours passed through screenOf. The pixel positions and
 * sizes hold for a scale of 1.
 */
#include "../GuiTestSupport.h"

#include "controls/buttons/LedToggle.h"
#include "controls/colour/ColourThemes.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using guitest::screenOf;
using guitest::SolidProvider;

using Controls::LedToggle;
// Given to setColours for a colour the test leaves as it is.
constexpr COLORREF keep = LedToggle::keepColour;

bool sameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

struct Shot
{
    explicit Shot(HWND h) : pixels(guitest::capturePixels(h, width, height)) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(x + y * width)]; }
    // Counts exact matches only, so blended edge pixels are left out. Right and bottom are
    // exclusive.
    int count(const RECT& r, std::uint32_t colour) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += at(x, y) == colour ? 1 : 0;
        return n;
    }
    // Must stay declared before pixels: members are initialised in this order, so the zeros are
    // set first and capturePixels then fills in the real size. The other way round, the zeros
    // would wipe that size.
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

class LedToggleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    void create(LedToggle& led, RECT rect, UINT id, const char* text = "MIDI")
    {
        ASSERT_TRUE(
            led.createEx(0, nullptr, text, WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), id));
    }
    // The turn travels as a signed 16-bit value in the high word of wParam, so -120 is packed as
    // 0xFF88; the zero low word means no key or button is held.
    LRESULT wheel(LedToggle& led, int delta)
    {
        return led.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
    }

    // The order matters, as parent is built from the window of host. A test's own toggles are
    // locals, so they are gone before these members are destroyed.
    guitest::HostWindow host{400, 200};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 200}};
    SolidProvider provider{RGB(40, 60, 80)};
};

}  // namespace

TEST_F(LedToggleTest, ClicksAndWheelTurnsFlipAndTellTheParent)
{
    LedToggle led;
    create(led, RECT{10, 10, 110, 30}, 7);
    led.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(led.isOn());
    EXPECT_EQ(wheel(led, -WHEEL_DELTA), TRUE);
    EXPECT_FALSE(led.isOn());
    wheel(led, WHEEL_DELTA);  // either direction flips
    EXPECT_TRUE(led.isOn());
    // The same record is expected for switching on and for switching off: it names the control by
    // its id, 7, and its window.
    const guitest::RecordingParent::Notification n{7, 1, led.hwnd()};
    EXPECT_EQ(parent.notifications, (std::vector<guitest::RecordingParent::Notification>{n, n, n}));

    // The owner's own changes are not reported.
    led.setOn(false, true);
    EXPECT_FALSE(led.isOn());
    EXPECT_EQ(parent.notifications.size(), 3u);
}

TEST_F(LedToggleTest, AReadOnlyLampIgnoresTheUserButNotItsOwner)
{
    LedToggle led;
    led.setup(true, 2, true, {});
    create(led, RECT{10, 10, 110, 30}, 3);
    led.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The wheel message still counts as handled, although nothing flips.
    EXPECT_EQ(wheel(led, WHEEL_DELTA), TRUE);
    EXPECT_FALSE(led.isOn());
    EXPECT_TRUE(parent.notifications.empty());
    led.setOn(true, true);
    EXPECT_TRUE(led.isOn());
}

TEST_F(LedToggleTest, TheFaceIsASquareAtTheLeftAndTheRestIsTheLabel)
{
    LedToggle wide, square;
    create(wide, RECT{10, 10, 110, 30}, 1);
    create(square, RECT{10, 40, 30, 60}, 2);
    EXPECT_TRUE(sameRect(wide.faceRect(), RECT{0, 0, 20, 20}));
    EXPECT_TRUE(sameRect(wide.labelRect(), RECT{20, 0, 100, 20}));
    EXPECT_TRUE(sameRect(square.faceRect(), RECT{0, 0, 20, 20}));
    EXPECT_TRUE(IsRectEmpty(&square.labelRect()) != FALSE);

    // A new size lays it out again; a move alone does not need to.
    SetWindowPos(square.hwnd(), nullptr, 0, 0, 60, 24, SWP_NOMOVE | SWP_NOZORDER);
    // The face takes its side from the height: 24 high gives a 24-pixel square and leaves 60 - 24
    // = 36 pixels for the label.
    EXPECT_TRUE(sameRect(square.faceRect(), RECT{0, 0, 24, 24}));
    EXPECT_TRUE(sameRect(square.labelRect(), RECT{24, 0, 60, 24}));
}

TEST_F(LedToggleTest, HoverBrightensOnlyTheOffFace)
{
    LedToggle led;
    led.setColours(keep, RGB(0xE0, 0xF0, 0xF5), RGB(200, 30, 30), keep).setup(false, 2, false, {});
    create(led, RECT{10, 10, 110, 34}, 1);
    EXPECT_EQ(Shot(led.hwnd()).at(12, 12), screenOf(RGB(0xE0, 0xF0, 0xF5)));

    led.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(led.isHovered());
    // Each channel rises by 15 and stops at 255: 0xE0 becomes 0xEF and 0xF0 becomes 0xFF, while
    // 0xF5 would reach 0x104 and is held at 0xFF.
    EXPECT_EQ(Shot(led.hwnd()).at(12, 12), screenOf(RGB(0xEF, 0xFF, 0xFF)));
    led.setOn(true, true);
    EXPECT_EQ(Shot(led.hwnd()).at(12, 12), screenOf(RGB(200, 30, 30)));

    led.sendMessage(WM_MOUSELEAVE);  // Wine reports the leave late: tell it now
    EXPECT_FALSE(led.isHovered());
}

TEST_F(LedToggleTest, TheGlowSoftensTheFaceEdgesAndAFlatLampHasNone)
{
    const COLORREF on = 0xDC4040;  // the default on colour
    LedToggle glowing, flat;
    flat.setup(false, 2, false, {});
    create(glowing, RECT{10, 10, 34, 34}, 1);
    create(flat, RECT{50, 10, 74, 34}, 2);
    glowing.setOn(true, true);
    flat.setOn(true, true);
    const int frame = 1;  // 96 DPI, scale 1
    // For the 24-pixel window this runs from 1 up to 23 both ways, so faceArea is 22 * 22 = 484.
    const RECT face{frame, frame, 24 - frame, 24 - frame};
    const int faceArea = (face.right - face.left) * (face.bottom - face.top);

    Shot flatShot(flat.hwnd());
    EXPECT_EQ(flatShot.count(face, screenOf(on)), faceArea);
    Shot glowShot(glowing.hwnd());
    EXPECT_EQ(glowShot.at(12, 12), screenOf(on));
    EXPECT_NE(glowShot.at(face.left, face.top), screenOf(on));  // the blurred corner
    EXPECT_LT(glowShot.count(face, screenOf(on)), faceArea);
}

TEST_F(LedToggleTest, TheLabelIsDrawnOnlyOverTheParentsBackground)
{
    const COLORREF text = RGB(255, 255, 0);
    LedToggle withProvider, without;
    withProvider.setColours(keep, keep, keep, text).setup(false, 2, true, {&provider, 0x01});
    without.setColours(keep, keep, keep, text);
    create(withProvider, RECT{10, 10, 110, 30}, 1, "MIDI");
    create(without, RECT{10, 40, 110, 60}, 2, "MIDI");

    Shot a(withProvider.hwnd()), b(without.hwnd());
    const RECT label{20, 0, 100, 20};
    EXPECT_GT(a.count(label, screenOf(text)), 10);
    // The label area has 80 * 20 = 1600 pixels, so this asks for a filled background around the
    // text, not a few stray pixels.
    EXPECT_GT(a.count(label, screenOf(provider.colour)), 500);
    EXPECT_EQ(b.count(label, screenOf(text)), 0);
}

TEST_F(LedToggleTest, ScreenshotsOfEveryStateInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        SolidProvider background(t.colour(ThemeField::operatorGridTop));
        const Controls::BackgroundSource source{&background, 0x01};
        const COLORREF onColour = t.accent(t.integer(ThemeField::pitchAccentIndex), 2);
        const char* names[] = {"off", "hovered", "on", "flat", "read-only"};
        // Made afresh for each theme and declared after background, so the toggles are destroyed
        // before the provider they point to.
        LedToggle leds[5];
        for (int i = 0; i < 5; ++i) {
            leds[i]
                .setColours(t.colour(ThemeField::selectorFace), keep, onColour,
                            t.colour(ThemeField::labelGradient))
                .setup(i == 4, 2, i != 3, source);
            create(leds[i], RECT{10, 10 + 26 * i, 130, 30 + 26 * i}, static_cast<UINT>(i + 1), names[i]);
        }
        leds[1].sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        for (int i = 2; i < 5; ++i)
            leds[i].setOn(true, true);
        const std::string name = "led_toggle_theme" + std::to_string(theme);
        // Qualified because the plain name would pick the local Shot, which cannot save a picture.
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        std::vector<HWND> windows;
        for (LedToggle& led : leds)
            windows.push_back(led.hwnd());
        guitest::expectEachStandsOut(shot, parent.hwnd(), windows, screenOf(background.colour), 0.05, name);
        leds[1].sendMessage(WM_MOUSELEAVE);
    }
}
