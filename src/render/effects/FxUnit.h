#pragma once

#include <cstdint>

namespace Synth {

// Base of the effect units: the part's overdrive, chorus and delay, and the engine's reverb.
class FxUnit
{
public:
    virtual ~FxUnit();

    // Makes the unit ready for a channel count and a sample rate; the option is unit-specific and
    // 0 for units without one. Runs during configuration, never while rendering.
    virtual void setup(std::int32_t channelCount, std::int32_t sampleRate, std::int32_t option = 0) = 0;
    // Whether the unit must be rendered in the next step.
    virtual bool isActive() const = 0;
    // A hook for units that want to hear of idle steps; the units so far need none.
    virtual void idle() {}
};

}  // namespace Synth
