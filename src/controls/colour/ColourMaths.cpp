/*
 * Converts packed colours to float channels, HSV and HSL and back, and builds the mixing, shading
 * and readability functions on those conversions. Most functions split a word into its three low
 * bytes, work on them and pack the result again, which drops the top byte. The readability
 * searches generate candidate colours step by step and measure them against the least favourable
 * ground, stopping at the first that passes. No function keeps state, so results depend on the
 * arguments alone.
 */
#include "controls/colour/ColourMaths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float s_byteToUnit = 0.00392156886f;

int channel(Colour c, int i)
{
    return static_cast<int>((c >> (8 * i)) & 0xFFu);
}

Colour fromChannels(int r, int g, int b)
{
    return static_cast<Colour>(r & 0xFF) | (static_cast<Colour>(g & 0xFF) << 8) |
           (static_cast<Colour>(b & 0xFF) << 16);
}

int largestChannel(Colour c)
{
    return std::max({channel(c, 0), channel(c, 1), channel(c, 2)});
}

}  // namespace

Float4 colourToFloat4(std::uint32_t pixel)
{
    Float4 f;
    for (int i = 0; i < 4; ++i)
        f.v[i] = static_cast<float>((pixel >> (8 * i)) & 0xFFu) * s_byteToUnit;
    return f;
}

Float4 clampFloat4(Float4 c)
{
    for (float& x : c.v)
        x = std::clamp(x, 0.0f, 1.0f);
    return c;
}

std::uint32_t float4ToColour(Float4 c)
{
    std::uint32_t out = 0;
    // The cast goes through int because converting a negative float straight to unsigned is
    // undefined. Truncation makes 0.5 into 127.
    for (int i = 0; i < 4; ++i)
        out |= (static_cast<std::uint32_t>(static_cast<int>(c.v[i] * 255.0f)) & 0xFFu) << (8 * i);
    return out;
}

Float3 rgbToHsv(Colour c)
{
    const float r = static_cast<float>(channel(c, 0)) / 255.0f;
    const float g = static_cast<float>(channel(c, 1)) / 255.0f;
    const float b = static_cast<float>(channel(c, 2)) / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    const float s = mx > 0.0f ? d / mx : 0.0f;
    float h = 0.0f;
    // A grey has no spread to divide by and keeps hue 0.
    if (d > 0.0f) {
        if (r == mx) {
            h = (g - b) / d;
            // Around red the sector runs from -1 to 1; the lower half is moved to the top of the
            // circle. Magenta (1, 0, 1) gives -1, then 5, then 300 degrees.
            if (h < 0.0f)
                h += 6.0f;
        } else if (g == mx) {
            h = (b - r) / d + 2.0f;
        } else {
            h = (r - g) / d + 4.0f;
        }
        h *= 60.0f;
    }
    return {{h, s, mx}};
}

// Expects h from 0 to 360. The sector of 60 degrees decides which channel gets the full chroma c,
// which the intermediate x and which nothing; m then lifts all three so that the largest equals v.
Float3 hsvToRgb(float h, float s, float v)
{
    const float hp = h / 60.0f;
    const float c = v * s;
    const float half = hp / 2.0f;
    // Rises and falls once over two sectors: at 90 degrees hp is 1.5 and x is half of c.
    const float x = (1.0f - std::fabs(2.0f * (half - std::floor(half)) - 1.0f)) * c;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (static_cast<int>(hp)) {
    case 0:
        r = c;
        g = x;
        break;
    case 1:
        r = x;
        g = c;
        break;
    case 2:
        g = c;
        b = x;
        break;
    case 3:
        g = x;
        b = c;
        break;
    case 4:
        r = x;
        b = c;
        break;
    // Takes sector 5 and also h = 360, where x is 0 and the result is the same red as at 0.
    default:
        r = c;
        b = x;
        break;
    }
    const float m = v - c;
    return {{r + m, g + m, b + m}};
}

Colour float3ToColour(float r, float g, float b)
{
    auto byte = [](float x) {
        // Inputs must lie in 0..1: 1.0 gives 255, but 1.01 gives 258, which the mask turns into 2.
        return static_cast<int>(static_cast<unsigned>(static_cast<int>(x * 255.0f + 0.5f)) & 0xFFu);
    };
    return fromChannels(byte(r), byte(g), byte(b));
}

Colour interpolateHue(Colour a, Colour b, float t)
{
    const Float3 ha = rgbToHsv(a);
    const Float3 hb = rgbToHsv(b);
    float diff = hb.v[0] - ha.v[0];
    // From 350 to 10 degrees the difference -340 becomes 20, so the halfway hue is 0 and not 180.
    // A grey counts as hue 0, so mixing it with blue (240) passes through 300 halfway.
    if (diff > 180.0f)
        diff -= 360.0f;
    else if (diff < -180.0f)
        diff += 360.0f;
    float h = std::fmod(ha.v[0] + t * diff, 360.0f);
    // fmod keeps the sign: from 10 to 350 at t = 0.75 the hue is -5, which becomes 355.
    if (h < 0.0f)
        h += 360.0f;
    const float s = ha.v[1] + t * (hb.v[1] - ha.v[1]);
    const float v = ha.v[2] + t * (hb.v[2] - ha.v[2]);
    return packColour(hsvToRgb(h, s, v));
}

