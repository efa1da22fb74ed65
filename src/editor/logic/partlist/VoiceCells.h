#pragma once

#include "editor/logic/PixelRect.h"

#include <cstdint>
#include <vector>

// The voice display's geometry and colours: one cell per voice in rows of sixteen, each row split
// into four groups of four, so 64 voices read as four blocks of 4 x 4 cells, each block in a sunken
// frame. Free of Windows, so the layout is tested natively.
namespace Editor {

inline constexpr int s_voiceDisplayWidth = 87;  // design size at scale 1
inline constexpr int s_voiceDisplayHeight = 13;
inline constexpr int s_voiceBlockCount = 4;

// The cells of count voices in a client area of width x height device pixels, with the frame
// width m (the horizontal scale rounded) and the size uw x uh of one design pixel: cells one
// pixel apart, groups of four columns set apart by uw + 2m, rows of sixteen, blocks of four rows
// set apart by 2m + uh. Sizes that come out negative in a tiny window stay empty (zero size).
std::vector<PixelRect> layoutVoiceCells(int count, int width, int height, int m, int uw, int uh);

// The frame of block k (0..3): from the block's top-left cell to its bottom-right cell, enlarged
// by m. A block whose cells are not all there is framed around the cells that are.
PixelRect voiceBlockFrame(const std::vector<PixelRect>& cells, int block, int m);

// The frames' two colours from the background (0x00BBGGRR): the dark one from the pixel beside
// the first cell's top, its largest channel 25 lower (black below 26); the light one from the
// pixel beside its bottom, its largest channel 26 higher (at most 255); channels in proportion.
std::uint32_t voiceFrameDark(std::uint32_t a);
std::uint32_t voiceFrameLight(std::uint32_t b);

}  // namespace Editor
