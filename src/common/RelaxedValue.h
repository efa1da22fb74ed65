#pragma once

#include <atomic>

// A field of a run-time record that setter threads (host automation, GUI) store while the audio
// thread reads it, without a lock. Every access is a relaxed std::atomic_ref access to the plain T
// inside (an ordinary aligned load or store on x86), so a reader sees either the old or the new
// value and no access races. There is no implicit conversion to T: a read names itself with
// load(), and a `const T&` can never bind to a temporary copy in place of the field.
template <typename T> class RelaxedValue
{
public:
    constexpr RelaxedValue(T value = T{}) noexcept : _value(value) {}
    RelaxedValue(const RelaxedValue& other) noexcept : _value(other.load()) {}
    RelaxedValue& operator=(const RelaxedValue& other) noexcept
    {
        store(other.load());
        return *this;
    }
    RelaxedValue& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }

    T load() const noexcept
    {
        return std::atomic_ref<T>(const_cast<T&>(_value)).load(std::memory_order_relaxed);
    }
    void store(T value) noexcept { std::atomic_ref<T>(_value).store(value, std::memory_order_relaxed); }

    // The plain T inside, for a parameter's bound storage, which accesses it the same way.
    T* getStorage() noexcept { return &_value; }

private:
    alignas(std::atomic_ref<T>::required_alignment) T _value;
};
