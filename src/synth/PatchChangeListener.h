#pragma once

struct ParamChangeContext;

namespace Synth {

// How the part slots ask the editor to rebind its controls when the current part or patch
// changed. The editor's main window stores itself in the engine's part slots while its window
// exists. Called on whatever thread applies the change; the context's bAsync is set when that
// thread may not touch windows, and the editor then posts to itself and answers once it has
// rebound.
class PatchChangeListener
{
public:
    virtual void onPatchChanged(int partIndex, const ParamChangeContext* pContext) = 0;

protected:
    ~PatchChangeListener() = default;
};

}  // namespace Synth
