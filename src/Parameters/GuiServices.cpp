#include "Parameters/GuiServices.h"

namespace Controls {

namespace {

// Constant-initialised, so it holds 1.0 before any other static constructor runs.
constinit std::atomic<float> s_scaleFactor{1.0f};

}  // namespace

constinit std::atomic<std::uint8_t> s_wheelDownIsPositive[2] = {1, 1};

float getScaleFactor()
{
    return s_scaleFactor.load(std::memory_order_relaxed);
}

float setScaleFactor(float x)
{
    // Written so that a value that is not a number fails the first test and gives 2.0.
    const float limited = !(x < 2.0f) ? 2.0f : (x <= 0.5f ? 0.5f : x);
    s_scaleFactor.store(limited, std::memory_order_relaxed);
    return limited;
}

}  // namespace Controls
