#include "editor/logic/operator/WaveformCode.h"

#include "Parameters/ValueText.h"
#include "SIMD/CpuFeatures.h"
#include "render/algorithm/WaveShape.h"
#include "synth/params/values/WaveParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

using namespace Editor;

namespace {

WaveformIndices named(const char* name)
{
    WaveformIndices w;
    w.family = name[0] - 'A';
    w.number = name[1] - '1';
    w.sign = name[2] == '-' ? 1 : 0;
    return w;
}

std::string nameOf(const WaveformIndices& w)
{
    return waveformName(waveformCode(w));
}

}  // namespace

TEST(WaveformCode, CodesSplitIntoFamilyNumberAndSignAndBack)
{
    struct Case
    {
        std::uint8_t code;
        const char* name;
    };
    for (const Case& c : {Case{0x00, "A1+"}, Case{0x15, "B3-"}, Case{0x0E, "A5+"}, Case{0x0C, "A4+"},
                          Case{0x08, "A1+"}, Case{0xCF, "M5-"}, Case{0x0A, "A1+"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(waveformName(c.code), c.name);
        EXPECT_EQ(splitWaveformCode(c.code), named(c.name));
    }
    // Number codes 4 and 5 are not in the list: they count as number 1 for stepping too.
    EXPECT_EQ(nameOf(stepWaveformPart(splitWaveformCode(0x08), waveNumber, 1)), "A2+");
    // Families past M (no setting makes them) show as M, never past the table.
    EXPECT_EQ(waveformName(0xE0), "M1+");
    EXPECT_EQ(waveformName(0xFF), "M5-");

    // All 130 waveforms: the parameter's choices in the parameter's order, each a distinct code.
    std::set<std::uint8_t> codes;
    for (int choice = 0; choice < Synth::WaveParam::s_count; ++choice) {
        const std::uint8_t code = Synth::WaveParam::codeOf(choice);
        EXPECT_EQ(waveformCode(splitWaveformCode(code)), code);
        EXPECT_EQ(waveformName(code), getWaveformName(code));
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 130u);
}

TEST(WaveformCode, TheWheelStepsOnePartOrRunsLikeAnOdometer)
{
    struct Case
    {
        const char* from;
        int part;  // the part under the pointer; for the preview, with Ctrl (the sign) or without
        bool bSign;
        int direction;
        const char* to;
    };
    for (const Case& c : {
             Case{"A5+", wavePreview, false, 1, "B1+"},
             Case{"M5+", wavePreview, false, 1, "A1+"},
             Case{"A1-", wavePreview, true, 1, "A2+"},
             Case{"A1+", wavePreview, false, -1, "M5+"},
             Case{"C3+", wavePreview, true, 1, "C3-"},
             Case{"C3+", wavePreview, true, -1, "C2-"},
             Case{"A1+", wavePreview, true, -1, "M5-"},
             Case{"A5+", waveNumber, false, 1, "A5+"},  // the number stops at its ends
             Case{"A1+", waveNumber, false, -1, "A1+"},
             Case{"M2+", waveLetter, false, 1, "A2+"},  // the family wraps around
             Case{"A2+", waveLetter, false, -1, "M2+"},
             Case{"C2-", waveSign, false, 1, "C2-"},  // the sign stops too
             Case{"C2-", waveSign, false, -1, "C2+"},
             Case{"C2-", wavePreview, false, 0, "C2-"},
         }) {
        SCOPED_TRACE(testing::Message() << c.from << " part " << c.part << " " << c.direction);
        const WaveformIndices from = named(c.from);
        const WaveformIndices to = c.part == wavePreview ? stepWaveformOdometer(from, c.bSign, c.direction)
                                                         : stepWaveformPart(from, c.part, c.direction);
        EXPECT_EQ(nameOf(to), c.to);
    }
}

TEST(WaveformCode, ListItemsChooseFamilyNumberOrShapeKeepingTheRest)
{
    EXPECT_EQ(waveformItemCount(waveLetter), 13);
    EXPECT_EQ(waveformItemCount(waveNumber), 5);
    EXPECT_EQ(waveformItemCount(wavePreview), 65);
    EXPECT_EQ(waveformItemCount(waveSign), 0);
    const WaveformIndices c4 = named("C4-");
    EXPECT_EQ(nameOf(chooseWaveformItem(c4, wavePreview, 37)), "H3-");
    EXPECT_EQ(nameOf(chooseWaveformItem(c4, waveLetter, 12)), "M4-");
    EXPECT_EQ(nameOf(chooseWaveformItem(c4, waveNumber, 0)), "C1-");
    EXPECT_EQ(nameOf(chooseWaveformItem(c4, wavePreview, 65)), "C4-");  // past the list: no change
    EXPECT_EQ(waveformItemOf(c4, waveLetter), 2);
    EXPECT_EQ(waveformItemOf(c4, waveNumber), 3);
    EXPECT_EQ(waveformItemOf(c4, wavePreview), 13);
}

TEST(WaveformCode, ThePickersPartsAtScaleOneAndLarger)
{
    const WaveformPickerLayout l = waveformPickerLayout(54, 1.0f, 1.0f);
    EXPECT_EQ(l.inset, 1);
    EXPECT_EQ(l.nameBox.right, 28);
    EXPECT_EQ(l.previewBox.left, 29);  // one pixel after the name box
    EXPECT_EQ(l.previewBox.right, 54);
    // The inner 26 pixels split at 1 + 11 and 27 - 6.
    EXPECT_EQ(l.parts[0].left, 1);
    EXPECT_EQ(l.parts[0].right, 12);
    EXPECT_EQ(l.parts[1].right, 21);
    EXPECT_EQ(l.parts[2].right, 27);
    // The triangle: 5 wide, 7 high, centred in the sign part.
    EXPECT_EQ(l.signGlyph.right - l.signGlyph.left, 5);
    EXPECT_EQ(l.signGlyph.bottom - l.signGlyph.top, 7);
    EXPECT_EQ(l.signGlyph.left, 21);
    EXPECT_EQ(l.signGlyph.top, 3);
    EXPECT_EQ(waveformPartAt(l, 0), waveLetter);
    EXPECT_EQ(waveformPartAt(l, 12), waveNumber);
    EXPECT_EQ(waveformPartAt(l, 26), waveSign);
    EXPECT_EQ(waveformPartAt(l, 27), wavePreview);

    const WaveformPickerLayout big = waveformPickerLayout(81, 1.5f, 1.5f);
    EXPECT_EQ(big.inset, 2);
    EXPECT_EQ(big.nameBox.right, 42);
    EXPECT_EQ(big.previewBox.left, 81 - 38);
    EXPECT_EQ(big.signGlyph.right - big.signGlyph.left, 7);  // round(7.5) = 8, even, so 7
    EXPECT_EQ(big.signGlyph.bottom - big.signGlyph.top, 9);  // 7 x 7 / 5 = 9
}

TEST(WaveformCode, APreviewIsOnePeriodOfTheEnginesWaveform)
{
    // The sine: above the middle line in the first half, below it in the second.
    PixelCanvas sine(25, 13, 0);
    renderWaveformPreview(sine, 0x00);
    auto alpha = [](const PixelCanvas& c, int x, int y) { return c.at(x, y) >> 24; };
    EXPECT_GT(alpha(sine, 6, 3), 200u);
    EXPECT_EQ(alpha(sine, 6, 10), 0u);
    EXPECT_EQ(alpha(sine, 18, 3), 0u);
    EXPECT_GT(alpha(sine, 18, 10), 200u);
    EXPECT_EQ(sine.at(6, 3) & 0xFFFFFF, 0xFFFFFFu);  // a white mask

    // The sign flips the picture upside down; another family gives another picture.
    PixelCanvas plus(25, 13, 0), minus(25, 13, 0), other(25, 13, 0);
    renderWaveformPreview(plus, 0x70);
    renderWaveformPreview(minus, 0x71);
    renderWaveformPreview(other, 0x20);
    int mirrored = 0, differing = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 25; ++x) {
            mirrored += std::abs(static_cast<int>(alpha(plus, x, y)) -
                                 static_cast<int>(alpha(minus, x, 12 - y))) <= 2;
            differing += alpha(plus, x, y) != alpha(other, x, y);
        }
    EXPECT_GE(mirrored, 25 * 13 - 4);
    EXPECT_GT(differing, 10);

    // Column by column, the filled height is the engine's waveform there: the area between the
    // curve and the middle line, in pixels of coverage.
    const Synth::WaveShapeBlockFn shape = Synth::waveShapeBlock(Synth::CpuFeatures::get(0).level);
    for (const std::uint8_t code : {std::uint8_t{0x20}, std::uint8_t{0x70}, std::uint8_t{0xC5}}) {
        PixelCanvas c(41, 21, 0);
        renderWaveformPreview(c, code);
        for (int x = 3; x < 38; x += 5) {
            // Pixel column x is filled by the piece of curve from x to x + 1 along the 39-pixel span.
            const float phase = 2.0f * std::numbers::pi_v<float> * (static_cast<float>(x) - 0.5f) / 39.0f,
                        depth = 1.0f;
            float y = 0.0f;
            shape(code, &phase, &depth, &y, 1);
            float covered = 0.0f;
            for (int row = 0; row < 21; ++row)
                covered += static_cast<float>(alpha(c, x, row)) / 255.0f;
            SCOPED_TRACE(testing::Message() << "code " << int(code) << " column " << x);
            EXPECT_NEAR(covered, std::fabs(std::clamp(y, -1.0f, 1.0f)) * 9.0f, 1.6f);
        }
    }

    PixelCanvas tiny(2, 2, 0);
    renderWaveformPreview(tiny, 0x10);  // too small to draw: left alone
    EXPECT_EQ(tiny.at(1, 1), 0u);
}
