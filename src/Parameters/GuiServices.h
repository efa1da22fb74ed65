#pragma once

#include <atomic>
#include <cstdint>

// Process-wide settings of the GUI toolkit that the preferences restore and every editor window
// of the process reads. Several instances' GUI threads may touch them at once (the audio thread
// never does), so each is an atomic read and written with relaxed order: a reader sees either the
// old or the new value and nothing else depends on the order.
namespace Controls {

// The user's GUI scale factor, 1.0 at load; layout sizes are multiplied by it.
float getScaleFactor();
// Stores and answers x limited to 0.5..2.0: a value not below 2.0, and a value that is not a
// number, give 2.0; a value not above 0.5 gives 0.5.
float setScaleFactor(float x);

// Which controls a wheel-direction flag governs.
enum class WheelTarget : int
{
    ValueControls = 0,  // sliders and the editor's zoom
    Lists = 1,          // lists and selectors
};

// When a flag is 1, its controls count a downward wheel turn as a positive step. Both are 1 at
// load; index them with WheelTarget.
extern std::atomic<std::uint8_t> s_wheelDownIsPositive[2];

inline bool isWheelDownPositive(WheelTarget target)
{
    return s_wheelDownIsPositive[static_cast<int>(target)].load(std::memory_order_relaxed) != 0;
}

// The way a wheel turn of delta moves a list or selector: -1 (up) or 1; no turn counts as 1.
inline int listWheelDirection(int delta)
{
    const int d = isWheelDownPositive(WheelTarget::Lists) ? -delta : delta;
    return d < 0 ? -1 : 1;
}

inline void setWheelDownPositive(WheelTarget target, bool bPositive)
{
    s_wheelDownIsPositive[static_cast<int>(target)].store(bPositive ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace Controls
