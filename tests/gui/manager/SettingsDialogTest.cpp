// The settings dialog and the info panel under Wine: the five sliders bound to the preferences,
// the check that the preferences file can be written, Enter and Escape, the colours of the first
// theme whatever theme is chosen, and the info panel's text and place inside the settings frame.
#include "../GuiTestSupport.h"
#include "../RecordingDialogs.h"

#include "ResourceIds.h"
#include "SIMD/CpuFeatures.h"
#include "controls/colour/ColourThemes.h"
#include "editor/manager/InfoDialog.h"
#include "editor/manager/SettingsDialog.h"
#include "patch/state/GlobalPrefs.h"
#include "patch/state/PatchStateSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using guitest::pump;
using guitest::pumpUntil;
using guitest::RecordingDialogs;

constexpr ParamChangeContext s_hostEdit = ParamChangeContext::host(false);

void typeKey(HWND target, WPARAM vk)
{
    PostMessageA(target, WM_KEYDOWN, vk, 1);
    PostMessageA(target, WM_KEYUP, vk, 0xC0000001);
    pump();
}

std::string windowText(HWND h)
{
    wchar_t text[256] = L"";
    GetWindowTextW(h, text, 256);
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p)
        out += static_cast<char>(*p);
    return out;
}

class SettingsDialogTest : public ::testing::Test
{
protected:
    SettingsDialogTest()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("solvane-settings-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        prefs.setFilePath(folder / GlobalPrefs::s_fileName);
        ui::DialogService::install(&dialogs);
    }
    ~SettingsDialogTest() override
    {
        ui::DialogService::install(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    guitest::HostWindow host{600, 400};
    RecordingDialogs dialogs;
    std::filesystem::path folder;
    Patch::PatchStateSettings settings;
    GlobalPrefs prefs{settings};
};

}  // namespace

TEST_F(SettingsDialogTest, SlidersShowAndEditThePreferencesAndAMissingFileIsMadeWithoutAWarning)
{
    prefs.getThemeParam().setInt(2, &s_hostEdit);
    Editor::SettingsDialog dialog(prefs);
    ASSERT_TRUE(dialog.create(host.hwnd()));
    pump();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(prefs.getFilePath()));
    EXPECT_EQ(std::filesystem::file_size(prefs.getFilePath()), 0u);

    const int ids[] = {IDC_WHEEL_VALUES, IDC_WHEEL_LISTS, IDC_THEME, IDC_METER_RATE, IDC_VOICES_OFF};
    for (int i = 0; i < Editor::SettingsDialog::s_sliderCount; ++i)
        EXPECT_EQ(dialog.slider(i).hwnd(), dialog.getDlgItem(ids[i])) << i;
    std::string text;
    dialog.slider(2).getValueText(text);
    EXPECT_EQ(text, GlobalPrefs::s_themeNames[2]);
    dialog.slider(3).getValueText(text);
    EXPECT_NE(text.find("Hz"), std::string::npos) << text;

    // The wheel on the theme slider changes the preference at once.
    const HWND theme = dialog.slider(2).slider().hwnd();
    const auto before = prefs.getThemeParam().getValue();
    SendMessageA(theme, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    pump();
    EXPECT_NE(prefs.getThemeParam().getValue(), before);
    // ...and the dialog keeps the first theme's face whatever theme is chosen.
    int width = 0;
    int height = 0;
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    pump();
    const auto pixels = guitest::capturePixels(dialog.hwnd(), width, height);
    ASSERT_GT(width, 0);
    // A point of the client area's right edge, below the title bar.
    RECT frame{};
    GetWindowRect(dialog.hwnd(), &frame);
    RECT client{};
    GetClientRect(dialog.hwnd(), &client);
    POINT corner{client.right - 3, 3};
    ClientToScreen(dialog.hwnd(), &corner);
    EXPECT_EQ(pixels[static_cast<std::size_t>((corner.y - frame.top) * width + corner.x - frame.left)],
              guitest::screenOf(s_colourThemes[0].colour(ThemeField::dialogBackground)));
    dialog.destroyWindow();
}

TEST_F(SettingsDialogTest, AnUnwritablePreferencesFileIsWarnedOfOncePerOpening)
{
    prefs.setFilePath(folder / "no such folder" / GlobalPrefs::s_fileName);
    Editor::SettingsDialog dialog(prefs);
    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(dialog.create(host.hwnd()));
        pump();
        ASSERT_EQ(dialogs.messages.size(), static_cast<std::size_t>(opening));
        EXPECT_NE(dialogs.messages.back().find("Solvane FM.cfg"), std::string::npos);
        // The dialog works all the same.
        EXPECT_NE(dialog.slider(0).hwnd(), nullptr);
        dialog.destroyWindow();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
}

TEST_F(SettingsDialogTest, EnterDoesNothingEscapeClosesAndTheNextOpeningShowsTheCurrentValues)
{
    Editor::SettingsDialog dialog(prefs);
    ASSERT_TRUE(dialog.create(host.hwnd()));
    pump();
    SetFocus(dialog.slider(3).slider().hwnd());
    typeKey(GetFocus(), VK_RETURN);
    EXPECT_NE(dialog.hwnd(), nullptr);
    typeKey(GetFocus(), VK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return dialog.hwnd() == nullptr; }));

    prefs.getMeterRefreshRateParam().setValue(17, &s_hostEdit);
    ASSERT_TRUE(dialog.create(host.hwnd()));
    pump();
    std::string text;
    dialog.slider(3).getValueText(text);
    EXPECT_EQ(text, "17Hz");
    dialog.destroyWindow();
}

