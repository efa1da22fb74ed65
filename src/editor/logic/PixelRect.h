#pragma once

namespace Editor {

// A rectangle of device pixels in the editor's portable logic, laid out like a Windows RECT
// (right and bottom exclusive), so the windows copy it member by member.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

// A size in device pixels.
struct PixelSize
{
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

}  // namespace Editor
