/*
 * Stores a note or a controller number as one byte and translates it to and from choice positions.
 * For notes, position and value are the same number. For controllers the byte holds the controller
 * number itself, while the normalised value, the integer view and the random draw work on
 * positions in a list built at compile time.
 */
#include "synth/params/values/NoteParam.h"

#include "Parameters/RandomSource.h"
#include "synth/params/values/ChoiceIndex.h"

#include <algorithm>
#include <array>

namespace Synth {

namespace {

const char* const s_noteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

constexpr std::array<std::uint8_t, CcNumberParam::s_count> makeCcList()
{
    std::array<std::uint8_t, CcNumberParam::s_count> list{};
    std::size_t k = 0;
    for (int n : {2, 3, 4, 9})
        list[k++] = static_cast<std::uint8_t>(n);
    for (const auto& [lo, hi] :
         {std::pair{11, 31}, std::pair{70, 83}, std::pair{85, 95}, std::pair{102, 119}})
        for (int n = lo; n <= hi; ++n)
            list[k++] = static_cast<std::uint8_t>(n);
    return list;
}

constexpr std::array<std::uint8_t, CcNumberParam::s_count> s_ccList = makeCcList();
// Guards the ranges above against s_count: too few numbers would leave a 0 in the last place, and
// too many would write past the array, which constant evaluation rejects.
static_assert(s_ccList[CcNumberParam::s_count - 1] == 119);

}  // namespace

NoteParam::NoteParam(GroupParamT* pOwner, const char* name, int init, BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::uint8_t>(init))
{
    initNormCache();
}

std::string NoteParam::noteText(int note)
{
    // The note must not be negative, or the remainder would index before the table. Note 0 gives
    // "C-2" and 127 gives "G8".
    return std::string(s_noteNames[note % 12]) + std::to_string(note / 12 - 2);
}

std::uint8_t NoteParam::denormalise(float n) const
{
    return static_cast<std::uint8_t>(choiceIndex(n, 128));
}

void NoteParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    setInt(source.randomIndex(128), pContext);
}

CcNumberParam::CcNumberParam(GroupParamT* pOwner, const char* name, int initNumber,
                             BoundValueT<std::uint8_t>::Arg storage)
    : Base(pOwner, name, storage, static_cast<std::uint8_t>(initNumber))
{
    initNormCache();
}

int CcNumberParam::getNumber(int position)
{
    return s_ccList[static_cast<std::size_t>(std::clamp(position, 0, s_count - 1))];
}

int CcNumberParam::positionOf(int number)
{
    const auto it = std::find(s_ccList.begin(), s_ccList.end(), number);
    // An answer of 0 is also the true position of CC2, so callers cannot tell the two cases apart.
    return it == s_ccList.end() ? 0 : static_cast<int>(it - s_ccList.begin());
}

float CcNumberParam::normalise(std::uint8_t v) const
{
    // Spaced by position, not by number: CC11 is at position 4 and gives 4/67, about 0.06.
    return static_cast<float>(positionOf(v)) / static_cast<float>(s_count - 1);
}

std::uint8_t CcNumberParam::denormalise(float n) const
{
    return static_cast<std::uint8_t>(getNumber(choiceIndex(n, s_count)));
}

std::uint8_t CcNumberParam::valueFromInt(int i) const
{
    return static_cast<std::uint8_t>(getNumber(i));
}

std::string CcNumberParam::getChoiceText(int i) const
{
    if (i < 0 || i >= s_count)
        return std::to_string(i);
    return "CC" + std::to_string(getNumber(i));
}

void CcNumberParam::randomiseImpl(RandomSource& source, const ParamChangeContext* pContext)
{
    int i = 0;
    // With the flag set, position 0 (CC2) is left out: a draw of 0 gives position 1 (CC3). The min
    // keeps a draw of exactly 1 inside the list.
    if (source.skipFirstChoice)
        i = 1 + std::min(static_cast<int>(source.draw() * 67.0f), 66);
    else
        i = std::min(static_cast<int>(source.draw() * 68.0f), 67);
    // The request to skip holds for one draw, so it is cleared even when it was not set.
    source.skipFirstChoice = false;
    setInt(i, pContext);
}

}  // namespace Synth
