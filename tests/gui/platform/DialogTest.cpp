// Dialogs from the module's templates through our class layer, under Wine with real windows and
// messages: the settings dialog (a modeless top-level template with SliderAndText items) with a
// bound slider, the info dialog as a DS_CONTROL child with its RichEdit item, modal dialogs, the
// keys a host's message loop would never hand a modeless dialog, and Tab inside a window that is
// not a dialog.
#include "../GuiTestSupport.h"

#include "ResourceIds.h"
#include "controls/values/SliderAndText.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/RichEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using guitest::pump;
using guitest::pumpUntil;

// The settings template with its first value control bound, recording what the dialog was asked.
class SettingsLike : public ui::Dialog
{
public:
    explicit SettingsLike(bool bNoDefault = false) : _bNoDefault(bNoDefault) {}

    Controls::SliderAndText wheel;
    std::vector<std::string> calls;
    // A message the dialog posts itself from WM_INITDIALOG (the modal tests).
    UINT initMessage = 0;
    WPARAM initWParam = 0;

protected:
    BOOL onInitDialog() override
    {
        calls.push_back("init");
        const BOOL result = Dialog::onInitDialog();
        if (initMessage != 0)
            PostMessageA(hwnd(), initMessage, initWParam, 0);
        return result;
    }
    void doDataExchange() override
    {
        calls.push_back(ddxControl(IDC_WHEEL_VALUES, wheel) ? "ddx" : "ddx failed");
    }
    void onOK() override
    {
        calls.push_back("ok");
        Dialog::onOK();
    }
    void onCancel() override
    {
        calls.push_back("cancel");
        if (isModal())
            Dialog::onCancel();
        else
            destroyWindow();
    }
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Enter does nothing: the dialog names no default button.
        if (msg == DM_GETDEFID && _bNoDefault)
            return MAKELONG(0, DC_HASDEFID);
        return Dialog::windowProc(msg, wParam, lParam);
    }

private:
    bool _bNoDefault;
};

// A key as the system delivers it: posted to the window with the focus, picked up by a message loop.
void typeKey(HWND target, WPARAM vk)
{
    PostMessageA(target, WM_KEYDOWN, vk, 1);
    PostMessageA(target, WM_KEYUP, vk, 0xC0000001);
    pump();
}

class DialogTest : public ::testing::Test
{
protected:
    guitest::HostWindow host{400, 300};
};

}  // namespace

TEST_F(DialogTest, ModelessTemplateBindsItsSliderAndEscapeReachesItThroughTheHook)
{
    SettingsLike dialog;
    ASSERT_TRUE(dialog.create(IDD_SETTINGS, host.hwnd()));
    pump();
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "ddx"}));
    // The template's item is now the slider object's window, laid out as its class does.
    const HWND item = dialog.getDlgItem(IDC_WHEEL_VALUES);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dialog.wheel.hwnd(), item);
    EXPECT_EQ(ui::Wnd::fromHandle(item), &dialog.wheel);
    EXPECT_NE(dialog.wheel.slider().hwnd(), nullptr);
    EXPECT_TRUE(ui::KeyboardNavigation::isHooked());
    char className[32] = "";
    GetClassNameA(dialog.hwnd(), className, sizeof className);
    EXPECT_STREQ(className, "#32770");
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    pump();
    const guitest::Shot shot(dialog.hwnd());
    EXPECT_FALSE(shot.save("dialog_settings").empty());
    // The slider object's window is drawn where the template put its item.
    EXPECT_GT(shot.shareOtherThan(guitest::rectInShot(item, dialog.hwnd()),
                                  guitest::screenOf(GetSysColor(COLOR_BTNFACE))),
              0.2);

    // Escape at the focused control becomes IDCANCEL, whose handler destroys the modeless dialog.
    SetFocus(dialog.wheel.slider().hwnd());
    typeKey(GetFocus(), VK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return dialog.hwnd() == nullptr; }));
    EXPECT_EQ(dialog.calls.back(), "cancel");
    EXPECT_FALSE(ui::KeyboardNavigation::isHooked());
    // The objects outlive their windows and make them again.
    EXPECT_EQ(dialog.wheel.hwnd(), nullptr);
    ASSERT_TRUE(dialog.create(IDD_SETTINGS, host.hwnd()));
    EXPECT_EQ(dialog.wheel.hwnd(), dialog.getDlgItem(IDC_WHEEL_VALUES));
    dialog.destroyWindow();
}

