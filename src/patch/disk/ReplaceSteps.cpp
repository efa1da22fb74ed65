#include "patch/disk/ReplaceSteps.h"

#include <atomic>

namespace Patch {

namespace {

// Set only while no save runs: the flag keeps every other save from touching the function.
std::function<void(ReplaceStep, const std::filesystem::path&)> s_hook;
std::atomic<bool> s_bHooked{false};

}  // namespace

void setReplaceStepHook(std::function<void(ReplaceStep, const std::filesystem::path&)> hook)
{
    s_bHooked.store(false, std::memory_order_release);
    s_hook = std::move(hook);
    s_bHooked.store(static_cast<bool>(s_hook), std::memory_order_release);
}

void passReplaceStep(ReplaceStep step, const std::filesystem::path& target)
{
    if (s_bHooked.load(std::memory_order_acquire))
        s_hook(step, target);
}

}  // namespace Patch
