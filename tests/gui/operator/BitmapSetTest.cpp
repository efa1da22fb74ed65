/*
 * Checks the bitmaps that Editor::buildBitmapSet appends to a vector, first by reading their alpha
 * directly and then by drawing them tinted. Two tests ask for fixed pixel sizes, so bar positions
 * can be checked to the pixel. The last one takes its sizes from the UI scale, draws both sets
 * through drawTintedMask into a 32-bit surface and reads that surface's memory back. GDI+ has to
 * be running before a set is built, which the fixture sees to.
 */
#include "../GuiTestSupport.h"

#include "controls/base/Painters.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/Scaling.h"
#include "editor/BitmapSet.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::uint32_t alphaAt(const ui::Bitmap& b, int x, int y)
{
    // The alpha is the top byte of the 32-bit pixel, so the shift leaves 0 to 255. The lock lasts
    // only for this call.
    BitmapPixelLock canvas(b.get());
    return canvas.at(x, y) >> 24;
}

int inkOf(const ui::Bitmap& b)
{
    BitmapPixelLock canvas(b.get());
    int n = 0;
    // Pixels with an alpha of 0x40 or less do not count, so the faint edge of an anti-aliased
    // shape is not taken for ink.
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            n += (canvas.at(x, y) >> 24) > 0x40;
    return n;
}

// The icon size of a design size: scaled, less a frame width on each side.
SIZE iconSize(int w, int h)
{
    // Both sides lose the same frame, taken from the horizontal scale. At scale 1 a 23 x 13 box
    // gives 21 x 11 and a 22 x 15 box gives 20 x 13, the sizes the pixel tests use.
    const Controls::ScalePair s = Controls::getUIScale(nullptr);
    const RECT r = guitest::scaled(RECT{0, 0, w, h});
    const int frame = 2 * Controls::roundHalfAway(s.x());
    return SIZE{r.right - frame, r.bottom - frame};
}

class BitmapSetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    ui::ClientDc dc{nullptr};
};

}  // namespace

TEST_F(BitmapSetTest, TheOperatorWindowsSetHasFourPhaseIconsAndAQuestionMark)
{
    std::vector<ui::Bitmap> set;
    Editor::buildBitmapSet(set, dc, SIZE{21, 11}, false, 1);
    ASSERT_EQ(set.size(), 5u);
    for (int icon = 0; icon < 4; ++icon) {
        SCOPED_TRACE(icon);
        EXPECT_EQ(set[icon].size().cx, 21);
        EXPECT_EQ(set[icon].size().cy, 11);
        // Bars at x = 2, 6, 10, 14, 18 with tops 3, 1, 3, 5, 3: the emphasised one opaque and
        // reaching a pixel higher, the others half transparent.
        for (int k = 0; k < 5; ++k) {
            // There are five bars but only four phase icons, so the bar at x = 18 is never the
            // emphasised one.
            const int x = 2 + 4 * k, top = k == 1 ? 1 : (k == 3 ? 5 : 3);
            if (k == icon) {
                // Bar 1 has its top at 1, so the row above would be 0; the max keeps the probe at
                // row 1 for that bar.
                EXPECT_GE(alphaAt(set[icon], x, std::max(top - 1, 1)), 0xF0u) << k;
                EXPECT_GE(alphaAt(set[icon], x, top + 4), 0xF0u) << k;
            } else {
                EXPECT_EQ(alphaAt(set[icon], x, top + 1), 0x80u) << k;
                EXPECT_EQ(alphaAt(set[icon], x, top - 1), 0u) << k;
            }
        }
        EXPECT_EQ(alphaAt(set[icon], 4, 10), 0u);  // between the bars: transparent
    }
    EXPECT_GT(inkOf(set[4]), 6);  // the question mark
    EXPECT_EQ(alphaAt(set[4], 0, 0), 0u);

    // Without the question mark exactly four, appended after what the vector held.
    Editor::buildBitmapSet(set, dc, SIZE{21, 11}, false, 0);
    // The five bitmaps of the first call stay and four more follow: 5 + 4 = 9.
    EXPECT_EQ(set.size(), 9u);
}

