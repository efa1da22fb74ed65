#pragma once

#include <array>

// Where the five bars of the phase icons stand in an icon of W x H device pixels: each icon shows
// one period of a wave as five bars and emphasises one of the first four.
namespace Editor {

struct BitmapSetGeometry
{
    int spacing = 0;         // f: from one bar to the next
    float thinWidth = 0.0f;  // b
    int emphasisWidth = 0;   // e: the emphasised bar drawn as a GDI+ line
    int firstX = 0;          // x0
    std::array<int, 5> tops{};
    int barLength = 0;  // L
    int barX(int k) const { return firstX + k * spacing; }
};

BitmapSetGeometry bitmapSetGeometry(int width, int height);

}  // namespace Editor
