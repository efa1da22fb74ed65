/*
 * Feeds blocks of levels to small lamps and checks the brightness step they settle on and the
 * colour they then paint. Values gather in accumulate and count only once refresh turns their mean
 * into a step, so a test always feeds first and refreshes next. The fixture supplies GDI+, the
 * parent window and a background provider that outlives the lamps. Steps are read directly,
 * brightness from the middle pixel of a capture.
 */
#include "../GuiTestSupport.h"

#include "controls/colour/ColourThemes.h"
#include "controls/meters/LevelLamp.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using guitest::screenOf;
using guitest::SolidProvider;

using Controls::LevelLamp;

// Feeds blocks of one value.
void feed(LevelLamp& lamp, float value, int blocks = 4)
{
    // accumulate gets a bare pointer with no length, so the block must hold one value for each
    // lane.
    const std::vector<float> block(static_cast<std::size_t>(lamp.lanes()), value);
    for (int i = 0; i < blocks; ++i)
        lamp.accumulate(block.data());
}

std::uint32_t centre(HWND hWnd)
{
    int w = 0, h = 0;
    const auto pixels = guitest::capturePixels(hWnd, w, h);
    return pixels[static_cast<std::size_t>(w / 2 + (h / 2) * w)];
}

// Captured pixels keep red in bits 16 to 23 and blue in the low byte, the reverse of a COLORREF.
int red(std::uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
int blue(std::uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}

class LevelLampTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup()); }
    void create(LevelLamp& lamp, RECT rect)
    {
        ASSERT_TRUE(
            lamp.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(rect), parent.hwnd(), 1));
    }

    guitest::HostWindow host{300, 100};
    guitest::RecordingParent parent{host.hwnd(), RECT{0, 0, 300, 100}};
    SolidProvider provider{RGB(50, 50, 60)};
};

}  // namespace

TEST_F(LevelLampTest, TheStepFollowsTheMeanSinceTheLastTick)
{
    LevelLamp unipolar(&provider, false, false), bipolar(&provider, true, false),
        logarithmic(&provider, false, true);
    create(unipolar, RECT{10, 10, 26, 26});
    create(bipolar, RECT{40, 10, 56, 26});
    create(logarithmic, RECT{70, 10, 86, 26});
    feed(unipolar, 0.25f);
    feed(unipolar, 0.75f);
    unipolar.refresh();
    // Four blocks of 0.25 and four of 0.75 have a mean of 0.5, which is half of the top step, 62.
    EXPECT_EQ(unipolar.step(), 31);
    unipolar.refresh();  // nothing since
    EXPECT_EQ(unipolar.step(), 0);
    bipolar.refresh();
    // Without input the mean is 0, the middle of a range from -1 to 1, so a bipolar lamp rests at
    // 31 and not at 0.
    EXPECT_EQ(bipolar.step(), 31);
    feed(bipolar, -1.0f);
    bipolar.refresh();
    EXPECT_EQ(bipolar.step(), 0);
    feed(logarithmic, 1.0f / 32.0f);
    logarithmic.refresh();
    // On the linear scale 1/32 would only come to about step 2 (62 / 32 = 1.9).
    EXPECT_EQ(logarithmic.step(), 31);
    feed(logarithmic, 4.0f);
    logarithmic.refresh();
    EXPECT_EQ(logarithmic.step(), 62);
}

TEST_F(LevelLampTest, BrightnessRisesWithTheStepAndAColourChangeKeepsTheStep)
{
    LevelLamp lamp(&provider, false, false);
    lamp.setColour(RGB(255, 40, 0));
    create(lamp, RECT{10, 10, 30, 30});
    const std::uint32_t dark = centre(lamp.hwnd());
    feed(lamp, 0.5f);
    lamp.refresh();
    const std::uint32_t half = centre(lamp.hwnd());
    // The refresh above has used up the 0.5 blocks. If they still counted, the mean would be 0.75
    // and the lamp would stop short of full.
    feed(lamp, 1.0f);
    lamp.refresh();
    const std::uint32_t full = centre(lamp.hwnd());
    EXPECT_LT(red(dark), 10);
    EXPECT_LT(red(dark), red(half));
    EXPECT_LT(red(half), red(full));
    EXPECT_GE(red(full), 245);

    // No refresh may come between here and the checks: with nothing fed since the last one, it
    // would drop the step to 0.
    lamp.setColour(RGB(0, 40, 255));
    EXPECT_EQ(lamp.step(), 62);
    const std::uint32_t blueFull = centre(lamp.hwnd());
    EXPECT_GE(blue(blueFull), 245);
    EXPECT_LT(red(blueFull), 10);
}

TEST_F(LevelLampTest, ScreenshotsOfStepsInEveryTheme)
{
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        SolidProvider background(t.colour(ThemeField::operatorGridTop));
        std::vector<std::unique_ptr<LevelLamp>> lamps;
        const float levels[] = {0.0f, 0.1f, 0.3f, 0.6f, 1.0f};
        for (int i = 0; i < 5; ++i) {
            lamps.push_back(std::make_unique<LevelLamp>(&background, false, false));
            lamps.back()->setColour(t.accent(i % 6, 2));
            // Lamps are 18 wide and start 24 apart, which leaves gaps of 6 pixels in the picture.
            create(*lamps.back(), RECT{10 + 24 * i, 10, 28 + 24 * i, 28});
            feed(*lamps.back(), levels[i]);
            lamps.back()->refresh();
        }
        const std::string name = "level_lamp_theme" + std::to_string(theme);
        const guitest::Shot shot(parent.hwnd());
        EXPECT_FALSE(shot.save(name.c_str()).empty());
    }
}
