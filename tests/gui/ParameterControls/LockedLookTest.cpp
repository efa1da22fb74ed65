#include "../ValueWidgetSupport.h"

#include "ParameterControls/ParamCtrlIconSel.h"
#include "ParameterControls/ParamCtrlRangeBar.h"
#include "ParameterControls/ParamCtrlSlider.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "Parameters/ParameterChoice.h"
#include "Parameters/ParameterIntRange.h"
#include "Parameters/RootGroupParam.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const waveNames[] = {"Sine", "Triangle", "Saw", "Square"};

class Root : public RootGroupParam
{
public:
    Root()
        : RootGroupParam(nullptr, "Synth", {&waves[0], &waves[1], &curves[0], &curves[1], &key, &low, &high})
    {}
    // A parameter calls one control: one of each per selector.
    Choice4Param waves[2] = {{this, "Wave", {.init = 1, .pNames = waveNames}},
                             {this, "Wave 2", {.init = 1, .pNames = waveNames}}};
    Choice4Param curves[2] = {{this, "Curve", {.init = 2}}, {this, "Curve 2", {.init = 2}}};
    IntRangeParam key{this, "Key", {.init = 64, .min = 0, .max = 127}};
    IntRangeParam low{this, "Low", {.init = 10, .min = 0, .max = 127}};
    IntRangeParam high{this, "High", {.init = 90, .min = 0, .max = 127}};
};

// Icons: a filled square.
class Icons : public Controls::IconChoiceModel
{
public:
    Icons()
    {
        for (int i = 0; i < 4; ++i) {
            std::uint32_t* bits = nullptr;
            masks.emplace_back();
            masks.back().create32(24, 24, reinterpret_cast<void**>(&bits));
            for (int y = 5; y < 19; ++y)
                for (int x = 5; x < 19; ++x)
                    bits[y * 24 + x] = 0xFF000000u;
        }
    }
    int itemCount(std::uint64_t) override { return 4; }
    bool isItemEnabled(std::uint64_t, int) override { return true; }
    HBITMAP item(std::uint64_t, int i) override { return masks[static_cast<std::size_t>(i)].get(); }
    std::vector<ui::Bitmap> masks;
};

int distance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(
            worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Every pixel of the frame's ring (unit pixels wide) across the middle row of ring, left and
// right, shows the lock colour (the bevel of a gradient frame shades it a little) and not the
// parent's background.
void expectLockRing(HWND wnd, RECT ring, int unit, COLORREF lock, COLORREF background,
                    const std::string& what)
{
    const guitest::Shot shot(wnd);
    ASSERT_GE(shot.width, ring.right);
    ASSERT_GE(shot.height, ring.bottom);
    const int y = (ring.top + ring.bottom) / 2;
    for (int k = 0; k < unit; ++k)
        for (int x : {ring.left + k, ring.right - 1 - k}) {
            const std::uint32_t p = shot.at(x, y);
            EXPECT_LE(distance(p, guitest::screenOf(lock)), 48)
                << what << ": pixel " << x << "," << y << " is " << std::hex << p;
            EXPECT_LT(distance(p, guitest::screenOf(lock)), distance(p, guitest::screenOf(background)))
                << what << ": pixel " << x << "," << y;
        }
}

}  // namespace

