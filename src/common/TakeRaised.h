#pragma once

#include <atomic>

// Takes the flags other threads raised in `flags` since the last take, leaving it 0. A word read
// as 0 is only read: the renders take their flags every step, and an exchange costs a locked bus
// operation. A raise that comes after the read is taken next time, as it would be had it come
// after the exchange. `order` is the exchange's (acquire when the raise publishes values).
template <typename T>
T takeRaised(std::atomic<T>& flags, std::memory_order order = std::memory_order_acquire) noexcept
{
    return flags.load(std::memory_order_relaxed) != T{} ? flags.exchange(T{}, order) : T{};
}
