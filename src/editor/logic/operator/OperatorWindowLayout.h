#pragma once

#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <string>

// Where an operator window puts its children at scale 1, free of Windows: the fixed controls, and
// the modulation section of five sources, which sits below the envelope panel in a grid of three
// columns and to the right of it in a grid of two; and the operator parameter each row control of
// the section binds. The window only creates and moves its children from these rectangles.
namespace Editor {

// The fixed children, in creation order.
enum class OperatorChild : std::uint8_t
{
    EnvelopePanel,
    NumberBadge,
    AmplitudeSlider,
    FrequencyControl,
    FreqModeSelector,
    WaveformPicker,
    DepthSlider,
    FeedbackSourceSelector,
    FeedbackSlider,
    SyncSelector,
    AmpLabel,
};
constexpr int s_operatorFixedChildCount = 11;

struct OperatorChildPlace
{
    OperatorChild child;
    std::int32_t id;
    PixelRect rect;
};
const std::array<OperatorChildPlace, s_operatorFixedChildCount>& operatorFixedChildren();

constexpr int s_modSourceColumns = 5;

// One source's column: its pitch row (0) and amplitude row (1), each a slider with a polarity and
// a range selector on its outer corners, and the column's header above (the label "LFO1" or
// "LFO2", or the source selector of sources 3 to 5).
struct ModColumnPlaces
{
    std::array<PixelRect, 2> slider;
    std::array<PixelRect, 2> polarity;
    std::array<PixelRect, 2> range;
    PixelRect header;
};

struct ModSectionPlaces
{
    std::array<ModColumnPlaces, s_modSourceColumns> columns;
    PixelRect pitchLabel;
    PixelRect ampLabel;
};
// For a grid of three columns (windows 385 x 223) or of two (580 x 147).
ModSectionPlaces modSectionPlaces(int gridColumns);

// The name of the operator parameter a row control binds, such as "LFO1 P.Mod" or
// "Src4 A.Mod Range".
enum class ModRowControl : std::uint8_t
{
    Slider,
    Polarity,
    Range,
};
std::string modRowParamName(int column, bool bAmpRow, ModRowControl control);
// The source name of a column: "LFO1", "LFO2", "Src3", "Src4", "Src5".
const char* modSourceName(int column);

// The label fonts in tenths of a point at the global scale s: the row labels, the "Amp" label and
// the column labels.
std::array<int, 3> operatorLabelFontTenths(float s);

}  // namespace Editor
