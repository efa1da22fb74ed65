#pragma once

#include "Parameters/ParamChangeContext.h"

class ParameterBase;

// Everything other than the one bound control that wants to hear about parameter changes. It is
// registered per parameter at the root of the parameter's tree and never owned by the parameter.
class ParamGroupListener {
public:
    enum class Kind : int {
        Internal = 0,      // change flags inside the parameter model
        EditorWindow = 1,  // an editor window watching a group
        PartListRow = 2,   // the only kind told of lock changes
        PatchState = 3,
        HostBridge = 4,
        Tempo = 5,  // tempo listeners of tempo-synced parameters
    };

    virtual Kind getKind() const = 0;
    // Called synchronously on the thread that made the change; windows must be reached by posting.
    virtual void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) = 0;
    virtual void onLockChanged(ParameterBase* pParam, UpdateContext uc) {}

protected:
    ~ParamGroupListener() = default;
};
