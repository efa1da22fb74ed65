#pragma once

#include "GuiTestSupport.h"

#include "controls/SliderNotify.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace guitest {

// A test parent that also records the reasons of the value widgets' notifications and the
// button-downs they forward (with the point in the parent's coordinates).
class ReasonParent : public RecordingParent
{
public:
    struct Click
    {
        UINT msg;
        WPARAM keys;
        POINT point;
    };
    using RecordingParent::RecordingParent;

    std::vector<int> reasons;
    std::vector<Click> clicks;

    void clear()
    {
        reasons.clear();
        clicks.clear();
        notifications.clear();
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NOTIFY) {
            const auto* notify = reinterpret_cast<const Controls::SliderNotify*>(lParam);
            if (notify->hdr.code == Controls::s_valueNotifyCode)
                reasons.push_back(notify->reason);
        } else if (msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_RBUTTONDOWN) {
            clicks.push_back({msg, wParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}});
        }
        return RecordingParent::windowProc(msg, wParam, lParam);
    }
};

inline RAWMOUSE rawMove(int dx, int dy)
{
    RAWMOUSE m{};
    m.usFlags = MOUSE_MOVE_RELATIVE;
    m.lLastX = dx;
    m.lLastY = dy;
    return m;
}

// The screen as captured, with pixel access.
struct Shot
{
    explicit Shot(HWND h) : pixels(capturePixels(h, width, height)) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(x + y * width)]; }
    // The pixels of an area (clipped to the shot) that stand out by more than threshold in some
    // channel from the last pixel of their row: the ink of text on a background that is uniform
    // along each row, the text clear of the area's right edge.
    int ink(const RECT& area, int threshold = 60) const
    {
        const int left = std::max(0, static_cast<int>(area.left));
        const int right = std::min(width, static_cast<int>(area.right));
        int n = 0;
        for (int y = std::max(0, static_cast<int>(area.top));
             y < std::min(height, static_cast<int>(area.bottom)); ++y) {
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
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Real input through the system: what code that reads the live key or cursor state sees.
inline void sendKey(WORD vk, bool bDown)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = bDown ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

inline void sendMouse(DWORD flags, int dx = 0, int dy = 0)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}

}  // namespace guitest
