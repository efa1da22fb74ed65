#include "GuiTestSupport.h"

#include "common/ScreenPixels.h"

#include "Parameters/GuiServices.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace guitest {

namespace {

// The run's set of screenshots: a folder of its own (made by the build) for a run at another
// scale, named by SOLVANE_SCREENSHOT_SET; empty for the plain run.
std::string screenshotSet()
{
    const char* set = std::getenv("SOLVANE_SCREENSHOT_SET");
    return set != nullptr ? set : "";
}

// A run at another scale sets the user's scale factor from SOLVANE_GUI_SCALE before any test
// (the DPI comes from the Wine prefix the run uses).
class ScaleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* scale = std::getenv("SOLVANE_GUI_SCALE"))
            Controls::setScaleFactor(std::strtof(scale, nullptr));
    }
};

[[maybe_unused]] ::testing::Environment* const s_scaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ScaleEnvironment);

}  // namespace

bool atDesignScale()
{
    const Controls::ScalePair scale = Controls::getUIScale(nullptr);
    return scale.x() == 1.0f && scale.y() == 1.0f;
}

RECT scaled(RECT design)
{
    RECT out{};
    return Controls::scaleRect(out, Controls::getUIScale(nullptr), design);
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pump();
        Sleep(1);
    }
    return true;
}

bool eachMessageUntil(const std::function<bool()>& pred, const std::function<void()>& afterEach,
                      std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        afterEach();
    }
    return true;
}

namespace {

// One top-level window for the whole run: under Wine a top-level window is an X window and takes
// seconds to make and destroy, while child windows are cheap.
HWND frame()
{
    static const HWND s_frame = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "SolvaneTestHost";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "SolvaneTestHost", "test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               1280, 1024, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }();
    return s_frame;
}

}  // namespace

HostWindow::HostWindow(int width, int height, DWORD exStyle)
{
    const RECT r = scaled(RECT{0, 0, width, height});
    _hWnd = CreateWindowExA(exStyle, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            r.right, r.bottom, frame(), nullptr, GetModuleHandleA(nullptr), nullptr);
    pump();
}

HostWindow::~HostWindow()
{
    if (_hWnd != nullptr)
        DestroyWindow(_hWnd);
    pump();
}

static std::wstring screenshotPath(const char* name)
{
    const std::string set = screenshotSet();
    std::string path =
        std::string("Z:") + SOLVANE_SCREENSHOT_DIR + "/" + (set.empty() ? "" : set + "/") + name + ".png";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return std::wstring(path.begin(), path.end());
}

double contrastRatio(std::uint32_t a, std::uint32_t b)
{
    auto luminance = [](std::uint32_t c) {
        auto linear = [](std::uint32_t channel) {
            const double v = static_cast<double>(channel & 0xFFu) / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c >> 16) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isBlank(const std::vector<std::uint32_t>& pixels)
{
    const std::uint32_t first = pixels.empty() ? 0 : pixels.front() & 0xFFFFFFu;
    return std::all_of(pixels.begin(), pixels.end(),
                       [first](std::uint32_t p) { return (p & 0xFFFFFFu) == first; });
}

int Shot::ink(const RECT& area, int threshold) const
{
    const int left = std::max(0, static_cast<int>(area.left));
    const int right = std::min(width, static_cast<int>(area.right));
    int n = 0;
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(height, static_cast<int>(area.bottom));
         ++y) {
        if (right <= left)
            break;
        const std::uint32_t ground = at(right - 1, y);
        for (int x = left; x < right; ++x)
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((at(x, y) >> shift) & 0xFF) -
                             static_cast<int>((ground >> shift) & 0xFF)) > threshold) {
                    ++n;
                    break;
                }
    }
    return n;
}

int Shot::readableInk(const RECT& area, double minRatio) const
{
    const int left = std::max(0, static_cast<int>(area.left));
    const int right = std::min(width, static_cast<int>(area.right));
    int n = 0;
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(height, static_cast<int>(area.bottom));
         ++y)
        for (int x = left; x < right; ++x)
            n += contrastRatio(at(x, y), at(right - 1, y)) >= minRatio ? 1 : 0;
    return n;
}

