#pragma once
// Whole drags through OLE's own loop under Wine: a drop source that starts at once, and the mouse
// that a second thread presses, moves and releases while the loop runs on the test's thread.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "GuiTestSupport.h"
#include "platform/ui/DragDrop.h"

namespace guitest {

// What the test's mouse thread waits on: OLE's loop asks the source whether to go on at every
// input it takes and on a timer besides, so each question counts as one round of the loop seen.
struct DragRounds
{
    std::atomic<int> queries{0};
    std::atomic<bool> bSeenDown{false};
};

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
        HRESULT answer = S_OK;
        if (!_rounds.bSeenDown.load()) {
            if ((keys & MK_LBUTTON) != 0)
                _rounds.bSeenDown.store(true);
            else if (GetTickCount() - _start > 5000)
                answer = DRAGDROP_S_CANCEL;
        }
        if (_rounds.bSeenDown.load())
            answer = ui::DropSource::queryContinueDrag(bEscape, keys);
        _rounds.queries.fetch_add(1);
        return answer;
    }
    const DragRounds& rounds() const { return _rounds; }

private:
    DragRounds _rounds;
    DWORD _start = 0;
};

// The screen point of a client point.
inline POINTL screenPoint(HWND hWnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hWnd, &p);
    return {p.x, p.y};
}

// Waits (on the mouse thread) until `holds` answers true, at most five seconds.
inline bool waitUntil(const std::function<bool()>& holds)
{
    const DWORD start = GetTickCount();
    while (!holds()) {
        if (GetTickCount() - start > 5000)
            return false;
        Sleep(1);
    }
    return true;
}

// Runs runDrag (which enters OLE's loop) while another thread presses the left button at start,
// moves the mouse to end in twenty steps and lets go; answers what runDrag answered. Each step
// waits for the loop to have taken the one before, as `rounds` (the drag's source's) shows.
inline DWORD dragWithMouse(POINTL start, POINTL end, const DragRounds& rounds,
                           const std::function<DWORD()>& runDrag)
{
    auto send = [](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    };
    // Two more questions: the loop has taken what came before the first of them.
    auto twoRounds = [&rounds] {
        const int seen = rounds.queries.load();
        waitUntil([&] { return rounds.queries.load() >= seen + 2; });
    };
    SetCursorPos(start.x, start.y);
    pump();
    std::thread mover([&] {
        waitUntil([&] { return rounds.queries.load() > 0; });
        send(MOUSEEVENTF_LEFTDOWN);
        waitUntil([&] { return rounds.bSeenDown.load(); });
        for (int i = 1; i <= 20; ++i) {
            SetCursorPos(start.x + (end.x - start.x) * i / 20, start.y + (end.y - start.y) * i / 20);
            send(MOUSEEVENTF_MOVE);
            twoRounds();
        }
        send(MOUSEEVENTF_LEFTUP);
    });
    const DWORD effect = runDrag();
    mover.join();
    return effect;
}

}  // namespace guitest
