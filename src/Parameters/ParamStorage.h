#pragma once

#include "common/Assert.h"
#include "common/RelaxedValue.h"

#include <atomic>
#include <mutex>

class ParameterBase;

// What a group offers the setters of parameters that change the structure an engine part renders
// from: with a part bound, the store and the group's change hook run under that part's mutex, so
// a render step never sees half a change.
class PartEngineLink
{
public:
    virtual bool isBound() const = 0;
    virtual std::mutex& getMutex() = 0;
    virtual void changed(ParameterBase* pParam) = 0;

protected:
    ~PartEngineLink() = default;
};

// The value kept inside the parameter. Inside values are range-checked by assertions.
template <typename T> class InsideValueT
{
public:
    static constexpr bool s_bChecked = true;
    struct Arg
    {
    };

    explicit InsideValueT(Arg = {}) {}

    T load() const { return _value.load(std::memory_order_relaxed); }
    void store(T v) { _value.store(v, std::memory_order_relaxed); }
    PartEngineLink* getLink() const { return nullptr; }

private:
    std::atomic<T> _value{};
};

// The value kept in another object (a part's run-time record) that the renderer reads as a field
// of its own; the parameter model manages it. Stores are atomic (std::atomic_ref, a plain aligned
// store on x86), so a reader on another thread that loads the field the same way (a RelaxedValue
// field, whose load() is exactly that) sees either the old or the new value and stays free of
// data races.
template <typename T> class BoundValueT
{
public:
    static constexpr bool s_bChecked = false;
    struct Arg
    {
        Arg(T* pValue_, PartEngineLink* pLink_ = nullptr) : pValue(pValue_), pLink(pLink_) {}
        Arg(RelaxedValue<T>* pValue_, PartEngineLink* pLink_ = nullptr)
            : pValue(pValue_->getStorage()), pLink(pLink_)
        {}

        T* pValue;
        PartEngineLink* pLink;
    };

    explicit BoundValueT(Arg arg) : _pValue(arg.pValue), _pLink(arg.pLink)
    {
        SOLVANE_ASSERT(_pValue != nullptr);
    }

    T load() const { return std::atomic_ref<T>(*_pValue).load(std::memory_order_relaxed); }
    void store(T v) { std::atomic_ref<T>(*_pValue).store(v, std::memory_order_relaxed); }
    PartEngineLink* getLink() const { return _pLink; }

private:
    T* _pValue;
    PartEngineLink* _pLink;
};
