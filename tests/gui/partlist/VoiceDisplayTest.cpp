/*
 * Checks a window that draws a cell for each voice from an array of activity records. Whoever
 * plays the voices stores a state and sets a change mark; a tick then invalidates the cells, and
 * the paint that follows reads the states and takes the marks. The tests play that writer
 * themselves, directly or from a second thread, and one test lets the real engine do it. Results
 * are read back as screen pixels and compared with the theme's colours. The display works on the
 * caller's records, so a source has to be set before there are cells.
 */
#include "../ValueWidgetSupport.h"

#include "../EditorPartSupport.h"
#include "controls/colour/ColourThemes.h"
#include "editor/partlist/VoiceDisplay.h"
#include "platform/ui/Gdip.h"
#include "render/oversampling/OversamplingFilterCache.h"
#include "synth/PartStepContext.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Editor::PixelRect;
using Editor::VoiceActivity;
using Editor::VoiceDisplay;

using Records = std::array<VoiceActivity, 64>;

// Sums the differences of the three low bytes and leaves out the top one. For 0x102030 and
// 0x112233 that is 3 + 2 + 1 = 6.
int distance(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
}

class VoiceDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The display needs GDI+ to paint. An earlier test may have started it already, so startup
        // is called only when it is not running.
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        const SIZE size = VoiceDisplay::getDesignSize();
        ASSERT_TRUE(display.createEx(0, display.className(), "", WS_CHILD | WS_VISIBLE,
                                     guitest::scaled(RECT{10, 10, 10 + size.cx, 10 + size.cy}), parent.hwnd(),
                                     40));
        guitest::pump();
    }
    // The state is stored before the mark, so a reader that sees the mark finds this state or a
    // newer one. The other way round, a paint could take the mark and still draw the old state.
    static void setState(Records& records, int voice, std::uint8_t state)
    {
        records[static_cast<std::size_t>(voice)].sounding.store(state);
        records[static_cast<std::size_t>(voice)].changed.store(1);
    }
    // What a cell shows: the pixel at its top-left corner.
    std::uint32_t cellPixel(int voice)
    {
        const PixelRect& c = display.cells()[static_cast<std::size_t>(voice)];
        return guitest::Shot(display.hwnd()).at(c.left, c.top);
    }
    // Whether a cell shows the look of a colour rather than the plain cell colour.
    bool showsLook(int voice, COLORREF look, const ColourTheme& t = s_colourThemes[0])
    {
        // Asks which of two colours the pixel is nearer to, as a look need not fill the corner
        // with its exact colour. A tie counts as a plain cell. The theme passed in must be the one
        // on display, since it supplies the plain colour.
        const std::uint32_t p = cellPixel(voice);
        return distance(p, guitest::screenOf(look)) <
               distance(p, guitest::screenOf(t.colour(ThemeField::voiceCellColour)));
    }
    // One display tick: the cells are invalidated and the resulting paint runs before the call
    // returns, so pixels can be read right after it.
    void tick()
    {
        display.invalidateCells();
        guitest::pump();
    }

    guitest::HostWindow host{300, 120};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 300, 120}};
    guitest::SolidProvider background{RGB(58, 62, 70)};
    // Members are built in the order of declaration: the parent needs the host's handle, and the
    // display keeps a pointer to the background above it.
    VoiceDisplay display{&background};
    const ColourTheme& theme0 = s_colourThemes[0];
    const COLORREF sounding = theme0.colour(ThemeField::meterColour1);
    const COLORREF releasing = theme0.colour(ThemeField::meterColour2);
};

}  // namespace

TEST_F(VoiceDisplayTest, NothingIsDrawnOrInvalidatedBeforeASourceIsBound)
{
    EXPECT_EQ(display.cellCount(), 0);
    display.invalidateCells();
    // SetUp() has already pumped the window's first paint, so a pending update area here could
    // come only from invalidateCells().
    EXPECT_FALSE(GetUpdateRect(display.hwnd(), nullptr, FALSE));
    // A count of 64 without records must still give no cells.
    display.setSource(nullptr, 64);
    EXPECT_EQ(display.cellCount(), 0);
}

TEST_F(VoiceDisplayTest, VoicesShowTheirStatesAtTheNextTick)
{
    Records records;
    display.setSource(records.data(), 64);
    ASSERT_EQ(display.cellCount(), 64);
    // The exact positions hold only at the design scale, as the cells are laid out in scaled
    // pixels.
    if (guitest::atDesignScale()) {
        EXPECT_EQ(display.cells()[0], (PixelRect{1, 1, 5, 3}));
        EXPECT_EQ(display.cells()[4].left, 23);
        EXPECT_EQ(display.cells()[48].top, 10);
    }
    display.invalidate(true);
    guitest::pump();
    EXPECT_EQ(cellPixel(0), guitest::screenOf(theme0.colour(ThemeField::voiceCellColour)));

    setState(records, 0, 1);
    setState(records, 37, 2);
    tick();
    EXPECT_TRUE(showsLook(0, sounding));
    EXPECT_TRUE(showsLook(37, releasing));
    EXPECT_EQ(cellPixel(1), guitest::screenOf(theme0.colour(ThemeField::voiceCellColour)));
    EXPECT_EQ(records[0].changed.load(), 0);  // the paint took the marks

    setState(records, 0, 2);   // released
    setState(records, 37, 0);  // finished
    tick();
    EXPECT_TRUE(showsLook(0, releasing));
    EXPECT_EQ(cellPixel(37), guitest::screenOf(theme0.colour(ThemeField::voiceCellColour)));
    // A state the display has no look for shows as a plain cell.
    setState(records, 5, 7);
    tick();
    EXPECT_EQ(cellPixel(5), guitest::screenOf(theme0.colour(ThemeField::voiceCellColour)));
}

