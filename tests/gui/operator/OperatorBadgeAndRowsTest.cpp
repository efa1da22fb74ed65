/*
 * Drives the operator number badge and the two kinds of row slider as real child windows, with
 * mouse messages and parameter changes, and compares their colours with the theme tables. The
 * badge tests pump messages before they read pixels from a screenshot, while the row tests mostly
 * ask the slider and text for their current colours without painting. Badges and rows are attached
 * to a parameter before their window is created. The last test draws both kinds together in two
 * themes and checks that each window stands out from the background.
 */
#include "../EditorPartSupport.h"
#include "../ValueWidgetSupport.h"

#include "../../plugin/RecordingHostBridge.h"
#include "editor/RowSliders.h"
#include "editor/logic/SourceColours.h"
#include "editor/operator/OperatorNumberBadge.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Editor::ModRowSlider;
using Editor::OperatorNumberBadge;
using Editor::OpRowSlider;
using Synth::OperatorModSourceBase;

// The row tests read colours straight after a change made with this context, without pumping
// messages, so they rely on the change arriving at once.
const ParamChangeContext s_outside = ParamChangeContext::host(false);

// The sum of the channel differences of two screen colours.
int distance(std::uint32_t a, std::uint32_t b)
{
    // Only the three low bytes count; the top byte is ignored. For 0x102030 and 0x112233 the
    // result is 1 + 2 + 3 = 6, and the largest possible is 765.
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
}

class OperatorBadgeAndRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // The list of host calls is shared between tests, so it is emptied here; the click test
        // compares the whole list.
        recordedHostCalls().clear();
    }
    void createBadge(OperatorNumberBadge& badge, ParameterBase& on, RECT rect)
    {
        // The parameter is attached first, so the window already has it when it is created. A
        // failed ASSERT here ends only this helper, not the test that called it.
        badge.attach(&on);
        ASSERT_TRUE(
            badge.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), 20));
    }
    void createRow(Controls::SliderAndText& row, RECT rect)
    {
        row.setLayout(0, 8, -1, 34, 0, 3, 2, {&background, 1}, true);
        ASSERT_TRUE(
            row.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), 30));
    }
    // The colours a row's slider and text show now: the bar's two ends, the track and the text.
    static std::vector<COLORREF> rowColours(Controls::SliderAndText& row)
    {
        const Controls::Slider& s = row.slider();
        // The order is track, bar colour 0, bar colour 1, text. It has to match group(), since the
        // tests compare the two vectors whole and use index 3 for the text.
        return {s.trackColour(), s.barColour(0), s.barColour(1), row.textColour()};
    }
    static std::vector<COLORREF> group(const ColourTheme& t, int accent)
    {
        // The four shades of one accent group, in the order rowColours returns them.
        return {t.colour(ThemeField::accentGroup, accent, 0), t.colour(ThemeField::accentGroup, accent, 1),
                t.colour(ThemeField::accentGroup, accent, 2), t.colour(ThemeField::accentGroup, accent, 3)};
    }

    // The order of these members matters: parent is built from the host's window handle, so host
    // must come before it.
    guitest::HostWindow host{400, 300};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 400, 300}};
    RecordingHostBridge bridge;
    // Badges and rows get a pointer to this provider, so it has to outlive them; being a fixture
    // member, it does. The screenshot test changes its colour for each theme.
    guitest::SolidProvider background{RGB(70, 74, 82)};
    guitest::EditorPart part;
    const ColourTheme& theme0 = s_colourThemes[0];
};

}  // namespace

TEST_F(OperatorBadgeAndRowsTest, AClickOnTheBadgeSwitchesTheOperatorEvenWhenLocked)
{
    Synth::OperatorParams& op = part.op(5);
    op.on.addListener(&bridge);
    OperatorNumberBadge badge(5, &background);
    createBadge(badge, op.on, RECT{10, 10, 26, 26});
    guitest::pump();
    // The badge takes an index from 0 and shows a number from 1, so index 5 reads as 6.
    EXPECT_GT(guitest::Shot(badge.hwnd()).ink(badge.textRect(), 40), 5);  // the "6"
    EXPECT_EQ(guitest::Shot(badge.hwnd()).at(badge.barRect().left, badge.barRect().top),
              guitest::screenOf(theme0.colour(ThemeField::meterColour1)));

    // The lock is set before the click to show that it does not keep the user from switching the
    // operator.
    op.on.setLocked(true, false);
    badge.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    badge.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(op.on.getInt(), 0);
    const std::string index = std::to_string(op.on.getHostIndex());
    // The click must reach the host as one complete edit with a single value, and nothing else may
    // have been recorded since SetUp.
    EXPECT_EQ(recordedHostCalls(),
              (std::vector<std::string>{"begin " + index, "automate " + index + " 0.00", "end " + index}));
    guitest::pump();
    guitest::Shot off(badge.hwnd());
    EXPECT_EQ(off.at(badge.barRect().left, badge.barRect().top),
              guitest::screenOf(theme0.colour(ThemeField::meterColour2)));
    // The frame takes the lock colour (shaded at its edges), not the background's.
    const std::uint32_t frame = off.at(0, 0);
    // Shading moves the corner pixel off the exact lock colour, so the test asks which of the two
    // colours is nearer instead of comparing for equality.
    EXPECT_LT(distance(frame, guitest::screenOf(theme0.colour(ThemeField::lockColour))),
              distance(frame, guitest::screenOf(background.colour)));

    // Ctrl+Shift+click unlocks; a right click resets the switch to its default, on.
    badge.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, MAKELPARAM(5, 5));
    badge.sendMessage(WM_LBUTTONUP, MK_CONTROL | MK_SHIFT, MAKELPARAM(5, 5));
    EXPECT_FALSE(op.on.isLocked());
    // Unlocking uses up the click: the switch stays at 0 and does not toggle back.
    EXPECT_EQ(op.on.getInt(), 0);
    badge.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    badge.sendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(op.on.getInt(), 1);
    op.on.removeListener(&bridge);
}

