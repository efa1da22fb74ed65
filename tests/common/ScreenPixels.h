#pragma once

// What the screen shows, for the Windows tests that check painted pixels through the real display
// (plain GDI: the programs that use it link no window library of the product).

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace testpixels {

// The screen's pixels under `area` in screen coordinates, row by row from the top, as 0x00RRGGBB
// words; empty where the area is empty or the copy could not be made.
inline std::vector<std::uint32_t> screenPixels(const RECT& area)
{
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return {};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    const HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap != nullptr && bits != nullptr) {
        const HDC mem = CreateCompatibleDC(screen);
        const HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        GdiFlush();
        pixels.assign(static_cast<std::uint32_t*>(bits),
                      static_cast<std::uint32_t*>(bits) + static_cast<std::size_t>(width) * height);
        for (std::uint32_t& p : pixels)
            p &= 0xFFFFFFu;
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Where two captures of one area differ: how many pixels, and the box around them (rows of
// `width` pixels; empty when none differ). Captures of different sizes differ everywhere.
struct PixelDifference
{
    long count = 0;
    RECT box{LONG_MAX, LONG_MAX, -1, -1};
};

inline PixelDifference pixelDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                       long width)
{
    PixelDifference d;
    if (a.size() != b.size()) {
        d.count = static_cast<long>(std::max(a.size(), b.size()));
        return d;
    }
    width = std::max(1L, width);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        ++d.count;
        const long x = static_cast<long>(i) % width, y = static_cast<long>(i) / width;
        d.box = {std::min(d.box.left, x), std::min(d.box.top, y), std::max(d.box.right, x + 1),
                 std::max(d.box.bottom, y + 1)};
    }
    return d;
}

// Where a test parks the pointer before its pictures: the screen's bottom-right corner, which the
// tests' editors (at the top of the screen) never reach. A pointer that an earlier test left over a
// control, on a failure say, would otherwise show that control's hover in this test's pictures.
inline POINT parkingPoint()
{
    return {GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2};
}

inline void parkPointer()
{
    const POINT p = parkingPoint();
    SetCursorPos(p.x, p.y);
}

}  // namespace testpixels
