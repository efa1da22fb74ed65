#pragma once

#include <cstdint>
#include <vector>

namespace VstHost {

// A PNG file of an 8-bit RGB picture: pixels 0x00RRGGBB, row by row from the top. The picture
// data is stored without compression (deflate's stored blocks): screenshots stay small enough,
// and the host needs no image library.
std::vector<std::uint8_t> encodePng(const std::uint32_t* pPixels, int width, int height);

}  // namespace VstHost
