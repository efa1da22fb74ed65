/*
 * Derives a part's output gain target from its level and mute. A settle call jumps straight to the
 * target, while testSilent tells when a muted part has finished fading.
 */
#include "render/OutputLevelRamp.h"

#include "synth/params/PartData.h"

#include <atomic>

namespace Synth {

// Keeps pointers into the part, which must therefore outlive the ramp.
OutputLevelRamp::OutputLevelRamp(const PartData& part) : _pLevel(&part.outputLevel), _pMute(&part.mute)
{
    settle();
}

void OutputLevelRamp::settle()
{
    _current = takeTarget();
    _bSettled = 1;
}

bool OutputLevelRamp::testSilent()
{
    if (std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(*_pMute)).load(std::memory_order_relaxed) == 0)
        return false;
    _target = 0.0f;
    // A ramp resting at 1 when the mute arrives becomes unsettled here, so the fade to 0 still
    // runs.
    _bSettled = static_cast<std::uint8_t>(_bSettled != 0 && _current == 0.0f);
    return _bSettled != 0;
}

// The parameter side stores these without a lock while the audio thread renders.
float OutputLevelRamp::takeTarget()
{
    const bool bMuted =
        std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(*_pMute)).load(std::memory_order_relaxed) !=
        0;
    _target =
        bMuted ? 0.0f : std::atomic_ref<float>(const_cast<float&>(*_pLevel)).load(std::memory_order_relaxed);
    return _target;
}

}  // namespace Synth
