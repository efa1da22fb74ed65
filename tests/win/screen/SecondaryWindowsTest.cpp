// The editor's secondary windows opened as a user opens them, by the pointer and its button through
// the system's input queue: the settings from "?", the "Save..." menu, and the patch manager from the
// patch list's "Manage...". Each shows on the display (as another process reads it) a picture of its
// own over what lay there, wholly on the screen, at the run's scale; this program runs once at 96
// and once at 120 DPI.
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

// The controls that open them, as the editor places them at 96 DPI.
constexpr RECT s_helpButton{1145, 602, 1161, 616};
constexpr RECT s_saveButton{503, 595, 540, 608};
constexpr RECT s_patchSelector{349, 601, 501, 617};

// The visible windows of the thread that `before` did not hold, the largest first.
std::vector<HWND> newWindows(const std::vector<HWND>& before)
{
    std::vector<HWND> fresh;
    for (HWND h : threadWindows())
        if (std::find(before.begin(), before.end(), h) == before.end())
            fresh.push_back(h);
    std::sort(fresh.begin(), fresh.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return (ra.right - ra.left) * (ra.bottom - ra.top) > (rb.right - rb.left) * (rb.bottom - rb.top);
    });
    return fresh;
}

// Waits for a window of the thread that `before` did not hold; null when none came.
HWND awaitNewWindow(const std::vector<HWND>& before)
{
    HWND found = nullptr;
    pumpUntil([&] {
        const std::vector<HWND> fresh = newWindows(before);
        found = fresh.empty() ? nullptr : fresh.front();
        return found != nullptr;
    });
    return found;
}

std::string windowText(HWND hWnd)
{
    char text[256] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

class SecondaryWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_host.loaded());
        ASSERT_TRUE(_host.openEditor());
        const HDC screen = GetDC(nullptr);
        _dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        // The editor takes the display's scale.
        ASSERT_NEAR(_host.scale(), _dpi / 96.0, 0.01) << _dpi << " DPI";
        std::printf("%d DPI, editor at (%ld,%ld)-(%ld,%ld)\n", _dpi, _host.editorRect().left,
                    _host.editorRect().top, _host.editorRect().right, _host.editorRect().bottom);
    }

    POINT centreOfControl(const RECT& design) const
    {
        return _host.onScreen((design.left + design.right) / 2, (design.top + design.bottom) / 2);
    }

    // The window as the display shows it: on the screen whole, a picture of its own (more than a
    // flat fill), over what lies there once it is closed by `close`, which must hide it.
    void expectShownOnTheDisplay(HWND window, const char* what, const std::function<void()>& close)
    {
        _host.settle(600);
        RECT r{};
        GetWindowRect(window, &r);
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        RECT inside{};
        IntersectRect(&inside, &r, &screen);
        EXPECT_TRUE(EqualRect(&inside, &r)) << what << " lies off the screen: (" << r.left << "," << r.top
                                            << ")-(" << r.right << "," << r.bottom << ")";
        const std::vector<std::uint32_t> shown = grabScreen(inside);
        ASSERT_FALSE(shown.empty()) << what;
        close();
        ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(window) || !IsWindow(window); })) << what;
        _host.settle(600);
        const std::vector<std::uint32_t> under = grabScreen(inside);
        const long area = static_cast<long>(shown.size());
        const long differ = differingPixels(shown, under);
        const std::size_t colours = colourCount(shown);
        std::printf(
            "%s: %ldx%ld at (%ld,%ld), %zu colours, %ld of %ld pixels differ from what lies under it\n", what,
            r.right - r.left, r.bottom - r.top, r.left, r.top, colours, differ, area);
        EXPECT_GE(colours, 8u) << what << " shows a picture, not a flat fill";
        EXPECT_GT(differ, area / 2) << what << " shows over what lay there";
    }

    EditorOnScreen _host{"solvane_secondary_windows"};
    int _dpi = 96;
};

TEST_F(SecondaryWindows, SettingsOpenFromTheQuestionMark)
{
    const std::vector<HWND> before = threadWindows();
    clickAt(centreOfControl(s_helpButton));
    const HWND settings = awaitNewWindow(before);
    ASSERT_NE(settings, nullptr) << "no window opened";
    expectShownOnTheDisplay(settings, "the settings", [&] { PostMessageW(settings, WM_CLOSE, 0, 0); });
}

TEST_F(SecondaryWindows, SaveMenuOpensFromItsButton)
{
    const std::vector<HWND> before = threadWindows();
    clickAt(centreOfControl(s_saveButton));
    const HWND menu = awaitNewWindow(before);
    ASSERT_NE(menu, nullptr) << "no menu opened";
    expectShownOnTheDisplay(menu, "the save menu", [] { pressKey(VK_ESCAPE); });
}

TEST_F(SecondaryWindows, PatchManagerOpensFromThePatchListsManage)
{
    const std::vector<HWND> before = threadWindows();
    // The list opens to a press held on the patch's name.
    moveTo(centreOfControl(s_patchSelector));
    leftDown();
    const HWND list = awaitNewWindow(before);
    leftUp();
    ASSERT_NE(list, nullptr) << "no patch list opened";
    pumpFor(100);
    // "Manage..." is the list's last row (End takes the list there and names the row in the list's
    // text); the row ends at the list's margin of 5 pixels.
    pressKey(VK_END);
    ASSERT_TRUE(pumpUntil([&] { return windowText(list) == "Manage..."; }, std::chrono::seconds(5)))
        << "the list's last row is \"" << windowText(list) << "\"";
    RECT r{};
    GetWindowRect(list, &r);
    const std::vector<HWND> withList = threadWindows();
    clickAt({(r.left + r.right) / 2, r.bottom - 8});
    const HWND manager = awaitNewWindow(withList);
    ASSERT_NE(manager, nullptr) << "no patch manager opened";
    // The manager's design size is 650 pixels square at 96 DPI.
    RECT m{};
    GetWindowRect(manager, &m);
    EXPECT_NEAR(m.right - m.left, 650.0 * _host.scale(), 4.0);
    expectShownOnTheDisplay(manager, "the patch manager", [&] { PostMessageW(manager, WM_CLOSE, 0, 0); });
}

}  // namespace

#endif
