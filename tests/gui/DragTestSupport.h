#pragma once
// Whole drags through OLE's own loop under Wine: a drop source that starts at once, and the mouse
// that a second thread presses, moves and releases while the loop runs on the test's thread.
#include <windows.h>

#include <functional>
#include <thread>

#include "GuiTestSupport.h"
#include "platform/ui/DragDrop.h"

namespace guitest {

// A drop source that starts dragging at once (the gesture is the test's). The button goes down on
// another thread once OLE's loop runs, so until it has been seen down the drag waits for it (at
// most five seconds).
template <typename Source> class ImmediateDragSource : public Source
{
public:
    bool onBeginDrag(HWND) override
    {
        this->setStarted(true);
        _start = GetTickCount();
        return true;
    }
    HRESULT queryContinueDrag(BOOL bEscape, DWORD keys) override
    {
        if (!_bSeenDown) {
            _bSeenDown = (keys & MK_LBUTTON) != 0;
            if (!_bSeenDown)
                return GetTickCount() - _start > 5000 ? DRAGDROP_S_CANCEL : S_OK;
        }
        return ui::DropSource::queryContinueDrag(bEscape, keys);
    }

private:
    bool _bSeenDown = false;
    DWORD _start = 0;
};

// The screen point of a client point.
inline POINTL screenPoint(HWND hWnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hWnd, &p);
    return {p.x, p.y};
}

// Runs runDrag (which enters OLE's loop) while another thread presses the left button at start,
// moves the mouse to end in twenty steps and lets go; answers what runDrag answered.
inline DWORD dragWithMouse(POINTL start, POINTL end, const std::function<DWORD()>& runDrag)
{
    auto send = [](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    };
    SetCursorPos(start.x, start.y);
    pump();
    std::thread mover([&] {
        Sleep(200);
        send(MOUSEEVENTF_LEFTDOWN);
        Sleep(200);
        for (int i = 1; i <= 20; ++i) {
            SetCursorPos(start.x + (end.x - start.x) * i / 20, start.y + (end.y - start.y) * i / 20);
            send(MOUSEEVENTF_MOVE);
            Sleep(20);
        }
        Sleep(200);
        send(MOUSEEVENTF_LEFTUP);
    });
    const DWORD effect = runDrag();
    mover.join();
    return effect;
}

}  // namespace guitest
