#pragma once

#include "synth/PartList.h"

#include <atomic>
#include <functional>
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

// The part list as the patch state changes it when it applies a patch, holding its lock (the owner
// of part-count changes). An index with no place in the list is refused and logged.
class PatchPartAccess : public PartListInfo
{
public:
    // The parameters of part n; when n is the part count, a part is appended first (and the
    // editor's part list is asked for its meter). At most one part is added per call. Null, refused,
    // for an index beyond the next part or beyond the last part there may be.
    virtual PartParams* getOrCreate(int index, const ParamChangeContext* pContext) = 0;
    // Removes parts from the back until `count` (at least 1) remain, moving the selection off a
    // part before it goes.
    virtual void trimTo(int count, const ParamChangeContext* pContext) = 0;
    // Makes part n current and tells the editor to rebind, unless it already is current.
    virtual void select(int index, const ParamChangeContext* pContext) = 0;

protected:
    ~PatchPartAccess() = default;
};

// The part list as the editor's part list changes it, on its own thread. Each change takes its turn
// with the patch state's applies (PatchPartEvents::changePartsInTurn) and checks its index again
// then: a change no longer possible (a program change came first) is refused and logged. Every
// change, the editor's own included, reaches the part listener inside that turn.
class PartListAccess : public PartListInfo
{
public:
    virtual void setPartListener(PartSlotsListener* pListener) = 0;
    // Runs `action` with the part count held still (the patch state's lock). `action` must not wait
    // on another thread.
    virtual void holdingPartCount(const std::function<void()>& action) = 0;
    // The same only when the count can be held at once; answers whether `action` ran.
    virtual bool tryHoldingPartCount(const std::function<void()>& action) = 0;
    virtual void selectFromEditor(int index) = 0;
    // Gives part n the meter of its row; answers its parameters (null when there is no part n).
    // Called with the part count held still.
    virtual PartParams* attachMeter(int index, MeterSink* pSink) = 0;
    // Appends the next part with `pSink` as its meter and tells the patch state; answers its
    // parameters, or null when the list is full. The part listener hears of it as of any other.
    virtual PartParams* addPartWithMeter(MeterSink* pSink) = 0;
    // Appends part `index`, which must be the next one, and tells the patch state; answers its
    // parameters, or null when refused.
    virtual PartParams* addPartAt(int index) = 0;
    // Removes part n, keeping the current part current where it survives, and tells the patch
    // state. With `pExpected`, only while part n still is that part. Answers whether it was removed.
    virtual bool removePartAt(int index, const PartParams* pExpected) = 0;
    // Frees the removed parts kept for the listener, but those in `held` (the parts its rows still
    // show). The listener's thread, once its rows have caught up with the removals it has heard of.
    virtual void releaseRemovedParts(std::span<const PartParams* const> held) = 0;

protected:
    ~PartListAccess() = default;
};

// The engine's part list as the patch state and the editor see it: the one place that keeps the
// selection, the editor's rebinding and the part list's rows in step with parts added and removed.
//
// Threads and locks. The part count changes only inside the patch state's lock: the patch side
// calls the PatchPartAccess operations holding it, and the editor's changes take it through
// PatchPartEvents::changePartsInTurn. Lock order: the patch state's lock, then the part listener's
// own (the editor's row record), then the engine mutex, then a part's; the removed-parts mutex is
// innermost. Nothing here waits on another thread or calls the host while the patch state's lock is
// held: the listener is told by posting, the host by a deferred display update.
//
// A part removed while a part listener is set leaves the engine at once (the audio thread and the
// host no longer reach it) but stays whole until the listener releases it: the listener's rows may
// still show its parameters until its own thread has caught up, and the side that removes a part
// never waits for that thread. The part is kept after the listener was told of its removal, so a
// release never frees a part the listener has not heard has gone. Without a listener a removed part
// is destroyed at once, and so is one that the listener's thread never saw and that was never
// current (the editor binds the current part): a host stepping through programs of different part
// counts faster than the editor's tick makes and removes dozens of parts between two of its
// rounds, and destroying each costs milliseconds, which belong to the thread that made them rather
// than to one message of the editor's.
class PartSlots final : public PatchPartAccess, public PartListAccess
{
public:
    explicit PartSlots(Engine& engine) : _engine(engine) {}

    int getPartCount() const override;
    int getCurrentPartIndex() const override;

    static constexpr int s_maxParts = 4;

    PartParams* getOrCreate(int index, const ParamChangeContext* pContext) override;
    void trimTo(int count, const ParamChangeContext* pContext) override;
    void select(int index, const ParamChangeContext* pContext) override;

    void setPartListener(PartSlotsListener* pListener) override
    {
        _pPartListener.store(pListener, std::memory_order_release);
    }
    void holdingPartCount(const std::function<void()>& action) override;
    bool tryHoldingPartCount(const std::function<void()>& action) override;
    void selectFromEditor(int index) override;
    PartParams* attachMeter(int index, MeterSink* pSink) override;
    PartParams* addPartWithMeter(MeterSink* pSink) override;
    PartParams* addPartAt(int index) override;
    bool removePartAt(int index, const PartParams* pExpected) override;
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
    // Appends part `index` in the turn the caller holds, gives it *ppSink as its meter when
    // ppSink is not null, and tells the patch state; null, logged, when it is not the next part or
    // the list is full.
    PartParams* addInTurn(int index, MeterSink* const* ppSink);
    void selectAndTell(int index, const ParamChangeContext* pContext);
    // Removes part n with the count held still; false when there is no such part to remove.
    bool removeInTurn(int index, const PartParams* pExpected);
    // Tells the listener of the removal of part `index` (the detached `gone`), then keeps the part
    // for it or destroys it.
    void removed(PartList::Detached gone, int index, const ParamChangeContext* pContext);

    std::atomic<PatchChangeListener*> _pPatchListener{nullptr};
    std::atomic<PartSlotsListener*> _pPartListener{nullptr};
    Engine& _engine;
    // Lock order: innermost. Held only to move parts in or out of the list; they are destroyed
    // after it is released.
    std::mutex _removedMutex;
    std::vector<PartList::Detached> _removed;
};

}  // namespace Synth
