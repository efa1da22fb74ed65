#pragma once

#include "Parameters/GroupParamT.h"
#include "Parameters/ParamUIListener.h"
#include "Parameters/ParameterBase.h"
#include "Parameters/UpdateContext.h"

namespace Editor {

// A control's full refresh (it re-reads range, steps and value, and repaints) gathered for the
// editor's tick instead of done at once. A host's part change rebinds hundreds of controls, and
// refreshing them all in the rebind's message held the host's thread for 50 to 150 ms; gathered,
// each round of the tick refreshes the controls its budget allows, each control once however often
// it was asked, reading its parameter when it is delivered, and a control about to paint once the
// senders have stopped takes its own first.
//
// GUI thread only: the bindings it reads change only there.
inline void postRefresh(ParamUIListener& control)
{
    if (!control.hasWindow() || control.getParam() == nullptr)
        return;
    // A gathered update keeps only its kind: a re-read gathered with a value change is delivered
    // as the refresh with its repaint (ParamCtrlWinT).
    control.postUpdate({UpdateContext::Type::Refresh, false});
    control.postUpdate({UpdateContext::Type::ValueChange, true});
}

// postRefresh for every control bound to a parameter of the group or of a group within it.
inline void postRefresh(const GroupParamT& group)
{
    for (ParameterBase* p : group.getParams())
        if (ParamUIListener* control = p->getUIListener())
            postRefresh(*control);
    for (const GroupParamT* g : group.getGroups())
        postRefresh(*g);
}

}  // namespace Editor
