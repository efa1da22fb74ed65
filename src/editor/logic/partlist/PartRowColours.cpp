#include "editor/logic/partlist/PartRowColours.h"

#include <algorithm>

namespace Editor {

namespace {

constexpr int channel(Colour c, int i)
{
    return static_cast<int>((c >> (8 * i)) & 0xFFu);
}

constexpr Colour pack(const int v[3])
{
    return static_cast<Colour>(v[0]) | (static_cast<Colour>(v[1]) << 8) | (static_cast<Colour>(v[2]) << 16);
}

Colour brighter(Colour c, int amount)
{
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = std::min(channel(c, i) + amount, 255);
    return pack(v);
}

// a + t x (b - a) per channel, on floats 0..1, clamped, back to bytes x 255 truncated.
Colour between(Colour a, Colour b, float t)
{
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const float fa = static_cast<float>(channel(a, i)) / 255.0f;
        const float fb = static_cast<float>(channel(b, i)) / 255.0f;
        const float f = std::clamp(fa + t * (fb - fa), 0.0f, 1.0f);
        v[i] = static_cast<int>(f * 255.0f);
    }
    return pack(v);
}

// The face lifted by a tenth of the headroom of its brightest channel: the frame's light edge.
Colour lifted(Colour face)
{
    const int m = std::max({channel(face, 0), channel(face, 1), channel(face, 2)});
    const float f = m > 0 ? 255.0f / static_cast<float>(m) * 0.1f + 1.0f : 1.0f;
    int v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = std::clamp(static_cast<int>(static_cast<float>(channel(face, i)) * f + 0.5f), 0, 255);
    return pack(v);
}

}  // namespace

PartRowColours partRowColours(const ColourTheme& theme)
{
    using namespace ThemeField;
    // The accent index is read as a field of six groups: a bad index is held at the last group.
    const int group = theme.integer(accentIndex);
    PartRowColours c{};
    c.face = theme.colour(selectorFace);
    c.buttonFace = theme.colour(buttonFace);
    c.buttonText = theme.colour(buttonText);
    c.buttonTextHot = theme.colour(buttonTextHot);
    c.lock = theme.colour(lockColour);
    c.muteOn = standingOut(theme.colour(meterColour2), {c.buttonFace});
    for (int shade = 0; shade < 3; ++shade)
        c.accent[static_cast<std::size_t>(shade)] = theme.colour(accentGroup, group, shade);
    c.selectorText = standingOut(c.accent[2], {c.accent[0], c.face});
    c.selectorHighlight = brighter(c.accent[2], 15);
    c.popupText = between(c.accent[0], c.accent[2], 0.7f);
    c.labelText = theme.colour(labelTextColour);
    c.meterClipMarks = {theme.colour(meterColour1), theme.colour(meterColour2)};
    for (int i = 0; i < 5; ++i)
        c.meterBars[static_cast<std::size_t>(i)] = theme.colour(meterColours, i);
    c.currentGradient = {theme.colour(partRowCurrentGradient, 0), theme.colour(partRowCurrentGradient, 1)};
    c.gradient = {theme.colour(partRowGradient, 0), theme.colour(partRowGradient, 1)};
    c.frameLight = lifted(c.face);
    return c;
}

}  // namespace Editor