TEST_F(DialogTest, EnterRunsTheDefaultCommandUnlessTheDialogNamesNone)
{
    for (const bool bNoDefault : {false, true}) {
        SettingsLike dialog(bNoDefault);
        ASSERT_TRUE(dialog.create(IDD_SETTINGS, host.hwnd()));
        pump();
        SetFocus(dialog.wheel.slider().hwnd());
        typeKey(GetFocus(), VK_RETURN);
        const bool bOk = std::find(dialog.calls.begin(), dialog.calls.end(), "ok") != dialog.calls.end();
        EXPECT_EQ(bOk, !bNoDefault) << bNoDefault;
        dialog.destroyWindow();
    }
}

TEST_F(DialogTest, ModalDialogEndsWithItsCommandAndTheCloseBoxIsCancel)
{
    struct Case
    {
        UINT msg;
        WPARAM wParam;
        INT_PTR result;
        const char* call;
    };
    const Case cases[] = {{WM_CLOSE, 0, IDCANCEL, "cancel"}, {WM_COMMAND, IDOK, IDOK, "ok"}};
    for (const Case& c : cases) {
        SettingsLike dialog;
        dialog.initMessage = c.msg;
        dialog.initWParam = c.wParam;
        EXPECT_EQ(dialog.doModal(IDD_SETTINGS, host.hwnd()), c.result);
        EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "ddx", c.call}));
        EXPECT_EQ(dialog.hwnd(), nullptr);
        EXPECT_EQ(dialog.wheel.hwnd(), nullptr);
    }
    // A missing template: no dialog.
    SettingsLike missing;
    EXPECT_EQ(missing.doModal(4242, host.hwnd()), -1);
    EXPECT_FALSE(missing.create(4242, host.hwnd()));
    EXPECT_EQ(missing.hwnd(), nullptr);
}

TEST_F(DialogTest, InfoTemplateIsAChildDialogWithItsRichEditFromTheSystemFolder)
{
    const HMODULE richEdit = ui::loadRichEdit20();
    ASSERT_NE(richEdit, nullptr);
    wchar_t loaded[MAX_PATH] = L"";
    GetModuleFileNameW(richEdit, loaded, MAX_PATH);
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(std::wstring(loaded).rfind(system, 0), 0u) << "loaded from elsewhere";

    SettingsLike settings;
    ASSERT_TRUE(settings.create(IDD_SETTINGS, host.hwnd()));
    ui::Dialog info;
    ASSERT_TRUE(info.create(IDD_INFO, settings.hwnd()));
    EXPECT_EQ(GetParent(info.hwnd()), settings.hwnd());
    EXPECT_NE(GetWindowLongA(info.hwnd(), GWL_STYLE) & WS_CHILD, 0);
    const HWND credits = info.getDlgItem(IDC_INFO_CREDITS);
    ASSERT_NE(credits, nullptr);
    char className[32] = "";
    GetClassNameA(credits, className, sizeof className);
    EXPECT_STREQ(className, "RichEdit20A");
    SetWindowTextA(credits, "{\\rtf1 Special Thanks to\\line everyone}");
    char text[64] = "";
    GetWindowTextA(credits, text, sizeof text);
    EXPECT_NE(std::string(text).find("Special Thanks to"), std::string::npos) << text;
    settings.destroyWindow();
    // The child went with its parent.
    EXPECT_EQ(info.hwnd(), nullptr);
}

TEST_F(DialogTest, TabMovesBetweenTabStopsInsideAControlParentThatIsNoDialog)
{
    ui::Wnd root;
    ASSERT_TRUE(root.createEx(WS_EX_CONTROLPARENT, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200},
                              host.hwnd(), 0));
    ui::Wnd edits[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(edits[i].createEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER,
                                      RECT{10, 10 + 40 * i, 200, 40 + 40 * i}, root.hwnd(), 100 + i));
    ui::KeyboardNavigation::addTabRoot(root.hwnd());
    SetFocus(edits[0].hwnd());
    typeKey(edits[0].hwnd(), VK_TAB);
    EXPECT_EQ(GetFocus(), edits[1].hwnd());
    // Other keys are the control's own: a letter is typed, Escape moves nothing.
    PostMessageA(edits[1].hwnd(), WM_CHAR, 'x', 1);
    typeKey(edits[1].hwnd(), VK_ESCAPE);
    EXPECT_EQ(GetFocus(), edits[1].hwnd());
    EXPECT_EQ(edits[1].getWindowText(), "x");
    ui::KeyboardNavigation::remove(root.hwnd());
    EXPECT_FALSE(ui::KeyboardNavigation::isHooked());
    typeKey(edits[1].hwnd(), VK_TAB);
    EXPECT_EQ(GetFocus(), edits[1].hwnd());
}
