// The main editor window's own drawing and scale gestures under Wine, over a real plug-in object:
// the three gestures that rescale the whole editor, a host's resize that moves nothing, the label
// colours as painted, the locked look across a theme change, and the whole editor in each theme.
#include "../GuiTestSupport.h"
#include "../ValueWidgetSupport.h"
#include "EditorWindowFixture.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "editor/logic/main/EditorChromeLayout.h"
#include "editor/logic/main/EditorLayout.h"
#include "editor/main/EditorWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using editortest::rectIn;

namespace {

SIZE clientSize(HWND wnd)
{
    RECT r;
    GetClientRect(wnd, &r);
    return {r.right, r.bottom};
}

LPARAM at(int x, int y)
{
    return MAKELPARAM(x, y);
}

// Every test leaves the process's scale factor and theme as it found them.
class EditorChromeTest : public editortest::EditorWindowFixture
{
protected:
    EditorChromeTest() : EditorWindowFixture("editor-chrome") {}
    ~EditorChromeTest() override { Controls::setScaleFactor(s_factorBefore); }

    void setTheme(int index)
    {
        // The preference's listener changes the editor's theme.
        const ParamChangeContext context = ParamChangeContext::host(false);
        editor.getPrefs().getThemeParam().setInt(index, &context);
        guitest::pump();
        ASSERT_EQ(editor.getThemeIndex(), index);
    }
    LRESULT wheel(int delta)
    {
        return SendMessageA(editor.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL | MK_SHIFT, delta),
                            at(600, 300));
    }
    // Whether the part list panel lies at its design rectangle at the factor.
    bool partListAtFactor(float factor)
    {
        const float scale[2] = {factor, factor};
        const RECT want = Editor::scaledRect(RECT{0, 625, 1016, 668}, scale);
        const RECT got = rectIn(editor.partListPanel.hwnd(), editor.hwnd());
        return EqualRect(&want, &got) != FALSE;
    }

    const float s_factorBefore = Controls::getScaleFactor();
};

}  // namespace

TEST_F(EditorChromeTest, CtrlShiftWheelStepsTheScaleAndStopsAtTheTop)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "sizes worked out at the design scale";
    ASSERT_TRUE(open());
    // A downward turn counts as positive by default, so the turn up (+120) makes it smaller.
    wheel(120);
    EXPECT_FLOAT_EQ(Controls::getScaleFactor(), 0.95f);
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 1111);
    EXPECT_EQ(clientSize(editor.hwnd()).cy, 635);
    EXPECT_TRUE(partListAtFactor(0.95f));
    // Without both keys the wheel changes nothing, and goes no further than the editor.
    EXPECT_NE(SendMessageA(editor.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), at(600, 300)), -1);
    EXPECT_FLOAT_EQ(Controls::getScaleFactor(), 0.95f);

    Controls::setScaleFactor(1.95f);
    wheel(-120);
    EXPECT_EQ(Controls::getScaleFactor(), 2.0f);
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 2338);
    EXPECT_TRUE(partListAtFactor(2.0f));
    guitest::pump();
    // At the top a further step up neither resizes nor asks for a repaint.
    wheel(-120);
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 2338);
    EXPECT_FALSE(GetUpdateRect(editor.hwnd(), nullptr, FALSE));
}

TEST_F(EditorChromeTest, CornerDragKeepsTheAspectAndSizesByTheOtherAxis)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "sizes worked out at the design scale";
    ASSERT_TRUE(open());
    // Outside the grip square a press starts no drag.
    SendMessageA(editor.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(1150, 660));
    SendMessageA(editor.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(1300, 760));
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 1169);
    SendMessageA(editor.hwnd(), WM_LBUTTONUP, 0, at(1300, 760));

    SendMessageA(editor.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(1160, 660));
    EXPECT_EQ(GetCapture(), editor.hwnd());
    // More downward than sideways: the width follows the pointer's x.
    SendMessageA(editor.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(1200, 800));
    SIZE s = clientSize(editor.hwnd());
    EXPECT_EQ(s.cx, 1209);
    EXPECT_EQ(s.cy, 691);
    // More sideways than downward: the height follows the pointer's y.
    SendMessageA(editor.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(1400, 700));
    s = clientSize(editor.hwnd());
    EXPECT_EQ(s.cy, 708);
    EXPECT_EQ(s.cx, 1239);
    EXPECT_TRUE(partListAtFactor(Controls::getScaleFactor()));
    SendMessageA(editor.hwnd(), WM_LBUTTONUP, 0, at(1400, 700));
    EXPECT_NE(GetCapture(), editor.hwnd());
    // After the button-up moves size nothing.
    SendMessageA(editor.hwnd(), WM_MOUSEMOVE, 0, at(900, 500));
    EXPECT_EQ(clientSize(editor.hwnd()).cy, 708);
}

TEST_F(EditorChromeTest, DoubleClickOnTheLogoAloneReturnsToFactorOne)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "sizes worked out at the design scale";
    ASSERT_TRUE(open());
    wheel(120);
    ASSERT_EQ(clientSize(editor.hwnd()).cx, 1111);
    const RECT logo = editor.logoRect;
    SendMessageA(editor.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at(logo.left - 2, logo.top + 5));
    EXPECT_FLOAT_EQ(Controls::getScaleFactor(), 0.95f);
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 1111);

    SendMessageA(editor.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at(logo.left + 5, logo.top + 5));
    EXPECT_EQ(Controls::getScaleFactor(), 1.0f);
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 1169);
    EXPECT_EQ(clientSize(editor.hwnd()).cy, 668);
    EXPECT_TRUE(partListAtFactor(1.0f));
    // At factor 1 already: no resize, no repaint.
    guitest::pump();
    SendMessageA(editor.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON,
                 at(editor.logoRect.left + 5, editor.logoRect.top + 5));
    EXPECT_FALSE(GetUpdateRect(editor.hwnd(), nullptr, FALSE));
}

