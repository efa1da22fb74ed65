/*
 * Exercises the operator algorithm diagram as a live child window bound to a real part. Changes go
 * in either as host edits on the part's parameters or as mouse messages sent to the diagram and
 * its slider. The results are read back from the diagram's own state, from the recorded host calls
 * and from captured pixels. The tests share one fixture that builds a new part and window for each
 * test, and a picture is captured only after the pending paint has been forced. Tests that check
 * fixed pixel positions run only at design scale.
 */
#include "../EnvelopeTestPart.h"
#include "../ValueWidgetSupport.h"

#include "controls/colour/ColourThemes.h"
#include "editor/operator/AlgorithmDiagram.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "records/AlgID.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Editor::AlgorithmDiagram;

constexpr int s_algorithms = Synth::AlgID::s_algorithmCount;

class AlgorithmDiagramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GDI+ is started only if an earlier test has not already done so, and the fixture leaves
        // it running.
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        // The override captures this fixture and reads lockKeys on every query, so a test can
        // press or release Shift and Ctrl together by changing the flag.
        ui::env::setKeyStateOverride(
            [this](int vk) { return (vk == VK_SHIFT || vk == VK_CONTROL) && lockKeys; });
        // Part and background are set before the window exists, so the first paint already has
        // both.
        diagram.bindPart(&test.part);
        diagram.setBackgroundProvider(&backdrop);
        // At design scale the window is 104 x 57 pixels (114 - 10 by 67 - 10), the size the pixel
        // tests below count on.
        ASSERT_TRUE(diagram.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                     guitest::scaled(RECT{10, 10, 114, 67}), parent.hwnd(), 0));
    }
    // The installed lambda holds a pointer to this fixture, so it has to go before the fixture is
    // destroyed.
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    // A change from outside the editor (a host, a patch), which the diagram is told of.
    void setAlgorithm(int alg)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        test.part.algorithm.setInt(alg, &context);
        // UpdateWindow paints straight away without running the message queue, so a picture taken
        // next shows the new algorithm.
        UpdateWindow(diagram.hwnd());
    }
    // Makes operator u the feedback source of operator j, both counted from 0. Passing u equal to
    // j means no loop, which is how the tests clear one.
    void setFeedback(int j, int u)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        operatorAt(j).fbInOp.setValue(static_cast<std::uint8_t>(u), &context);
        UpdateWindow(diagram.hwnd());
    }
    // Reads the fixture's own part, even after a test has bound the diagram to another one.
    Synth::OperatorParams& operatorAt(int j)
    {
        return *test.part.getOperators()[static_cast<std::size_t>(j)];
    }
    // Takes the diagram colour from the theme the diagram uses now. The tests rely on index 0 for
    // a box switched on, 1 for one switched off, 2 for a highlighted one, 4 for modulation and
    // output lines and 5 for feedback lines.
    COLORREF colour(int which) const
    {
        return s_colourThemes[diagram.getThemeIndex()].colour(ThemeField::diagramColours, which);
    }
    // The screen colour at a point of the diagram.
    static std::uint32_t at(const guitest::Shot& shot, int x, int y) { return shot.at(x, y); }
    std::uint32_t screen(int which) const { return guitest::screenOf(colour(which)); }
    // The point lies one pixel inside the box's top left corner, in the diagram's client
    // coordinates, which is enough to hit the box.
    LPARAM centreOf(int j) const
    {
        const Editor::PixelRect& b = diagram.boxes().boxes[static_cast<std::size_t>(j)];
        return MAKELPARAM(b.left + 1, b.top + 1);
    }

    bool lockKeys = false;
    // Members are destroyed in reverse order, so the diagram goes first, while the part, the
    // background and the parent windows it was given still exist. Keep it declared last.
    guitest::HostWindow host{300, 200};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 300, 200}};
    guitest::EnvelopeTestPart test;
    guitest::SolidProvider backdrop{0x2A2420};
    AlgorithmDiagram diagram;
};

}  // namespace