TEST_F(OperatorBadgeAndRowsTest, HoverBrightensTheBadgeAndTheDepthPicksTheTextColour)
{
    OperatorNumberBadge badge(0, &background);
    createBadge(badge, part.op(0).on, RECT{10, 10, 26, 26});
    guitest::pump();
    const RECT& text = badge.textRect();
    const COLORREF fill = theme0.colour(ThemeField::badgeFillColour);
    // The corner of the text rectangle lies clear of the digit, so it shows the plain fill.
    EXPECT_EQ(guitest::Shot(badge.hwnd()).at(text.left, text.top), guitest::screenOf(fill));
    badge.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(badge.isHot());
    guitest::pump();
    EXPECT_EQ(guitest::Shot(badge.hwnd()).at(text.left, text.top), guitest::screenOf(brightenColour15(fill)));
    // The message is sent by hand, so the end of the hover does not depend on where the real mouse
    // pointer is.
    badge.sendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(badge.isHot());
    // This pump also paints what the hover left pending. Without it the window could still have an
    // update region, and the check below that nothing is invalid would fail.
    guitest::pump();

    // A new depth without the invalidate byte waits for the next repaint.
    badge.setDepth(2, {UpdateContext::Type::BulkNoRepaint, false});
    EXPECT_EQ(badge.depth(), 2);
    // GetUpdateRect returns zero when nothing waits to be painted, so the depth is stored here but
    // not yet drawn.
    EXPECT_FALSE(GetUpdateRect(badge.hwnd(), nullptr, FALSE));
    badge.setDepth(0, {UpdateContext::Type::ValueChange, true});
    EXPECT_TRUE(GetUpdateRect(badge.hwnd(), nullptr, FALSE));
}

TEST_F(OperatorBadgeAndRowsTest, AnOperatorRowTakesItsSourcesColoursLayoutAndRole)
{
    Synth::OperatorParams& op = part.op(1);
    OpRowSlider row;
    row.attach(&op.getSlot(2).pitchAmount);
    createRow(row, RECT{10, 40, 160, 52});
    // The slider in the source's group from the start; the text keeps its parent's colour until
    // the row knows the grid and the operator's role.
    const int cls = Editor::sourceColourClass(op.getSlotSource(2), 2).value_or(0);
    const COLORREF parentText = row.textColour();
    // Three of the four colours come from the source's group; the text entry is replaced, because
    // the row has not been given a grid yet.
    std::vector<COLORREF> expected = group(theme0, cls);
    expected[3] = parentText;
    EXPECT_EQ(rowColours(row), expected);
    const std::uint8_t threeColumns[3] = {3, 2, 0};
    row.setSource(threeColumns, 1);
    // The last two indices are the layout and the role: 0 for the three-column array and 1 for the
    // two-column one, then the second argument of setSource.
    EXPECT_EQ(row.textColour(), theme0.colour(ThemeField::rowSourceTextColours, cls, 0, 1));
    row.setSource(threeColumns, 0);  // now a carrier
    EXPECT_EQ(row.textColour(), theme0.colour(ThemeField::rowSourceTextColours, cls, 0, 0));
    const std::uint8_t twoColumns[3] = {2, 3, 1};
    row.setSource(twoColumns, 0);
    EXPECT_EQ(row.textColour(), theme0.colour(ThemeField::rowSourceTextColours, cls, 1, 0));

    // The source selector set to none: the row hears of it through its amount and recolours.
    op.getModSource(2).setInt(0, &s_outside);
    const std::vector<COLORREF> none = rowColours(row);
    EXPECT_EQ(none[0], theme0.colour(ThemeField::noSourceColours, 0));
    EXPECT_EQ(none[2], theme0.colour(ThemeField::noSourceColours, 2));
    // An operator row's no-source text is the theme's word moved to read on the operator panel.
    EXPECT_EQ(none[3], theme0.integer(ThemeField::noSourceTextColourUsed) != 0
                           ? theme0.operatorRowNoSourceText[0]
                           : theme0.colour(ThemeField::rowSourceTextColours, 0, 1, 0));
}

