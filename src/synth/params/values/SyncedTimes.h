#pragma once

#include <string>

class RandomSource;

namespace Synth {

// What the tempo-synced times and rates of the modulators share. A synced time reads its
// normalised position n over 23 entries from the longest division down: entry i =
// min(int((1 - n) x 23), 22) is the division i of TimeDefs, and entry 22 means no time at all.
namespace SyncedTimes {

int timeIndex(float n);
// The division name of a synced time, or "0".
std::string timeText(float n);
// The length of a synced time at a tempo, 0 for entry 22.
float timeSeconds(float n, float tempo);

// A draw d in a window of width c around the current position f (in value terms, the position
// raised to the skew), shifted rather than shrunk at the ends; c of 1 or more keeps d as drawn.
float window(float d, float c, float f);

}  // namespace SyncedTimes

}  // namespace Synth
