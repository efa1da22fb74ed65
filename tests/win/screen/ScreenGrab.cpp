// screen_grab LEFT TOP RIGHT BOTTOM FILE: writes the screen's pixels under the rectangle (screen
// coordinates) to FILE, row by row from the top, as 32-bit 0x00RRGGBB words. A process of its own:
// what it reads is what the display shows, not what the windows of the process that asks have
// drawn into their own surfaces.
#include "common/ScreenPixels.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: screen_grab LEFT TOP RIGHT BOTTOM FILE\n");
        return 2;
    }
    const RECT area{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const std::vector<std::uint32_t> pixels = testpixels::screenPixels(area);
    const std::size_t expected =
        static_cast<std::size_t>(area.right - area.left) * static_cast<std::size_t>(area.bottom - area.top);
    if (pixels.size() != expected || pixels.empty()) {
        std::fprintf(stderr, "screen_grab: no copy of the screen\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[5], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "screen_grab: cannot write %s\n", argv[5]);
        return 1;
    }
    const bool bWritten =
        std::fwrite(pixels.data(), sizeof(std::uint32_t), pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && bWritten ? 0 : 1;
}
