#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/AccessibleName.h"
#include "controls/base/CustomWnd.h"
#include "platform/ui/Wnd.h"

namespace guitest {

// Handles every message waiting on this thread.
void pump();
// Pumps until pred is true or the time is up; answers pred().
bool pumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
// Handles this thread's messages one at a time until pred is true or the time is up, calling
// afterEach after every message (to see what that one message changed); answers pred().
bool eachMessageUntil(const std::function<bool()>& pred, const std::function<void()>& afterEach,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// A visible window to put test windows into (a child of the run's one top-level window),
// destroyed with the object.
class HostWindow
{
public:
    HostWindow(int width = 400, int height = 300, DWORD exStyle = 0);
    ~HostWindow();
    HWND hwnd() const { return _hWnd; }

private:
    HWND _hWnd = nullptr;
};

// A parent for the widgets under test: a visible child of a HostWindow that records the
// notifications its children send. onChildDestroyed runs when a child tells of its destruction
// (WM_PARENTNOTIFY), while the child's window still exists.
class RecordingParent : public ui::Wnd
{
public:
    struct Notification
    {
        UINT_PTR id;
        UINT code;
        HWND from;
        bool operator==(const Notification&) const = default;
    };
    explicit RecordingParent(HWND host, RECT rect = RECT{0, 0, 400, 300});

    std::vector<Notification> notifications;
    std::vector<std::pair<WORD, WORD>> commands;  // (id, code)
    std::function<void(HWND child)> onChildDestroyed;
    // The answer to WM_CTLCOLORSTATIC; default processing when empty.
    std::function<HBRUSH(HDC dc, HWND child)> onCtlColorStatic;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Whether the run draws at the design scale (96 DPI, scale factor 1): pixel positions worked out
// for scale 1 hold only then. The runs at other scales take the screenshots without them.
bool atDesignScale();

// A design rectangle (at scale 1) at the run's scale, as the editor places its children; the
// identity at the design scale.
RECT scaled(RECT design);

// The screen's 0x00RRGGBB for a COLORREF.
constexpr std::uint32_t screenOf(COLORREF c)
{
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Paints the parent's background as one colour.
class SolidProvider : public Controls::BackgroundProvider
{
public:
    explicit SolidProvider(COLORREF c) : colour(c) {}
    COLORREF getPixel(ui::Wnd*, const POINT*) override { return colour; }
    void drawBackground(ui::Wnd*, const RECT* r, ui::Dc* dc) override { dc->fillSolidRect(*r, colour); }
    COLORREF colour;
};

// The window's pixels as the screen shows them (0x00RRGGBB, row by row).
std::vector<std::uint32_t> capturePixels(HWND hWnd, int& width, int& height);
// The same for a window larger than the screen at large scales: its parent (a child of the test
// frame) is slid left and up a screen at a time and the visible parts are put together.
std::vector<std::uint32_t> captureWholePixels(HWND parent, HWND wnd, int& width, int& height);

// A change of what a control draws, named for the failure message.
struct PictureChange
{
    const char* what;
    std::function<void()> apply;
};
// For a control that keeps its last picture for paints that find nothing changed (a panel composed
// again): repainted whole with nothing changed it shows the same pixels, and after each change,
// alone, other pixels than before it.
void expectEachChangeReachesThePicture(HWND hWnd, const std::vector<PictureChange>& changes);

// A window's rectangle in the pixels of a shot of another window that holds it (its whole window
// area, border and caption included).
RECT rectInShot(HWND wnd, HWND shotWindow);

struct Shot;

// Whether each window, as a shot of shotWindow shows it, has at least `share` of its pixels other
// than the colour behind it (more than 24 apart in some channel): drawn, and where it belongs.
void expectEachStandsOut(const Shot& shot, HWND shotWindow, const std::vector<HWND>& windows,
                         std::uint32_t ground, double share, const std::string& what);

// The contrast ratio of two screen colours (0x00RRGGBB) by their relative luminance: 1 for
// equal colours, 21 for black on white; text a user must read needs at least 3.
double contrastRatio(std::uint32_t a, std::uint32_t b);

// Whether every pixel has one colour: what a window that drew nothing, or lay off the screen,
// leaves in a screenshot.
bool isBlank(const std::vector<std::uint32_t>& pixels);

// The screen as captured, with pixel access; a screenshot written from it fails the test when it
// is blank.
struct Shot
{
    explicit Shot(HWND h) : pixels(capturePixels(h, width, height)) {}
    // The whole window, put together from the parts the screen shows (captureWholePixels).
    Shot(HWND parent, HWND wnd) : pixels(captureWholePixels(parent, wnd, width, height)) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(x + y * width)]; }
    // The pixels of an area (clipped to the shot) that stand out by more than threshold in some
    // channel from the last pixel of their row: the ink of text on a background that is uniform
    // along each row, the text clear of the area's right edge.
    int ink(const RECT& area, int threshold = 60) const;
    // The same with a contrast ratio of at least minRatio to the row's last pixel: ink a user
    // can read.
    int readableInk(const RECT& area, double minRatio = 3.0) const;
    // The share (0..1) of an area's pixels (clipped to the shot) that differ from a colour by more
    // than tolerance in some channel: how much of a control stands out from what lies behind it.
    double shareOtherThan(const RECT& area, std::uint32_t colour, int tolerance = 24) const;
    // The pixels of an area (clipped to the shot) within tolerance of a colour in every channel.
    int count(const RECT& area, std::uint32_t colour, int tolerance = 0) const;
    int count(std::uint32_t colour, int tolerance = 0) const
    {
        return count(RECT{0, 0, width, height}, colour, tolerance);
    }
    // Writes the shot as a PNG file of the screenshot folder (see savePixels).
    std::string save(const char* name) const;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Copies what the window shows (BitBlt from its screen area) into a PNG file of the screenshot
// folder; answers the file's path, or empty when it could not be written.
std::string saveScreenshot(HWND hWnd, const char* name);
// The same for a window larger than the screen at large scales (captureWholePixels).
std::string saveWholeScreenshot(HWND parent, HWND wnd, const char* name);
// Writes a 32-bit top-down pixel block as a PNG file of the screenshot folder. A blank block fails
// the test that writes it (a screenshot nobody can see anything in proves nothing).
std::string savePixels(const std::uint32_t* pixels, int width, int height, const char* name);

// The accessible name of a window as a client reads it.
using testaccess::accessibleName;

}  // namespace guitest
