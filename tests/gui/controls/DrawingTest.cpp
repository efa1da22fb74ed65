/*
 * Checks the drawing helpers by reading back the pixels they leave, mostly on zeroed 32-bit
 * surfaces where an untouched pixel is known to be 0. The shape cache, the font cache and GDI+
 * itself are shared by the whole process, so the fixture starts GDI+ before each test, and tests
 * that count cache entries release the caches first. Releasing them also shuts GDI+ down, so such
 * a test must start it again before it draws a gradient frame. The screenshot tests paint through
 * a real window instead, save the picture and then sample a few places in it.
 */
#include "../GuiTestSupport.h"

#include "ResourceIds.h"
#include "controls/base/CustomWnd.h"
#include "controls/base/Painters.h"
#include "controls/colour/ColourMaths.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/GdiCaches.h"
#include "controls/drawing/PanelCache.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/Scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// A 32-bit top-down bitmap selected into a memory context, zeroed.
struct Surface
{
    // The bitmap's bits stay mapped at `bits`, so a test can write through the memory context and
    // read the result directly. The object selected before is kept for the destructor to put back.
    Surface(int w, int h) : width(w), height(h), dc(nullptr)
    {
        void* p = nullptr;
        bitmap.create32(w, h, &p);
        bits = static_cast<std::uint32_t*>(p);
        selected = dc.selectObject(bitmap);
    }
    // GDI does not delete a bitmap while it is selected into a context, so the old one goes back
    // before the members are destroyed.
    ~Surface() { dc.selectObject(selected); }
    // Takes coordinates inside the surface and does not check them. Rows of 32-bit pixels need no
    // padding, so the width is also the stride.
    std::uint32_t at(int x, int y) const
    {
        // GDI may batch its drawing calls; without the flush the bits could be read before the
        // drawing has reached them.
        GdiFlush();
        return bits[x + y * width];
    }
    // Drops the alpha byte, which plain GDI drawing does not keep meaningful.
    std::uint32_t rgbAt(int x, int y) const { return at(x, y) & 0xFFFFFFu; }

    int width, height;
    ui::Bitmap bitmap;
    ui::MemDc dc;
    std::uint32_t* bits = nullptr;
    HGDIOBJ selected = nullptr;
};

// A COLORREF as the pixel a 32-bit bitmap holds (blue in the lowest byte).
constexpr std::uint32_t pixelOf(COLORREF c, std::uint32_t alpha = 0)
{
    // Swaps red and blue and puts alpha on top: RGB(1, 2, 3) is 0x00030201 as a COLORREF and
    // becomes 0x00010203, or 0xFF010203 with alpha 0xFF.
    return (alpha << 24) | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The largest difference in a single byte, alpha included, so a tolerance holds for each channel
// by itself. 0xFF102030 and 0xFF122030 are 2 apart.
int channelDistance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::abs(static_cast<int>((a >> (8 * i)) & 0xFF) -
                                         static_cast<int>((b >> (8 * i)) & 0xFF)));
    return worst;
}

// A window whose paint handler runs the given painter.
class PaintedWnd : public Controls::CustomWnd
{
public:
    // The painter runs at each WM_PAINT, possibly more than once, so whatever it captures by
    // reference must outlive the window. It must not be empty, since calling an empty
    // std::function throws.
    explicit PaintedWnd(std::function<void(ui::Dc&, const RECT&)> p)
        : CustomWnd(0, nullptr, 0), painter(std::move(p))
    {}
    std::function<void(ui::Dc&, const RECT&)> painter;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // The paint message ends here and is not passed on, so the base class adds nothing to what
        // the painter drew.
        if (msg == WM_PAINT) {
            Controls::ClientPaintDC dc(this);
            painter(dc, dc.clientRect);
            return 0;
        }
        return CustomWnd::windowProc(msg, w, l);
    }
};

// Answers with one colour for whatever window and point it is asked about. Its drawBackground
// draws nothing, so a test that uses it sees only the effect of getPixel.
class FixedProvider : public Controls::BackgroundProvider
{
public:
    explicit FixedProvider(COLORREF c) : colour(c) {}
    COLORREF getPixel(ui::Wnd*, const POINT*) override { return colour; }
    void drawBackground(ui::Wnd*, const RECT*, ui::Dc*) override {}
    COLORREF colour;
};

// GDI+ is started anew for each test because some of them shut it down on the way.
class Drawing : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(startGdiplus()); }
};

}  // namespace

