#pragma once

// The estimates of the reciprocal and the reciprocal square root in a program built with
// SOLVANE_RECIPROCAL_SEAM (see SIMD/Lanes.h): exact values times (1 + e), where the test chooses
// e within the processors' stated bound. Set it before a render, never during one.

#include <cstdint>

namespace Synth::ReciprocalSeam {

// The stated bound of both estimates' relative error.
constexpr float s_bound = 1.5f / 4096.0f;

enum class Skew : std::uint8_t
{
    High,   // e = +bound everywhere
    Low,    // e = -bound everywhere
    Mixed,  // e = +bound or -bound, by a bit of the exact value: a sign that changes from input to input
};

void setSkew(Skew skew);

}  // namespace Synth::ReciprocalSeam
