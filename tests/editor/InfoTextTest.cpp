// The info dialog's text: four lines from the version strings and the processor level, and the
// credits document the rich text control is given.
#include "editor/manager/logic/InfoText.h"

#include "SIMD/CpuFeatures.h"

#include <gtest/gtest.h>

namespace {

TEST(InfoTextTest, FourLinesOfNameVersionMakerAndLevel)
{
    const Editor::VersionStrings version{"Solvane FM", "1.5.0", "Brindlecove",
                                         "Copyright (C) 2026 Brindlecove"};
    EXPECT_EQ(Editor::composeInfoText(version, "AVX2+FMA, POPCNT"),
              "Solvane FM\nv.1.5.0 x64\nBrindlecove, Copyright (C) 2026 Brindlecove\n[AVX2+FMA, POPCNT]");
}

TEST(InfoTextTest, TheLevelLineNamesTheBuildThatRunsAndNotWhatTheProcessorCouldDoBeyondIt)
{
    struct Case
    {
        int level;
        bool bSSE41;
        bool bPOPCNT;
        const char* text;
    };
    // SSE4.1 shows only at level 1: at level 2 the same flag leaves plain "AVX". POPCNT is
    // appended at whichever level has its flag, and level 7 reads like level 3.
    const Case cases[] = {
        {1, false, false, "SSE2"},      {1, false, true, "SSE2, POPCNT"}, {1, true, false, "SSE4.1"},
        {2, true, true, "AVX, POPCNT"}, {2, true, false, "AVX"},          {3, true, true, "AVX2+FMA, POPCNT"},
        {7, true, false, "AVX2+FMA"},
    };
    for (const Case& c : cases) {
        Synth::CpuFeatures features;
        features.level = c.level;
        features.bSSE41 = c.bSSE41;
        features.bPOPCNT = c.bPOPCNT;
        const std::string text = Editor::composeInfoText({"N", "1", "M", "C"}, features.describeLevel());
        // The level is the text after the last newline, so "N\nv.1 x64\nM, C\n[SSE2]" yields
        // "[SSE2]".
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), std::string("[") + c.text + "]") << c.level;
    }
}

TEST(InfoTextTest, CreditsAreOneRtfDocumentWithTheNamesInTheAccentColour)
{
    const std::string& rtf = Editor::creditsRtf();
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.back(), '}');
    EXPECT_NE(rtf.find("\\red0\\green50\\blue187;"), std::string::npos);
    const auto thanks = rtf.find("Special Thanks to\\line");
    const auto accent = rtf.find("\\cf1");
    const auto plain = rtf.find("\\cf0 for their generous help with testing and providing feedback.");
    // A missing text must stop the test here, since plain is an offset for substr below. A missing
    // accent is npos, the largest value, and fails the comparison with plain.
    ASSERT_NE(thanks, std::string::npos);
    ASSERT_NE(plain, std::string::npos);
    EXPECT_LT(thanks, accent);
    EXPECT_LT(accent, plain);
    // Every name ends its own line.
    EXPECT_EQ(rtf.substr(plain - 6, 6), "\\line ");
    // Balanced braces: the control would show a broken document as text.
    int depth = 0;
    // Checking the depth at each character also catches "}{", which ends at 0 but dips to -1.
    for (char ch : rtf) {
        depth += ch == '{' ? 1 : ch == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

}  // namespace
