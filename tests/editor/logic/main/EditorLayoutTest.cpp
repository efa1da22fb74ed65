// The main window's children at scale 1: order, rectangles, texts, identifiers and styles.
#include "editor/logic/main/EditorLayout.h"

#include "editor/PixelRectChecks.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Editor;

namespace {

const EditorChildPlace& find(EditorMember member, int index = 0)
{
    for (const EditorChildPlace& p : editorChildren())
        if (p.member == member && p.index == index)
            return p;
    throw std::runtime_error("not placed");
}

}  // namespace

TEST(EditorLayout, OrderEndsAndCornersOfTheTable)
{
    const auto& t = editorChildren();
    EXPECT_EQ(t[0].member, EditorMember::OperatorTabs);
    EXPECT_EQ(t[0].rect, (PixelRect{0, 0, s_editorDesignWidth, 455}));
    EXPECT_EQ(t[1].member, EditorMember::PartListPanel);
    EXPECT_EQ(t[1].rect.bottom, s_editorDesignHeight);
    EXPECT_EQ(t[92].text, std::string("Amt"));
    EXPECT_EQ(t[93].member, EditorMember::ModDestSelector);
    EXPECT_EQ(t[125].member, EditorMember::ModAmountSlider);
    EXPECT_EQ(t[126].text, std::string("P Bend"));
    EXPECT_EQ(t[154].member, EditorMember::RandomPad);
    EXPECT_EQ(t[154].id, s_randomId);
    EXPECT_EQ(std::string(t[154].text), "Rand");
    EXPECT_FALSE(t[154].bStatic);
}

TEST(EditorLayout, MatrixRowsStepFourteenPixelsDown)
{
    for (int k = 0; k < s_matrixRowCount; ++k) {
        const int y = 469 + 14 * k;
        const auto& t = editorChildren();
        EXPECT_EQ(t[static_cast<std::size_t>(93 + 3 * k)].rect, (PixelRect{840, y, 878, y + 12})) << k;
        EXPECT_EQ(find(EditorMember::ModSourceList, k).rect, (PixelRect{879, y, 926, y + 12})) << k;
        EXPECT_EQ(find(EditorMember::ModAmountSlider, k).rect, (PixelRect{927, y, 990, y + 10})) << k;
    }
    EXPECT_EQ(find(EditorMember::ModDestSelector, 10).rect.top, 609);
    EXPECT_EQ(find(EditorMember::ModDestSelector, 10).rect.bottom, 621);
}

TEST(EditorLayout, TitlesLabelsAndCommandsCarryTheirTextsIdsAndStyles)
{
    struct Case
    {
        int label;
        const char* text;
        std::int32_t id;
        std::uint32_t style;
    };
    const Case cases[] = {
        {2, "S&&H", s_titleId, s_styleChild},
        {3, "Mod Env", s_titleId, s_styleChild},
        {22, "Unison", s_titleId, s_styleChild | s_styleCentre},
        {38, "Level", 0, s_styleChild | s_styleCentre},
        {37, "Depth/Dither", 0, s_styleChild},
    };
    for (const Case& c : cases) {
        const EditorChildPlace& p = find(EditorMember::Label, c.label);
        EXPECT_STREQ(p.text, c.text);
        EXPECT_EQ(p.id, c.id) << c.text;
        EXPECT_EQ(p.style, c.style) << c.text;
        EXPECT_TRUE(p.bStatic) << c.text;
    }
    int titles = 0;
    for (const EditorChildPlace& p : editorChildren())
        titles += p.id == s_titleId ? 1 : 0;
    EXPECT_EQ(titles, 13);
    EXPECT_EQ(find(EditorMember::SaveButton).style, s_styleChild | s_styleTabStop);
    EXPECT_EQ(find(EditorMember::HelpButton).id, s_helpId);
    // The S&H lamp is created before the modulation envelope's, though it is source 3.
    EXPECT_EQ(find(EditorMember::SourceLamp, 3).rect.top, 564);
    EXPECT_EQ(find(EditorMember::SourceLamp, 2).rect.top, 600);
}

TEST(EditorLayout, EveryChildStaysInsideTheWindowButTheLastReverbLabel)
{
    for (const EditorChildPlace& p : editorChildren()) {
        EXPECT_GE(p.rect.left, 0);
        EXPECT_LT(p.rect.left, p.rect.right);
        EXPECT_LT(p.rect.top, p.rect.bottom);
        EXPECT_LE(p.rect.right, s_editorDesignWidth);
        // The reverb's "Level" label reaches one pixel below the window, as designed.
        if (!(p.member == EditorMember::Label && p.index == 18)) {
            EXPECT_LE(p.rect.bottom, s_editorDesignHeight) << static_cast<int>(p.member);
        }
    }
}

// A label over a slider hides under it (the slider paints its whole rectangle): the labels that
// share a slider's value line are the slider's captions, and no label reaches into those sliders.
TEST(EditorLayout, SlidersWithCaptionsLieClearOfEveryLabel)
{
    for (const EditorSliderCaption& c : s_sliderCaptions) {
        const EditorChildPlace& slider = find(c.member, c.index);
        for (const EditorChildPlace& p : editorChildren()) {
            if (p.member == EditorMember::Label) {
                EXPECT_FALSE(overlap(slider.rect, p.rect)) << c.text << " / " << p.text;
            }
        }
    }
}

// A label's text starts a pixel below its top, and its rectangle's origin and size round apart:
// a neighbour overlapping it by one pixel overlaps by two at some factors (1.05) and covers the
// text's first row. Every label lies clear of every other child, but "Mod Env", which reaches
// under its box beside it on purpose and lies under it.
TEST(EditorLayout, LabelsLieClearOfEveryOtherChild)
{
    const EditorChildPlace& modEnvBox = find(EditorMember::VoiceModeSelector, 3);
    for (const EditorChildPlace& label : editorChildren()) {
        if (label.member != EditorMember::Label)
            continue;
        for (const EditorChildPlace& other : editorChildren()) {
            if (&other == &label || (std::strcmp(label.text, "Mod Env") == 0 && &other == &modEnvBox))
                continue;
            EXPECT_FALSE(overlap(label.rect, other.rect))
                << label.text << " / " << (other.text != nullptr ? other.text : "a control") << " ("
                << static_cast<int>(other.member) << ")";
        }
    }
}