TEST_F(OperatorBadgeAndRowsTest, MatrixRowsOfSources2And3SwapClassesAndMacrosTakeTheLastGroup)
{
    Synth::ModMatrixGroup& matrix = part.pPart->getParams().matrix;
    ModRowSlider row;
    row.attach(&matrix.rowParams(0).amount);
    createRow(row, RECT{10, 70, 160, 82});
    // Each pair is a source and the accent group expected for it. Sources 2 and 3 cross over, 12
    // and 16 share group 5, and 17 takes its group from the theme itself.
    const struct
    {
        int source;
        int accent;
    } cases[] = {{2, 3},  {3, 2}, {12, 5},
                 {16, 5}, {0, 0}, {17, theme0.integer(ThemeField::unisonAccentIndex)}};
    for (const auto& c : cases) {
        matrix.rowParams(0).source.setValue(static_cast<std::int8_t>(c.source), &s_outside);
        EXPECT_EQ(rowColours(row), group(theme0, c.accent)) << "source " << c.source;
    }
    matrix.rowParams(0).source.setValue(static_cast<std::int8_t>(-1), &s_outside);
    // A matrix row without a source takes its text straight from the no-source colours, with no
    // flag to consult as in an operator row.
    EXPECT_EQ(rowColours(row)[3], theme0.colour(ThemeField::noSourceColours, 3));

    // A theme change recolours from the new theme and takes its lock colour.
    row.applyTheme(2);
    // The source is still -1 here, so the new theme's no-source track colour is the one to expect.
    EXPECT_EQ(row.lockColour(), s_colourThemes[2].colour(ThemeField::lockColour));
    EXPECT_EQ(rowColours(row)[0], s_colourThemes[2].colour(ThemeField::noSourceColours, 0));
}

TEST_F(OperatorBadgeAndRowsTest, ScreenshotsOfBadgesAndRowsBySourceInTwoThemes)
{
    for (int theme : {0, 3}) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        // The background is set before the children are created, and the same colour is what they
        // must stand out from at the end.
        background.colour = t.colour(ThemeField::operatorBackground, 1, 1);
        std::vector<std::unique_ptr<OperatorNumberBadge>> badges;
        for (int i = 0; i < 6; ++i) {
            // Held by pointer, each badge keeps its address while the vector grows.
            badges.push_back(std::make_unique<OperatorNumberBadge>(i, &background));
            badges.back()->applyTheme(theme);
            badges.back()->setDepth(static_cast<std::uint8_t>(i % 2), {});
            // The fixture's parameters keep their values from one theme to the next, so each pass
            // sets the switches, sources and amounts again. Badges 0 to 3 are on, 4 and 5 off.
            part.op(i).on.setInt(i < 4 ? 1 : 0, &s_outside);
            createBadge(*badges.back(), part.op(i).on, RECT{10 + 20 * i, 10, 26 + 20 * i, 26});
        }
        Synth::ModMatrixGroup& matrix = part.pPart->getParams().matrix;
        std::vector<std::unique_ptr<ModRowSlider>> rows;
        // One source for each of the nine rows; the loop below runs to a fixed 9, so the two must
        // change together.
        const int sources[] = {-1, 0, 1, 2, 3, 4, 9, 12, 17};
        for (int i = 0; i < 9; ++i) {
            rows.push_back(std::make_unique<ModRowSlider>());
            rows.back()->applyTheme(theme);
            matrix.rowParams(i).source.setValue(static_cast<std::int8_t>(sources[i]), &s_outside);
            // The amounts repeat as -0.3, -0.05, 0.2 and 0.45, so the picture shows bars on both
            // sides of zero.
            matrix.rowParams(i).amount.setValue(0.25f * static_cast<float>(i % 4) - 0.3f, &s_outside);
            rows.back()->attach(&matrix.rowParams(i).amount);
            // Rows are 12 high at a pitch of 14, which leaves a gap of 2 where the background
            // shows between them.
            createRow(*rows.back(), RECT{10, 34 + 14 * i, 160, 46 + 14 * i});
        }
        guitest::pump();
        const std::string name = "badges-and-rows-theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        std::vector<HWND> windows;
        for (const auto& b : badges)
            windows.push_back(b->hwnd());
        for (const auto& r : rows)
            windows.push_back(r->hwnd());
        guitest::expectEachStandsOut(shot, parent.hwnd(), windows, guitest::screenOf(background.colour), 0.2,
                                     name);
    }
}
