#pragma once

#include "GuiTestSupport.h"

#include "controls/values/SliderNotify.h"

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
