#pragma once

#include <cstdint>
#include <cstring>

namespace Synth {

// Whether the part's steady batches (see SteadyBatch) still hold. A batch holds while the epoch it
// was taken in stands; the epoch moves on at the start of a sub-step when anything the batches
// copied may have changed since: something done to the voices or the plan (whoever does it calls
// invalidate), a start, a control step or a moving ramp (the sub-step says so), or another of the
// part's values the batches copied (each operator's sustain level, the pan, the unison detune).
// Every way a batch ends goes through here, so a new input of the batches has one place to join.
//
// It also counts the steps the batches took steady (one per batch and sub-step), which tells a
// test the fast path is taken, and can keep the batches from being taken at all, which gives a
// test the same render the long way.
//
// Threads: the part's, under the part mutex (its render, and its calls that change the voices).
class SteadyBatchEpoch
{
public:
    // The part values a batch copies: each operator's sustain level (0 to 5), the pan, the unison
    // detune.
    static constexpr int s_valueCount = 8;
    using Values = float[s_valueCount];

    // Something was done to the voices or the plan: no batch taken so far outlives the next
    // sub-step's check.
    void invalidate() { _bInvalid = true; }

    // A sub-step whose voices may hold begins: the epoch moves on when bBroken, after invalidate,
    // or when `values` differ from those the batches were taken with (they become those values).
    void check(bool bBroken, const Values& values)
    {
        if (bBroken || _bInvalid || std::memcmp(values, _values, sizeof _values) != 0) {
            std::memcpy(_values, values, sizeof _values);
            ++_epoch;
        }
        _bInvalid = false;
    }
    // A sub-step where no batch may hold (its voices run modulators of their own): every batch
    // ends, and the next check starts afresh.
    void endAll()
    {
        ++_epoch;
        _bInvalid = true;
    }

    std::uint64_t epoch() const { return _epoch; }
    // Taken in `epoch`: whether it still holds.
    bool holds(std::uint64_t epoch) const { return epoch == _epoch; }
    // The values of the current epoch.
    const float* values() const { return _values; }

    // Whether a batch may be taken at all (a test's switch; on by default).
    bool isAllowed() const { return _bAllowed; }
    void setAllowed(bool bAllowed)
    {
        _bAllowed = bAllowed;
        endAll();
    }

    void countStep() { ++_steadySteps; }
    std::uint64_t getSteadySteps() const { return _steadySteps; }

private:
    std::uint64_t _epoch = 1;
    bool _bInvalid = true;
    bool _bAllowed = true;
    float _values[s_valueCount] = {};
    std::uint64_t _steadySteps = 0;
};

}  // namespace Synth