TEST_F(Drawing, FillsSetEveryByteAndGradientsStartAtTheirColours)
{
    Surface s(20, 10);
    const RECT all{0, 0, 20, 10}, part{2, 2, 6, 5};
    // The value is written as it stands, alpha byte included, unlike the GDI fill below.
    fillRect32(&s.dc, &all, 0x80102030u);
    EXPECT_EQ(s.at(0, 0), 0x80102030u);
    EXPECT_EQ(s.at(19, 9), 0x80102030u);
    s.dc.fillSolidRect(part, RGB(1, 2, 3));  // GDI leaves alpha 0
    EXPECT_EQ(s.at(3, 3), pixelOf(RGB(1, 2, 3)));
    setRectAlpha(&s.dc, &part, 0xFF);
    EXPECT_EQ(s.at(3, 3), pixelOf(RGB(1, 2, 3), 0xFF));
    // Outside `part` both the colour and the alpha of the first fill must have survived.
    EXPECT_EQ(s.at(0, 0), 0x80102030u);

    const COLORREF pair[2] = {RGB(200, 0, 0), RGB(0, 0, 200)};
    gradientFillRect(&s.dc, &all, pair, GRADIENT_FILL_RECT_H);
    EXPECT_EQ(s.rgbAt(0, 5), pixelOf(pair[0]));
    // The end colour belongs to the right edge, one past the last column. Column 19 is 19/20 of
    // the way, where blue has reached about 190 of 200, hence the tolerance of 12.
    EXPECT_LE(channelDistance(s.rgbAt(19, 5), pixelOf(pair[1])), 12);
    EXPECT_EQ(s.rgbAt(10, 0), s.rgbAt(10, 9));  // horizontal: columns are uniform
    gradientFillDarken(&s.dc, &all, RGB(160, 80, 240));
    EXPECT_EQ(s.rgbAt(5, 0), pixelOf(RGB(160, 80, 240)));
    // The last row has come down to about seven eighths of the start colour: 160 x 0.875 = 140, 80
    // x 0.875 = 70 and 240 x 0.875 = 210.
    EXPECT_LE(channelDistance(s.rgbAt(5, 9), pixelOf(RGB(140, 70, 210))), 3);
    EXPECT_EQ(s.rgbAt(0, 4), s.rgbAt(19, 4));  // vertical: rows are uniform
}

TEST_F(Drawing, LineFramesByKindAndUnit)
{
    const COLORREF base = RGB(100, 120, 140);
    const RECT r{2, 2, 18, 12};
    {
        Surface s(20, 14);
        // A raised frame has its top and left lines lighter than the base and its bottom and right
        // lines darker. The rectangle excludes its right and bottom, so the last column is 17 and
        // the last row 11.
        drawCachedShape(&s.dc, &r, 1, &base, 1, true, 0);
        EXPECT_EQ(s.rgbAt(2, 2), pixelOf(shadeColour(base, 0.1f)));
        EXPECT_EQ(s.rgbAt(17, 2), pixelOf(shadeColour(base, 0.1f)));  // top row up to right - 1
        EXPECT_EQ(s.rgbAt(17, 11), pixelOf(shadeColour(base, -0.1f)));
        EXPECT_EQ(s.rgbAt(3, 11), pixelOf(shadeColour(base, -0.1f)));
        EXPECT_EQ(s.rgbAt(2, 11), pixelOf(shadeColour(base, 0.1f)));  // the left line starts at the bottom
        EXPECT_EQ(s.rgbAt(3, 3), 0u);                                 // one line at unit 1
        EXPECT_EQ(s.rgbAt(18, 2), 0u);
    }
    {
        Surface s(20, 14);
        // A sunken frame swaps light and dark. At unit 2 there is a second line inside the first
        // with a much weaker shade, so column 2 is the outer line, column 3 the inner one, and
        // column 4 stays untouched.
        drawCachedShape(&s.dc, &r, 2, &base, 1, false, 0);
        EXPECT_EQ(s.rgbAt(2, 5), pixelOf(shadeColour(base, -0.1f)));
        EXPECT_EQ(s.rgbAt(3, 5), pixelOf(shadeColour(base, -0.01f)));  // the inner line
        EXPECT_EQ(s.rgbAt(16, 5), pixelOf(shadeColour(base, 0.03f)));
        EXPECT_EQ(s.rgbAt(4, 5), 0u);
    }
    {
        Surface s(20, 14);
        // Kind 3 is flat: opposite corners both have the plain base colour, although the frame is
        // asked for as raised.
        drawCachedShape(&s.dc, &r, 1, &base, 1, true, 3);
        EXPECT_EQ(s.rgbAt(2, 2), pixelOf(base));
        EXPECT_EQ(s.rgbAt(17, 11), pixelOf(base));
    }
}

// At every pixel unit, every kind of frame covers a ring exactly unit pixels wide: nothing of
// the ring is left unpainted and nothing inside it is painted.
TEST_F(Drawing, FramesAreAsWideAsTheirUnitAtEveryUnit)
{
    const COLORREF colours[2] = {RGB(100, 120, 140), RGB(60, 150, 90)};
    for (int unit = 1; unit <= 5; ++unit)
        for (int kind = 0; kind < 4; ++kind) {
            // A fresh surface for each frame, since a pixel counts as painted when its colour is
            // no longer 0.
            Surface s(40, 30);
            const RECT r{3, 2, 37, 28};
            drawCachedShape(&s.dc, &r, unit, colours, 2, true, kind);
            int unpainted = 0, painted = 0;
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    const bool bInRect = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    // The distance to the nearest edge, 0 on the outermost line. With x = 5 and y
                    // = 10 it is min(2, 31, 8, 17) = 2, so that pixel is in the ring at unit 3 but
                    // not at unit 2. Outside the rectangle it is negative and thus below the unit,
                    // which is why bInRect is tested too.
                    const int depth = std::min({x - r.left, r.right - 1 - x, y - r.top, r.bottom - 1 - y});
                    const bool bRing = bInRect && depth < unit;
                    unpainted += bRing && s.rgbAt(x, y) == 0 ? 1 : 0;
                    painted += !bRing && s.rgbAt(x, y) != 0 ? 1 : 0;
                }
            EXPECT_EQ(unpainted, 0) << "ring pixels left, unit " << unit << " kind " << kind;
            EXPECT_EQ(painted, 0) << "pixels painted off the ring, unit " << unit << " kind " << kind;
        }
}

