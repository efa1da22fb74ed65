#pragma once

#include <cstdint>

namespace Synth {

// A hold on the process's MTS-ESP client, one per MIDI event queue (so one per engine): the first
// hold of the process registers the client, the last one releases it. Holds are taken and dropped
// where engines are built and destroyed, possibly by several hosts' threads at once.
class MtsClientHold
{
public:
    MtsClientHold();
    ~MtsClientHold();
    MtsClientHold(const MtsClientHold&) = delete;
    MtsClientHold& operator=(const MtsClientHold&) = delete;

    // The number of live holds in the process.
    static std::int32_t s_count();
};

}  // namespace Synth
