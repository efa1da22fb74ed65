/*
 * Sets up a gliding value's record and counts its routings; a positive per-step count makes the
 * step also fill the step-level vector while the part oversamples.
 */
#include "synth/modulation/ModValueRecord.h"

#include "common/Assert.h"

namespace Synth {

// Keeps the factor's address, so later changes to it take effect without rebuilding the record.
ModValueRecord::ModValueRecord(const std::uint8_t& oversamplingFactor)
    : _pOversamplingFactor(&oversamplingFactor)
{
    for (float& value : _values)
        value = -1.0f;
}

void ModValueRecord::changeUse(bool add, int pos)
{
    SOLVANE_ASSERT(pos == s_perSample || pos == s_perStep);
    _useCounts[pos] = static_cast<std::int8_t>(_useCounts[pos] + (add ? 1 : -1));
}

int ModValueRecord::getUseCount(int pos) const
{
    SOLVANE_ASSERT(pos == s_perSample || pos == s_perStep);
    return _useCounts[pos];
}

}  // namespace Synth