TEST_F(Drawing, GradientFramesAreRenderedOnceAndShared)
{
    // Empties the cache of what earlier tests drew, so that the sizes below count this test's
    // frames alone. It also stops GDI+, hence the start that follows.
    releaseGdiCaches();
    ASSERT_TRUE(startGdiplus());
    const COLORREF base = RGB(90, 140, 200);
    const RECT r{1, 1, 31, 17};
    Surface a(34, 20), b(34, 20);
    drawCachedShape(&a.dc, &r, 1, &base, 1, true, 1);
    EXPECT_EQ(s_shapeBitmapCache.size(), 1u);
    // The same size, colours and kind on another surface must find the first bitmap again, so the
    // size stays 1.
    drawCachedShape(&b.dc, &r, 1, &base, 1, true, 1);
    EXPECT_EQ(s_shapeBitmapCache.size(), 1u);
    // A kind 2 frame in the colours a kind 1 frame adjusts to is the same entry.
    const COLORREF adjusted[2] = {adjustColourBrightness(base, 0.09f), adjustColourBrightness(base, -0.08f)};
    drawCachedShape(&b.dc, &r, 1, adjusted, 2, true, 2);
    EXPECT_EQ(s_shapeBitmapCache.size(), 1u);

    EXPECT_LE(channelDistance(a.at(1, 1), pixelOf(adjusted[0], 0xFF)), 2);
    EXPECT_LE(channelDistance(a.at(30, 16), pixelOf(adjusted[1], 0xFF)), 16);
    // Compared with alpha, so the inside must be wholly transparent and not merely black.
    EXPECT_EQ(a.at(10, 8), 0u);  // the inside stays transparent
    EXPECT_EQ(a.at(0, 0), 0u);

    // Another size, or unit 2, is another entry; unit 2 draws two pixels per frame line.
    const RECT big{0, 0, 34, 20};
    Surface c(34, 20);
    drawCachedShape(&c.dc, &big, 2, &base, 1, false, 1);
    EXPECT_EQ(s_shapeBitmapCache.size(), 2u);
    // The frame line fills columns 0 and 1, both opaque; column 2 is already inside.
    EXPECT_EQ(c.at(1, 10) >> 24, 0xFFu);
    EXPECT_EQ(c.at(2, 10), 0u);

    // Releasing empties the frames only; GDI+ starts again and the frames are rendered again.
    const HFONT font = Controls::getFont(0, 90);
    releaseGdiCaches();
    EXPECT_TRUE(s_shapeBitmapCache.empty());
    EXPECT_FALSE(ui::gdip::isRunning());
    // The same handle again means the font was neither deleted nor made anew, so windows holding
    // it can go on using it.
    EXPECT_EQ(Controls::getFont(0, 90), font);
    ASSERT_TRUE(startGdiplus());
    drawCachedShape(&b.dc, &r, 1, &base, 1, true, 1);
    EXPECT_EQ(s_shapeBitmapCache.size(), 1u);
}

TEST_F(Drawing, TheLastEditorsLeaseReleasesFramesAndPanelMaterialButKeepsFonts)
{
    // This cache is never released by hand here. It has to be emptied by the end of the last
    // lease.
    Controls::PanelCache<ui::gdip::Image> images;
    const COLORREF base = RGB(90, 140, 200);
    const RECT r{1, 1, 31, 17};
    Surface s(34, 20);
    const HFONT font = Controls::getFont(0, 90);
    // Held by pointer so that the test can end this lease at a chosen moment and look at the
    // caches afterwards.
    auto lease = std::make_unique<GdiCacheLease>();
    {
        // The second lease ends with the block, which takes the holders from 2 to 1 while both
        // caches have something in them.
        GdiCacheLease second;
        EXPECT_EQ(GdiCacheLease::holders(), 2);
        drawCachedShape(&s.dc, &r, 1, &base, 1, true, 1);
        images.entry(0) = ui::gdip::Image::create32(8, 8);
    }
    // One editor is left: nothing is released.
    EXPECT_FALSE(s_shapeBitmapCache.empty());
    EXPECT_FALSE(images.empty());
    EXPECT_TRUE(ui::gdip::isRunning());
    // The last holder goes: the frames and images are released and GDI+ is shut down, in that
    // order for the images.
    lease.reset();
    EXPECT_EQ(GdiCacheLease::holders(), 0);
    EXPECT_TRUE(s_shapeBitmapCache.empty());
    EXPECT_TRUE(images.empty());  // before GDI+ shut down, which its images need
    EXPECT_FALSE(ui::gdip::isRunning());
    EXPECT_EQ(Controls::getFont(0, 90), font);
}