Float3 interpolateHueFloat(Float3 a, Float3 b, float t)
{
    const Colour mixed = interpolateHue(packColour(a), packColour(b), t);
    return {{static_cast<float>(channel(mixed, 0)) / 255.0f, static_cast<float>(channel(mixed, 1)) / 255.0f,
             static_cast<float>(channel(mixed, 2)) / 255.0f}};
}

Colour brightenColourBy(Colour c, int n)
{
    auto up = [n](int x) { return std::clamp(x + n, 0, 255); };
    return fromChannels(up(channel(c, 0)), up(channel(c, 1)), up(channel(c, 2)));
}

Colour mixColours(Colour a, Colour b, float t)
{
    auto mix = [t](int x, int y) {
        const float fx = static_cast<float>(x) / 255.0f;
        const float fy = static_cast<float>(y) / 255.0f;
        // Limited before the conversion, so a t outside 0..1 cannot wrap a byte. Truncation puts 0
        // and 255 at 0.5 on 127, where halfColour rounds 255 to 128.
        return static_cast<int>(255.0f * std::clamp(fx + (fy - fx) * t, 0.0f, 1.0f));
    };
    return fromChannels(mix(channel(a, 0), channel(b, 0)), mix(channel(a, 1), channel(b, 1)),
                        mix(channel(a, 2), channel(b, 2)));
}

Colour halfColour(Colour c)
{
    auto half = [](int x) { return std::min(static_cast<int>(static_cast<float>(x) * 0.5f + 0.5f), 255); };
    return fromChannels(half(channel(c, 0)), half(channel(c, 1)), half(channel(c, 2)));
}

Colour adjustColourBrightness(Colour c, float amount)
{
    if (amount == 0.0f)
        return c;
    const int m = largestChannel(c);
    int target;
    if (amount > 0.0f) {
        const int d =
            static_cast<int>(static_cast<unsigned>(static_cast<int>(amount * 255.0f + 0.5f)) & 0xFFu);
        // The step is cut to the room left below 255, so the ratio cannot push a channel over.
        // With a largest channel of 200, an amount of 0.2 adds 51 and gives 251.
        target = m + std::min(d, 255 - m);
    } else {
        const int d =
            static_cast<int>(static_cast<unsigned>(static_cast<int>(-amount * 255.0f - 0.5f)) & 0xFFu);
        target = m - std::min(d, m);
    }
    // Black has no proportions to scale and stays black.
    const float ratio = m > 0 ? static_cast<float>(target) / static_cast<float>(m) : 0.0f;
    auto scale = [ratio](int x) {
        return static_cast<int>(
            static_cast<unsigned>(static_cast<int>(static_cast<float>(x) * ratio + 0.5f)) & 0xFFu);
    };
    return fromChannels(scale(channel(c, 0)), scale(channel(c, 1)), scale(channel(c, 2)));
}

Colour scaleColour(Colour c, float amount)
{
    if (amount == 0.0f)
        return c;
    const int m = largestChannel(c);
    if (m == 0)
        return c & 0xFFFFFFu;
    // Channels are limited one by one, so a strong amount shifts the hue: (200, 100, 0) with 0.4
    // has factor 1.51 and becomes (255, 151, 0).
    const float factor = amount > 0.0f ? 1.0f + amount * 255.0f / static_cast<float>(m) : 1.0f + amount;
    auto scale = [factor](int x) {
        const int v = static_cast<int>(static_cast<float>(x) * factor + 0.5f);
        return std::clamp(v, 0, 255);
    };
    return fromChannels(scale(channel(c, 0)), scale(channel(c, 1)), scale(channel(c, 2)));
}

Colour adjustColourSaturation(Colour c, float amount)
{
    int ch[3] = {channel(c, 0), channel(c, 1), channel(c, 2)};
    int largest = 0;
    // On a tie the lower index counts as the largest and the other still moves: a grey of 100 with
    // amount 0.5 becomes (100, 50, 50).
    for (int i = 1; i < 3; ++i)
        if (ch[i] > ch[largest])
            largest = i;
    for (int i = 0; i < 3; ++i) {
        if (i == largest)
            continue;
        const float x = static_cast<float>(ch[i]);
        const float moved =
            amount > 0.0f ? x * (1.0f - amount) : x + -amount * (static_cast<float>(ch[largest]) - x);
        ch[i] = std::clamp(static_cast<int>(moved + 0.5f), 0, 255);
    }
    return fromChannels(ch[0], ch[1], ch[2]);
}

float colourValue(Colour c)
{
    return static_cast<float>(largestChannel(c)) * (1.0f / 255.0f);
}

