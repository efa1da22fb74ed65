#pragma once

#include "records/AlgID.h"

#include <mutex>

namespace Synth {

// What the modulator groups need of the engine part they belong to: its mutex, under which
// routing changes are made, and the use counts of the modulation sources it runs (LFO1, LFO2,
// the modulation envelope, sample-and-hold and key pressure, sources 0..3 and 8), which tell it
// which sources to compute at all.
class PartEngineAccess
{
public:
    virtual std::mutex& getMutex() = 0;
    // One use of `source` begins (bBegin) or ends; pos names the kind of user (0 for routings).
    virtual void changeSourceUse(bool bBegin, int source, int pos) = 0;
    // The part's algorithm changed (called under the mutex).
    virtual void setAlgorithm(AlgID algorithm) = 0;

    // Whether a source's uses are counted by the engine part.
    static bool isCounted(int source) { return (source >= 0 && source <= 3) || source == 8; }

protected:
    ~PartEngineAccess() = default;
};

}  // namespace Synth
