/*
 * Translates between a waveform code byte and the three indices the picker works on, and serves
 * its wheel, lists, layout and preview. A code is split, one of the step or choose functions
 * changes a copy of the indices, and waveformCode packs the result again. The functions keep no
 * state between calls. Bit 0 holds the sign, bits 1-3 a number code looked up in a table, and bits
 * 4-7 the family.
 */
#include "editor/logic/operator/WaveformCode.h"

#include "Parameters/ValueText.h"
#include "SIMD/CpuFeatures.h"
#include "controls/drawing/ScaleMaths.h"
#include "render/algorithm/WaveShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Editor {

namespace {

// The last valid index of the letter, number and sign, so the order must follow WaveformPart.
constexpr int s_limits[3] = {s_waveformFamilyCount - 1, s_waveformNumberCount - 1, 1};

// Whatever is neither letter nor number lands on the sign, so callers must rule out wavePreview
// first.
int& indexOf(WaveformIndices& w, int part)
{
    return part == waveLetter ? w.family : (part == waveNumber ? w.number : w.sign);
}

int wrapFamily(int family)
{
    // The remainder of a negative number is negative in C++, hence the second addition: -1 becomes
    // 12, and 13 becomes 0.
    return (family % s_waveformFamilyCount + s_waveformFamilyCount) % s_waveformFamilyCount;
}

}  // namespace

// For example 0x2D gives family 2, number code 6, which is index 3 in the table, and sign 1.
WaveformIndices splitWaveformCode(std::uint8_t code)
{
    WaveformIndices w;
    w.family = std::min(code >> 4, s_waveformFamilyCount - 1);
    const auto* found =
        std::find(s_waveformNumberCodes.begin(), s_waveformNumberCodes.end(), (code >> 1) & 7);
    w.number =
        found != s_waveformNumberCodes.end() ? static_cast<int>(found - s_waveformNumberCodes.begin()) : 0;
    w.sign = code & 1;
    return w;
}

std::uint8_t waveformCode(const WaveformIndices& w)
{
    const int family = std::clamp(w.family, 0, s_limits[0]);
    const int number = std::clamp(w.number, 0, s_limits[1]);
    // The largest result is (12 * 8 + 7) * 2 + 1 = 207, so it fits the byte.
    return static_cast<std::uint8_t>(
        (family * 8 + s_waveformNumberCodes[static_cast<std::size_t>(number)]) * 2 + (w.sign != 0 ? 1 : 0));
}

std::string waveformName(std::uint8_t code)
{
    // Splitting and packing first brings a stray code into range: 0xF6 has family 15 and the
    // unlisted number code 3, and is named as 0xC0.
    return getWaveformName(waveformCode(splitWaveformCode(code)));
}

WaveformIndices stepWaveformPart(WaveformIndices w, int part, int direction)
{
    if (part < waveLetter || part > waveSign || direction == 0)
        return w;
    // Only the direction's sign counts, so a large wheel delta still moves one step.
    const int step = direction > 0 ? 1 : -1;
    if (part == waveLetter) {
        w.family = wrapFamily(w.family + step);
        return w;
    }
    int& index = indexOf(w, part);
    index = std::clamp(index + step, 0, s_limits[part]);
    return w;
}

// Stepping indices {0, 0, 0} down with bSign wraps the sign to 1, the number to 4 and the family
// to 12. Without bSign the sign is left alone.
WaveformIndices stepWaveformOdometer(WaveformIndices w, bool bSign, int direction)
{
    if (direction == 0)
        return w;
    const int step = direction > 0 ? 1 : -1;
    // From the stepped index upward: each one that passes its end wraps and carries.
    for (int part = bSign ? waveSign : waveNumber; part >= waveLetter; --part) {
        int& index = indexOf(w, part);
        index += step;
        if (part == waveLetter) {
            index = wrapFamily(index);
            break;
        }
        // Still within its range, so nothing is carried and the higher indices stay.
        if (index >= 0 && index <= s_limits[part])
            break;
        index = index < 0 ? s_limits[part] : 0;
    }
    return w;
}

int waveformItemCount(int part)
{
    switch (part) {
    case waveLetter:
        return s_waveformFamilyCount;
    case waveNumber:
        return s_waveformNumberCount;
    case wavePreview:
        return s_waveformShapeCount;
    default:
        // The sign has no list; a count of 0 makes chooseWaveformItem refuse every item for it.
        return 0;
    }
}

WaveformIndices chooseWaveformItem(WaveformIndices w, int part, int item)
{
    if (item < 0 || item >= waveformItemCount(part))
        return w;
    if (part == waveLetter)
        w.family = item;
    else if (part == waveNumber)
        w.number = item;
    else {
        // Only the preview gets here, as the count check has turned the other parts away. Item 37
        // gives family 7 and number 2, and waveformItemOf turns them back into 37.
        w.family = item / s_waveformNumberCount;
        w.number = item % s_waveformNumberCount;
    }
    return w;
}