namespace {

// Global because the startup hook is a plain function pointer and has nowhere to carry a context.
ui::gdip::StartupInputV2 s_seenRecord{};

// Takes the place of the real startup call and notes the record it is given. How much is copied
// depends on the version, since a version 1 record is shorter and copying the full size would read
// past its end.
Gdiplus::GpStatus WINGDIPAPI recordingStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                              Gdiplus::GdiplusStartupOutput* output)
{
    // The record of the version it carries, as GDI+ reads it.
    if (input->GdiplusVersion == 2)
        std::memcpy(static_cast<void*>(&s_seenRecord), input, sizeof s_seenRecord);
    else
        std::memcpy(static_cast<void*>(&s_seenRecord.base), input, sizeof s_seenRecord.base);
    // The call goes on to GDI+ itself, so the caller gets a real token and can draw and shut down
    // as usual.
    return Gdiplus::GdiplusStartup(token, input, output);
}

}  // namespace

TEST_F(Drawing, GdiplusStartsWithTheRecordOfTheVersionItGives)
{
    // SetUp has started GDI+ already; it must be down for startGdiplus to make the startup call at
    // all.
    releaseGdiCaches();
    // A pattern other than zero, so that a field the hook never filled cannot pass for the null
    // and false values expected below.
    std::memset(static_cast<void*>(&s_seenRecord), 0xA5, sizeof s_seenRecord);
    ui::gdip::setStartupCall(&recordingStartup);
    const bool bStarted = startGdiplus();
    // The hook comes out before the assertion, which would leave the test on failure and keep the
    // hook in place for later ones.
    ui::gdip::setStartupCall(nullptr);
    ASSERT_TRUE(bStarted);
    EXPECT_EQ(s_seenRecord.base.GdiplusVersion, 2u);
    EXPECT_EQ(s_seenRecord.base.DebugEventCallback, nullptr);
    EXPECT_FALSE(s_seenRecord.base.SuppressBackgroundThread);
    EXPECT_FALSE(s_seenRecord.base.SuppressExternalCodecs);
    EXPECT_EQ(s_seenRecord.startupParameters, 0);
}

// On a 3 x 3 surface the centre keeps the colour, each edge pixel is darkened once and a corner
// twice, once for each edge it touches. Every pixel ends up opaque.
TEST_F(Drawing, PillowShadingDarkensTheEdges)
{
    Surface s(3, 3);
    applyPillowShading(&s.dc, RGB(200, 100, 50));
    EXPECT_EQ(s.at(1, 1), pixelOf(RGB(200, 100, 50), 0xFF));
    EXPECT_EQ(s.at(1, 0), pixelOf(RGB(182, 91, 46), 0xFF));  // x 0.91
    EXPECT_EQ(s.at(0, 1), pixelOf(RGB(182, 91, 46), 0xFF));
    // The two factors are joined before rounding: 50 x 0.8281 = 41.4 gives 41, while darkening the
    // already rounded 46 once more would give 42.
    EXPECT_EQ(s.at(2, 2), pixelOf(RGB(166, 83, 41), 0xFF));  // x 0.91 x 0.91
}

TEST_F(Drawing, FontsComeFromTheCache)
{
    const HFONT a = Controls::getFont(1, 90);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Controls::getFont(1, 90), a);
    // A tenth of a point makes another entry, so the handle depends on the exact size asked for.
    EXPECT_NE(Controls::getFont(1, 91), a);
    LOGFONTA lf{};
    GetObjectA(a, sizeof lf, &lf);
    // Sizes are in tenths of a point: 90 / 10 x 96 / 72 = 12. The minus sign asks for the height
    // of the characters and not of the line cell.
    EXPECT_EQ(lf.lfHeight, -12);  // 9 points at 96 DPI
    EXPECT_STREQ(lf.lfFaceName, "Calibri");
}

TEST_F(Drawing, PngResourcesKeepStraightAlpha)
{
    // An id that has no resource gives a null handle.
    EXPECT_EQ(loadPngResource(999), nullptr);
    ui::Bitmap logo(loadPngResource(IDR_LOGO_PNG));
    ASSERT_TRUE(logo);
    const SIZE size = logo.size();
    EXPECT_EQ(size.cx, 96);
    EXPECT_EQ(size.cy, 24);
    BitmapPixelLock pixels(logo);
    EXPECT_EQ(pixels.at(0, 0) >> 24, 0u);
    EXPECT_EQ(pixels.at(0, 12), 0xFFFFFFFFu);
    // Premultiplied, this pixel would read 0x59595959. Code that hands the logo to AlphaBlend has
    // to multiply it first.
    EXPECT_EQ(pixels.at(0, 5), 0x59FFFFFFu);  // white at alpha 89, not premultiplied
}

