#pragma once

#include <cstdint>
#include <vector>

// The operator window's background, free of Windows: a rounded rectangle over the whole window,
// filled along the forward diagonal from the edge colour through the centre colour and back,
// drawn over the container's background. Tested natively; the window only fills its bitmap.
namespace Editor {

// How far a point at t (0 top left .. 1 bottom right along the diagonal) has moved from the edge
// colour to the centre colour: 0 at both ends, 1 in the middle, with the eased steps between.
float operatorBackgroundBlend(float t);

// The covered share (0..1) of pixel (x, y) of a w x h window by the rounded rectangle (corner
// arcs of 6 x 6 pixels at scale 1, so radius 3).
float operatorBackgroundCoverage(int x, int y, int w, int h);

// Pixel (x, y) of the background as 0x00RRGGBB: the gradient between edge and centre
// (0x00BBGGRR, as the theme stores them) laid over under (0x00RRGGBB) by the coverage.
std::uint32_t operatorBackgroundPixel(int x, int y, int w, int h, std::uint32_t edge, std::uint32_t centre,
                                      std::uint32_t under);

// The background in two steps, so that windows of one size and colours share the costly part and
// a window moved over another part of its container redoes only its edges. The gradient is what
// does not depend on the container: each pixel's colour as 0xFFRRGGBB, w x h rows top down.
std::vector<std::uint32_t> operatorBackgroundGradient(int w, int h, std::uint32_t edge, std::uint32_t centre);

// The width of the band along the window's edges outside which the background covers every pixel
// whole: only within it does the container's background show through.
constexpr int s_operatorBackgroundBand = 4;

// Lays the gradient over `pixels` (rows top down, 0x??RRGGBB: what lies under the window, read
// only within the edge band), each pixel becoming 0xFF000000 | operatorBackgroundPixel's colour;
// `edgesOnly` leaves the pixels off the band alone, for a window that holds this gradient already.
void layOperatorBackground(std::uint32_t* pixels, const std::uint32_t* gradient, int w, int h,
                           bool edgesOnly);

}  // namespace Editor