TEST_F(VoiceDisplayTest, ANewPartAndANewThemeShowAtOnce)
{
    Records first, second;
    setState(first, 3, 1);
    setState(second, 9, 1);
    display.setSource(first.data(), 64);
    tick();
    EXPECT_TRUE(showsLook(3, sounding));
    display.setSource(second.data(), 64);
    // There is no tick here on purpose: setting the source has to cause the repaint by itself.
    // Voice 3 is unset in the second array, so its lit cell must vanish as well.
    guitest::pump();
    EXPECT_FALSE(showsLook(3, sounding));
    EXPECT_TRUE(showsLook(9, sounding));

    const ColourTheme& other = s_colourThemes[3];
    display.applyTheme(3);
    // No record has changed since the last paint, so the whole window is invalidated to bring out
    // the new colours.
    display.invalidate(true);
    guitest::pump();
    EXPECT_EQ(cellPixel(0), guitest::screenOf(other.colour(ThemeField::voiceCellColour)));
    EXPECT_TRUE(showsLook(9, other.colour(ThemeField::meterColour1), other));
}

TEST_F(VoiceDisplayTest, TheDisplayPaintsWhileAnotherThreadPlaysVoices)
{
    Records records;
    display.setSource(records.data(), 64);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int round = 0; !stop.load(); ++round)
            for (int i = 0; i < 64; ++i)
                setState(records, i, static_cast<std::uint8_t>((round + i) % 3));
    });
    for (int paint = 0; paint < 50; ++paint)
        tick();
    // The writer has to be finished before the last tick. If it were still running, it could set
    // marks again after that paint and the zeros below would not hold.
    stop = true;
    audio.join();
    tick();  // settled: every cell shows its last state
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(records[static_cast<std::size_t>(i)].changed.load(), 0);
}

TEST_F(VoiceDisplayTest, ScreenshotsOfEveryStateInTwoThemes)
{
    Records records;
    // The test for 5 comes first, so voices 0 and 15 are releasing although 3 divides them too.
    // Voices 3 and 6 sound, and 1, 2 and 4 stay silent.
    for (int i = 0; i < 64; ++i)
        setState(records, i, static_cast<std::uint8_t>(i % 5 == 0 ? 2 : i % 3 == 0 ? 1 : 0));
    display.setSource(records.data(), 64);
    for (int theme : {0, 3}) {
        // The background follows the theme because the check below counts the pixels that differ
        // from it.
        background.colour =
            s_colourThemes[static_cast<std::size_t>(theme)].colour(ThemeField::panelGradient, 1);
        display.applyTheme(theme);
        display.invalidate(true);
        guitest::pump();
        const std::string name = "voice-display-theme" + std::to_string(theme);
        const guitest::Shot shot(display.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        EXPECT_GT(
            shot.shareOtherThan(RECT{0, 0, shot.width, shot.height}, guitest::screenOf(background.colour)),
            0.2)
            << name << ": the cells";
    }
}

// The engine's own records: a played note lights its voice's cell at the next tick, its release
// turns it to the releasing look.
TEST_F(VoiceDisplayTest, AVoiceTheEnginePlaysShowsSoundingThenReleasing)
{
    guitest::EditorPart part;
    part.queue.setup(48000, 64, 4);
    const Synth::OversamplingFilterCache format{48000, 1, 2};
    part.pPart->prepare(format, 2, 64);
    display.setSource(part.pPart->getActivityRecords(), Synth::PartEngine::s_maxVoices);
    // Renders one block into zeroed buffers, the first two for the outputs and the other two for
    // the sends, and then closes the block in the event queue. The buffers are aligned to 32 bytes
    // for the vector code.
    auto render = [&] {
        Synth::PartStepContext step;
        alignas(32) float buffers[4][8] = {};
        float* outputs[2] = {buffers[0], buffers[1]};
        float* sends[2] = {buffers[2], buffers[3]};
        part.pPart->renderSSE(outputs, 0, sends, &step);
        part.queue.endBlock();
    };
    // A MIDI note-on for key 60 at velocity 100. The matching note-off, status 0x80, comes further
    // down.
    part.queue.push({0x90, 60, 100, 0});
    render();
    // The engine picks the voice, so the test looks for the first one sounding instead of assuming
    // an index.
    int voice = -1;
    for (int i = 0; i < Synth::PartEngine::s_maxVoices && voice < 0; ++i)
        if (part.pPart->isSounding(i))
            voice = i;
    ASSERT_GE(voice, 0);
    tick();
    EXPECT_TRUE(showsLook(voice, sounding));
    part.queue.push({0x80, 60, 0, 0});
    render();
    tick();
    EXPECT_TRUE(showsLook(voice, releasing));
}
