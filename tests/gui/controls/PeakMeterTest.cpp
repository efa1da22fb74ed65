/*
 * Feeds constant peaks to stereo meters and checks bar lengths, clip marks and painted colours
 * after a refresh. Audio goes in through accumulate, and refresh carries it over to the levels and
 * the window, so a change in peaks or time shows only after the next refresh. Time comes from a
 * clock that the fixture overrides and the tests move by hand, which makes the clip hold exact
 * without any waiting. One test feeds from a second thread while the first one refreshes.
 */
#include "../GuiTestSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/meters/PeakMeter.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using guitest::screenOf;
using guitest::SolidProvider;

using Controls::PeakMeter;
using namespace std::chrono_literals;

// Compares the three colour bytes one by one and ignores the top byte. The limit is inclusive: a
// difference of 16 passes, 17 does not. The casts to int keep the subtraction from wrapping below
// zero.
bool closeTo(std::uint32_t a, std::uint32_t b, int tolerance = 16)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

// Blocks of constant peaks, as the audio thread hands them over.
void feed(PeakMeter& meter, std::vector<float> peaks)
{
    std::vector<std::vector<float>> samples;
    std::vector<const float*> pointers;
    for (float p : peaks) {
        // When the outer vector grows it moves the inner ones, which keep their buffers, so the
        // pointers already collected stay valid. There must be one peak for each channel of the
        // meter.
        samples.emplace_back(32, p);
        pointers.push_back(samples.back().data());
    }
    meter.accumulate(32, pointers.data());
}

class PeakMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        ui::env::setClockOverride([this] { return clock; });
    }
    // The override holds a pointer to this fixture, so it has to go before the fixture does.
    void TearDown() override { ui::env::setClockOverride(nullptr); }
    void create(PeakMeter& meter, RECT rect)
    {
        ASSERT_TRUE(
            meter.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), 5));
        meter.start();
    }

    // Channel 0's clip mark, lit at the last refresh, is still lit 2400 ms on and out 200 ms later.
    void expectTheHoldEnds(PeakMeter& meter)
    {
        // The two checks fall at 2400 and 2600 ms, one on each side of the 2500 ms hold. A refresh
        // is needed each time because the mark goes out there, not by itself.
        clock += 2400ms;
        meter.refresh();
        EXPECT_TRUE(meter.levels().clipped(0));
        clock += 200ms;
        meter.refresh();
        EXPECT_FALSE(meter.levels().clipped(0));
    }

    std::chrono::nanoseconds clock = 1s;
    guitest::HostWindow host{400, 200};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 400, 200}};
};

}  // namespace

TEST_F(PeakMeterTest, AStackedMeterFitsItsCellsAndDrawsBarsAndClipMarks)
{
    PeakMeter meter(2, 0, true, 0);
    create(meter, RECT{10, 10, 110, 50});
    // Three single pixels come off the height first: (40 - 3) / 2 gives 18, and 18 * 2 + 3 = 39,
    // so the meter gives up the last row.
    EXPECT_EQ(meter.getClientRect().bottom, 39);  // 40 high: cells of 18, one pixel between and around
    EXPECT_EQ(meter.layout().cell, 18);
    EXPECT_EQ(meter.pairs.size(), 1u);

    feed(meter, {1.0f, 0.3f});
    meter.refresh();
    const int L = meter.layout().barExtent();
    EXPECT_EQ(meter.levels().bar(0), L);
    EXPECT_TRUE(meter.levels().clipped(0));
    EXPECT_FALSE(meter.levels().clipped(1));

    int w = 0, h = 0;
    const auto pixels = guitest::capturePixels(meter.hwnd(), w, h);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(x + y * w)]; };
    // The second cell starts 18 + 1 = 19 below the first, so the two bars are sampled in rows 10
    // and 29.
    const int frame = 1, centre0 = frame + 9, centre1 = frame + 19 + 9;
    EXPECT_TRUE(
        closeTo(at(frame + L - 1, centre0), screenOf(0x0000FF)));  // the last stop at the full bar's end
    // A COLORREF has red in its low byte: 0x00FF00 is green, at the start of the bar, and 0x0000FF
    // above is red, at its end.
    EXPECT_TRUE(closeTo(at(frame + 1, centre0), screenOf(0x00FF00)));
    const int bar1 = meter.levels().bar(1);
    EXPECT_LT(bar1, L);
    EXPECT_EQ(at(frame + bar1 + 1, centre1), 0u);  // the empty colour beyond the bar
    EXPECT_NE(at(frame + bar1 - 1, centre1), 0u);
    const auto& marks = meter.layout().clipMarks;
    // Layout positions are counted from inside the frame, so the frame is added to reach window
    // pixels.
    EXPECT_EQ(at(frame + marks[0].left + 1, centre0), screenOf(0x0000FF));  // lit: the on colour
    EXPECT_EQ(at(frame + marks[1].left + 1, centre1), screenOf(0x00FF00));
    EXPECT_FALSE(guitest::saveScreenshot(meter.hwnd(), "peak_meter_stacked_clipped").empty());
}