// The lock colour stands in for the parent's background in every bound control, whatever the
// background source, in every theme and at every scale the tests run at.
TEST(LockedLook, TheLockColourShowsOverAParentBackgroundInEveryThemeAtEveryScale)
{
    ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
    guitest::HostWindow host(240, 140);
    guitest::RecordingParent parent(host.hwnd(), RECT{0, 0, 240, 140});
    const int unit = Controls::roundHalfAway(Controls::getUIScale(parent.hwnd()).x());
    auto create = [&](Controls::CustomWnd& w, RECT design, UINT id) {
        ASSERT_TRUE(
            w.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, guitest::scaled(design), parent.hwnd(), id));
    };
    Icons icons;
    for (int theme = 0; theme < s_themeCount; ++theme) {
        const ColourTheme& t = s_colourThemes[static_cast<std::size_t>(theme)];
        const COLORREF background = t.colour(ThemeField::operatorGridTop);
        const COLORREF lock = t.colour(ThemeField::lockColour);
        const COLORREF face = t.colour(ThemeField::selectorFace);
        const COLORREF text = t.colour(ThemeField::labelGradient);
        ASSERT_GT(distance(guitest::screenOf(lock), guitest::screenOf(background)), 40) << theme;
        guitest::SolidProvider provider(background);
        Root root;

        // The selectors with both kinds of provider background: drawn by it (2) or its colour (4).
        ParamCtrlTextSel texts[2];
        ParamCtrlIconSel iconSels[2];
        const std::uint8_t flags[2] = {0x02, 0x04};
        for (int i = 0; i < 2; ++i) {
            texts[i].attach(&root.waves[i]);
            texts[i].setup(Controls::ChoiceSelector::popupMode, 1, 14, {&provider, flags[i]});
            texts[i].setColours(face, face, text, Controls::ChoiceSelector::keepColour,
                                Controls::ChoiceSelector::keepColour, Controls::ChoiceSelector::keepColour);
            texts[i].setLockColour(lock);
            create(texts[i], RECT{10, 10 + 30 * i, 110, 30 + 30 * i}, 10 + i);
            iconSels[i].setModel(0, &icons);
            iconSels[i].attach(&root.curves[i]);
            iconSels[i].setup(Controls::ChoiceSelector::cycleMode, 0, {&provider, flags[i]});
            iconSels[i].setColours(face, face, text, Controls::ChoiceSelector::keepColour);
            iconSels[i].setLockColour(lock);
            create(iconSels[i], RECT{130 + 40 * i, 10, 160 + 40 * i, 40}, 20 + i);
        }
        ParamCtrlSlider slider;
        slider.setLayout(0, 8, -1, 44, 0, 3, 2, {&provider, 0x04}, true);
        slider.setColours(face, Controls::SliderAndText::keepColour, Controls::SliderAndText::keepColour,
                          t.accent(0, 1), t.accent(0, 3), text);
        slider.setLockColour(lock);
        slider.attach(&root.key);
        create(slider, RECT{10, 80, 190, 94}, 30);
        ParamCtrlRangeBar bar;
        ParameterBase* const pair[2] = {&root.low, &root.high};
        bar.setColours(face, Controls::RangeBar::keepColour, t.accent(1, 2), t.accent(1, 2), text);
        bar.setup(24, 8, true, {&provider, 0x04});
        bar.setLockColour(lock);
        bar.attachParams(pair);
        create(bar, RECT{10, 110, 210, 124}, 40);

        for (ParameterBase* p : std::initializer_list<ParameterBase*>{
                 &root.waves[0], &root.waves[1], &root.curves[0], &root.curves[1], &root.key, &root.low})
            p->setLocked(true, false);
        guitest::pump();
        const std::string themeName = "theme " + std::to_string(theme);
        for (int i = 0; i < 2; ++i) {
            expectLockRing(texts[i].hwnd(), texts[i].getClientRect(), unit, lock, background,
                           themeName + " text selector flags " + std::to_string(flags[i]));
            expectLockRing(iconSels[i].hwnd(), iconSels[i].getClientRect(), unit, lock, background,
                           themeName + " icon selector flags " + std::to_string(flags[i]));
        }
        expectLockRing(slider.slider().hwnd(), slider.slider().getClientRect(), unit, lock, background,
                       themeName + " slider");
        RECT barFrame = bar.barRect();
        InflateRect(&barFrame, unit, unit);
        expectLockRing(bar.hwnd(), barFrame, unit, lock, background, themeName + " range bar");
        const std::string name = "locked_look_theme" + std::to_string(theme);
        EXPECT_FALSE(guitest::saveScreenshot(parent.hwnd(), name.c_str()).empty());
    }
}
