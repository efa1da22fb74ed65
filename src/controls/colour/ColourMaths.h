#pragma once

#include <cstdint>
#include <initializer_list>

// Colour arithmetic of the GUI. Colours are 0x00BBGGRR words (COLORREF); canvas pixels are 32-bit
// words whose bytes, lowest first, are blue, green, red, alpha. Float colours keep that byte
// order: v[0] is byte 0 of the word.

using Colour = std::uint32_t;

struct Float4
{
    float v[4];
};

struct Float3
{
    float v[3];
};

// Each byte / 255.
Float4 colourToFloat4(std::uint32_t pixel);
// Each value limited to 0..1.
Float4 clampFloat4(Float4 c);
// Each value x 255 truncated toward zero, low 8 bits kept; callers clamp first.
std::uint32_t float4ToColour(Float4 c);
constexpr Float4 zeroFloat4()
{
    return {{0.0f, 0.0f, 0.0f, 0.0f}};
}

// Hue in degrees (0 for greys), saturation and value, each of R = byte 0, G = byte 1, B = byte 2.
Float3 rgbToHsv(Colour c);
// Three float channels R, G, B.
Float3 hsvToRgb(float h, float s, float v);
// Each channel x 255 + 0.5 truncated into bytes 0, 1, 2.
Colour float3ToColour(float r, float g, float b);
inline Colour packColour(Float3 rgb)
{
    return float3ToColour(rgb.v[0], rgb.v[1], rgb.v[2]);
}
inline Colour hsvColour(float h, float s, float v)
{
    return packColour(hsvToRgb(h, s, v));
}
// Hue along the shorter way round, saturation and value linearly.
Colour interpolateHue(Colour a, Colour b, float t);
// The same for float colours (R, G, B, each 0..1), which it first packs into bytes.
Float3 interpolateHueFloat(Float3 a, Float3 b, float t);
inline Colour mixColoursHsv(Colour a, Colour b, float t)
{
    return interpolateHue(a, b, t);
}
// +n per channel, each limited to 255 (never wrapping to a dark value).
Colour brightenColourBy(Colour c, int n);
// +15 per channel; a channel of 240 or more becomes 255.
inline Colour brightenColour15(Colour c)
{
    return brightenColourBy(c, 15);
}
inline Colour brightenColour(Colour c)
{
    return brightenColour15(c);
}
// The colour t of the way from a to b, channel by channel in units of 1/255, limited to 0..1 and
// truncated back into bytes: 255 x clamp(a + (b - a) x t). t outside 0..1 goes past a or b up to the
// limits.
Colour mixColours(Colour a, Colour b, float t);
// Each channel halved, rounding half up.
Colour halfColour(Colour c);

// Moves the largest channel by |amount| x 255 (toward 255 or toward 0) and scales the others in
// proportion, so the channel ratios hold.
Colour adjustColourBrightness(Colour c, float amount);
// amount > 0 multiplies each channel by 1 + 255 x amount / (largest channel); amount < 0 by
// 1 + amount; each channel rounded and limited to 0..255 on its own. Black stays black.
Colour scaleColour(Colour c, float amount);
inline Colour shadeColour(Colour c, float amount)
{
    return scaleColour(c, amount);
}
// amount > 0 pulls the two smaller channels toward 0 by that fraction; amount < 0 pulls them
// toward the largest channel.
Colour adjustColourSaturation(Colour c, float amount);
// The largest channel / 255.
float colourValue(Colour c);

// Readability. A text stands out from its ground by the ratio of their relative luminances (each
// + 0.05, the larger over the smaller): 1 for equal colours, 21 for black on white.
double contrastRatio(Colour a, Colour b);
// What a text colour needs against its ground for small anti-aliased glyphs to show at least 3:1
// on their painted pixels: their thin strokes rarely reach the full colour.
constexpr double s_textContrast = 4.0;
// The text colour with its lightness moved, its hue kept (mixed with white or with black), just far
// enough to stand out by `ratio` from every ground given: away from the grounds' side first, and to
// the other side when that side has not room enough. Unchanged when it already stands out.
Colour standingOut(Colour text, std::initializer_list<Colour> grounds, double ratio = s_textContrast);
// HSL: hue in degrees (0 for greys), saturation and lightness 0..1.
Float3 rgbToHsl(Colour c);
Colour hslColour(float h, float s, float l);
// Which way a text's lightness may move to stand out: the nearer way, or only one.
enum class LightnessWay : std::uint8_t
{
    nearer,
    lighter,
    darker,
};
// The text colour with only its HSL lightness moved, hue and saturation kept, the least distance
// that makes it stand out by `ratio` from every ground given; unchanged when it already does. When
// no lightness the way allows is enough, the one that stands out most.
Colour readableByLightness(Colour text, std::initializer_list<Colour> grounds, double ratio,
                           LightnessWay way = LightnessWay::nearer);
// The text colour t of the way toward its ground (a dimmed or hovered look), no further than keeps
// it standing out by `ratio`; a text that does not stand out at all is first made to.
Colour blendReadable(Colour text, Colour ground, float t, double ratio = s_textContrast);
