#pragma once

#include "controls/base/CustomWnd.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Controls {

// Relative dragging by raw mouse input, between the window base and a value control D. While a
// fine drag runs, the control is the process's raw mouse target: movement along one axis turns
// into whole steps, and every 125 ms the movement per step adapts to the speed of the hand (fast
// movement takes the fast step, rest relaxes toward the full step one unit per period).
//
// D supplies, reachable from this layer (D befriends RawDragT<D>):
//   void applyRawSteps(int n);   n whole steps, positive or negative
//   void rawDragEnded();         the drag stopped (close the gesture)
//   void cancelGesture();        the user abandoned the gesture (Escape, capture taken away)
// A fine drag never outlives its gesture: D ends it on release, leave, capture loss and
// destruction, and this layer drops the registration and the timer when the object goes.
//
// GUI thread only.
template <typename D> class RawDragT : public CustomWnd
{
public:
    struct DragState
    {
        std::uint8_t axis = 0;          // 0 raw X counts, 1 raw Y
        std::uint8_t accelMode = 0;     // 0 none, 1 fast = full / 2, 2 fast = full / 4
        std::int8_t lastDirection = 0;  // +1, -1; 0 after a begin
        bool rawRegistered = false;
        std::int16_t fastStep = 0;
        std::int16_t fullStep = 0;
        std::int16_t currentStep = 0;
        std::int16_t lastAbsolute = 0;  // last client coordinate of an absolute device
        std::int16_t accumulator = 0;   // movement not yet turned into steps
        std::int16_t moveSum = 0;       // movement in the current direction this period
        std::int16_t previousSum = 0;
        UINT_PTR timerId = 0;
    };

    static constexpr UINT s_speedPeriodMs = 125;

    using CustomWnd::CustomWnd;
    ~RawDragT() override { releaseRawMouse(); }

    const DragState& dragState() const { return _drag; }
    bool isRawDragRunning() const { return _drag.timerId != 0 || _drag.rawRegistered; }

    // One raw mouse record: what WM_INPUT hands on once it has read the record. Public so that
    // the step arithmetic can be driven without a real device.
    void onRawMouse(const RAWMOUSE& mouse)
    {
        int d = 0;
        if ((mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) {
            const int c = absoluteToClient(mouse);
            d = c - _drag.lastAbsolute;
            _drag.lastAbsolute = static_cast<std::int16_t>(c);
        } else {
            d = _drag.axis == 0 ? mouse.lLastX : mouse.lLastY;
        }
        int accumulator = _drag.accumulator + d;
        if (d == 0) {
            _drag.accumulator = clamp16(accumulator);
            return;
        }
        const std::int8_t direction = d > 0 ? 1 : -1;
        int step = _drag.fullStep;
        if (direction == _drag.lastDirection) {
            _drag.moveSum = clamp16(_drag.moveSum + std::abs(d));
            step = _drag.currentStep;
        } else {
            _drag.moveSum = 0;
            _drag.currentStep = _drag.fullStep;
        }
        _drag.lastDirection = direction;
        step = std::max(step, 1);
        int n = 0;
        while (accumulator <= -step) {
            accumulator += step;
            --n;
        }
        while (accumulator >= step) {
            accumulator -= step;
            ++n;
        }
        _drag.accumulator = clamp16(accumulator);
        if (n != 0)
            static_cast<D*>(this)->applyRawSteps(n);
    }

    // One 125 ms period of the speed adaptation: what the drag's own WM_TIMER does.
    void onSpeedTick()
    {
        if (_drag.previousSum != 0 && _drag.moveSum != 0) {
            const float speed = std::min(static_cast<float>(_drag.moveSum * 8) / 2000.0f, 1.0f);
            const float step = static_cast<float>(_drag.fullStep) +
                               static_cast<float>(_drag.fastStep - _drag.fullStep) * speed;
            _drag.currentStep = static_cast<std::int16_t>(std::lround(step));
        } else {
            _drag.currentStep =
                static_cast<std::int16_t>(std::min(_drag.currentStep + 1, int{_drag.fullStep}));
        }
        _drag.previousSum = _drag.moveSum;
        _drag.moveSum = 0;
    }

protected:
    // Starts a fine drag; answers whether the raw mouse device could be registered (without it
    // the control keeps following the pointer).
    bool beginRawDrag(std::uint8_t axis, std::uint8_t accelMode, int fullStep)
    {
        releaseRawMouse();
        _drag.axis = axis;
        _drag.accelMode = accelMode;
        _drag.fullStep = clamp16(fullStep);
        _drag.fastStep = static_cast<std::int16_t>(accelMode == 1   ? fullStep / 2
                                                   : accelMode == 2 ? fullStep / 4
                                                                    : fullStep);
        _drag.currentStep = _drag.fullStep;
        _drag.accumulator = 0;
        _drag.moveSum = 0;
        _drag.previousSum = 0;
        _drag.lastDirection = 0;
        // An absolute device's first report counts from where the pointer is now, not from where
        // an earlier drag left it.
        POINT cursor{};
        if (GetCursorPos(&cursor) && ScreenToClient(hwnd(), &cursor))
            _drag.lastAbsolute = static_cast<std::int16_t>(axis == 0 ? cursor.x : cursor.y);
        if (accelMode != 0)
            _drag.timerId =
                SetTimer(hwnd(), reinterpret_cast<UINT_PTR>(&_drag.timerId), s_speedPeriodMs, nullptr);
        const RAWINPUTDEVICE mouse{1, 2, 0, hwnd()};
        _drag.rawRegistered = RegisterRawInputDevices(&mouse, 1, sizeof mouse) != FALSE;
        return _drag.rawRegistered;
    }

    void endRawDrag()
    {
        releaseRawMouse();
        static_cast<D*>(this)->rawDragEnded();
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_INPUT:
            if (_drag.rawRegistered && !abandoned())
                readRawInput(reinterpret_cast<HRAWINPUT>(lParam));
            return CustomWnd::windowProc(msg, wParam, lParam);
        case WM_TIMER:
            if (wParam == 0 || wParam != _drag.timerId)
                return CustomWnd::windowProc(msg, wParam, lParam);
            if (!abandoned())
                onSpeedTick();
            return 0;
        default:
            return CustomWnd::windowProc(msg, wParam, lParam);
        }
    }

    // The user let go of the gesture without releasing the button: Escape is held, or another
    // window took the mouse. The control is told to cancel; answers whether it was.
    bool abandoned()
    {
        const bool bEscape = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
        if (!bEscape && GetCapture() == hwnd())
            return false;
        static_cast<D*>(this)->cancelGesture();
        return true;
    }

    DragState _drag;

private:
    static std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

    // Kills the timer and gives the raw mouse device back, without telling anyone.
    void releaseRawMouse()
    {
        if (_drag.timerId != 0) {
            if (hwnd() != nullptr)
                KillTimer(hwnd(), _drag.timerId);
            _drag.timerId = 0;
        }
        if (_drag.rawRegistered) {
            const RAWINPUTDEVICE mouse{1, 2, RIDEV_REMOVE, nullptr};
            RegisterRawInputDevices(&mouse, 1, sizeof mouse);
            _drag.rawRegistered = false;
        }
    }

    void readRawInput(HRAWINPUT input)
    {
        UINT size = 0;
        if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0)
            return;
        RAWINPUT local{};
        std::vector<std::uint8_t> heap;
        void* buffer = &local;
        if (size > sizeof local) {
            heap.resize(size);
            buffer = heap.data();
        }
        if (GetRawInputData(input, RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1))
            return;
        const auto* raw = static_cast<const RAWINPUT*>(buffer);
        if (size >= sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE) && raw->header.dwType == RIM_TYPEMOUSE)
            onRawMouse(raw->data.mouse);
    }

    // An absolute device reports 0..65535 across the screen (or the virtual desktop).
    int absoluteToClient(const RAWMOUSE& mouse) const
    {
        const bool bVirtual = (mouse.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        const int left = bVirtual ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
        const int top = bVirtual ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
        const int width = GetSystemMetrics(bVirtual ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
        const int height = GetSystemMetrics(bVirtual ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
        POINT p{left + MulDiv(mouse.lLastX, width, 65536), top + MulDiv(mouse.lLastY, height, 65536)};
        ScreenToClient(hwnd(), &p);
        return _drag.axis == 0 ? p.x : p.y;
    }
};

}  // namespace Controls
