#pragma once

#include "Parameters/ParamStorage.h"
#include "Parameters/ParameterBase.h"
#include "common/Assert.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <type_traits>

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
    // A value stored as a number (an initial value, a typed or converted one) need not lie where
    // the mapping of its own position lands: 1.0 at skew 3 reads back as 0.99999994. Where one of
    // the positions next to the cached one maps onto the live value exactly, the text carries that
    // one; where none does, it carries the cached one and the float steps from the value it maps
    // to, so that a restored state plays the same samples.
    StoredPosition getStoredPosition() const override
    {
        const T v = getValue();
        const float cached = getNormValue();
        if (denormalise(cached) == v)
            return {cached, 0};
        float below = cached;
        float above = cached;
        for (int step = 0; step < s_storedNormSearch; ++step) {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, 1.0f);
            if (above <= 1.0f && denormalise(above) == v)
                return {above, 0};
            if (below >= 0.0f && denormalise(below) == v)
                return {below, 0};
        }
        if constexpr (std::is_same_v<T, float>) {
            const float reached = denormalise(cached);
            for (int steps = 1; steps <= s_maxStoredSteps; ++steps) {
                if (stepFloat(reached, steps) == v)
                    return {cached, steps};
                if (stepFloat(reached, -steps) == v)
                    return {cached, -steps};
            }
        }
        return {cached, 0};
    }
    void applyStoredSteps(int steps, const ParamChangeContext* pContext) override
    {
        if constexpr (std::is_same_v<T, float>) {
            if (steps == 0 || steps > s_maxStoredSteps || steps < -s_maxStoredSteps)
                return;
            const float v = stepFloat(getValue(), steps);
            if (v >= getMin() && v <= getMax())
                setValue(v, pContext);
        }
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
    // Positions either side of the cached one that a stored text may use in its place, and the
    // float steps it may carry beside one.
    static constexpr int s_storedNormSearch = 64;
    static constexpr int s_maxStoredSteps = 16;

    static float stepFloat(float v, int steps)
    {
        const float toward = steps > 0 ? HUGE_VALF : -HUGE_VALF;
        for (int i = 0; i < (steps > 0 ? steps : -steps); ++i)
            v = std::nextafter(v, toward);
        return v;
    }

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
