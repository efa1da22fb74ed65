// The operator window's children at scale 1: the modulation section in both grid shapes, kept
// inside the window and clear of the envelope panel, and the parameter names its row controls
// bind, found on a real operator.
#include "editor/logic/operator/OperatorWindowLayout.h"

#include "editor/EditorTestPart.h"
#include "editor/logic/operator/OperatorGridLayout.h"

#include <gtest/gtest.h>

#include "editor/PixelRectChecks.h"
#include <vector>

using namespace Editor;

namespace {

bool inside(const PixelRect& r, const PixelSize& s)
{
    return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height;
}

PixelRect fixedRect(OperatorChild child)
{
    return operatorFixedChildren()[static_cast<std::size_t>(child)].rect;
}

}  // namespace

TEST(OperatorWindowLayout, ModulationSectionOriginsInBothGridShapes)
{
    const ModSectionPlaces wide = modSectionPlaces(3);
    EXPECT_EQ(wide.columns[0].polarity[0], (PixelRect{24, 167, 41, 178}));
    EXPECT_EQ(wide.pitchLabel, (PixelRect{2, 176, 24, 186}));
    EXPECT_EQ(wide.ampLabel.top, 186);

    const ModSectionPlaces tall = modSectionPlaces(2);
    EXPECT_EQ(tall.columns[0].polarity[0].left, 362);
    EXPECT_EQ(tall.columns[0].polarity[0].top, 17);
    EXPECT_EQ(tall.pitchLabel.left, 396);
    EXPECT_EQ(tall.pitchLabel.top, 90);
    // The fourth and fifth sources form a second row.
    EXPECT_EQ(tall.columns[3].polarity[0].top, 81);
    EXPECT_EQ(tall.columns[4].polarity[0].top, 81);

    // The small selectors sit on the outer corners of their row's slider.
    for (const ModSectionPlaces& m : {wide, tall})
        for (const ModColumnPlaces& c : m.columns) {
            EXPECT_EQ(c.polarity[0].left, c.slider[0].left);
            EXPECT_EQ(c.range[0].right, c.slider[0].right);
            EXPECT_EQ(c.polarity[1].left, c.slider[1].left);
            EXPECT_EQ(c.range[1].right, c.slider[1].right);
            for (int row = 0; row < 2; ++row) {
                EXPECT_TRUE(overlap(c.polarity[row], c.slider[row]));
                EXPECT_TRUE(overlap(c.range[row], c.slider[row]));
            }
            EXPECT_LE(c.header.bottom - c.polarity[0].top, 1);
        }
}

// Every child lies inside the window of its grid shape, the fixed controls apart, and no slider
// of the section covers the envelope panel, a fixed control, a header or another slider.
TEST(OperatorWindowLayout, ChildrenStayInsideTheWindowAndApart)
{
    const OperatorGridGeometry g = operatorGridGeometry(1.0f, 1.0f);
    for (const int columns : {3, 2}) {
        SCOPED_TRACE(columns);
        const PixelSize window = g.cellSize[columns == 3 ? 0 : 1];
        const ModSectionPlaces m = modSectionPlaces(columns);
        std::vector<PixelRect> sliders, headers;
        for (const ModColumnPlaces& c : m.columns) {
            for (int row = 0; row < 2; ++row) {
                sliders.push_back(c.slider[row]);
                EXPECT_TRUE(inside(c.polarity[row], window));
                EXPECT_TRUE(inside(c.range[row], window));
            }
            headers.push_back(c.header);
        }
        for (const OperatorChildPlace& f : operatorFixedChildren()) {
            EXPECT_TRUE(inside(f.rect, window)) << static_cast<int>(f.child);
            // A neighbour over a control hides the edge of its value text (the amplitude's
            // "-6.0dB" ran under the waveform picker at the largest scale).
            for (const OperatorChildPlace& o : operatorFixedChildren())
                EXPECT_TRUE(&o == &f || !overlap(f.rect, o.rect))
                    << static_cast<int>(f.child) << " / " << static_cast<int>(o.child);
        }
        for (std::size_t i = 0; i < sliders.size(); ++i) {
            EXPECT_TRUE(inside(sliders[i], window)) << i;
            for (const OperatorChildPlace& f : operatorFixedChildren())
                EXPECT_FALSE(overlap(sliders[i], f.rect)) << i << " / " << static_cast<int>(f.child);
            for (const PixelRect& h : headers)
                EXPECT_FALSE(overlap(sliders[i], h)) << i;
            for (std::size_t j = i + 1; j < sliders.size(); ++j)
                EXPECT_FALSE(overlap(sliders[i], sliders[j])) << i << " " << j;
        }
        EXPECT_FALSE(overlap(m.pitchLabel, fixedRect(OperatorChild::EnvelopePanel)));
        EXPECT_FALSE(overlap(m.pitchLabel, m.ampLabel));
    }
}

TEST(OperatorWindowLayout, RowControlsBindParametersOfTheOperator)
{
    editortest::EditorTestPart tree;
    Synth::OperatorParams& op = tree.op(3);

    EXPECT_EQ(modRowParamName(0, false, ModRowControl::Slider), "LFO1 P.Mod");
    EXPECT_EQ(modRowParamName(3, true, ModRowControl::Range), "Src4 A.Mod Range");
    for (int n = 0; n < s_modSourceColumns; ++n)
        for (const bool amp : {false, true})
            for (const ModRowControl c :
                 {ModRowControl::Slider, ModRowControl::Polarity, ModRowControl::Range}) {
                const std::string name = modRowParamName(n, amp, c);
                EXPECT_NE(op.findParam(name), nullptr) << name;
            }
}

TEST(OperatorWindowLayout, LabelFontsFollowTheScale)
{
    EXPECT_EQ(operatorLabelFontTenths(1.0f), (std::array<int, 3>{68, 68, 75}));
    EXPECT_EQ(operatorLabelFontTenths(1.5f), (std::array<int, 3>{102, 102, 113}));  // 112.5 away from zero
}
