#pragma once

#include <cstdint>

namespace Synth {

// What the block driver hands a part for one step of its render.
struct PartStepContext
{
    // The frame of the host block at which the step begins, in lanes of the step.
    std::int8_t eventOffset = 0;
    // The step falls on a control tick (the modulators' rate updates).
    bool controlTick = false;
    // Requests of the block for its first step: s_resetModSources, s_killVoices.
    std::uint8_t partFlags = 0;
    // The last step of the render: the events still queued are due in it, however late stamped.
    bool lastStep = false;

    static constexpr std::uint8_t s_resetModSources = 0x01;
    static constexpr std::uint8_t s_killVoices = 0x02;
};

}  // namespace Synth
