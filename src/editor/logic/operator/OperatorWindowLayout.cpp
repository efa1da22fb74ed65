#include "editor/logic/operator/OperatorWindowLayout.h"

#include "controls/drawing/ScaleMaths.h"

namespace Editor {

namespace {

using C = OperatorChild;

constexpr std::array<OperatorChildPlace, s_operatorFixedChildCount> s_fixed = {{
    {C::EnvelopePanel, 10, {48, 16, 360, 147}},
    {C::NumberBadge, 0, {2, 2, 20, 18}},
    {C::AmplitudeSlider, 0, {48, 3, 175, 14}},
    {C::FrequencyControl, 11, {2, 19, 47, 122}},
    {C::FreqModeSelector, 0, {8, 127, 41, 140}},
    {C::WaveformPicker, 0, {175, 2, 229, 15}},
    {C::DepthSlider, 0, {255, 3, 302, 14}},
    {C::FeedbackSourceSelector, 0, {304, 2, 315, 15}},
    {C::FeedbackSlider, 0, {316, 3, 363, 14}},
    {C::SyncSelector, 0, {230, 2, 253, 15}},
    {C::AmpLabel, 13, {27, 3, 48, 15}},
}};

constexpr bool fixedInOrder()
{
    for (std::size_t i = 0; i < s_fixed.size(); ++i)
        if (static_cast<std::size_t>(s_fixed[i].child) != i)
            return false;
    return true;
}
static_assert(fixedInOrder());

struct Point
{
    int x, y;
};

// The columns' origins and the origin of the row labels: in one row below the envelope panel, or
// in two rows (three sources, then two) to its right.
constexpr std::array<Point, s_modSourceColumns + 1> s_wideOrigins = {
    {{24, 167}, {96, 167}, {168, 167}, {240, 167}, {312, 167}, {2, 176}}};
constexpr std::array<Point, s_modSourceColumns + 1> s_tallOrigins = {
    {{362, 17}, {434, 17}, {506, 17}, {434, 81}, {506, 81}, {396, 90}}};

constexpr int s_sliderW = 71, s_sliderH = 20;
constexpr int s_smallW = 17, s_smallH = 11;
constexpr int s_columnLabelW = 30, s_columnLabelH = 12;
constexpr int s_sourceSelectorW = 31, s_sourceSelectorH = 13;
constexpr int s_rowLabelW = 22, s_rowLabelH = 12;
// The amplitude row's label lies one step below the pitch row's; the pitch label ends where it
// begins ("Pitch" has no descender), so neither covers the other's glyphs.
constexpr int s_rowLabelStep = 10;

constexpr PixelRect at(int x, int y, int w, int h)
{
    return {x, y, x + w, y + h};
}

constexpr const char* s_sourceNames[s_modSourceColumns] = {"LFO1", "LFO2", "Src3", "Src4", "Src5"};

}  // namespace

const std::array<OperatorChildPlace, s_operatorFixedChildCount>& operatorFixedChildren()
{
    return s_fixed;
}

ModSectionPlaces modSectionPlaces(int gridColumns)
{
    const auto& origins = gridColumns == 3 ? s_wideOrigins : s_tallOrigins;
    ModSectionPlaces out;
    for (std::size_t n = 0; n < s_modSourceColumns; ++n) {
        const int x = origins[n].x, y = origins[n].y;
        ModColumnPlaces& c = out.columns[n];
        // The small selectors sit on the top corners of the pitch row's slider and on the bottom
        // corners of the amplitude row's.
        c.polarity[0] = at(x, y, s_smallW, s_smallH);
        c.range[0] = at(x + 54, y, s_smallW, s_smallH);
        c.slider[0] = at(x, y + 1, s_sliderW, s_sliderH);
        c.polarity[1] = at(x, y + 32, s_smallW, s_smallH);
        c.range[1] = at(x + 54, y + 32, s_smallW, s_smallH);
        c.slider[1] = at(x, y + 22, s_sliderW, s_sliderH);
        c.header = n < 2 ? at(x + 20, y - 12, s_columnLabelW, s_columnLabelH)
                         : at(x + 20, y - 12, s_sourceSelectorW, s_sourceSelectorH);
    }
    const Point label = origins[s_modSourceColumns];
    out.pitchLabel = at(label.x, label.y, s_rowLabelW, s_rowLabelStep);
    out.ampLabel = at(label.x, label.y + s_rowLabelStep, s_rowLabelW, s_rowLabelH);
    return out;
}

const char* modSourceName(int column)
{
    return column >= 0 && column < s_modSourceColumns ? s_sourceNames[column] : "";
}

std::string modRowParamName(int column, bool bAmpRow, ModRowControl control)
{
    std::string name = modSourceName(column);
    name += bAmpRow ? " A.Mod" : " P.Mod";
    if (control == ModRowControl::Polarity)
        name += " Polarity";
    else if (control == ModRowControl::Range)
        name += " Range";
    return name;
}

std::array<int, 3> operatorLabelFontTenths(float s)
{
    using Controls::roundHalfAway;
    return {roundHalfAway(68.0f * s), roundHalfAway(68.0f * s), roundHalfAway(75.0f * s)};
}

}  // namespace Editor