TEST_F(BitmapSetTest, RasterEmphasisAndTinySizesStillMakeEveryIcon)
{
    std::vector<ui::Bitmap> set;
    Editor::buildBitmapSet(set, dc, SIZE{20, 13}, true, 0);
    ASSERT_EQ(set.size(), 4u);
    // 20 x 13: f = 4, bars at 2 + 4k, tops {4, 1, 4, 6, 4}; the anti-aliased bar is opaque in its middle.
    EXPECT_GE(alphaAt(set[2], 10, 7), 0xE0u);
    // In icon 2 the bar at x = 6 is not emphasised, so it keeps the exact half alpha even with
    // raster emphasis.
    EXPECT_EQ(alphaAt(set[2], 6, 4), 0x80u);

    std::vector<ui::Bitmap> tiny;
    // At 6 x 4 the bar pattern does not fit, so only the count, four icons and the question mark,
    // and the existence of each bitmap are checked.
    Editor::buildBitmapSet(tiny, dc, SIZE{6, 4}, true, 1);
    EXPECT_EQ(tiny.size(), 5u);
    for (const ui::Bitmap& b : tiny)
        EXPECT_TRUE(static_cast<bool>(b));
}

TEST_F(BitmapSetTest, BothSetsTintedAtEveryScale)
{
    std::vector<ui::Bitmap> sync, phase;
    Editor::buildBitmapSet(sync, dc, iconSize(23, 13), false, 1);
    Editor::buildBitmapSet(phase, dc, iconSize(22, 15), true, 0);
    ASSERT_EQ(sync.size(), 5u);
    ASSERT_EQ(phase.size(), 4u);
    const RECT all = guitest::scaled(RECT{0, 0, 160, 70});
    ui::Bitmap surface;
    void* bits = nullptr;
    ASSERT_TRUE(surface.create32(all.right, all.bottom, &bits));
    ui::MemDc mem(dc);
    ui::SelectGuard selected(mem, surface);
    mem.fillSolidRect(all, 0x302820);
    const COLORREF colours[2] = {0x504030, 0x40C0FF};
    const int frame = Controls::roundHalfAway(Controls::getUIScale(nullptr).x());
    auto draw = [&](const std::vector<ui::Bitmap>& set, int designY, int designW, int designH) {
        for (std::size_t i = 0; i < set.size(); ++i) {
            const int x = 10 + 28 * static_cast<int>(i);
            const RECT box = guitest::scaled(RECT{x, designY, x + designW, designY + designH});
            mem.fillSolidRect(box, 0x605040);
            const SIZE s = set[i].size();
            // The icon starts one frame width inside its box, which matches the two frame widths
            // iconSize took off.
            const RECT dest{box.left + frame, box.top + frame, box.left + frame + s.cx,
                            box.top + frame + s.cy};
            drawTintedMask(set[i].get(), &mem, &all, &dest, colours, 1.0f, true);
        }
    };
    draw(sync, 10, 23, 13);
    draw(phase, 40, 22, 15);
    // GDI may batch its drawing, so it must be flushed before the surface's memory is read
    // directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits),
                                      static_cast<std::uint32_t*>(bits) + all.right * all.bottom);
    // A full alpha byte makes the saved picture opaque; the tint check below masks that byte out.
    for (std::uint32_t& p : pixels)
        p |= 0xFF000000u;
    EXPECT_FALSE(guitest::savePixels(pixels.data(), all.right, all.bottom, "BitmapSets").empty());
    // Every icon shows its tint inside its box.
    auto tinted = [&](int designY, int designW, int designH, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int x = 10 + 28 * static_cast<int>(i);
            const RECT box = guitest::scaled(RECT{x, designY, x + designW, designY + designH});
            int shown = 0;
            // A COLORREF holds red in its low byte and the bitmap holds blue there, so the box
            // fill 0x605040 reads back as 0x405060. Pixels that differ from it count as icon.
            for (int y = box.top; y < box.bottom; ++y)
                for (int px = box.left; px < box.right; ++px)
                    shown += (pixels[static_cast<std::size_t>(y * all.right + px)] & 0xFFFFFFu) != 0x405060u
                                 ? 1
                                 : 0;
            EXPECT_GT(shown, 5) << "icon " << i << " at " << designY;
        }
    };
    tinted(10, 23, 13, sync.size());
    tinted(40, 22, 15, phase.size());
}
