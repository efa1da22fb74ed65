#pragma once

#include <string>

// The texts of the envelope panel's info line, free of windows.
namespace Editor {

// A level as decibels: "-6.0dB" for 0.5, "-40dB" for 0.01 (one decimal above -10 dB, none below,
// never below -99 dB); mode 2 leaves out the unit. Level 0 reads "-inf", or "off" in mode 2. The
// envelope level parameters show their values with it (bipolar levels by their magnitude).
std::string formatLevelDb(float level, int mode);

// What the info line is told: the pointer's place, the loop switch and the texts of the selected
// stage and of the loop.
struct EnvelopeInfoInput
{
    bool pointerOverBar = false;
    bool pointerInGraph = false;
    bool looping = false;
    std::string stageTime;      // the selected stage's time, plain form
    std::string stageTimeLoop;  // the same in the short form shown beside the loop
    std::string loopTime;
    float level = 0.0f;  // the selected stage's level (its magnitude for bipolar envelopes)
};

struct EnvelopeInfoTexts
{
    std::string left;
    std::string right;
    bool operator==(const EnvelopeInfoTexts&) const = default;
};

// Over the loop bar with the loop on: the loop's duration alone. With the loop off or the pointer
// outside the graph: the stage's time and level. Inside the graph with the loop on: the stage's
// short time beside the loop's duration, and the level without its unit.
EnvelopeInfoTexts envelopeInfoTexts(const EnvelopeInfoInput& in);

}  // namespace Editor
