#pragma once

// The product DLL with its editor open in a host's frame on the lane's X display, driven as a user
// drives it: the pointer moved and the buttons pressed through the system's input queue
// (SendInput), the screen read back by another process. GUI thread of the test only.

#include "platform/vst/VstAbi.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace screentest {

// Handles this thread's messages for `ms` milliseconds.
void pumpFor(int ms);
// Handles this thread's messages until pred is true or `limit` has passed; answers pred().
bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The display's pixels under `area` (screen coordinates) as another process reads them, row by
// row, 0x00RRGGBB; this thread keeps handling its messages meanwhile. Empty when the copy failed.
std::vector<std::uint32_t> grabScreen(const RECT& area);
// The display's pixels under `area` once two reads in a row agree: the last paint has reached the
// display. Empty when they never agreed within the limit.
std::vector<std::uint32_t> grabSteadyScreen(const RECT& area, std::chrono::milliseconds limit = std::chrono::seconds(20));
// The pixels that differ between two grabs of one area (all of them when the sizes differ).
long differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
// How many colours a grab holds.
std::size_t colourCount(const std::vector<std::uint32_t>& pixels);

// The user's hand: the pointer moved to a screen point, a left press and release there, a key.
void moveTo(POINT p);
void leftDown();
void leftUp();
void clickAt(POINT p);
// The pointer moved away from the editor (testpixels::parkingPoint) before a picture.
void parkPointer();
void pressKey(WORD vk);

// The edit gestures the plug-ins of this process have announced to the host so far.
struct EditCalls
{
    long begins = 0;  // audioMasterBeginEdit
    long ends = 0;    // audioMasterEndEdit
};
EditCalls editCalls();

// The visible descendants of root whose accessible names `wanted` accepts, in z-order.
std::vector<HWND> windowsNamed(HWND root, const std::function<bool(const std::string&)>& wanted);
// The visible top-level windows of this thread.
std::vector<HWND> threadWindows();
// A rectangle's centre.
POINT centreOf(const RECT& r);
// A window's rectangle on the screen, cut to the screen's edges.
RECT onTheScreen(HWND hWnd);

// A copy of the product DLL in a folder of its own, with a bank beside it whose programs 1, 2 and
// 3 have one, two and three parts; the host frame sits at the top of the screen, as far left as
// the whole editor's right edge stays on the screen.
class EditorOnScreen
{
public:
    explicit EditorOnScreen(const char* folderName);
    ~EditorOnScreen();

    bool loaded() const { return _pEffect != nullptr; }
    AEffect* effect() const { return _pEffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Opens the editor, sizes the frame to it and waits until it has painted; answers whether it
    // opened.
    bool openEditor();
    void closeEditor();
    // The editor's window and its scale (its width against its width at 96 DPI).
    HWND editor() const { return _editor; }
    double scale() const { return _scale; }
    // A point of the editor given at its size at 96 DPI, on the screen.
    POINT onScreen(int designX, int designY) const;
    // The editor's rectangle on the screen.
    RECT editorRect() const;
    // Paints what waits to be painted and lets the frame's picture reach the display.
    void settle(int ms = 400);
    // Handles messages until the editor says it shows every change made so far, then paints what
    // waits to be painted; false when it never caught up.
    bool catchUp(std::chrono::milliseconds limit = std::chrono::seconds(20));

    const std::filesystem::path& folder() const { return _folder; }

private:
    std::filesystem::path _folder;
    HMODULE _module = nullptr;
    AEffect* _pEffect = nullptr;
    HWND _frame = nullptr;
    HWND _editor = nullptr;
    double _scale = 1.0;
};

}  // namespace screentest