TEST_F(AlgorithmDiagramTest, EveryAlgorithmDrawsItsBoxesModulationAndOutputLines)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "pixel positions are worked out at scale 1";
    // The slider's screen rectangle is turned into diagram coordinates; a RECT is passed as its
    // two corner points.
    const RECT slider = [&] {
        RECT r{};
        GetWindowRect(diagram.slider().hwnd(), &r);
        MapWindowPoints(nullptr, diagram.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }();
    EXPECT_EQ(slider.left, 81);  // the slider's 23 pixels at the right
    EXPECT_EQ(slider.right, 104);
    for (int alg = 0; alg < s_algorithms; ++alg) {
        SCOPED_TRACE(Editor::AlgorithmDiagram::algorithmName(alg));
        setAlgorithm(alg);
        // The positions below come from this algorithm's layout row, so there is no use going on
        // if the diagram shows another one.
        ASSERT_EQ(diagram.shownAlgorithm().algorithm, alg);
        const guitest::Shot shot(diagram.hwnd());
        const Synth::AlgID id{static_cast<std::int8_t>(alg), -1};
        const Editor::DiagramLayoutRow& layout = Editor::diagramLayout(alg);
        // Boxes 11 x 10: columns 6 pixels apart from x 5, rows 13 apart from y 43 up.
        auto left = [&](int j) { return 5 + 6 * layout[j].column; };
        // A box in row 0 has its top at 43 and covers y 43 to 52, so its tick is at 53 and the
        // output line at 54. Row 1 starts at 30, its tick is at 40, and the stub over row 0 is at
        // 42.
        auto top = [&](int j) { return 43 - 13 * layout[j].row; };
        for (int j = 0; j < 6; ++j) {
            // Two points near opposite corners must have the fill colour, and the pixel column
            // just left of the box must not, which pins down the box's place.
            EXPECT_EQ(at(shot, left(j) + 1, top(j) + 1), screen(0)) << "box " << j + 1;
            EXPECT_EQ(at(shot, left(j) + 9, top(j) + 8), screen(0)) << "box " << j + 1;
            EXPECT_NE(at(shot, left(j) - 1, top(j) + 5), screen(0)) << "left of box " << j + 1;
        }
        for (int j = 0; j < 6; ++j) {
            if (id.getModulatorMask(j).empty())
                continue;
            EXPECT_EQ(at(shot, left(j) + 5, top(j) - 1), screen(4)) << "stub over " << j + 1;
            for (const int m : id.getModulatorMask(j)) {
                // A modulator with a split output has two ticks, at 2 and 8 pixels from its left
                // edge, instead of one in the middle at 5.
                const bool split = diagram.boxes().splitOutput[m];
                for (const int x : split ? std::vector<int>{2, 8} : std::vector<int>{5})
                    EXPECT_EQ(at(shot, left(m) + x, top(m) + 10), screen(4)) << "tick of " << m + 1;
            }
        }
        // Operators 0 to carriers - 1 are taken as the carriers, and the line is probed halfway
        // between the first and the last. With a single carrier there must be no line beside its
        // middle.
        const int carriers = id.getCarrierCount();
        if (carriers > 1)
            EXPECT_EQ(at(shot, (left(0) + left(carriers - 1)) / 2 + 5, 54), screen(4)) << "output line";
        else
            EXPECT_NE(at(shot, left(0) + 7, 54), screen(4));
        // No feedback source set: no feedback line anywhere.
        int feedbackPixels = 0;
        // The scan stops at x 81, where the slider begins, and covers the full height of 57.
        for (int y = 0; y < 57; ++y)
            for (int x = 0; x < 81; ++x)
                feedbackPixels += at(shot, x, y) == screen(5);
        EXPECT_EQ(feedbackPixels, 0);
    }
}