int Shot::count(const RECT& area, std::uint32_t colour, int tolerance) const
{
    int n = 0;
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min(height, static_cast<int>(area.bottom));
         ++y)
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min(width, static_cast<int>(area.right)); ++x) {
            const std::uint32_t p = at(x, y);
            bool within = true;
            for (int shift = 0; shift < 24; shift += 8)
                within = within && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                            static_cast<int>((colour >> shift) & 0xFF)) <= tolerance;
            n += within ? 1 : 0;
        }
    return n;
}

double Shot::shareOtherThan(const RECT& area, std::uint32_t colour, int tolerance) const
{
    const RECT clipped{std::max(0L, area.left), std::max(0L, area.top), std::min<LONG>(width, area.right),
                       std::min<LONG>(height, area.bottom)};
    const int all = (clipped.right - clipped.left) * (clipped.bottom - clipped.top);
    return all > 0 ? 1.0 - static_cast<double>(count(clipped, colour, tolerance)) / all : 0.0;
}

void expectEachChangeReachesThePicture(HWND hWnd, const std::vector<PictureChange>& changes)
{
    const auto paint = [hWnd] {
        InvalidateRect(hWnd, nullptr, FALSE);
        UpdateWindow(hWnd);
        int width = 0, height = 0;
        return capturePixels(hWnd, width, height);
    };
    std::vector<std::uint32_t> last = paint();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(paint(), last) << "the same picture twice";
    for (const PictureChange& change : changes) {
        change.apply();
        std::vector<std::uint32_t> now = paint();
        EXPECT_NE(now, last) << change.what;
        last = std::move(now);
    }
}

RECT rectInShot(HWND wnd, HWND shotWindow)
{
    RECT r{}, outer{};
    GetWindowRect(wnd, &r);
    GetWindowRect(shotWindow, &outer);
    OffsetRect(&r, -outer.left, -outer.top);
    return r;
}

void expectEachStandsOut(const Shot& shot, HWND shotWindow, const std::vector<HWND>& windows,
                         std::uint32_t ground, double share, const std::string& what)
{
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_GE(shot.shareOtherThan(rectInShot(windows[i], shotWindow), ground), share)
            << what << ": window " << i << " hardly differs from the colour behind it";
}

std::string Shot::save(const char* name) const
{
    if (pixels.empty()) {
        ADD_FAILURE() << "screenshot " << name << ": nothing was captured";
        return {};
    }
    std::vector<std::uint32_t> opaque = pixels;
    for (std::uint32_t& p : opaque)
        p |= 0xFF000000u;
    return savePixels(opaque.data(), width, height, name);
}

std::string savePixels(const std::uint32_t* pixels, int width, int height, const char* name)
{
    if (isBlank(std::vector<std::uint32_t>(pixels, pixels + static_cast<std::size_t>(width) * height))) {
        ADD_FAILURE() << "screenshot " << name << " is blank: one colour over all " << width << " x "
                      << height << " pixels";
        return {};
    }
    const bool started = ui::gdip::isRunning() || ui::gdip::startup();
    if (!started)
        return {};
    ui::gdip::Image image = ui::gdip::Image::create32(width, height);
    {
        ui::gdip::LockedBits bits(image, Gdiplus::ImageLockModeWrite);
        if (!bits.locked())
            return {};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bits.row(y)[x] = pixels[x + y * width];
    }
    const std::wstring path = screenshotPath(name);
    if (!image.savePng(path.c_str()))
        return {};
    return std::string(path.begin(), path.end());
}

