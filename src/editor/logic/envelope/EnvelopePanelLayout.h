#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>

// The envelope panel's layout at scale 1 and the arithmetic of its background, free of windows.
// The panel is 312 x 131 design pixels; the graph sits at its top left, the curve-type selectors,
// the time mode, velocity and rate-modulation controls below it, the keyboard-scaling views at
// the right and the info line at the bottom left.
namespace Editor {

constexpr int s_envPanelWidth = 312;
constexpr int s_envPanelHeight = 131;

// Which member a child of the panel is.
enum class EnvPanelPart : std::uint8_t
{
    SlopeSelector,  // index: the stage 0..3 (attack, decay 1, decay 2, release)
    StageLabel,     // index: the stage 0..3
    Label,          // a plain label
    BoldLabel,      // "Amp" and "Rate": a colour of their own
    ModeSlider,
    VelRateSlider,  // index 0 on, 1 off
    RateModSource,
    RateModSlider,  // index 0 attacks, 1 decays
    AmpKeyView,
    VelAmpSlider,
    RateKeyView,
    LevelLamp,  // operator panels only
    Graph,
};

// How a label's text sits: at the top left, centred both ways, or centred across only.
enum class EnvLabelStyle : std::uint8_t
{
    Plain,
    Centred,
    CentredAcross,
};

struct EnvPanelChild
{
    EnvPanelPart part;
    std::uint8_t index;
    std::int32_t id;
    PixelRect rect;
    EnvLabelStyle style;
    const char* text;
};

// Every child in creation order; the graph comes last. The key views head their text strips with
// their own "Key": a label there would lie under them.
inline constexpr std::array<EnvPanelChild, 27> s_envPanelChildren = {{
    {EnvPanelPart::SlopeSelector, 0, 0, {3, 93, 24, 106}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::StageLabel, 0, 0, {3, 107, 24, 115}, EnvLabelStyle::Centred, "A"},
    {EnvPanelPart::SlopeSelector, 1, 0, {26, 93, 47, 106}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::StageLabel, 1, 0, {26, 107, 47, 115}, EnvLabelStyle::Centred, "D1"},
    {EnvPanelPart::SlopeSelector, 2, 0, {49, 93, 70, 106}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::StageLabel, 2, 0, {49, 107, 70, 115}, EnvLabelStyle::Centred, "D2"},
    {EnvPanelPart::SlopeSelector, 3, 0, {72, 93, 93, 106}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::StageLabel, 3, 0, {72, 107, 93, 115}, EnvLabelStyle::Centred, "R"},
    {EnvPanelPart::Label, 0, 0, {110, 93, 136, 103}, EnvLabelStyle::Plain, "Mode"},
    {EnvPanelPart::ModeSlider, 0, 0, {135, 93, 190, 105}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::Label, 1, 0, {97, 108, 122, 118}, EnvLabelStyle::Plain, "Vel"},
    {EnvPanelPart::Label, 2, 0, {97, 118, 122, 128}, EnvLabelStyle::Plain, "V.Off"},
    {EnvPanelPart::VelRateSlider, 0, 0, {122, 109, 186, 119}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::VelRateSlider, 1, 0, {122, 119, 186, 130}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::RateModSource, 0, 0, {207, 95, 243, 108}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::Label, 3, 0, {187, 108, 205, 118}, EnvLabelStyle::Plain, "Atk"},
    {EnvPanelPart::Label, 4, 0, {186, 118, 204, 129}, EnvLabelStyle::Plain, "Dcy"},
    {EnvPanelPart::RateModSlider, 0, 0, {205, 109, 269, 119}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::RateModSlider, 1, 0, {205, 119, 269, 130}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::AmpKeyView, 0, 0, {244, 1, 307, 48}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::Label, 5, 0, {255, 48, 275, 58}, EnvLabelStyle::Plain, "Vel"},
    {EnvPanelPart::VelAmpSlider, 0, 0, {244, 60, 308, 71}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::BoldLabel, 0, 11, {282, 47, 306, 59}, EnvLabelStyle::CentredAcross, "Amp"},
    {EnvPanelPart::RateKeyView, 0, 0, {248, 71, 311, 108}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::BoldLabel, 1, 11, {282, 118, 306, 128}, EnvLabelStyle::CentredAcross, "Rate"},
    {EnvPanelPart::LevelLamp, 0, 0, {95, 94, 104, 103}, EnvLabelStyle::Plain, nullptr},
    {EnvPanelPart::Graph, 0, 10, {0, 0, 243, 91}, EnvLabelStyle::Plain, nullptr},
}};
constexpr int s_envPanelLabelCount = 6;

// The info line's box at scale 1.
inline constexpr PixelRect s_envInfoBox{3, 116, 93, 129};

// How far down the panel's gradient a label's colour lies: its bottom over the panel's height,
// limited to 0..1.
float envLabelColourPosition(int labelBottom, int panelHeight);

// The panel's background outline: square at the top left, the three other corners rounded with a
// radius of 3.5 px. The coverage (0..1) of pixel (x, y) of a w x h panel by that outline, for the
// alpha of the background bitmap.
float envPanelCoverage(int x, int y, int w, int h);
// The squares of a w x h panel that hold every pixel the outline covers only in part: there the
// panel blends onto its parent's background, which must lie beneath it first (blended onto the
// panel's own last pixels, a corner darkens with every repaint).
std::array<PixelRect, 3> envPanelRoundedCorners(int w, int h);

}  // namespace Editor
