/*
 * Drives live button windows with sent mouse and key messages, then compares the state the button
 * reports, the commands and notifications its parent recorded, and the pixels it painted. The
 * messages are sent rather than posted, so a button has handled one before the next line runs and
 * the recorded lists can be read at once. The fixture builds the host and parent windows before
 * SetUp; the buttons are locals of each test and are gone before TearDown ends OLE. The parent's
 * lists grow through a whole test, so a test that runs several rounds clears them itself.
 */
#include "../GuiTestSupport.h"

#include "controls/buttons/Button.h"
#include "controls/colour/ColourThemes.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>
#include <vector>

namespace {

using guitest::accessibleName;
using guitest::screenOf;
using guitest::SolidProvider;

using Controls::Button;
using Command = std::pair<WORD, WORD>;
// Fills the setColours slots a test has no interest in.
constexpr COLORREF keep = Button::keepColour;

// Counts exact matches only. Pixels where an antialiased glyph blends into its ground are missed,
// so callers ask for more than a handful of pixels and not for an exact number.
int countColour(HWND hWnd, COLORREF colour)
{
    int w = 0, h = 0;
    int n = 0;
    for (std::uint32_t p : guitest::capturePixels(hWnd, w, h))
        n += p == screenOf(colour) ? 1 : 0;
    return n;
}

// Counts the calls of the virtual onToggled, which lets a test tell a toggle by the user from a
// state the owner sets.
class CountingButton : public Button
{
public:
    using Button::Button;
    int toggled = 0;

protected:
    void onToggled() override { ++toggled; }
};

class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The short circuit keeps a GDI+ that is already running from being started a second time;
        // TearDown leaves it running.
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // Accessible objects are COM objects, so the thread needs OLE before a test asks for one.
        // TearDown holds the matching OleUninitialize.
        OleInitialize(nullptr);
    }
    void TearDown() override { OleUninitialize(); }
    // The rectangle is given unscaled and goes through guitest::scaled. The id comes back as the
    // first half of each recorded Command.
    void create(Button& b, const char* text, UINT id, RECT rect = RECT{10, 10, 90, 34})
    {
        ASSERT_TRUE(
            b.createEx(0, nullptr, text, WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), id));
    }
    // The point (5, 5) lies inside each button the tests make. The release carries no MK_LBUTTON
    // because wParam tells which buttons are still down.
    void click(Button& b)
    {
        b.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        b.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    void press(Button& b, WPARAM vk)
    {
        b.sendMessage(WM_KEYDOWN, vk, 1);
        // 0xC0000001 is what a real key release carries: a repeat count of 1, bit 30 for a key
        // that was down before, and bit 31 for a key going up.
        b.sendMessage(WM_KEYUP, vk, 0xC0000001);
    }

    // The host must stay declared before the parent, whose initialiser takes the host's window
    // handle. Destruction runs the other way, so the parent goes first.
    guitest::HostWindow host{400, 200};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 200}};
};

}  // namespace

TEST_F(ButtonTest, APushButtonCommandsItsParentOnReleaseAndOnAcceptedKeys)
{
    Button b(Button::push, 0, false);
    create(b, "Save...", 1002);
    b.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(b.isPressed());
    // The press alone sends nothing; the command belongs to the release.
    EXPECT_TRUE(parent.commands.empty());
    b.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(b.isPressed());
    // A release without a press here still counts: no capture is taken.
    b.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    press(b, VK_RETURN);
    press(b, VK_SPACE);
    press(b, 'R');
    press(b, '1');                                  // not a press key
    b.sendMessage(WM_KEYUP, VK_SPACE, 0xC0000001);  // a release without a press
    // Five commands: the click's release, the bare release, then Return, Space and R. The '1' and
    // the lone Space release add none.
    EXPECT_EQ(parent.commands, (std::vector<Command>(5, Command{1002, 0})));
    EXPECT_TRUE(parent.notifications.empty());
}

TEST_F(ButtonTest, ATogglesStateFlipsAndAKindTwoToggleStaysPressedWhileOn)
{
    CountingButton t(Button::toggle, Button::s_kindStaysPressed, false);
    create(t, "Mute", 7);
    click(t);
    EXPECT_TRUE(t.isChecked());
    EXPECT_TRUE(t.isPressed());
    // A move and a leave run the button through its hover handling, which must not take the
    // pressed look from a toggle that is on.
    t.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    t.sendMessage(WM_MOUSELEAVE);
    EXPECT_TRUE(t.isPressed());  // stays down while on
    click(t);
    EXPECT_FALSE(t.isChecked());
    EXPECT_FALSE(t.isPressed());
    press(t, VK_SPACE);  // keys flip a toggle too
    EXPECT_TRUE(t.isChecked());
    // Two clicks and one Space make three toggles, and each also sent the parent one command.
    EXPECT_EQ(t.toggled, 3);
    EXPECT_EQ(parent.commands.size(), 3u);

    t.setChecked(false, true);  // the owner's change is not a user toggle
    EXPECT_EQ(t.toggled, 3);
}