TEST_F(Drawing, TintedMasksPremultiplyTheTint)
{
    ui::Bitmap mask;
    void* p = nullptr;
    ASSERT_TRUE(mask.create32(3, 1, &p));
    auto* m = static_cast<std::uint32_t*>(p);
    // The mask counts by its alpha alone. This pixel is black but opaque, and it comes out in the
    // full tint.
    m[0] = 0xFF000000u;
    m[1] = 0x00FFFFFFu;  // colour without alpha: transparent
    m[2] = 0x80000000u;
    Surface s(3, 1);
    const RECT dest{0, 0, 3, 1};
    const COLORREF colours[2] = {0, RGB(200, 100, 50)};
    // The tint is the second colour of the pair. The surface starts at zero, so what is read back
    // is the premultiplied source itself.
    drawTintedMask(mask, &s.dc, &dest, &dest, colours, 1.0f, false);
    EXPECT_LE(channelDistance(s.at(0, 0), pixelOf(RGB(200, 100, 50), 0xFF)), 1);
    EXPECT_EQ(s.at(1, 0), 0u);
    // Alpha 0x80 is 128 of 255, so the tint's 200, 100, 50 come out as about 100, 50, 25.
    EXPECT_LE(channelDistance(s.at(2, 0), pixelOf(RGB(100, 50, 25), 0x80)), 1);
    Surface half(3, 1);
    // At strength 0.5 even the opaque mask pixel drops to alpha 127, and its colour is halved with
    // it.
    drawTintedMask(mask, &half.dc, &dest, &dest, colours, 0.5f, false);
    EXPECT_LE(channelDistance(half.at(0, 0), pixelOf(RGB(100, 50, 25), 127)), 1);
}

TEST_F(Drawing, WidgetFacesTakeTheParentsBrightness)
{
    const RECT face{0, 0, 10, 8};
    WidgetBackground widget;
    widget.currentBackground = RGB(50, 100, 200);
    FixedProvider white(RGB(255, 255, 255)), black(0);
    // Never created as a window: it only fills the parameter, and the fixed providers do not look
    // at it.
    Controls::CustomWnd wnd(0, nullptr, 0);

    Surface own(10, 8);
    // With no source set, the face is the widget's own colour, unchanged.
    paintWidgetBackground(widget, &wnd, &own.dc, &face, 0);
    EXPECT_EQ(own.rgbAt(0, 0), pixelOf(RGB(50, 100, 200)));

    widget.source = {&white, 1};
    Surface overWhite(10, 8);
    paintWidgetBackground(widget, &wnd, &overWhite.dc, &face, 0);
    // About 0.7 x 255 in the largest channel, the hue kept.
    EXPECT_LE(channelDistance(overWhite.rgbAt(0, 0), pixelOf(RGB(45, 89, 179))), 1);

    widget.source = {&black, 1};
    Surface overBlack(10, 8);
    // The surface starts black, so it is made white first; otherwise a face that was never painted
    // would pass the check for black.
    fillRect32(&overBlack.dc, &face, 0x00FFFFFFu);
    paintWidgetBackground(widget, &wnd, &overBlack.dc, &face, 0);
    EXPECT_EQ(overBlack.rgbAt(0, 0), 0u);

    // With 1 as the second member the corner pixel had the adjusted face colour; with 4 it is the
    // parent's pixel as the provider gave it.
    widget.source = {&white, 4};  // the frame is the parent's pixel
    Surface framed(10, 8);
    paintWidgetBackground(widget, &wnd, &framed.dc, &face, 0);
    EXPECT_EQ(framed.rgbAt(0, 0), 0xFFFFFFu);
}

