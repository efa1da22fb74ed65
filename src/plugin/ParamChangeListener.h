#pragma once

#include "Parameters/ParamGroupListener.h"
#include "platform/vst/VstAbi.h"

#include <mutex>
#include <vector>

class AudioEffectX;

// The plug-in's host automation bridge: an edit in the editor reaches the host as beginEdit, the
// automated value and endEdit, following the edit's gesture. A single edit sends all three; a drag
// sends beginEdit and the value at its first step, values while it continues, and the value and
// endEdit at its last step. Changes from anywhere but the editor (the host's own automation above
// all) are never echoed back.
//
// Only the user's own edits are gestures. Values that the editor's side sets while it applies a
// program, a chunk or an init patch (a load, or a part applied from a part stream, such as the
// init patch muting the parts it adds) are no move of the user's: a host would record them as
// automation and mark its project changed. They reach the host as a display update instead,
// which the owner defers to a safe point (displayUpdateDue), since such a change may come from
// inside a host call.
//
// Every beginEdit of a gesture gets its endEdit: the bridge keeps the parameters whose gesture is
// open, and the editor's close ends each of them (a host that closes the editor mid-drag would
// otherwise keep the parameter touched for ever). An end that finds its gesture already ended
// sends the value alone.
//
// Threads: edits arrive on the editor's thread (the host's GUI thread), as does the close; the
// list of open gestures has a lock of its own anyway. Lock order: _openMutex alone, never held
// while the host is called.
class ParamChangeListener : public ParamGroupListener
{
public:
    explicit ParamChangeListener(AudioEffectX& host) : _host(host) {}

    Kind getKind() const override { return Kind::HostBridge; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    // Sends endEdit for every gesture still open; for the editor's close.
    void endOpenGestures();

protected:
    ~ParamChangeListener() = default;

    // The host is to re-read the parameters' values and texts at the next safe point (idle or
    // process), never from inside the change. Any thread.
    virtual void displayUpdateDue() = 0;

private:
    // Marks the host parameter open or closed; answers whether it was open.
    bool markOpen(VstInt32 index, bool bOpen);

    AudioEffectX& _host;
    std::mutex _openMutex;
    std::vector<VstInt32> _open;
};