TEST_F(ButtonTest, ALatchThatIsOnOnlyNotifiesUntilItIsReArmed)
{
    Button l(Button::latch, 0, false);
    create(l, "Rand", 9);
    click(l);
    EXPECT_TRUE(l.isChecked());
    click(l);
    click(l);
    EXPECT_TRUE(l.isChecked());
    // Only the first click switched the latch on and sent {9, 0}. The two clicks after it arrive
    // as notifications with code 1 instead.
    EXPECT_EQ(parent.commands, (std::vector<Command>{{9, 0}}));
    const guitest::RecordingParent::Notification n{9, 1, l.hwnd()};
    EXPECT_EQ(parent.notifications, (std::vector<guitest::RecordingParent::Notification>{n, n}));
    // Switching the latch off re-arms it, so the next click is a command again and the total
    // becomes 2.
    l.setChecked(false, true);
    click(l);
    EXPECT_EQ(parent.commands.size(), 2u);
}

TEST_F(ButtonTest, ADisabledButtonIgnoresTheUserAndGreysItsCaption)
{
    const COLORREF greyed = RGB(0, 0, 255);
    // The two buttons cover the two ways to be disabled: one by its own flag while its window
    // stays enabled, the other by the window's state alone.
    Button own(Button::toggle, 0, false), window(Button::toggle, 0, false);
    own.setColours(keep, keep, keep, keep, greyed, keep, keep);
    window.setColours(keep, keep, keep, keep, greyed, keep, keep);
    create(own, "Off", 1, RECT{10, 10, 90, 34});
    create(window, "Off", 2, RECT{10, 40, 90, 64});
    own.enable(false);
    own.enableWindow(true);  // the button's own flag alone disables it
    window.enableWindow(false);
    for (Button* b : {&own, &window}) {
        // A sent message reaches even a disabled window, since the system holds back only real
        // input. The button itself must therefore refuse the click and the key.
        click(*b);
        press(*b, VK_SPACE);
        EXPECT_FALSE(b->isChecked());
        EXPECT_FALSE(b->isPressed());
        EXPECT_GT(countColour(b->hwnd(), greyed), 5);
    }
    EXPECT_TRUE(parent.commands.empty());
}