TEST_F(SettingsDialogTest, InfoPanelBelowTheSettingsWithItsTextAndCreditsScreenshot)
{
    Editor::SettingsDialog dialog(prefs);
    Editor::InfoDialog info;
    ASSERT_TRUE(dialog.create(host.hwnd()));
    RECT frameBefore{};
    RECT clientBefore{};
    GetWindowRect(dialog.hwnd(), &frameBefore);
    GetClientRect(dialog.hwnd(), &clientBefore);
    ASSERT_TRUE(dialog.attachInfo(info));
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    pump();

    // Four lines: the test program carries the product's version resource.
    const std::string text = info.getInfoText();
    EXPECT_EQ(text.rfind("Solvane FM\nv.1.0.0 x64\nBrindlecove, ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "[" + Synth::CpuFeatures::get(0).describeLevel() + "]");
    EXPECT_EQ(windowText(info.getDlgItem(IDC_INFO_TEXT)).substr(0, 10), "Solvane FM");
    EXPECT_NE(windowText(info.getDlgItem(IDC_INFO_CREDITS)).find("Special Thanks to"), std::string::npos);

    // The credits sit 10 pixels below the text, and the panel below the settings content, in a
    // frame grown by the panel's height and 5 pixels.
    RECT textRect{};
    RECT creditsRect{};
    GetWindowRect(info.getDlgItem(IDC_INFO_TEXT), &textRect);
    GetWindowRect(info.getDlgItem(IDC_INFO_CREDITS), &creditsRect);
    EXPECT_EQ(creditsRect.top, textRect.bottom + 10);
    RECT panel{};
    GetWindowRect(info.hwnd(), &panel);
    MapWindowPoints(nullptr, dialog.hwnd(), reinterpret_cast<POINT*>(&panel), 2);
    EXPECT_EQ(panel.top, clientBefore.bottom);
    RECT panelClient{};
    GetClientRect(info.hwnd(), &panelClient);
    RECT frameAfter{};
    GetWindowRect(dialog.hwnd(), &frameAfter);
    EXPECT_GE(frameAfter.bottom - frameAfter.top,
              frameBefore.bottom - frameBefore.top + panelClient.bottom + 5);
    const guitest::Shot shot(dialog.hwnd());
    EXPECT_FALSE(shot.save("settings_with_info").empty());
    // The info's text is readable where the panel placed it.
    EXPECT_GT(shot.readableInk(guitest::rectInShot(info.getDlgItem(IDC_INFO_TEXT), dialog.hwnd())), 50);

    // A second attach changes nothing; after the settings window went, the panel comes back with
    // the same text.
    ASSERT_TRUE(dialog.attachInfo(info));
    RECT frameAgain{};
    GetWindowRect(dialog.hwnd(), &frameAgain);
    EXPECT_EQ(frameAgain.bottom - frameAgain.top, frameAfter.bottom - frameAfter.top);
    dialog.destroyWindow();
    EXPECT_EQ(info.hwnd(), nullptr);
    ASSERT_TRUE(dialog.create(host.hwnd()));
    ASSERT_TRUE(dialog.attachInfo(info));
    EXPECT_EQ(info.getInfoText(), text);
    dialog.destroyWindow();
}
