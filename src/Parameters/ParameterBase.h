#pragma once

#include "Parameters/ListenerGuard.h"
#include "Parameters/ParamChangeContext.h"
#include "Parameters/ParamGroupListener.h"
#include "common/TakeRaised.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GroupParamT;
class ParamBlock;
class ParamUIListener;
class RandomSource;

// The abstract root of every parameter: a name, a normalised (0..1) view of a typed value, a lock
// flag, at most one bound editor control, and the one notification path through which every
// change of value or lock reaches the control and the group listeners.
//
// Values and flags are written on one thread (GUI or host) and read on others (the renderer, the
// editor) without locks: every shared field is an atomic accessed with relaxed order, which costs
// nothing on x86 and lets each reader see either the old or the new value of a field.
class ParameterBase
{
public:
    enum class ResetKind : std::uint8_t
    {
        Zero = 0,
        Initial = 1,
        Default = 2
    };

    using ListenerList = std::vector<ParamGroupListener*>;

    // The reset a right click asks for: Ctrl+Shift the zero value, Shift the initial value,
    // otherwise the default.
    static constexpr ResetKind resetKindOf(bool bCtrl, bool bShift)
    {
        return bCtrl && bShift ? ResetKind::Zero : bShift ? ResetKind::Initial : ResetKind::Default;
    }

    ParameterBase(GroupParamT* pOwner, const char* name);
    virtual ~ParameterBase();
    ParameterBase(const ParameterBase&) = delete;
    ParameterBase& operator=(const ParameterBase&) = delete;

    virtual void reset(ResetKind kind, const ParamChangeContext* pContext);
    virtual std::string getValueText(int style) const = 0;
    virtual void randomise(RandomSource& source, const ParamChangeContext* pContext);
    virtual void randomiseImpl(RandomSource& source, const ParamChangeContext* pContext) = 0;
    virtual float getSliderCurve() const { return 1.0f; }
    virtual std::pair<int, int> getSteps() const { return {1, 4}; }
    virtual std::pair<int, int> getDisplayRange() const = 0;
    virtual bool isDiscrete() const = 0;
    virtual bool isSwitch() const = 0;
    virtual int getNumChoices() const = 0;
    virtual std::string getChoiceText(int i) const = 0;
    virtual bool isChoiceEnabled(int i) const { return true; }
    virtual void setInt(int i, const ParamChangeContext* pContext) = 0;
    virtual int getInt() const = 0;
    virtual void setLocked(bool bLocked, bool bWholeBlock);
    virtual bool isControlled() const { return false; }
    virtual float getNormalised() const = 0;
    // The four stores answer whether the value changed; they never notify.
    virtual bool setToInitial(const ParamChangeContext* pContext) = 0;
    virtual bool setToDefault(const ParamChangeContext* pContext) = 0;
    virtual bool setToZero(const ParamChangeContext* pContext) = 0;
    // version: the format version of a text being loaded, -1 outside loads.
    virtual bool setNormalisedValue(float n, const ParamChangeContext* pContext, int version) = 0;
    virtual bool isSameValue(float a, float b) const = 0;
    // Where a stored text puts the value: a normalised position and, for a value that no position
    // maps onto exactly, the number of float steps from the value its position maps to.
    struct StoredPosition
    {
        float normalised = 0.0f;
        int steps = 0;
    };
    virtual StoredPosition getStoredPosition() const { return {getNormValue(), 0}; }
    // Moves a value just set from its stored position by the stored steps (float values only).
    virtual void applyStoredSteps(int steps, const ParamChangeContext* pContext) {}

    // Notifying entry points.
    void notifyChanged(bool bChanged, const ParamChangeContext* pContext);
    // The host's set: a value from outside, so a value that is not finite is ignored and one
    // outside 0..1 is clamped; a locked parameter ignores the host.
    void setNormalisedFromHost(float n, bool bAsync);
    void setNormalised(float n, const ParamChangeContext* pContext, int version = -1);
    void resetToDefault(const ParamChangeContext* pContext);
    void revert(const ParamChangeContext* pContext);
    void resetToZero(const ParamChangeContext* pContext);
    bool canChange(const ParamChangeContext* pContext) const { return !isLocked() || pContext->bIgnoreLock; }
    void refreshUI(UpdateContext uc);

    // Brings a normalised value from outside (host, stored text) into 0..1; answers false for a
    // value that is not finite, which must leave the parameter as it is.
    static bool sanitiseExternal(float n, float& out);

    float getNormValue() const { return _normCache.load(std::memory_order_relaxed); }
    ParamUIListener* getUIListener() const { return _pUIListener.load(std::memory_order_acquire); }
    void setUIListener(ParamUIListener* pListener)
    {
        _pUIListener.store(pListener, std::memory_order_release);
    }

    void addListener(ParamGroupListener* pListener);
    void removeListener(ParamGroupListener* pListener);
    std::vector<ParamGroupListener*> getListeners() const;
    ParamBlock* getMultiGroup() const;
    bool isInMultiGroup() const;

    GroupParamT* getOwner() const { return _pOwner; }
    const char* getName() const { return _name; }
    int getHostIndex() const { return _hostIndex.load(std::memory_order_relaxed); }
    void setHostIndex(int index);
    bool isLocked() const { return _bLocked.load(std::memory_order_relaxed); }
    // Set by every typed store that changes the value; never cleared by the parameter model.
    bool isDirty() const { return _bDirty.load(std::memory_order_relaxed) != 0; }
    bool testAndClearDirty() { return takeRaised(_bDirty, std::memory_order_relaxed) != 0; }

    // Calls f(listener) for each group listener of this parameter, in registration order. Safe on
    // any thread while the GUI thread registers or removes listeners.
    template <typename F> void forEachGroupListener(F&& f) const
    {
        ListenerGuard::ReadSection section;
        if (const ListenerList* pList = _pGroupListeners.load())
            for (ParamGroupListener* pListener : *pList)
                f(*pListener);
    }

protected:
    void setNormCache(float n) { _normCache.store(n, std::memory_order_relaxed); }
    void markDirty() { _bDirty.store(1, std::memory_order_relaxed); }
    // Tells the group listeners that the meaning of this parameter changed with its controlling
    // parameter; during a bulk load only the model's own change flags hear of it, everyone else
    // hears of the loaded values themselves.
    void notifyControllingChange(const ParamChangeContext* pContext);
    // Updates the bound control if it has a window (inside a read section, so that a control that
    // detaches itself is not called afterwards).
    void dispatchToUI(bool bAsync, UpdateContext uc);

private:
    friend class RootGroupParam;  // publishes the listener lists

    GroupParamT* const _pOwner;
    const char* const _name;
    std::atomic<const ListenerList*> _pGroupListeners{nullptr};
    std::atomic<ParamUIListener*> _pUIListener{nullptr};
    std::atomic<float> _normCache{-1.0f};
    // Renumbered on the GUI thread when a part leaves while host calls read it.
    std::atomic<std::int16_t> _hostIndex{-1};
    std::atomic<std::uint8_t> _bDirty{1};
    std::atomic<bool> _bLocked{false};
};
