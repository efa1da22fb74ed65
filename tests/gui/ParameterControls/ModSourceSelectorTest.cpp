/*
 * Drives a selector row, which joins a source parameter and a polarity parameter, with window
 * messages sent straight to it. The fixture binds the row to the first of two parameter pairs and
 * hosts it in a real window; the tests then check the parameters, the shared popup and the
 * colours. Clicks, wheel steps and keys go in as messages, while Alt comes from a key-state
 * override that reads a flag in the fixture. A pointer move comes before the clicks, because the
 * row keeps track of which of its two segments is hovered.
 */
#include "../GuiTestSupport.h"

#include "ParameterControls/ModSourceSelector.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/RootGroupParam.h"
#include "platform/ui/Env.h"

#include <gtest/gtest.h>

namespace {

// The position in the array is the parameter's value, so the count must match the 5 in
// SourceParam. The doubled ampersand is the Win32 way to draw a single one where a lone one would
// mark a shortcut letter.
const char* const sourceNames[] = {"None", "LFO1", "LFO2", "S&&H", "Env"};
const char* const polarityNames[] = {"Bipolar", "Monopolar", "Rectified"};
using SourceParam = ParameterChoiceT<int, 5, InsideValueT<int>>;
using PolarityParam = ParameterChoiceT<int, 3, InsideValueT<int>>;

// Base classes are constructed before members, so the group receives the addresses of four
// parameters whose constructors have not run yet.
class Root : public RootGroupParam
{
public:
    Root() : RootGroupParam(nullptr, "Matrix", {&source1, &polarity1, &source2, &polarity2}) {}
    // Starts at 1, "LFO1". The tests count from here: one step back gives 0, a reset returns to 1,
    // and the popup opens with row 1 hot.
    SourceParam source1{this, "Source 1", {.init = 1, .pNames = sourceNames}};
    PolarityParam polarity1{this, "Polarity 1", {.init = 0, .pNames = polarityNames}};
    // Starts at 0, "None", which gives the colour test an unset source without an edit.
    SourceParam source2{this, "Source 2", {.init = 0, .pNames = sourceNames}};
    PolarityParam polarity2{this, "Polarity 2", {.init = 0, .pNames = polarityNames}};
};

class ModSourceSelectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Alt reads as held only while altDown is set, and every other key asked for here reads as
        // up, so the real keyboard cannot disturb a test.
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_MENU && altDown; });
        row.attachPopup();
        row.attachParams(&root.source1, &root.polarity1);
        ASSERT_TRUE(row.createEx(0, row.className(), "", WS_CHILD | WS_VISIBLE, RECT{20, 150, 120, 168},
                                 host.hwnd(), 1));
    }
    // The override captures the fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }
    // Moves the pointer over the text (0) or the strip (1).
    LPARAM over(int segment)
    {
        const RECT& r = segment == 0 ? row.textRect() : row.stripRect();
        // The centre of the segment, packed as a mouse message expects it. The caller gets the
        // same point back, so a later click lands on the segment just hovered.
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        row.sendMessage(WM_MOUSEMOVE, 0, at);
        return at;
    }

    bool altDown = false;
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    // Members are destroyed in reverse order: the row goes first, while the parameters it is bound
    // to and its host window still exist.
    guitest::HostWindow host{300, 200};
    Root root;
    ModSourceSelector row;
};

}  // namespace

// The polarity runs 2, 2, 0, 1: the wheel stops at the last choice, a click wraps past it, and the
// next wheel step climbs again.
TEST_F(ModSourceSelectorTest, TheStripCyclesThePolarityAndTheWheelStopsAtItsEnds)
{
    const LPARAM strip = over(1);
    EXPECT_EQ(row.hoverSegment(), 1);
    root.polarity1.setInt(2, &edit);
    row.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), strip);  // a step up at "Rectified"
    EXPECT_EQ(root.polarity1.getInt(), 2);
    row.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, strip);
    // Only a press on the text opens the list, so the popup must still be closed while the button
    // is down on the strip.
    EXPECT_FALSE(ModSourceSelector::sharedPopup()->isOpen());
    row.sendMessage(WM_LBUTTONUP, 0, strip);
    EXPECT_EQ(root.polarity1.getInt(), 0);  // wrapped to "Bipolar"
    row.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), strip);
    EXPECT_EQ(root.polarity1.getInt(), 1);
}

