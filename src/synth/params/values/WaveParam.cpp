/*
 * Converts between waveform code bytes, which have gaps, and the 130 consecutive choices that
 * positions and random draws use. codeOf and choiceOf undo each other over the valid codes, and
 * the other conversions go through them.
 */
#include "synth/params/values/WaveParam.h"

#include "Parameters/RandomSource.h"
#include "Parameters/ValueText.h"

#include <algorithm>

namespace Synth {

namespace {

constexpr std::uint8_t s_groups[5] = {0, 1, 2, 6, 7};
constexpr std::uint8_t s_oldCodes[8] = {0, 112, 4, 116, 12, 124, 14, 126};

}  // namespace

WaveParam::WaveParam(GroupParamT* pOwner, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, "Wave", storage, 0)
{
    initNormCache();
}

std::uint8_t WaveParam::codeOf(int choice)
{
    const int i = std::clamp(choice, 0, s_count - 1);
    // Choice 17 is family 1, group position 3 (group 6), sign 1: ((6 | 8) << 1) | 1 = 29, or 0x1D.
    return static_cast<std::uint8_t>(((s_groups[(i % 10) / 2] | (i / 10) * 8) << 1) | (i & 1));
}

int WaveParam::choiceOf(std::uint8_t code)
{
    const int family = code >> 4;
    const int group = (code >> 1) & 7;
    // Groups 3 to 5 belong to no choice and read as position 0.
    const int g = group <= 2 ? group : (group == 6 ? 3 : (group == 7 ? 4 : 0));
    return std::min(family * 10 + g * 2 + (code & 1), s_count - 1);
}

std::uint8_t WaveParam::denormalise(float n) const
{
    // Choice 64 normalises to 64 / 129; times 130 that is about 64.5, which truncates back to 64.
    return codeOf(std::min(static_cast<int>(std::max(n, 0.0f) * 130.0f), s_count - 1));
}

bool WaveParam::setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
{
    if (version < 0 || version > 2)
        return Base::setNormalisedRaw(n, pContext, version);
    setValue(s_oldCodes[std::clamp(static_cast<int>(n * 8.0f), 0, 7)]);
    // The position is recomputed because n lay on the eight-entry grid: 0.5 picks code 12, which
    // is choice 6 at position 6 / 129.
    setNormCache(normalise(getValue()));
    return true;
}

std::string WaveParam::getValueText(int) const
{
    return getWaveformName(getValue());
}

std::string WaveParam::getChoiceText(int i) const
{
    return getWaveformName(codeOf(i));
}

void WaveParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    setInt(source.randomIndex(s_count), pContext);
}

}  // namespace Synth
