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
    // The part at `index` was removed.
    virtual void onPartRemoved(PartListAccess& source, int index, const ParamChangeContext* pContext) = 0;

protected:
    ~PartSlotsListener() = default;
};

}  // namespace Synth