TEST_F(EditorChromeTest, HostResizeMovesNoChild)
{
    ASSERT_TRUE(open());
    const RECT before = rectIn(editor.partListPanel.hwnd(), editor.hwnd());
    const RECT level = rectIn(editor.reverbLevelSlider.hwnd(), editor.hwnd());
    SetWindowPos(editor.hwnd(), nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER);
    guitest::pump();
    EXPECT_EQ(clientSize(editor.hwnd()).cx, 700);
    const RECT after = rectIn(editor.partListPanel.hwnd(), editor.hwnd());
    const RECT levelAfter = rectIn(editor.reverbLevelSlider.hwnd(), editor.hwnd());
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(EqualRect(&level, &levelAfter));
}

TEST_F(EditorChromeTest, LabelsOnOneRowAreWrittenInOneColour)
{
    ASSERT_TRUE(open());
    // "Rate", "Dly" and "MW>Amp" share their bottom edge; "Voices" lies lower.
    const int row[] = {5, 6, 7};
    for (int theme = 0; theme < s_themeCount; ++theme) {
        setTheme(theme);
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const int height = clientSize(editor.hwnd()).cy;
        const guitest::Shot shot(editor.hwnd());
        for (int i : row) {
            const RECT r = rectIn(editor.labels[static_cast<std::size_t>(i)].hwnd(), editor.hwnd());
            const std::uint32_t ink = guitest::screenOf(
                Editor::labelColourAt(t.colour(ThemeField::labelGradient, 0),
                                      t.colour(ThemeField::labelGradient, 1), r.bottom, height));
            int inked = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    inked += shot.at(x, y) == ink ? 1 : 0;
            EXPECT_GT(inked, 3) << "theme " << theme << " label " << i;
        }
    }
}

// The current patch's name is drawn in the theme's selector text on the field colour: readable
// (at least 3:1 against the field behind it) in every theme, as the real editor paints it.
TEST_F(EditorChromeTest, ThePatchNameIsReadableOnItsFieldInEveryThemeAtEveryScale)
{
    ASSERT_TRUE(open());
    ui::Wnd* selector = editor.memberWindow(Editor::EditorMember::PatchSelector, 0);
    ASSERT_NE(selector, nullptr);
    ASSERT_FALSE(selector->getWindowText().empty());
    // The tiled capture brings a large window's parts into view, not a small child lying past the
    // test display's edge, as the selector does at the largest scale.
    RECT onScreen{};
    GetWindowRect(selector->hwnd(), &onScreen);
    if (onScreen.bottom > GetSystemMetrics(SM_CYSCREEN) || onScreen.right > GetSystemMetrics(SM_CXSCREEN))
        GTEST_SKIP() << "the patch selector lies past the test display's edge at this scale";
    for (int theme = 0; theme < s_themeCount; ++theme) {
        setTheme(theme);
        const guitest::Shot shot(host.hwnd(), selector->hwnd());
        // Inside the frame and the focus rectangle; the name is short, so each row ends in field.
        const int inset = 3 * static_cast<int>(std::lround(Controls::getUIScale(nullptr).x()));
        const RECT inner{inset, inset, shot.width - inset, shot.height - inset};
        const int readable = shot.readableInk(inner, 3.0);
        EXPECT_GT(readable, 10) << "theme " << theme << ": the name's pixels at 3:1 against the field";
        if (theme == 0)
            shot.save("patch-name");
    }
    setTheme(0);
}

TEST_F(EditorChromeTest, ThemeSwitchKeepsALockedControlLockedInTheNewColour)
{
    ASSERT_TRUE(open());
    ParamCtrlSlider& rate = editor.rateSliders[0];
    ASSERT_NE(rate.getParam(), nullptr);
    setTheme(0);
    rate.getParam()->setLocked(true, false);
    guitest::pump();
    for (int theme : {1, 3}) {
        setTheme(theme);
        const COLORREF lock = s_colourThemes[static_cast<std::size_t>(theme)].colour(ThemeField::lockColour);
        EXPECT_EQ(rate.slider().currentBackground(), lock) << "theme " << theme;
        // The slider's background shows the lock colour (shaded a little by its bevel).
        const guitest::Shot shot(rate.slider().hwnd());
        const std::uint32_t want = guitest::screenOf(lock);
        int shown = 0;
        for (std::uint32_t p : shot.pixels) {
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                 static_cast<int>((want >> shift) & 0xFF)));
            shown += worst <= 12 ? 1 : 0;
        }
        EXPECT_GT(shown, 10) << "theme " << theme;
    }
    rate.getParam()->setLocked(false, false);
}

TEST_F(EditorChromeTest, ScreenshotOfTheWholeEditorInEachTheme)
{
    ASSERT_TRUE(open());
    for (int theme = 0; theme < s_themeCount; ++theme) {
        setTheme(theme);
        const std::string name = "editor_theme" + std::to_string(theme);
        const guitest::Shot shot(host.hwnd(), editor.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        // The operator grid's background shows the theme's colours at its top.
        const RECT grid = guitest::rectInShot(editor.operatorTabs.hwnd(), editor.hwnd());
        EXPECT_EQ(shot.at((grid.left + grid.right) / 2, grid.top),
                  guitest::screenOf(
                      s_colourThemes[static_cast<std::size_t>(theme)].colour(ThemeField::operatorGridTop)))
            << name;
    }
    setTheme(0);
}
