/*
 * Holds the table of tempo divisions and converts between normalised values, table indices and
 * note-length texts. Stored values are read by rounding, then placed on an evenly spaced grid
 * whose points give the same index when read by truncation. The 22-entry and 23-entry forms share
 * these helpers and differ just in the entry count.
 */
#include "Effects/TimeDefs.h"

#include "DSP/DSPScalar.h"
#include "Parameters/NumberText.h"
#include "common/Assert.h"

#include <algorithm>
#include <cmath>

namespace {

struct Division {
    const char* name;
    float rate;
};

// Rates rise from entry to entry, and a normalised value selects by position, so reordering or
// inserting entries changes what existing synced values mean. A dotted entry has 2/3 of the plain
// rate, a triplet 3/2.
const Division s_divisions[TimeDefs::s_numDivisions] = {
    {"4", 0.0625f},       {"2+", 1.0f / 12.0f}, {"4t", 0.09375f},       {"2", 0.125f},         {"1+", 1.0f / 6.0f},
    {"2t", 0.1875f},      {"1", 0.25f},         {"1/2+", 1.0f / 3.0f},  {"1t", 0.375f},        {"1/2", 0.5f},
    {"1/4+", 2.0f / 3.0f}, {"1/2t", 0.75f},     {"1/4", 1.0f},          {"1/8+", 4.0f / 3.0f}, {"1/4t", 1.5f},
    {"1/8", 2.0f},        {"1/16+", 8.0f / 3.0f}, {"1/8t", 3.0f},       {"1/16", 4.0f},        {"1/32+", 16.0f / 3.0f},
    {"1/16t", 6.0f},      {"1/32", 8.0f},
};

// Whether x is the integer k, or one single-precision step above or below it.
bool isNearInteger(float x, float& k)
{
    // The one-step tolerance absorbs rounding from the tempo arithmetic, which could otherwise
    // miss an exact note length.
    k = std::round(x);
    return x == k || x == std::nextafter(k, HUGE_VALF) || x == std::nextafter(k, -HUGE_VALF);
}

// min(near(entries x), entries - 1), rounding half up.
int nearestIndex(float x, int entries)
{
    // At x = 1 the product equals the entry count, so the limit brings it back to the last index.
    return std::min(DSPScalar::roundHalfUp(static_cast<float>(entries) * x), entries - 1);
}

// x on the grid of the entries; reading the result back by truncation gives the same index.
float quantise(float x, int entries)
{
    const int i = nearestIndex(x, entries);
    const float q = static_cast<float>(i) / static_cast<float>(entries - 1);
    // Dividing by entries - 1 puts the product at i + i / (entries - 1), which truncates to i:
    // index 10 of 22 gives 10.48. The last index reaches the entry count itself and needs the
    // limit.
    const int i2 = std::min(DSPScalar::truncNonNegative(static_cast<float>(entries) * q), entries - 1);
    SOLVANE_ASSERT(i2 == i);
    return q;
}

std::string integerText(float k)
{
    return std::to_string(static_cast<long long>(k));
}

}  // namespace

const char* TimeDefs::getName(int index)
{
    SOLVANE_ASSERT(index >= 0 && index < s_numDivisions);
    return s_divisions[index].name;
}

float TimeDefs::getRate(int index)
{
    SOLVANE_ASSERT(index >= 0 && index < s_numDivisions);
    return s_divisions[index].rate;
}

int TimeDefs::index22(float x)
{
    return nearestIndex(x, 22);
}

float TimeDefs::quantise22(float x)
{
    return quantise(x, 22);
}

int TimeDefs::index23(float x)
{
    return nearestIndex(x, 23);
}

float TimeDefs::quantise23(float x)
{
    return quantise(x, 23);
}

float TimeDefs::shift22to23(float x)
{
    const int i = nearestIndex(x, 22);
    // Old index 0 becomes entry 1 at 1/22, and 23/22 truncates back to 1. An old value therefore
    // does not land on the stopped entry.
    const float q = static_cast<float>(i + 1) / 22.0f;
    const int i2 = std::min(DSPScalar::truncNonNegative(23.0f * q), 22);
    SOLVANE_ASSERT(i2 == i + 1);
    return q;
}

std::string TimeDefs::lengthText(float seconds, float tempo)
{
    // Seconds times tempo / 60 gives quarter notes, and four of them make a whole note: 0.5 s at
    // tempo 120 is 0.25.
    const float wholeNotes = seconds * tempo / 60.0f / 4.0f;
    float k = 0.0f;
    if (isNearInteger(wholeNotes, k))
        return integerText(k);
    for (int d = 2; d <= 128; d *= 2) {
        // Denominators grow, so the first match is the shortest form: 0.25 gives "1/4" at d = 4. A
        // dotted quarter, 0.375, comes out as "3/8".
        const float g = wholeNotes * static_cast<float>(d);
        if (isNearInteger(g, k))
            return integerText(k) + "/" + std::to_string(d);
        // A triplet lasts 2/3 of its plain note, so multiplying by 1.5 makes it whole: 1/6 of a
        // whole note gives 1 at d = 4, hence "1/4t".
        if (isNearInteger(1.5f * g, k))
            return integerText(k) + "/" + std::to_string(d) + "t";
    }
    return NumberText::formatFixed(wholeNotes, 6);
}
