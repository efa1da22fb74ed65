#pragma once

struct ParamChangeContext;

namespace Synth {

class MeterSink;
class PartListAccess;
class PartParams;

// The editor's part list as the part slots tell it of parts added or removed, by the patch side or
// by the editor itself. Told with the patch state's lock held: it must not wait on another thread.
class PartSlotsListener
{
public:
    // A part was appended; the answer is the meter its row feeds from (or null).
    virtual MeterSink* onPartAdded(PartListAccess& source, PartParams& params,
                                   const ParamChangeContext* pContext) = 0;
    // The part at `index` was removed. True when the listener's own thread may still reach the
    // part (a row of it has shown the part): the part is then kept whole until the listener
    // releases it (PartListAccess::releaseRemovedParts). False when that thread never saw it.
    virtual bool onPartRemoved(PartListAccess& source, int index, const ParamChangeContext* pContext) = 0;

protected:
    ~PartSlotsListener() = default;
};

}  // namespace Synth
