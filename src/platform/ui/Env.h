#pragma once

#include <chrono>
#include <functional>
#include <optional>

// What the GUI asks of its surroundings, behind seams that headless tests can set: whether the
// process runs under Wine, the monotonic clock and the state of a key. GUI thread only.
namespace ui::env {

// Whether the process runs under Wine: ntdll exports "wine_get_version". Tested once per process
// and cached; an override, while set, answers instead.
bool isWine();
void setWineOverride(std::optional<bool> answer);

// The monotonic clock of gestures and timers.
std::chrono::nanoseconds now();
void setClockOverride(std::function<std::chrono::nanoseconds()> clock);

// GetKeyState(vk) < 0: the key was down when the current message was sent. Messages sent by a
// test do not change the key state, so tests answer through the override.
bool keyDown(int virtualKey);
void setKeyStateOverride(std::function<bool(int)> keyState);

}  // namespace ui::env