TEST_F(AlgorithmDiagramTest, FeedbackLoopsTakeTheirLegsBesideTheBoxes)
{
    if (!guitest::atDesignScale())
        GTEST_SKIP() << "pixel positions are worked out at scale 1";
    struct Case
    {
        // Operators count from 0 here and from 1 in the trace text: {0, 1, 0} is the first
        // algorithm with operator 1 feeding operator 2.
        int alg, j, u;
    };
    // The table's own legs, the special cases and the general rule.
    for (const Case& c : {Case{0, 1, 0}, Case{9, 3, 2}, Case{4, 4, 1}, Case{4, 5, 3}, Case{5, 4, 1},
                          Case{14, 4, 1}, Case{15, 4, 2}, Case{21, 5, 0}, Case{21, 5, 2}, Case{22, 4, 3},
                          Case{23, 4, 3}, Case{26, 5, 3}, Case{30, 4, 0}, Case{31, 5, 4}, Case{32, 4, 3},
                          Case{37, 5, 0}, Case{24, 4, 1}, Case{18, 3, 0}, Case{2, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << Editor::AlgorithmDiagram::algorithmName(c.alg) << " into "
                                        << c.j + 1 << " from " << c.u + 1);
        setAlgorithm(c.alg);
        setFeedback(c.j, c.u);
        ASSERT_EQ(diagram.feedbackSources()[c.j], c.u);
        const guitest::Shot shot(diagram.hwnd());
        const Editor::PixelRect& into = diagram.boxes().boxes[c.j];
        const Editor::PixelRect& from = diagram.boxes().boxes[c.u];
        // The column comes from the layout function itself, so this checks that the painting
        // follows it, not that it has a particular value.
        const int x = Editor::feedbackLegX(c.alg, c.j, c.u, diagram.metrics(), diagram.boxes());
        EXPECT_EQ(at(shot, into.left + 5, into.top - 1), screen(5)) << "stub";
        // The leg runs down beside the operator to just below the source.
        EXPECT_EQ(at(shot, x, into.top + 5), screen(5)) << "leg at " << x;
        EXPECT_EQ(at(shot, x, from.bottom), screen(5)) << "leg's foot";
        // Naming the operator as its own source removes the loop, which also leaves no leg behind
        // for the next case.
        setFeedback(c.j, c.j);
        const guitest::Shot none(diagram.hwnd());
        EXPECT_NE(at(none, x, into.top + 5), screen(5)) << "no loop into itself";
    }
}

TEST_F(AlgorithmDiagramTest, AClickOnABoxSwitchesItsOperatorEvenWhenLocked)
{
    test.listen({&operatorAt(2).on});
    operatorAt(2).on.setLocked(true, false);
    diagram.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centreOf(2));
    diagram.sendMessage(WM_LBUTTONUP, 0, centreOf(2));
    EXPECT_EQ(operatorAt(2).on.getValue(), 0);
    // Compared before the second click, whose calls would be added to the record.
    EXPECT_EQ(recordedHostCalls(), guitest::EnvelopeTestPart::singleEdit(operatorAt(2).on));
    UpdateWindow(diagram.hwnd());
    if (guitest::atDesignScale()) {
        const guitest::Shot shot(diagram.hwnd());
        const Editor::PixelRect& b = diagram.boxes().boxes[2];
        EXPECT_EQ(at(shot, b.left + 1, b.top + 1), screen(1));  // the switched-off colour
        // Highlighted and off: the label takes the highlighted colour, the fill stays off.
        diagram.setHighlightedOperator(2);
        UpdateWindow(diagram.hwnd());
        const guitest::Shot lit(diagram.hwnd());
        EXPECT_EQ(at(lit, b.left + 1, b.top + 1), screen(1));
        diagram.setHighlightedOperator(3);
        UpdateWindow(diagram.hwnd());
        const Editor::PixelRect& b4 = diagram.boxes().boxes[3];
        EXPECT_EQ(at(guitest::Shot(diagram.hwnd()), b4.left + 1, b4.top + 1), screen(2));
    }
    // The button press alone switches the operator back on; no release has been sent when the
    // value is checked.
    diagram.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centreOf(2));
    EXPECT_EQ(operatorAt(2).on.getValue(), 1);
    // Outside the boxes a click switches nothing.
    diagram.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(operatorAt(j).on.getValue(), 1);
}