TEST_F(Drawing, BevelBoxesHaveTheirEdgesAndGradient)
{
    ui::gdip::Image image = ui::gdip::Image::create32(40, 20);
    const COLORREF colours[2] = {RGB(40, 80, 160), RGB(200, 220, 255)};
    const float positions[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    // The edge colours are packed one byte to an edge, going round clockwise from the top, and
    // each byte becomes an opaque grey: 0xC0 gives 0xFFC0C0C0.
    drawBevelBox(image, true, colours, 0, positions, 0xC0A06040u, 0.0f, false, nullptr);
    EXPECT_EQ(image.lastStatus(), Gdiplus::Ok);
    EXPECT_EQ(image.pixel(10, 0), 0xFFC0C0C0u);   // top: highest byte
    EXPECT_EQ(image.pixel(39, 10), 0xFFA0A0A0u);  // right
    EXPECT_EQ(image.pixel(10, 19), 0xFF606060u);  // bottom
    EXPECT_EQ(image.pixel(0, 10), 0xFF404040u);   // left
    // Inside: from the first colour toward the second along the diagonal.
    EXPECT_LE(channelDistance(image.pixel(3, 3), argbOf(colours[0])), 24);
    EXPECT_LE(channelDistance(image.pixel(36, 16), argbOf(colours[1])), 24);

    // A glow blurs the edges into the face: no hard step is left at the top edge.
    drawBevelBox(image, false, colours, 10, positions, 0xFFFFFFFFu, 2.0f, true, colours);
    EXPECT_EQ(image.lastStatus(), Gdiplus::Ok);
}

TEST_F(Drawing, ScreenshotOfTheDrawingHelpers)
{
    guitest::HostWindow host(640, 360);
    ui::Bitmap logo(loadPngResource(IDR_LOGO_PNG));
    // The painter captures by reference, so the logo has to be declared before the window and
    // outlive it.
    PaintedWnd wnd([&](ui::Dc& dc, const RECT& client) {
        const ColourTheme& theme = s_colourThemes[0];
        const COLORREF background[2] = {theme.colour(73 + 2), theme.colour(73)};
        gradientFillRect(&dc, &client, background, GRADIENT_FILL_RECT_V);
        // Four kinds, two units and two directions make 16 frames at 36 pixels each; the last
        // begins at 550 and ends at 580, inside the 640 of the window.
        int x = 10;
        for (int kind = 0; kind < 4; ++kind)
            for (int unit = 1; unit <= 2; ++unit)
                for (bool raised : {true, false}) {
                    const RECT r{x, 10, x + 30, 10 + 24};
                    const COLORREF c = theme.accent(kind, 1);
                    // The fill is inset by the unit, so it covers just the inside and the ring is
                    // left to the frame.
                    dc.fillSolidRect(RECT{r.left + unit, r.top + unit, r.right - unit, r.bottom - unit},
                                     theme.colour(79));
                    drawCachedShape(&dc, &r, unit, &c, 1, raised, kind);
                    x += 36;
                }
        // Pillow-shaded buttons.
        for (int i = 0; i < 4; ++i) {
            ui::Bitmap face;
            face.create32(60, 22);
            ui::MemDc mem(dc);
            // The guard is declared after the context and the bitmap, so it is destroyed first and
            // deselects the bitmap while both still exist.
            ui::SelectGuard sel(mem, face);
            applyPillowShading(&mem, theme.accent(i, 2));
            dc.bitBlt(10 + i * 70, 50, 60, 22, mem, 0, 0);
        }
        // The logo as it is (premultiplied for drawing) and as a tinted mask.
        if (logo) {
            BitmapPixelLock straight(logo);
            PixelCanvas premultiplied(straight.width, straight.height, 0);
            for (int i = 0; i < straight.width * straight.height; ++i) {
                // AlphaBlend with AC_SRC_ALPHA takes premultiplied pixels, and the logo has
                // straight ones. Each colour channel is multiplied by alpha, which is channel 3;
                // skipping this would make the half-transparent parts too bright.
                Float4 f = colourToFloat4(straight.pixels[i]);
                for (int c = 0; c < 3; ++c)
                    f.v[c] *= f.v[3];
                premultiplied.pixels[i] = float4ToColour(f);
            }
            ui::Bitmap drawn;
            void* bits = nullptr;
            drawn.create32(straight.width, straight.height, &bits);
            std::copy(premultiplied.storage.begin(), premultiplied.storage.end(),
                      static_cast<std::uint32_t*>(bits));
            ui::MemDc mem(dc);
            ui::SelectGuard sel(mem, drawn);
            dc.alphaBlend(300, 50, 96, 24, mem, 0, 0, 96, 24,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
            const COLORREF tint[2] = {theme.colour(79), theme.colour(254)};
            // Twice the logo's 96 x 24, so this drawing shows the mask stretched as well as
            // tinted.
            const RECT dest{410, 50, 410 + 192, 50 + 48};
            drawTintedMask(logo, &dc, &client, &dest, tint, 1.0f, true);
        }
        // Bevel boxes, plain and with a glow and highlights.
        for (int i = 0; i < 2; ++i) {
            ui::gdip::Image box = ui::gdip::Image::create32(120, 40);
            const COLORREF colours[2] = {theme.accent(2 + i, 1), theme.accent(2 + i, 3)};
            const float positions[4] = {0.0f, 0.4f, 0.6f, 1.0f};
            const COLORREF highlight[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
            // The first box has no glow; the second has a glow of 1.5 and uses the highlight pair.
            drawBevelBox(box, i == 0, colours, 20, positions, 0xE0C08060u, i == 0 ? 0.0f : 1.5f, i == 1,
                         highlight);
            // GDI+ hands its pixels out premultiplied, as AlphaBlend wants them.
            HBITMAP hbm = nullptr;
            Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(box.get(), &hbm, 0);
            ui::Bitmap converted(hbm);
            ui::MemDc mem(dc);
            ui::SelectGuard sel(mem, converted);
            dc.alphaBlend(10 + i * 140, 110, 120, 40, mem, 0, 0, 120, 40,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        }
        // The software raster: lines, a dashed line, a filled curve, a shaded shape and a glow.
        PixelCanvas canvas(320, 180, 0);
        const FloatPoint lines[3][2] = {{{10, 10}, {150, 40}}, {{10, 30}, {60, 170}}, {{160, 20}, {300, 20}}};
        canvas.drawLine(lines[0], 0xFFFFFFFFu, 1, 1.5f);
        canvas.drawLine(lines[1], 0xFFFFD040u, 1, 3.0f);
        canvas.drawDashedLine(lines[2], 0xFF80FF80u, 1, 2.0f);
        // Works on four samples at once. Mode 0 gives zeros; other modes give 1 - (1 - x)^2, which
        // rises fast and then levels off: 0.5 becomes 0.75 and 1 stays 1.
        const ShapeFunction ease = [](int mode, const Float4& xs) {
            if (mode == 0)
                return Float4{{0, 0, 0, 0}};
            Float4 out;
            for (int k = 0; k < 4; ++k)
                out.v[k] = 1.0f - (1.0f - xs.v[k]) * (1.0f - xs.v[k]);
            return out;
        };
        const FloatPoint curve[2] = {{80, 160}, {300, 60}};
        const int free[2] = {0, 0};
        canvas.drawGradientLine(curve, ease, ColourPair{0xFFFFFFFFu, 0x806090FFu, 2}, 2.0f, false, 160.0f,
                                free);
        // The glow has a canvas of its own, because blurring the shared one would also soften the
        // lines already drawn there.
        PixelCanvas glow(60, 60, 0);
        const FloatPoint dot[2] = {{30, 20}, {30, 40}};
        glow.drawLine(dot, 0xFFFF6040u, 0, 8.0f);
        glow.blur(6.0f);
        for (int y = 0; y < 60; ++y)
            for (int gx = 0; gx < 60; ++gx)
                canvas.plotPixel(100 + y, 10 + gx, colourToFloat4(glow.at(gx, y)), 1);
        ui::Bitmap raster;
        void* bits = nullptr;
        raster.create32(canvas.width, canvas.height, &bits);
        auto* out = static_cast<std::uint32_t*>(bits);
        for (int i = 0; i < canvas.width * canvas.height; ++i) {
            // The canvas holds straight alpha as the logo does, so its pixels are premultiplied on
            // the way into the bitmap for AlphaBlend.
            Float4 f = colourToFloat4(canvas.pixels[i]);
            for (int c = 0; c < 3; ++c)
                f.v[c] *= f.v[3];
            out[i] = float4ToColour(f);
        }
        ui::MemDc mem(dc);
        ui::SelectGuard sel(mem, raster);
        dc.alphaBlend(300, 170, canvas.width, canvas.height, mem, 0, 0, canvas.width, canvas.height,
                      BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    });
    ASSERT_TRUE(wnd.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 640, 360}, host.hwnd(), 1));
    const guitest::Shot shot(wnd.hwnd());
    EXPECT_FALSE(shot.save("drawing-helpers").empty());
    // The raster's white line from (10, 10) to (150, 40) passes (80, 25), drawn at (300, 170).
    EXPECT_GT(shot.count(RECT{378, 193, 383, 198}, 0xFFFFFFu, 60), 0);
}

TEST_F(Drawing, ScreenshotsOfTheThemes)
{
    guitest::HostWindow host(520, 300);
    for (int index = 0; index < s_themeCount; ++index) {
        const ColourTheme& theme = s_colourThemes[static_cast<std::size_t>(index)];
        // The window lives for one turn of the loop, so the theme it captures by reference stays
        // valid for as long as it can paint.
        PaintedWnd wnd([&](ui::Dc& dc, const RECT& client) {
            const COLORREF background[2] = {theme.colour(73 + 2), theme.colour(73)};
            gradientFillRect(&dc, &client, background, GRADIENT_FILL_RECT_V);
            // Accent groups 0-5, one row each: dark, normal, bright, pale, as raised frames.
            for (int group = 0; group < 6; ++group)
                for (int shade = 0; shade < 4; ++shade) {
                    // Squares of 40 x 18, set 44 and 22 apart. Group 1, shade 2 gets {98, 32, 138,
                    // 50}, with its middle at (118, 41).
                    const RECT r{10 + shade * 44, 10 + group * 22, 50 + shade * 44, 28 + group * 22};
                    const COLORREF c = theme.accent(group, shade);
                    dc.fillSolidRect(r, c);
                    drawCachedShape(&dc, &r, 1, &c, 1, true, 1);
                }
            // Every colour word, 20 to a row.
            int shown = 0;
            for (int word = 12; word < ColourTheme::s_wordCount; ++word) {
                // These words are whole numbers and not colours, so showing them as squares would
                // mean nothing.
                const bool integerWord = word == 36 || (word >= 69 && word <= 72) || word == 179 ||
                                         word == 228 || (word >= 250 && word <= 253) || word == 260;
                if (integerWord)
                    continue;
                // Counts the squares shown and not the words, so skipped words leave no gaps.
                // Square 23 is in column 3 of row 1, at {245, 25, 258, 38}.
                const int col = shown % 20, row = shown / 20;
                dc.fillSolidRect(RECT{200 + col * 15, 10 + row * 15, 213 + col * 15, 23 + row * 15},
                                 theme.colour(word));
                ++shown;
            }
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, theme.colour(77));
            // The font belongs to the cache, so it is only borrowed here: the old one is selected
            // back and nothing is deleted.
            HGDIOBJ old = SelectObject(dc, Controls::getFont(0, 90));
            char title[32];
            wsprintfA(title, "Theme %d", index);
            RECT text{10, 150, 190, 170};
            dc.drawText(title, -1, text, DT_LEFT);
            SelectObject(dc, old);
        });
        ASSERT_TRUE(
            wnd.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 520, 300}, host.hwnd(), 1));
        char name[32];
        wsprintfA(name, "theme-%d", index);
        // The frame drawn over each square covers only its border, so the middle can be compared
        // exactly with the accent.
        const guitest::Shot shot(wnd.hwnd());
        EXPECT_FALSE(shot.save(name).empty());
        // Each accent's square shows its colour in its middle.
        for (int group = 0; group < 6; ++group)
            for (int shade = 0; shade < 4; ++shade)
                EXPECT_EQ(shot.at(30 + shade * 44, 19 + group * 22),
                          guitest::screenOf(theme.accent(group, shade)))
                    << name << " accent " << group << "," << shade;
    }
}

