/*
 * Formats a level as decibels and picks the info line's two texts from the pointer's place and the
 * loop switch.
 */
#include "editor/logic/envelope/EnvelopeTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Editor {

std::string formatLevelDb(float level, int mode)
{
    const bool bBare = mode == 2;
    const float magnitude = std::fabs(level);
    // Zero has no finite logarithm, and a NaN would pass through the limit below, so both read as
    // silence.
    if (magnitude == 0.0f || std::isnan(magnitude))
        return bBare ? "off" : "-inf";
    const float db = std::max(20.0f * std::log10(magnitude), -99.0f);
    char text[32];
    // The decimals are chosen before rounding, so -9.97 still prints as "-10.0dB".
    std::snprintf(text, sizeof text, "%-1.*f%s", db > -10.0f ? 1 : 0, static_cast<double>(db),
                  bBare ? "" : "dB");
    return text;
}

EnvelopeInfoTexts envelopeInfoTexts(const EnvelopeInfoInput& in)
{
    if (in.pointerOverBar && in.looping)
        return {"loop: " + in.loopTime, ""};
    if (!in.looping || !in.pointerInGraph)
        return {in.stageTime, formatLevelDb(in.level, 0)};
    return {in.stageTimeLoop + "  " + in.loopTime, formatLevelDb(in.level, 2)};
}

}  // namespace Editor