static std::vector<std::uint32_t> grabScreenPixels(HWND hWnd, int& width, int& height)
{
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    // Wine copies what a thread painted to the X server when the thread waits for messages (after
    // painting it does so only when the last copy is 50 ms old): the screen may not show it yet.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    RECT r{};
    GetWindowRect(hWnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    return testpixels::screenPixels(r);
}

std::vector<std::uint32_t> capturePixels(HWND hWnd, int& width, int& height)
{
    // Wine maps a window that has just been shown on the X server a little later (on a loaded
    // machine, much later): until then the screen under it reads as one colour. A window that
    // stays blank still fails its test.
    std::vector<std::uint32_t> pixels = grabScreenPixels(hWnd, width, height);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!pixels.empty() && isBlank(pixels) && std::chrono::steady_clock::now() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pixels = grabScreenPixels(hWnd, width, height);
    }
    return pixels;
}

std::string saveScreenshot(HWND hWnd, const char* name)
{
    return Shot(hWnd).save(name);
}

std::vector<std::uint32_t> captureWholePixels(HWND parent, HWND wnd, int& width, int& height)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    width = w;
    height = h;
    // A top-level window moves itself over the screen; a child moves with its parent in the frame.
    const HWND mover = parent != nullptr ? parent : wnd;
    const HWND frame = parent != nullptr ? GetAncestor(parent, GA_ROOT) : GetDesktopWindow();
    RECT f{};
    GetWindowRect(frame, &f);
    const int screenWidth = f.right - f.left, screenHeight = f.bottom - f.top;
    RECT home{};
    GetWindowRect(mover, &home);
    if (parent != nullptr)
        MapWindowPoints(nullptr, GetParent(parent), reinterpret_cast<POINT*>(&home), 2);
    // A child's tiles start where it lies in its frame; a top-level window's at the screen's
    // corner, wherever it was placed (a dialog over a large editor may reach past the screen).
    const POINT origin = parent != nullptr ? POINT{home.left, home.top} : POINT{f.left, f.top};
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(std::max(0, w * h)), 0);
    for (int top = 0; top < h; top += screenHeight)
        for (int left = 0; left < w; left += screenWidth) {
            const int dx = std::max(0, std::min(left, w - screenWidth));
            const int dy = std::max(0, std::min(top, h - screenHeight));
            // Hidden while it moves: Wine otherwise keeps stale pixels of the windows coming into view.
            if (parent != nullptr)
                ShowWindow(parent, SW_HIDE);
            SetWindowPos(mover, nullptr, origin.x - dx, origin.y - dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (parent != nullptr)
                ShowWindow(parent, SW_SHOWNA);
            else
                RedrawWindow(wnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            int sw = 0, sh = 0;
            const std::vector<std::uint32_t> shot = capturePixels(frame, sw, sh);
            RECT at{};
            GetWindowRect(wnd, &at);
            const int ox = static_cast<int>(at.left - f.left), oy = static_cast<int>(at.top - f.top);
            for (int y = std::max(0, -oy); y < std::min(h, sh - oy); ++y)
                for (int x = std::max(0, -ox); x < std::min(w, sw - ox); ++x)
                    whole[static_cast<std::size_t>(y * w + x)] =
                        shot[static_cast<std::size_t>((oy + y) * sw + ox + x)];
        }
    SetWindowPos(mover, nullptr, home.left, home.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    return whole;
}

std::string saveWholeScreenshot(HWND parent, HWND wnd, const char* name)
{
    return Shot(parent, wnd).save(name);
}

RecordingParent::RecordingParent(HWND host, RECT rect)
{
    createEx(0, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, scaled(rect), host, 0);
}

LRESULT RecordingParent::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        notifications.push_back({header->idFrom, header->code, header->hwndFrom});
        return 0;
    }
    case WM_COMMAND:
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        if (onCtlColorStatic)
            return reinterpret_cast<LRESULT>(
                onCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        return ui::Wnd::windowProc(msg, wParam, lParam);
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_DESTROY && onChildDestroyed)
            onChildDestroyed(reinterpret_cast<HWND>(lParam));
        return ui::Wnd::windowProc(msg, wParam, lParam);
    default:
        return ui::Wnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace guitest
