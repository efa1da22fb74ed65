/*
 * Turns effect values into display text, as decibels or as a dry and wet pair.
 */
#include "Effects/FxTexts.h"

#include "Parameters/ValueText.h"

namespace FxTexts {

std::string level(float value, int style)
{
    return formatDecibelText(value, style);
}

std::string dryWet(float value, int)
{
    // Dry is derived from the rounded wet, so the two add up to 100.
    const int wet = ValueText::roundAway(static_cast<double>(value) * 100.0);
    return std::to_string(100 - wet) + ":" + std::to_string(wet);
}

}  // namespace FxTexts
