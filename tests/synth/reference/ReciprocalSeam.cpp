#include "ReciprocalSeam.h"

#include <atomic>
#include <cstring>

namespace Synth::ReciprocalSeam {

namespace {

// Read by every estimate of a render, which may run on another thread than the test's.
std::atomic<Skew> s_skew{Skew::High};

}  // namespace

void setSkew(Skew skew)
{
    s_skew.store(skew, std::memory_order_relaxed);
}

float errorFor(float exact)
{
    switch (s_skew.load(std::memory_order_relaxed)) {
    case Skew::High:
        return s_bound;
    case Skew::Low:
        return -s_bound;
    case Skew::Mixed:
        break;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &exact, sizeof bits);
    // A bit that 12-bit estimates of nearby inputs share only in runs, as a real table's errors do.
    return (bits & 0x800u) != 0 ? s_bound : -s_bound;
}

}  // namespace Synth::ReciprocalSeam
