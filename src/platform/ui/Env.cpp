/*
 * Answers what the GUI asks about its surroundings, from an override when one is set and otherwise
 * from the system. The overrides share one static object without a lock.
 */
#include "platform/ui/Env.h"

#include <windows.h>

namespace ui::env {

namespace {

struct Seams
{
    std::optional<bool> wineOverride;
    std::function<std::chrono::nanoseconds()> clock;
    std::function<bool(int)> keyState;
};

Seams& seams()
{
    static Seams s_seams;
    return s_seams;
}

bool detectWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool isWine()
{
    if (seams().wineOverride)
        return *seams().wineOverride;
    // Detection runs on the first call that finds no override, and its result outlives later
    // overrides.
    static const bool s_isWine = detectWine();
    return s_isWine;
}

void setWineOverride(std::optional<bool> answer)
{
    seams().wineOverride = answer;
}

std::chrono::nanoseconds now()
{
    if (seams().clock)
        return seams().clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void setClockOverride(std::function<std::chrono::nanoseconds()> clock)
{
    seams().clock = std::move(clock);
}

bool keyDown(int virtualKey)
{
    if (seams().keyState)
        return seams().keyState(virtualKey);
    // The high bit makes the value negative while the key is down; a toggled key that is up gives
    // 1 and counts as up.
    return GetKeyState(virtualKey) < 0;
}

void setKeyStateOverride(std::function<bool(int)> keyState)
{
    seams().keyState = std::move(keyState);
}

}  // namespace ui::env