// The source runs 1, 0, 4 under plain right clicks, then returns to its initial 1 with Ctrl held.
TEST_F(ModSourceSelectorTest, ARightClickStepsBackAndModifiersReset)
{
    const LPARAM text = over(0);
    row.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, text);
    EXPECT_EQ(root.source1.getInt(), 0);
    row.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, text);
    EXPECT_EQ(root.source1.getInt(), 4);  // wrapped from the first choice to the last
    root.polarity1.setInt(2, &edit);
    row.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, text);
    EXPECT_EQ(root.source1.getInt(), 1);
    EXPECT_EQ(root.polarity1.getInt(), 0);
    // Both values are moved off their defaults again, so that a polarity still at 2 afterwards can
    // only mean that it was spared.
    root.source1.setInt(3, &edit);
    root.polarity1.setInt(2, &edit);
    // A mouse message carries flags for Ctrl and Shift but none for Alt, hence the override.
    altDown = true;
    row.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, text);
    EXPECT_EQ(root.source1.getInt(), 1);
    EXPECT_EQ(root.polarity1.getInt(), 2);  // Alt keeps the polarity
}

TEST_F(ModSourceSelectorTest, APressOnTheTextOpensTheSharedListOfSources)
{
    const LPARAM text = over(0);
    EXPECT_TRUE(row.isHoverLook());
    row.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, text);
    Controls::PopupList* popup = ModSourceSelector::sharedPopup();
    ASSERT_TRUE(popup->isOpen());
    // The hot row is the current value, so Down moves from 1 to 2 and Return writes 2 to the
    // parameter.
    EXPECT_EQ(popup->hotRow(), 1);
    EXPECT_EQ(popup->getWindowText(), "LFO1");
    popup->sendMessage(WM_KEYDOWN, VK_DOWN, 1);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(root.source1.getInt(), 2);
    EXPECT_FALSE(popup->isOpen());
    // The hover look set by the pointer move ends with the popup, although no mouse-leave message
    // was sent.
    EXPECT_FALSE(row.isHoverLook());
}

TEST_F(ModSourceSelectorTest, ColoursComeFromItsThemeAndFollowHoverAndTheUnsetSource)
{
    for (int theme : {0, 3}) {
        row.applyTheme(theme);
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const COLORREF text = t.colour(ThemeField::matrixSourceText);
        const COLORREF dim = t.colour(ThemeField::matrixSourceDim);
        // The previous pass left the row on the second pair with the strip hovered; binding the
        // first pair and sending a leave restores the resting state that the next checks need.
        row.attachParams(&root.source1, &root.polarity1);
        row.sendMessage(WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(row.sourceTextColour(), text);
        EXPECT_EQ(row.glyphColour(), text);
        row.attachParams(&root.source2, &root.polarity2);  // source "None"
        EXPECT_EQ(row.sourceTextColour(), dim);
        EXPECT_EQ(row.glyphColour(), dim);
        // Binding another pair must release the old one, or the old parameters would go on calling
        // a row that no longer shows them.
        EXPECT_EQ(root.source1.getUIListener(), nullptr);
        EXPECT_EQ(root.polarity1.getUIListener(), nullptr);
        over(1);
        // Hover lights the glyph alone; the text stays dim because its source is still "None".
        EXPECT_EQ(row.glyphColour(), t.colour(ThemeField::matrixSourceHighlight));
        EXPECT_EQ(row.sourceTextColour(), dim);
    }
    // The polarity's lock follows the source's.
    root.source2.setLocked(true, false);
    // The row still holds the second pair from the last pass of the loop.
    EXPECT_TRUE(root.polarity2.isLocked());
    // Paints whatever is pending now, so the shot shows the current state.
    UpdateWindow(row.hwnd());
    const guitest::Shot shot(row.hwnd());
    EXPECT_FALSE(shot.save("ModSourceSelector").empty());
    EXPECT_GT(shot.ink(row.textRect(), 30), 5);  // "None"
}
