#pragma once

#include "Parameters/ParamStorage.h"
#include "Parameters/ParameterBase.h"
#include "common/Assert.h"

#include <atomic>
#include <mutex>

// A parameter with a typed value T kept by StorageT (inside the parameter or in another object).
// The kinds give the mapping between value and normalised position, the texts and randomisation.
template <typename T, typename StorageT>
class ParameterT : public ParameterBase {
public:
    using ValueType = T;
    using Storage = StorageT;

    T getValue() const { return _store.load(); }
    T getPrevValue() const { return _prevValue.load(std::memory_order_relaxed); }
    T getInitValue() const { return _initValue; }
    T getDefaultValue() const { return _defaultValue.load(std::memory_order_relaxed); }

    virtual T getMin() const = 0;
    virtual T getMax() const = 0;
    virtual void setValueAndRecache(T v)
    {
        storeAndRecache(v);
        onStored(true, nullptr);
    }
    // Stores v (previous = old value, dirty when it changed) and answers whether it changed.
    virtual bool setValue(T v)
    {
        if constexpr (StorageT::s_bChecked) {
            const T val = v;
            SOLVANE_ASSERT(val >= getMin() && val <= getMax());
        }
        PartEngineLink* pLink = _store.getLink();
        if (pLink != nullptr && pLink->isBound()) {
            std::lock_guard<std::mutex> lock(pLink->getMutex());
            return store(v, pLink);
        }
        return store(v, nullptr);
    }
    virtual T getZeroValue() const = 0;
    virtual bool setNormalisedRaw(float n, const ParamChangeContext* pContext, int version)
    {
        // Values from outside are brought into range at their entry points; the system's own calls
        // must keep to it.
        if constexpr (StorageT::s_bChecked) {
            const float nrmVal = n;
            SOLVANE_ASSERT(nrmVal >= 0.0f && nrmVal <= 1.0f);
        }
        setValue(denormalise(n));
        setNormCache(n);
        return true;
    }
    virtual T denormalise(float n) const = 0;
    virtual float normalise(T v) const = 0;

    // The typed notifying set (converters, importers): lock test, store, notification.
    void setValue(T v, const ParamChangeContext* pContext)
    {
        if (!canChange(pContext))
            return;
        const bool bChanged = storeAndRecache(v);
        takeDefaultOnLoad(pContext);
        onStored(bChanged, pContext);
        notifyChanged(bChanged, pContext);
    }

    void setInt(int i, const ParamChangeContext* pContext) override { setValue(valueFromInt(i), pContext); }
    float getNormalised() const override { return normalise(getValue()); }

    bool setNormalisedValue(float n, const ParamChangeContext* pContext, int version) override
    {
        const T before = getValue();
        setNormalisedRaw(n, pContext, version);
        takeDefaultOnLoad(pContext);
        const bool bChanged = before != getValue();
        onStored(bChanged, pContext);
        return bChanged;
    }
    bool setToDefault(const ParamChangeContext* pContext) override
    {
        const bool bChanged = storeAndRecache(getDefaultValue());
        onStored(bChanged, pContext);
        return bChanged;
    }
    bool setToInitial(const ParamChangeContext* pContext) override
    {
        const bool bChanged = storeAndRecache(_initValue);
        takeDefaultOnLoad(pContext);
        onStored(bChanged, pContext);
        return bChanged;
    }
    bool setToZero(const ParamChangeContext* pContext) override
    {
        const bool bChanged = storeAndRecache(getZeroValue());
        onStored(bChanged, pContext);
        return bChanged;
    }

protected:
    ParameterT(GroupParamT* pOwner, const char* name, typename StorageT::Arg storage, T init)
        : ParameterBase(pOwner, name), _store(storage), _prevValue(init), _initValue(init), _defaultValue(init)
    {
        _store.store(init);
    }

    // Kinds call this at the end of their constructor, once their range is known.
    void initNormCache() { setNormCache(normalise(getValue())); }

    // The value of setInt(i), and getInt's view of a value.
    virtual T valueFromInt(int i) const { return static_cast<T>(i); }

    // Every store of a value ends here: ControllingParamT tells its dependants. pContext is null
    // for setValueAndRecache, which has no context.
    virtual void onStored(bool bChanged, const ParamChangeContext* pContext) {}

    bool storeAndRecache(T v)
    {
        const bool bChanged = setValue(v);
        setNormCache(normalise(getValue()));
        return bChanged;
    }

    // A load (reason 3) makes the loaded value the parameter's default.
    void takeDefaultOnLoad(const ParamChangeContext* pContext)
    {
        if (pContext != nullptr && pContext->reason == ParamChangeContext::Reason::Load)
            _defaultValue.store(getValue(), std::memory_order_relaxed);
    }

private:
    bool store(T v, PartEngineLink* pLink)
    {
        const T old = _store.load();
        _prevValue.store(old, std::memory_order_relaxed);
        _store.store(v);
        if (old == v)
            return false;
        markDirty();
        if (pLink != nullptr)
            pLink->changed(this);
        return true;
    }

    StorageT _store;
    std::atomic<T> _prevValue;
    const T _initValue;
    std::atomic<T> _defaultValue;
};