TEST_F(AlgorithmDiagramTest, TheSliderChangesTheAlgorithmAsOneHostEditAndShowsItsName)
{
    test.listen({&test.part.algorithm});
    Controls::Slider& s = diagram.slider().slider();
    const RECT track = s.trackRect();
    const int x = (track.left + track.right) / 2;
    // The drag starts at the bottom of the track, passes the middle and ends 3 pixels above the
    // top, so the value must stop at the last algorithm, 38.
    s.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, track.bottom - 1));
    s.sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (track.top + track.bottom) / 2));
    s.sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, track.top - 3));
    s.sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, track.top - 3));
    EXPECT_EQ(test.part.algorithm.getAlgorithm().algorithm, 38);
    EXPECT_EQ(diagram.shownAlgorithm().algorithm, 38);
    std::string text;
    diagram.slider().getValueText(text);
    EXPECT_EQ(text, "6-1");
    const std::vector<std::string>& calls = recordedHostCalls();
    // At least begin, one automate and end. The moves may add more automate calls, so only the
    // ends and the last value, 1.00 for the top of the range, are fixed.
    ASSERT_GE(calls.size(), 3u);
    const std::string index = std::to_string(test.part.algorithm.getHostIndex());
    EXPECT_EQ(calls.front(), "begin " + index);
    EXPECT_EQ(calls.back(), "end " + index);
    EXPECT_EQ(calls[calls.size() - 2], "automate " + index + " 1.00");
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(diagram.boxes().boxes[j].top, diagram.boxes().boxes[0].top);  // six carriers in a row

    // A wheel step is an edit of its own; the boxes follow.
    recordedHostCalls().clear();
    // With the record just cleared, the three calls counted below belong to this step alone.
    // Wheeling up lowers the number, from 38 to 37.
    s.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(test.part.algorithm.getAlgorithm().algorithm, 37);
    EXPECT_EQ(recordedHostCalls().size(), 3u);
    EXPECT_NE(diagram.boxes().boxes[5].top, diagram.boxes().boxes[0].top);

    // A right click on the slider resets "Algorithm" through the template.
    s.sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, track.bottom - 1));
    EXPECT_EQ(test.part.algorithm.getAlgorithm(), test.part.algorithm.getDefaultValue().id);
}

TEST_F(AlgorithmDiagramTest, CtrlShiftClickOnTheSliderLocksTheAlgorithm)
{
    lockKeys = true;
    // Windows reports a click on a child to its parent this way, with the position in the parent's
    // client area. At design scale x 90 falls on the slider, which spans 81 to 104.
    diagram.sendMessage(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(90, 20));
    EXPECT_TRUE(test.part.algorithm.isLocked());
    EXPECT_EQ(diagram.slider().slider().currentBackground(),
              s_colourThemes[0].colour(ThemeField::lockColour));
    diagram.sendMessage(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(90, 20));
    EXPECT_FALSE(test.part.algorithm.isLocked());
    lockKeys = false;
    // Without the keys the same notification must leave the lock as it is.
    diagram.sendMessage(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), MAKELPARAM(90, 20));
    EXPECT_FALSE(test.part.algorithm.isLocked());
}