// The release of a press goes elsewhere when the button is hidden or disabled in between (a part
// row turning placeholder under the user's click): shown or enabled again, it is not pressed, and
// a toggle that is on still looks on.
TEST_F(ButtonTest, AButtonHiddenOrDisabledWhilePressedLetsGoOfThePress)
{
    // Each case pairs a way to lose the button in mid-press with the way back. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const struct
    {
        const char* what;
        void (*away)(Button&);
        void (*back)(Button&);
    } cases[] = {
        {"hidden", [](Button& b) { b.showWindow(SW_HIDE); }, [](Button& b) { b.showWindow(SW_SHOWNA); }},
        {"hidden by position",
         [](Button& b) {
             // Hides the window through SetWindowPos, a second route to the state that ShowWindow
             // gives.
             SetWindowPos(b.hwnd(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
         },
         [](Button& b) { b.showWindow(SW_SHOWNA); }},
        {"disabled", [](Button& b) { b.enable(false); }, [](Button& b) { b.enable(true); }},
    };
    for (const auto& c : cases) {
        Button push(Button::push, 0, false);
        Button on(Button::toggle, Button::s_kindStaysPressed, false);
        create(push, "-", 1, RECT{10, 10, 40, 30});
        create(on, "M", 2, RECT{50, 10, 80, 30});
        click(on);
        for (Button* b : {&push, &on}) {
            // The move comes first so that the button is hovered, which gives the isHovered check
            // below something to find cleared.
            b->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            b->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            c.away(*b);
            c.back(*b);
        }
        EXPECT_FALSE(push.isPressed()) << c.what;
        EXPECT_FALSE(push.isHovered()) << c.what;
        EXPECT_TRUE(on.isPressed()) << c.what << ": a toggle that is on";
        // The one command is from the click that switched the toggle on. The presses that follow
        // never see a release, so they send nothing.
        EXPECT_EQ(parent.commands, (std::vector<Command>{{2, 0}})) << c.what;
        // The parent is shared by all cases, so its list must be empty before the next one.
        parent.commands.clear();
    }
}

TEST_F(ButtonTest, AccessibleNamesCarryAToggleState)
{
    // The third constructor argument turns accessibility on; only the last button goes without it.
    Button toggle(Button::toggle, 0, true), push(Button::push, 0, true), unnamed(Button::push, 0, true),
        silent(Button::toggle, 0, false);
    create(toggle, "M", 1, RECT{10, 10, 40, 30});
    create(push, "...", 2, RECT{50, 10, 80, 30});
    create(unnamed, "x", 3, RECT{90, 10, 120, 30});
    create(silent, "S", 4, RECT{130, 10, 160, 30});
    toggle.setLabel("Part 1 mute");
    push.setLabel("Save patch");
    silent.setLabel("Solo");
    EXPECT_EQ(accessibleName(toggle.hwnd()), "Part 1 mute Off");
    click(toggle);
    EXPECT_EQ(accessibleName(toggle.hwnd()), "Part 1 mute On");
    // The name is the label and not the caption "...", and a push button gets no On or Off after
    // it.
    EXPECT_EQ(accessibleName(push.hwnd()), "Save patch");
    HRESULT hr = S_OK;
    accessibleName(unnamed.hwnd(), &hr);
    // Without a label the name is refused, although the window has the caption "x".
    EXPECT_EQ(hr, E_NOTIMPL);
    // Without accessibility the system's own object answers.
    EXPECT_NE(accessibleName(silent.hwnd()), "Solo Off");
}

TEST_F(ButtonTest, ALabelShowsItsParentsBackgroundAndKeepsItsLookWhenDisabled)
{
    SolidProvider provider(RGB(20, 90, 60));
    const COLORREF text = RGB(255, 255, 0);
    // The null brush keeps the system static from filling its own ground, so what shows behind the
    // text is what the provider painted.
    parent.onCtlColorStatic = [&](HDC dc, HWND) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    };
    Controls::Label label;
    label.pProvider = &provider;
    ASSERT_TRUE(label.createEx(0, nullptr, "Level", WS_CHILD | WS_VISIBLE | SS_CENTER, RECT{10, 10, 110, 30},
                               parent.hwnd(), 0xFFFF));
    char className[16] = {};
    GetClassNameA(label.hwnd(), className, sizeof className);
    EXPECT_STREQ(className, "Static");
    // The label has 100 x 20 = 2000 pixels, so more than half of them must show the provider's
    // colour exactly.
    EXPECT_GT(countColour(label.hwnd(), provider.colour), 1000);
    EXPECT_GT(countColour(label.hwnd(), text), 5);
    EXPECT_FALSE(guitest::saveScreenshot(label.hwnd(), "label").empty());
    // Disabling does not repaint it.
    label.enableWindow(false);
    // A system static normally invalidates itself when it is disabled, to grey its text; an empty
    // update region shows that this one did not.
    EXPECT_FALSE(GetUpdateRect(label.hwnd(), nullptr, FALSE));
}

TEST_F(ButtonTest, ScreenshotsOfEveryStateInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const COLORREF face = t.colour(ThemeField::selectorFace);
        const COLORREF text = t.colour(ThemeField::labelGradient);
        const COLORREF accent = t.accent(t.integer(ThemeField::pitchAccentIndex), 1);
        const char* names[] = {"Push", "Hover", "Focus", "Pressed", "Disabled", "Off", "On", "Latched"};
        std::vector<std::unique_ptr<Button>> buttons;
        for (int i = 0; i < 8; ++i) {
            // Buttons 0 to 4 are push buttons, 5 and 6 toggles, and 7 a latch, in the order of the
            // names above.
            const std::uint8_t mode = i < 5 ? Button::push : i < 7 ? Button::toggle : Button::latch;
            buttons.push_back(std::make_unique<Button>(mode, Button::s_kindStaysPressed, false));
            buttons.back()->setColours(face, brightenColour15(face), text, accent, keep, text, face);
            // Four buttons to a row, 90 apart, with rows 30 apart. Button 6 is in column 2 of row
            // 1 and gets {190, 40, 270, 64} before scaling.
            create(*buttons.back(), names[i], static_cast<UINT>(i + 1),
                   RECT{10 + 90 * (i % 4), 10 + 30 * (i / 4), 90 + 90 * (i % 4), 34 + 30 * (i / 4)});
        }
        buttons[1]->sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        buttons[2]->setup(Button::push, 0, true, true, {});
        buttons[2]->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        buttons[2]->sendMessage(WM_MOUSELEAVE);
        buttons[3]->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        buttons[4]->enable(false);
        // The toggle named "On" and the latch are switched on by a click, while button 5 is left
        // alone to show the off state.
        click(*buttons[6]);
        click(*buttons[7]);
        const std::string name = "button_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        // Each button's label is written on its face.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            RECT r = guitest::rectInShot(buttons[i]->hwnd(), parent.hwnd());
            // Shrinking the rectangle by 3 pixels a side leaves the button's border out, so that
            // it cannot pass for the ink of the label.
            InflateRect(&r, -3, -3);
            EXPECT_GT(shot.ink(r, 30), 5) << name << " " << names[i];
        }
        // Hover and focus are given up before this theme's buttons are destroyed and the next set
        // is made.
        buttons[1]->sendMessage(WM_MOUSELEAVE);
        SetFocus(nullptr);
    }
}
