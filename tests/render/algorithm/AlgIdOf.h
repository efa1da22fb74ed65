#pragma once

#include "records/AlgID.h"

#include <cstdint>

// An algorithm's id from its number, in its plain variant unless one is named.
inline Synth::AlgID alg(int algorithm, int variant = -1)
{
    return Synth::AlgID{static_cast<std::int8_t>(algorithm), static_cast<std::int8_t>(variant)};
}
