#include "../GuiTestSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "editor/main/LogoLayer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A premultiplied pixel's colour channels never exceed its alpha.
bool isPremultiplied(std::uint32_t p)
{
    const std::uint32_t a = p >> 24;
    return (p & 0xFFu) <= a && ((p >> 8) & 0xFFu) <= a && ((p >> 16) & 0xFFu) <= a;
}

}  // namespace

TEST(LogoLayer, TheLogoComesFromItsResourceTintedAndStretched)
{
    const ui::Bitmap& source = Editor::logoSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(&Editor::logoSource(), &s_logoBitmap);  // loaded once, kept for the process
    const SIZE logoSize = source.size();

    // Under a pure red tint every drawn pixel is red only; under white the logo keeps its colours.
    const COLORREF red[2] = {RGB(255, 0, 0), RGB(255, 0, 0)};
    const SIZE size{151, 31};  // the logo's place at scale 1
    Editor::LogoLayer layer;
    ASSERT_TRUE(layer.build(size, red));
    EXPECT_EQ(layer.size().cx, 151);
    int drawn = 0;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const std::uint32_t p = layer.pixel(x, y);
            EXPECT_TRUE(isPremultiplied(p)) << x << "," << y;
            EXPECT_EQ(p & 0x0000FFFFu, 0u) << x << "," << y;  // no green, no blue
            drawn += (p >> 24) != 0 ? 1 : 0;
        }
    EXPECT_GT(drawn, size.cx * size.cy / 20);

    // Built stays built until released; a release lets another tint in.
    const COLORREF white[2] = {RGB(255, 255, 255), RGB(255, 255, 255)};
    EXPECT_TRUE(layer.build(size, white));
    for (int x = 0; x < size.cx; ++x)
        EXPECT_EQ(layer.pixel(x, size.cy / 2) & 0xFFFFu, 0u);  // still the red layer
    layer.release();
    EXPECT_FALSE(layer.isBuilt());
    ASSERT_TRUE(layer.build(logoSize, white));
    int coloured = 0;
    for (int y = 0; y < logoSize.cy; ++y)
        for (int x = 0; x < logoSize.cx; ++x)
            coloured += (layer.pixel(x, y) & 0xFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(coloured, 0);

    // Blended onto a background it shows; the background shows through where it is transparent.
    ui::Bitmap target;
    void* bits = nullptr;
    ASSERT_TRUE(target.create32(logoSize.cx, logoSize.cy, &bits));
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + logoSize.cx * logoSize.cy, 0x00404040u);
    ui::MemDc dc(nullptr);
    const HGDIOBJ previous = dc.selectObject(target.get());
    layer.blendTo(&dc, 0, 0);
    GdiFlush();
    int changed = 0, kept = 0;
    for (int i = 0; i < logoSize.cx * logoSize.cy; ++i) {
        const std::uint32_t p = layer.pixel(i % logoSize.cx, i / logoSize.cx);
        changed += (pixels[i] & 0xFFFFFFu) != 0x404040u ? 1 : 0;
        kept += (p >> 24) == 0 && (pixels[i] & 0xFFFFFFu) == 0x404040u ? 1 : 0;
        if ((p >> 24) == 0) {
            EXPECT_EQ(pixels[i] & 0xFFFFFFu, 0x404040u);
        }
    }
    dc.selectObject(previous);
    EXPECT_GT(changed, 0);
    EXPECT_GT(kept, 0);
}
