#pragma once

#include "synth/PartList.h"

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

struct ParamChangeContext;

namespace Synth {

class Engine;
class MeterSink;
class PartParams;
class PartSlotsListener;
class PatchChangeListener;

// What both sides read of the part list.
class PartListInfo
{
public:
    virtual int getPartCount() const = 0;
    virtual int getCurrentPartIndex() const = 0;

protected:
    ~PartListInfo() = default;
};

// The part list as the patch state changes it when it applies a patch.
class PatchPartAccess : public PartListInfo
{
public:
    // The parameters of part n; when n is the part count, a part is appended first (and the
    // editor's part list is asked for its meter). At most one part is added per call.
    virtual PartParams& getOrCreate(int index, const ParamChangeContext* pContext) = 0;
    // Removes parts from the back until `count` (at least 1) remain, moving the selection off a
    // part before it goes.
    virtual void trimTo(int count, const ParamChangeContext* pContext) = 0;
    // Makes part n current and tells the editor to rebind, unless it already is current.
    virtual void select(int index, const ParamChangeContext* pContext) = 0;

protected:
    ~PatchPartAccess() = default;
};

// The part list as the editor's part list changes it. Its own changes are not reported back to it.
class PartListAccess : public PartListInfo
{
public:
    virtual void setPartListener(PartSlotsListener* pListener) = 0;
    virtual void selectFromEditor(int index) = 0;
    // Gives part n the meter of its row; answers its parameters.
    virtual PartParams& attachMeter(int index, MeterSink* pSink) = 0;
    // Appends a part with the meter of its new row and tells the patch state.
    virtual PartParams& addPartWithMeter(MeterSink* pSink) = 0;
    // Removes part n, keeping the current part current where it survives, and tells the patch
    // state.
    virtual void removePartAt(int index) = 0;
    // Frees the removed parts kept for the listener, but those in `held` (the parts its rows still
    // show). The listener's thread, once its rows have caught up with the removals it has heard of.
    virtual void releaseRemovedParts(std::span<const PartParams* const> held) = 0;

protected:
    ~PartListAccess() = default;
};

// The engine's part list as the patch state and the editor see it: the one place that keeps the
// selection, the editor's rebinding and the part list's rows in step with parts added and removed.
//
// A part removed while a part listener is set leaves the engine at once (the audio thread and the
// host no longer reach it) but stays whole until the listener releases it: the listener's rows may
// still show its parameters until its own thread has caught up, and the side that removes a part
// never waits for that thread. The part is kept after the listener was told of its removal, so a
// release never frees a part the listener has not heard has gone. Without a listener a removed part
// is destroyed at once.
class PartSlots final : public PatchPartAccess, public PartListAccess
{
public:
    explicit PartSlots(Engine& engine) : _engine(engine) {}

    int getPartCount() const override;
    int getCurrentPartIndex() const override;

    PartParams& getOrCreate(int index, const ParamChangeContext* pContext) override;
    void trimTo(int count, const ParamChangeContext* pContext) override;
    void select(int index, const ParamChangeContext* pContext) override;

    void setPartListener(PartSlotsListener* pListener) override
    {
        _pPartListener.store(pListener, std::memory_order_release);
    }
    void selectFromEditor(int index) override;
    PartParams& attachMeter(int index, MeterSink* pSink) override;
    PartParams& addPartWithMeter(MeterSink* pSink) override;
    void removePartAt(int index) override;
    void releaseRemovedParts(std::span<const PartParams* const> held) override;
    // How many removed parts are kept for the listener.
    int removedPartCount();

    // The editor's main window stores itself while its window exists (null clears it).
    void setPatchChangeListener(PatchChangeListener* pListener)
    {
        _pPatchListener.store(pListener, std::memory_order_release);
    }
    PatchChangeListener* getPatchChangeListener() const
    {
        return _pPatchListener.load(std::memory_order_acquire);
    }

private:
    void selectAndTell(int index, const ParamChangeContext* pContext);
    // Keeps a removed part for the listener that was set when it went, or destroys it.
    void keepOrDrop(PartList::Detached part, const PartSlotsListener* pListener);

    std::atomic<PatchChangeListener*> _pPatchListener{nullptr};
    std::atomic<PartSlotsListener*> _pPartListener{nullptr};
    Engine& _engine;
    // Lock order: innermost. Held only to move parts in or out of the list; they are destroyed
    // after it is released.
    std::mutex _removedMutex;
    std::vector<PartList::Detached> _removed;
};

}  // namespace Synth