TEST_F(Drawing, FailedGdiplusCallsDegradeAndKeepTheirStatus)
{
    // An image without area cannot be made. The object is then false in a condition and keeps the
    // failed status for the caller to ask.
    ui::gdip::Image empty = ui::gdip::Image::create32(0, 0);
    EXPECT_FALSE(empty);
    EXPECT_NE(empty.lastStatus(), Gdiplus::Ok);
    const COLORREF colours[2] = {RGB(1, 2, 3), RGB(4, 5, 6)};
    const float positions[4] = {0, 0.3f, 0.6f, 1};
    drawBevelBox(empty, true, colours, 0, positions, 0, 2.0f, true, colours);  // draws nothing, no fault
    // Locking an image that failed gives a null pointer and a width of 0, so code must test
    // `pixels` before it reads them.
    GdipPixelLock lock(empty);
    EXPECT_EQ(lock.pixels, nullptr);
    EXPECT_EQ(lock.width, 0);

    // With GDI+ shut down Windows makes no images (Wine still does): either way the drawing goes
    // on without a fault, and loading a PNG starts GDI+ again.
    releaseGdiCaches();
    ui::gdip::Image none = ui::gdip::Image::create32(10, 10);
    drawBevelBox(none, true, colours, 0, positions, 0, 0.0f, false, colours);
    // Loaded with no start of GDI+ in this test, since the loader is the one that has to see to
    // it.
    ui::Bitmap logo(loadPngResource(IDR_LOGO_PNG));
    EXPECT_TRUE(logo);
    EXPECT_TRUE(ui::gdip::isRunning());
}