int waveformItemOf(const WaveformIndices& w, int part)
{
    switch (part) {
    case waveLetter:
        return w.family;
    case waveNumber:
        return w.number;
    case wavePreview:
        return w.family * s_waveformNumberCount + w.number;
    default:
        return -1;
    }
}

WaveformPickerLayout waveformPickerLayout(int clientWidth, float sx, float sy)
{
    using Controls::roundHalfAway;
    const float scale[2] = {sx, sy};
    WaveformPickerLayout l;
    l.inset = roundHalfAway(sx);
    Controls::scaleRect(l.nameBox, scale, PixelRect{0, 0, 28, 13});
    Controls::scaleRect(l.previewBox, scale, PixelRect{0, 0, 25, 13});
    // The scaled box supplies only the width; its place comes from the client's right edge.
    const int previewWidth = l.previewBox.right - l.previewBox.left;
    l.previewBox.left = clientWidth - previewWidth;
    l.previewBox.right = clientWidth;

    const PixelRect inner{l.nameBox.left + l.inset, l.nameBox.top + l.inset, l.nameBox.right - l.inset,
                          l.nameBox.bottom - l.inset};
    // The inner box is 26 wide at scale 1, running from 1 to 27, so the splits fall at 12 and 21
    // and the parts are 11, 9 and 6 wide. Neighbouring parts share a split, which leaves no gap
    // between them after rounding.
    const float width = static_cast<float>(inner.right - inner.left);
    const int split1 = roundHalfAway(static_cast<float>(inner.left) + 11.0f / 26.0f * width);
    const int split2 = roundHalfAway(static_cast<float>(inner.right) - 6.0f / 26.0f * width);
    l.parts[0] = {inner.left, inner.top, split1, inner.bottom};
    l.parts[1] = {split1, inner.top, split2, inner.bottom};
    l.parts[2] = {split2, inner.top, inner.right, inner.bottom};

    // Both glyph sides are made odd, which gives the triangle a middle pixel for its tip. At scale
    // 2 the width goes from 10 to 9, and the height from 63 / 5 = 12 to 11.
    int r = roundHalfAway(5.0f * sx);
    r -= r % 2 == 0 ? 1 : 0;
    int u = r * 7 / 5;
    u -= u % 2 == 0 ? 1 : 0;
    const PixelRect& sign = l.parts[2];
    const int left = sign.left + (sign.right - sign.left - r) / 2;
    const int top = sign.top + (sign.bottom - sign.top - u) / 2;
    l.signGlyph = {left, top, left + r, top + u};
    return l;
}

int waveformPartAt(const WaveformPickerLayout& l, int x)
{
    // Only right edges are compared, so an x left of the name box counts as the letter, and the
    // space between the boxes as the preview.
    for (int part = waveLetter; part <= waveSign; ++part)
        if (x < l.parts[static_cast<std::size_t>(part)].right)
            return part;
    return wavePreview;
}

void renderWaveformPreview(PixelCanvas& canvas, std::uint8_t code)
{
    // The curve is inset by one pixel on each side, so two pixels or fewer leave no area to draw
    // in.
    if (canvas.width <= 2 || canvas.height <= 2)
        return;
    const Synth::WaveShapeBlockFn shapeBlock = Synth::waveShapeBlock(Synth::CpuFeatures::get(0).level);
    const ShapeFunction curve = [code, shapeBlock](int mode, const Float4& x) {
        if (mode == 0)
            return Float4{{1.0f, 0.0f, 0.0f, 0.0f}};  // a curve around the middle line
        float phase[4], depth[4] = {1.0f, 1.0f, 1.0f, 1.0f}, y[4];
        for (int k = 0; k < 4; ++k)
            phase[k] = 2.0f * std::numbers::pi_v<float> * x.v[k];
        if (code == 0)
            for (int k = 0; k < 4; ++k)
                y[k] = std::sin(phase[k]);
        else
            shapeBlock(code, phase, depth, y, 4);
        Float4 out;
        // Keeps a shape that overshoots within the -1 to 1 range of the curve.
        for (int k = 0; k < 4; ++k)
            out.v[k] = std::clamp(y[k], -1.0f, 1.0f);
        return out;
    };
    const float w = static_cast<float>(canvas.width), h = static_cast<float>(canvas.height);
    canvas.renderShaded(FloatRect{1.0f, h - 1.0f, w - 1.0f, 1.0f}, curve, 0xFFFFFFFFu);
}

}  // namespace Editor
