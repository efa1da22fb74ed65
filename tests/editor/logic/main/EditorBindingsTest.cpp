// The parameters the main window's controls bind, looked up on a real part and engine reverb.
#include "editor/logic/main/EditorBindings.h"

#include "editor/EditorTestPart.h"

#include <gtest/gtest.h>

using namespace Editor;

// Resolves each binding against real objects, so a misspelled parameter name or a wrong home shows
// up here as null.
TEST(EditorBindings, EveryBindingNamesAParameterOfARealPart)
{
    editortest::EditorTestPart t;
    int matrixBindings = 0;
    for (const EditorBinding& b : editorBindings()) {
        EXPECT_NE(findBoundParam(b, t.part, t.reverb, false), nullptr) << bindingParamName(b, false);
        // Compares two truth values: a second parameter has to be found exactly when the binding
        // names one.
        EXPECT_EQ(findBoundParam(b, t.part, t.reverb, true) != nullptr, b.secondParam != nullptr) << b.param;
        matrixBindings += b.home == ParamHome::MatrixRow ? 1 : 0;
    }
    // Each matrix row contributes three bindings, so a row added without all of them breaks the
    // count.
    EXPECT_EQ(matrixBindings, 3 * s_matrixRowCount);
}

TEST(EditorBindings, NamesFindTheirOwnSourceRowAndEffect)
{
    editortest::EditorTestPart t;
    // Takes the first binding with this member and index; the flag asks for its second parameter
    // instead of its first.
    auto find = [&](EditorMember member, int index, bool bSecond = false) -> ParameterBase* {
        for (const EditorBinding& b : editorBindings())
            if (b.member == member && b.index == index)
                return findBoundParam(b, t.part, t.reverb, bSecond);
        return nullptr;
    };
    // Addresses are compared, not names, so a binding that reaches a like-named parameter of
    // another source fails.
    EXPECT_EQ(find(EditorMember::SnhSmoothingSlider, 0), &t.part.snh.smoothing);
    EXPECT_EQ(find(EditorMember::WaveSelector, 2), &t.part.snh.source);
    EXPECT_EQ(find(EditorMember::VoiceModeSelector, 3), t.part.modEnv.findParam("Voice Mode"));
    EXPECT_EQ(find(EditorMember::MwAmpSlider, 1), t.part.lfo2.findParam("MW Amp Scale"));
    // Indices count from 0 but parameter names from 1, so index 10 is "Amt 11".
    EXPECT_EQ(find(EditorMember::ModAmountSlider, 10), t.part.matrix.findParam("Amt 11"));
    EXPECT_EQ(find(EditorMember::ModSourceList, 10, true), t.part.matrix.findParam("Polarity 11"));
    EXPECT_EQ(find(EditorMember::ReverbOnSlider, 0), &t.reverb.on);
    EXPECT_EQ(find(EditorMember::DelayTimeSlider, 0), t.part.findGroup("FX Dly")->findParam("Time"));
    EXPECT_EQ(find(EditorMember::VoicesSlider, 0), &t.part.voiceMode);
}