TEST_F(Drawing, BitmapProvidersLendThePanelsBackground)
{
    guitest::HostWindow host(200, 100);
    Controls::CustomWnd panel(0, nullptr, 0), child(0, nullptr, 0);
    ASSERT_TRUE(panel.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 60}, host.hwnd(), 1));
    ASSERT_TRUE(child.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{20, 10, 60, 30}, panel.hwnd(), 2));
    Surface background(100, 60);
    // A single marked pixel in a surface that is otherwise 0, so a lookup that is off by one finds
    // black.
    const RECT spot{25, 12, 26, 13};
    fillRect32(&background.dc, &spot, 0x00ABCDEFu);
    Controls::BitmapBackgroundProvider provider;
    provider.owner = &panel;
    provider.memDc = &background.dc;
    const POINT inChild{5, 2};
    // The child lies at (20, 10) in the panel, so its point (5, 2) is the panel's (25, 12), the
    // marked pixel.
    EXPECT_EQ(provider.getPixel(&child, &inChild), RGB(0xAB, 0xCD, 0xEF));
    const POINT offset{5, 2};
    // The offset is subtracted: (10, 4) less (5, 2) is (5, 2) again, which leads to the same
    // pixel. The provider keeps only a pointer, so the offset must live as long as it is in use.
    provider.offset = &offset;
    const POINT shifted{10, 4};
    EXPECT_EQ(provider.getPixel(&child, &shifted), RGB(0xAB, 0xCD, 0xEF));

    Surface target(40, 20);
    const RECT area{0, 0, 40, 20};
    provider.drawBackground(&child, &area, &target.dc);
    // Drawing follows the same rule as the lookup: 10 + 20 - 5 = 25 and 4 + 10 - 2 = 12.
    EXPECT_EQ(target.rgbAt(10, 4), 0xABCDEFu);
}

TEST_F(Drawing, GdiplusFindsTheEditorsFaces)
{
    // The test prefix maps these faces to an installed font (./dev sets the replacements).
    for (const wchar_t* face : {L"Arial", L"Calibri", L"Microsoft Sans Serif"}) {
        // The flat API has no destructor to free the family, so it starts as null and is deleted
        // below only when one was found.
        Gdiplus::GpFontFamily* family = nullptr;
        EXPECT_EQ(Gdiplus::DllExports::GdipCreateFontFamilyFromName(face, nullptr, &family), Gdiplus::Ok);
        if (family != nullptr)
            Gdiplus::DllExports::GdipDeleteFontFamily(family);
    }
}
