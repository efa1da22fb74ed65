/*
 * Builds short display texts for numbers, decibel levels and waveform codes, leaving decimal
 * formatting to NumberText.
 */
#include "Parameters/ValueText.h"

#include "Parameters/NumberText.h"

#include <algorithm>
#include <cmath>

namespace ValueText {

std::string fixed(double v, int decimals, int width)
{
    std::string s = NumberText::formatFixed(v, decimals);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

int roundAway(double v)
{
    return static_cast<int>(std::lround(v));
}

std::string percent(float v, int)
{
    return std::to_string(roundAway(static_cast<double>(v) * 100.0));
}

}  // namespace ValueText

std::string formatDecibelText(float value, int textKind)
{
    // Zero is handled first because its logarithm is minus infinity, which the floor would turn
    // into -99.
    if (value == 0.0f)
        return textKind == 2 ? "off" : "-inf";
    const float d = std::max(20.0f * std::log10(value), -99.0f);
    // For example, 0.5 gives "-6.0dB" and 0.1 gives "-20dB".
    std::string s = NumberText::formatFixed(d, d > -10.0f ? 1 : 0);
    if (textKind != 2)
        s += "dB";
    return s;
}

std::string getWaveformName(std::uint8_t code)
{
    // Code 0x2D reads as family 2, pattern 6 and bit 0 set, hence "C4-".
    static constexpr char s_groupDigit[8] = {'1', '2', '3', '1', '1', '1', '4', '5'};
    std::string s;
    s += static_cast<char>('A' + (code >> 4));
    s += s_groupDigit[(code >> 1) & 7];
    s += (code & 1) != 0 ? '-' : '+';
    return s;
}
