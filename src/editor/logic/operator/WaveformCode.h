#pragma once

#include "controls/drawing/PixelCanvas.h"
#include "editor/logic/PixelRect.h"

#include <array>
#include <cstdint>
#include <string>

// The waveform picker's view of an operator's waveform code, free of Windows: the code split into
// a family (the letters A to M), a number (1 to 5) and a sign, the steps the picker's wheel and
// lists make on them, the picker's layout and the rendered preview of one period.
namespace Editor {

struct WaveformIndices
{
    int family = 0;  // 0..12
    int number = 0;  // 0..4, shown 1..5
    int sign = 0;    // 0 "+", 1 "-"
    bool operator==(const WaveformIndices&) const = default;
};

constexpr int s_waveformFamilyCount = 13;
constexpr int s_waveformNumberCount = 5;
// The code of each number in bits 1-3.
constexpr std::array<std::uint8_t, s_waveformNumberCount> s_waveformNumberCodes = {0, 1, 2, 6, 7};
// The families and numbers together: the preview list's items, family x 5 + number.
constexpr int s_waveformShapeCount = s_waveformFamilyCount * s_waveformNumberCount;

// A number code outside the list counts as the first number and a family past M as M, so no code
// ever reads outside a table.
WaveformIndices splitWaveformCode(std::uint8_t code);
std::uint8_t waveformCode(const WaveformIndices& indices);
// The name the picker shows, "A1+" .. "M5-", of the code as split.
std::string waveformName(std::uint8_t code);

// The picker's parts: 0 the letter, 1 the number, 2 the sign, 3 the preview.
enum WaveformPart : int
{
    waveLetter = 0,
    waveNumber = 1,
    waveSign = 2,
    wavePreview = 3,
};

// The wheel over a text part: the family wraps around, the number and the sign stop at their ends.
WaveformIndices stepWaveformPart(WaveformIndices indices, int part, int direction);
// The wheel over the preview: an odometer stepping the number (the sign with bSign), an index
// past its end wrapping and carrying into the next higher one, the family wrapping at its ends.
WaveformIndices stepWaveformOdometer(WaveformIndices indices, bool bSign, int direction);
// The code a drop-down list's item gives: a family, a number, or one of the 65 shapes (family x 5
// + number), each with the other indices as they are.
WaveformIndices chooseWaveformItem(WaveformIndices indices, int part, int item);
int waveformItemCount(int part);
// The item of the current code in a part's list.
int waveformItemOf(const WaveformIndices& indices, int part);

// The picker's boxes for a client area clientWidth wide at the scale (sx, sy): the name box (28 x
// 13 at scale 1) at the left, the preview box (25 x 13) at the right edge, the name box's three
// parts, and the sign triangle's box centred in the sign part.
struct WaveformPickerLayout
{
    int inset = 1;
    PixelRect nameBox{}, previewBox{};
    std::array<PixelRect, 3> parts{};
    PixelRect signGlyph{};
};
WaveformPickerLayout waveformPickerLayout(int clientWidth, float sx, float sy);
// The part under x (0..2 left of the right edge of that part, else the preview).
int waveformPartAt(const WaveformPickerLayout& layout, int x);

// One period of the waveform as a white mask (coverage in the alpha byte) of the given size: the
// curve of the engine's waveform function at depth 1 (code 0 the sine), filled to the middle line.
void renderWaveformPreview(PixelCanvas& canvas, std::uint8_t code);

}  // namespace Editor