TEST_F(AlgorithmDiagramTest, FeedbackChangesFromAnotherThreadArriveByMessageAndRebindingMovesTheListeners)
{
    setAlgorithm(0);
    std::thread other([this] {
        const ParamChangeContext context = ParamChangeContext::host(true);
        operatorAt(3).fbInOp.setValue(std::uint8_t{0}, &context);
    });
    // Joining ends the write before the diagram is read, but runs no messages, so the old source 3
    // must still show.
    other.join();
    EXPECT_EQ(diagram.feedbackSources()[3], 3);  // posted, not yet seen
    EXPECT_TRUE(guitest::pumpUntil([&] { return diagram.feedbackSources()[3] == 0; }));

    // This part dies at the end of the test, before the fixture's diagram, so the diagram is bound
    // back to the fixture's part on the last line.
    guitest::EnvelopeTestPart second;
    diagram.bindPart(&second.part);
    EXPECT_EQ(test.part.algorithm.getUIListener(), nullptr);
    EXPECT_EQ(diagram.feedbackSources()[3], 3);
    EXPECT_EQ(diagram.shownAlgorithm().algorithm, second.part.algorithm.getAlgorithm().algorithm);
    setFeedback(3, 1);  // the old part's change no longer reaches the diagram
    EXPECT_EQ(diagram.feedbackSources()[3], 3);
    diagram.bindPart(&test.part);
}

TEST_F(AlgorithmDiagramTest, AnAlgorithmOutsideTheTablesIsDrawnAsTheNearestOne)
{
    test.part.algorithm.setValue(Synth::AlgorithmValue(Synth::AlgID{77, -1}));
    // The value was set without a context, so the diagram is told explicitly to read it again.
    diagram.update({UpdateContext::Type::Reread, true});
    UpdateWindow(diagram.hwnd());
    EXPECT_EQ(diagram.slider().slider().getValue(), 38);
    EXPECT_EQ(diagram.boxes().boxes[5].left, diagram.metrics().columnX[10]);
    std::string text;
    diagram.slider().getValueText(text);
    EXPECT_EQ(text, "6-1");
    // The lower end: -9 must be drawn as algorithm 0, with its first box in column 5.
    test.part.algorithm.setValue(Synth::AlgorithmValue(Synth::AlgID{-9, -1}));
    diagram.update({UpdateContext::Type::Reread, true});
    UpdateWindow(diagram.hwnd());
    EXPECT_EQ(diagram.boxes().boxes[0].left, diagram.metrics().columnX[5]);
}

TEST_F(AlgorithmDiagramTest, ScreenshotsOfAlgorithmsInTwoThemes)
{
    struct Shot
    {
        int alg;
        // Pairs of receiving operator and source, counted from 0.
        std::vector<std::pair<int, int>> feedback;
        const char* name;
    };
    for (const int themeIndex : {0, 3}) {
        diagram.applyTheme(themeIndex);
        for (const Shot& s : {Shot{38, {}, "6-1"}, Shot{0, {{1, 0}, {5, 0}}, "1-1"},
                              Shot{4, {{4, 1}, {5, 3}}, "1-C"}, Shot{21, {{5, 0}, {4, 1}}, "3-A"},
                              Shot{30, {{5, 4}, {4, 0}}, "4-A"}, Shot{37, {{5, 0}}, "5-B"}}) {
            setAlgorithm(s.alg);
            // All loops are cleared first, since the part keeps those of the previous row: "1-1"
            // feeds operator 2, which "1-C" must not show.
            for (int j = 0; j < 6; ++j)
                setFeedback(j, j);
            for (const auto& [j, u] : s.feedback)
                setFeedback(j, u);
            diagram.setHighlightedOperator(s.alg == 0 ? 2 : -1);
            UpdateWindow(diagram.hwnd());
            std::string text;
            diagram.slider().getValueText(text);
            EXPECT_EQ(text, s.name);
            EXPECT_EQ(diagram.slider().slider().getValue(), s.alg);
            // The theme number is part of the name, so the second round does not overwrite the
            // pictures of the first.
            const std::string name =
                std::string("AlgorithmDiagram-") + s.name + "-theme" + std::to_string(themeIndex);
            const guitest::Shot shot(diagram.hwnd());
            EXPECT_FALSE(shot.save(name.c_str()).empty());
            EXPECT_GT(shot.ink(guitest::rectInShot(diagram.slider().hwnd(), diagram.hwnd()), 40), 5)
                << name << ": the algorithm's name";
        }
    }
}
