#pragma once

#include <cstdint>

namespace Synth {

// The present segment of an envelope, as its curve kernels read it: every envelope moves from its
// start level toward a target along one of nine curves. The envelope state embeds one such record
// and uses its flags byte as its own.
struct EnvelopeSegment
{
    // Bits of `flags` that belong to the segment; the envelope owns the other bits.
    static constexpr std::uint8_t s_flagShrinking = 0x08;  // |start level| > |target|
    static constexpr std::uint8_t s_flagFalling = 0x10;    // the level difference is negative
    // Levels never go below this, so the ratio of two levels and its logarithm stay finite.
    static constexpr float s_levelFloor = 1.5258789e-05f;  // 2^-16

    // The curve types, in the order of the slope choices.
    enum class Curve : std::uint8_t
    {
        Log4,
        Log2,
        Log1,
        Lin,
        Exp1,
        Exp2,
        Exp4,
        Exp8,
        Exp16
    };
    static constexpr int s_curveCount = 9;
    // The curves one formula draws (segmentCurve): the three log curves, the line, the four
    // exponential curves, and "Exp16".
    enum class Family : std::uint8_t
    {
        Log,
        Line,
        Exp,
        Exp16
    };
    static constexpr int s_familyCount = 4;

    // Tables indexed by 2 x curve type + 1 when falling. s_curveRate and s_curveScale are
    // constants; s_curveLogCoef (2^c - 1 for the signed rate c) and s_curveExpRecip (its
    // reciprocal, 0 for "Lin") are built at module load, the reciprocals after the coefficients
    // (StartupTables.cpp).
    static const float s_curveRate[18];
    static const float s_curveScale[18];
    static const float (&s_curveLogCoef)[18];
    static const float (&s_curveExpRecip)[18];

    float startLevel = 0.0f;
    float log2Ratio = 0.0f;   // k: log2(target / start level), the exponent of "Exp16"
    float levelDelta = 0.0f;  // target - start level
    std::uint8_t flags = 0;
    std::uint8_t curveType = 0;  // 0..8, a `Curve`

    // The index of the curve tables for this segment.
    int curveIndex() const { return 2 * curveType + ((flags & s_flagFalling) != 0 ? 1 : 0); }
    Family family() const
    {
        constexpr int lin = static_cast<int>(Curve::Lin);
        constexpr int exp16 = static_cast<int>(Curve::Exp16);
        return curveType < lin     ? Family::Log
               : curveType == lin  ? Family::Line
               : curveType < exp16 ? Family::Exp
                                   : Family::Exp16;
    }
    // What the family's formula takes of this segment besides its start level: a log curve's
    // coefficient and weight, the line's level difference (as its weight), an exponential
    // curve's rate and weight, and "Exp16"'s k (as its coefficient); 0 for what it does not take.
    void familyParameters(float& coefficient, float& weight) const
    {
        const int i = curveIndex();
        coefficient = 0.0f;
        weight = 0.0f;
        switch (family()) {
        case Family::Log:
            coefficient = s_curveLogCoef[i];
            weight = s_curveScale[i] * levelDelta;
            break;
        case Family::Line:
            weight = levelDelta;
            break;
        case Family::Exp:
            coefficient = s_curveRate[i];
            weight = s_curveExpRecip[i] * levelDelta;
            break;
        case Family::Exp16:
            coefficient = log2Ratio;
            break;
        }
    }

    // Sets the segment up toward `target`: both levels are floored at 2^-16 (the start level is
    // stored back floored), then k, the level difference and the two direction bits are set.
    // Returns the new flags byte; its other bits keep their values.
    std::uint8_t setSegmentTarget(float target);

    // Fills the start-up curve tables: log coefficients from the rates, then their reciprocals.
    static void buildCurveTables(float* pLogCoef, float* pExpRecip);
};

// floor(log2 n) for n >= 2; 0 for n = 0 or 1.
std::uint32_t ilog2(std::uint32_t n);

}  // namespace Synth
