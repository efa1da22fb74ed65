#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace guitest {

// Handles every message waiting on this thread.
void pump();
// Pumps until pred is true or the time is up; answers pred().
bool pumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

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

// Copies what the window shows (BitBlt from its screen area) into a PNG file of the screenshot
// folder; answers the file's path, or empty when it could not be written.
std::string saveScreenshot(HWND hWnd, const char* name);
// Writes a 32-bit top-down pixel block as a PNG file of the screenshot folder.
std::string savePixels(const std::uint32_t* pixels, int width, int height, const char* name);

}  // namespace guitest
