#pragma once

#include "Parameters/PendingBits.h"

#include <windows.h>

#include <cstdint>

// Posts msg to window h for a change made on another thread unless a message of the same kind is
// already on its way there; bits join the pending ones either way (see PendingBits). Without a
// window nothing is marked: a window re-reads everything when it is created.
inline void postPending(PendingBits& pending, std::uint32_t bits, HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (h != nullptr && pending.mark(bits) && !PostMessageA(h, msg, wParam, lParam))
        pending.forget();
}