namespace {

// Undoes the sRGB curve of each byte, then adds the channels by their share in perceived
// brightness. The weights sum to 1, so black is 0 and white 1.
double luminance(Colour c)
{
    auto linear = [](int byte) {
        const double v = byte / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(channel(c, 0)) + 0.7152 * linear(channel(c, 1)) + 0.0722 * linear(channel(c, 2));
}

double worstRatio(Colour text, std::initializer_list<Colour> grounds)
{
    // 21 is the highest ratio there is, 1.05 / 0.05, so the first ground can only lower it.
    double worst = 21.0;
    for (Colour g : grounds)
        worst = std::min(worst, contrastRatio(text, g));
    return worst;
}

}  // namespace

double contrastRatio(Colour a, Colour b)
{
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

Colour standingOut(Colour text, std::initializer_list<Colour> grounds, double ratio)
{
    if (grounds.size() == 0 || worstRatio(text, grounds) >= ratio)
        return text;
    double groundLuminance = 0.0;
    for (Colour g : grounds)
        groundLuminance += luminance(g) / static_cast<double>(grounds.size());
    // The text first moves further to the side of the grounds' average it is already on; equal
    // luminance counts as lighter.
    const bool bLighter = luminance(text) >= groundLuminance;
    // Mixing with white or black keeps the hue; 64 steps find the least change.
    auto toward = [&](Colour end, Colour& found) {
        for (int step = 1; step <= 64; ++step) {
            const Colour c = mixColours(text, end, static_cast<float>(step) / 64.0f);
            if (worstRatio(c, grounds) >= ratio) {
                found = c;
                return true;
            }
        }
        return false;
    };
    Colour found = text;
    // The second direction is tried only when the first fails. For a light text on a ground of
    // luminance 0.5, white reaches just 1.05 / 0.55 = 1.9 while black reaches 11.
    if (toward(bLighter ? 0xFFFFFFu : 0x000000u, found) || toward(bLighter ? 0x000000u : 0xFFFFFFu, found))
        return found;
    // Neither end gets there, so the better of white and black is the closest possible answer.
    return worstRatio(0xFFFFFFu, grounds) >= worstRatio(0x000000u, grounds) ? 0xFFFFFFu : 0x000000u;
}

Colour blendReadable(Colour text, Colour ground, float t, double ratio)
{
    const Colour readable = standingOut(text, {ground}, ratio);
    // Starts with the full blend and backs off by sixteenths, so the first hit is the strongest
    // dimming that still reads. If even one sixteenth is too much, the undimmed colour is
    // returned.
    for (int step = 16; step > 0; --step) {
        const Colour c = mixColours(readable, ground, t * static_cast<float>(step) / 16.0f);
        if (contrastRatio(c, ground) >= ratio)
            return c;
    }
    return readable;
}

Float3 rgbToHsl(Colour c)
{
    const Float3 hsv = rgbToHsv(c);
    const float v = hsv.v[2];
    const float l = v * (1.0f - hsv.v[1] / 2.0f);
    // Black and white would divide by zero here and get saturation 0.
    const float s = l <= 0.0f || l >= 1.0f ? 0.0f : (v - l) / std::min(l, 1.0f - l);
    return {{hsv.v[0], s, l}};
}

Colour hslColour(float h, float s, float l)
{
    const float v = l + s * std::min(l, 1.0f - l);
    const float sv = v <= 0.0f ? 0.0f : 2.0f * (1.0f - l / v);
    // The limits catch rounding just outside 0..1, which packing would otherwise wrap to the far
    // end of a byte.
    return hsvColour(h, std::clamp(sv, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f));
}

Colour readableByLightness(Colour text, std::initializer_list<Colour> grounds, double ratio, LightnessWay way)
{
    if (grounds.size() == 0 || worstRatio(text, grounds) >= ratio)
        return text;
    const Float3 hsl = rgbToHsl(text);
    // Steps of 1/512 in lightness are finer than a byte of any channel.
    constexpr int s_steps = 512;
    const int start = static_cast<int>(std::lround(hsl.v[2] * s_steps));
    Colour best = text;
    double bestRatio = worstRatio(text, grounds);
    for (int d = 1; d <= s_steps; ++d) {
        // Both sides are tried at each distance before going further out, the lighter one first,
        // so the first hit is the smallest move.
        for (int sign : {1, -1}) {
            if ((sign > 0 && way == LightnessWay::darker) || (sign < 0 && way == LightnessWay::lighter))
                continue;
            const int l = start + sign * d;
            // One side running out does not end the search, as the other may still have room.
            if (l < 0 || l > s_steps)
                continue;
            // Built from the original hue and saturation each time, so byte rounding does not add
            // up over the steps.
            const Colour c = hslColour(hsl.v[0], hsl.v[1], static_cast<float>(l) / s_steps);
            const double r = worstRatio(c, grounds);
            if (r >= ratio)
                return c;
            // Strictly greater, so the nearest of equal candidates wins, and the text itself is
            // returned when no allowed move improves on it.
            if (r > bestRatio) {
                best = c;
                bestRatio = r;
            }
        }
    }
    return best;
}