TEST_F(PeakMeterTest, TheClipMarkHoldsForTwoAndAHalfSecondsOrUntilClicked)
{
    PeakMeter meter(2, 0, false, 1);
    create(meter, RECT{10, 10, 30, 110});
    const int g = meter.layout().cell;
    // With a cell of 0 the clicks below could not tell one channel from the other.
    ASSERT_GT(g, 0);
    feed(meter, {1.0f, 1.0f});
    clock += 20ms;
    meter.refresh();
    ASSERT_TRUE(meter.levels().clipped(0) && meter.levels().clipped(1));

    // A click at g is still channel 0; at g + 1 it is channel 1.
    meter.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(g, 50));
    EXPECT_FALSE(meter.levels().clipped(0));
    EXPECT_TRUE(meter.levels().clipped(1));
    meter.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(g + 1, 50));
    EXPECT_FALSE(meter.levels().clipped(1));
    meter.sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 50));  // beyond the last channel

    // Lit again, it stays for 2500 ms after the last clipped block, measured between refreshes.
    feed(meter, {1.0f, 0.5f});
    clock += 20ms;
    meter.refresh();
    expectTheHoldEnds(meter);
    // The bars keep their lengths without new audio.
    EXPECT_EQ(meter.levels().bar(0), meter.layout().barExtent());

    // Stopping clears the peaks but not the bars.
    meter.clear();
    EXPECT_EQ(meter.levels().peak(0), 0.0f);
    EXPECT_EQ(meter.levels().bar(0), meter.layout().barExtent());
}

TEST_F(PeakMeterTest, AMeterNeverStartedTakesItsFirstRefreshAsItsStart)
{
    // The part rows' meters are refreshed without a start. Whatever the machine's uptime, their
    // first clip mark lights and goes out after its hold.
    for (std::chrono::nanoseconds uptime : {std::chrono::nanoseconds(240h), std::chrono::nanoseconds(720h)}) {
        clock = uptime;
        PeakMeter meter(2, 0, true, 0);
        // Created directly, since the fixture's create would also call start.
        ASSERT_TRUE(
            meter.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{60, 10, 200, 40}, parent.hwnd(), 5));
        feed(meter, {1.0f, 0.2f});
        meter.refresh();
        EXPECT_TRUE(meter.levels().clipped(0));
        expectTheHoldEnds(meter);
    }
}

TEST_F(PeakMeterTest, AudioFedFromAnotherThreadReachesTheBars)
{
    PeakMeter meter(2, 0, false, 1);
    create(meter, RECT{10, 10, 30, 110});
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        // Relaxed order is enough, as the flag only ends the loop and hands over no data.
        while (!bStop.load(std::memory_order_relaxed))
            feed(meter, {0.5f, 0.1f});
    });
    const bool bSeen = guitest::pumpUntil([&] {
        // The meter sees no real time pass, so each round moves the clock on by hand.
        clock += 30ms;
        meter.refresh();
        return meter.levels().bar(0) > meter.levels().bar(1) && meter.levels().bar(1) > 0;
    });
    bStop = true;
    // The thread uses meter and bStop by reference, so it must end before they go out of scope; a
    // std::thread destroyed while still joinable would also end the whole program.
    audio.join();
    EXPECT_TRUE(bSeen);
}

TEST_F(PeakMeterTest, ScreenshotsInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        using ThemeField::meterColours;
        const COLORREF marks[2] = {t.colour(ThemeField::meterColour1), t.colour(ThemeField::meterColour2)};
        const COLORREF bars[5] = {t.colour(meterColours, 0), t.colour(meterColours, 1),
                                  t.colour(meterColours, 2), t.colour(meterColours, 3),
                                  t.colour(meterColours, 4)};
        PeakMeter master(2, 0, false, 1), part(2, 0, true, 0);
        master.setColours(t.colour(ThemeField::selectorFace), marks, bars);
        part.setColours(t.colour(ThemeField::selectorFace), marks, bars);
        create(master, RECT{10, 10, 40, 130});
        create(part, RECT{60, 10, 200, 40});
        feed(master, {1.0f, 0.4f});
        feed(part, {0.05f, 0.7f});
        // One step of the clock serves both meters, so they refresh at the same moment.
        clock += 20ms;
        master.refresh();
        part.refresh();
        const std::string name = "peak_meter_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
        // Both meters show their lit bars in the theme's colours.
        for (PeakMeter* meter : {&master, &part}) {
            // The picture is of the parent, so the meter's place in it has to be worked out before
            // its pixels can be counted.
            const RECT r = guitest::rectInShot(meter->hwnd(), parent.hwnd());
            int lit = 0;
            for (COLORREF bar : bars)
                lit += shot.count(r, screenOf(bar), 16);
            // The limit applies to the sum over the five colours, so a meter whose bars stop short
            // of the last colour can still pass.
            EXPECT_GT(lit, 10) << name;
        }
    }
}
