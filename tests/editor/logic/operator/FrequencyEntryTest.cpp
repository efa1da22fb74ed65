// The frequency box's entry on a real operator: the number a typed or pasted text gives in each
// mode, within the mode's limits, read with its point whatever the host's locale.
#include "editor/logic/operator/FrequencyEntry.h"

#include "common/CommaLocale.h"
#include "editor/EditorTestPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class FrequencyEntry : public ::testing::Test, protected editortest::EditorTestPart
{
protected:
    Synth::FreqCoarseParam& coarse() { return op(1).freqCoarse; }
    float enter(int mode, const std::string& text)
    {
        op(1).freqMode.setInt(mode, &quiet);
        coarse().setFrequency(2.0f, &quiet);
        Editor::enterFrequency(coarse(), text);
        return coarse().getFrequency();
    }

    const ParamChangeContext quiet{};
};

TEST_F(FrequencyEntry, AnEntryGivesItsNumberWithinTheModesLimits)
{
    const struct
    {
        int mode;
        std::string text;
        float expected;
    } cases[] = {
        {0, "1.5", 1.5f},
        {0, "0.25x", 0.25f},
        {0, "40", Synth::FreqCoarseParam::s_maxRatio},
        {0, ".", 0.0f},
        {0, "", 0.0f},
        {1, "2.5", 2.5f},
        {1, "0", std::exp2(-Synth::FreqCoarseParam::s_maxOctaves)},
        {2, "1234.5", 1234.5f},
        {2, "99999", Synth::FreqCoarseParam::s_maxHz},
        {2, "-5", 0.0f},
        {2, std::string(400, '9'), 0.0f},  // beyond any number's range: not a number
    };
    for (const auto& c : cases)
        EXPECT_NEAR(enter(c.mode, c.text), c.expected, c.expected * 1e-6f)
            << c.mode << " \"" << c.text << '"';
}

// A host may run with a locale whose decimal point is a comma: an entry keeps its point.
TEST_F(FrequencyEntry, TheDecimalPointHoldsUnderACommaLocale)
{
    const testsupport::CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma on this system";
    EXPECT_FLOAT_EQ(Editor::typedFrequency("1.5"), 1.5f);
    EXPECT_FLOAT_EQ(enter(2, "440.25"), 440.25f);
}

}  // namespace
