#pragma once

#include "Parameters/GroupParamT.h"

// The group at the root of a tree: it keeps the group-listener lists of every parameter below it.
// Registration runs on the GUI thread while any thread (the host's audio thread during automation)
// walks the lists: each parameter's list is an immutable snapshot that registration replaces, so a
// walk never sees a list change under it and never waits.
class RootGroupParam : public GroupParamT {
public:
    using GroupParamT::GroupParamT;

    // The same listener may be added twice and is then called twice.
    void addParamListener(ParameterBase* pParam, ParamGroupListener* pListener) override;
    // Removes every occurrence; on return no walk on another thread still calls the listener.
    void removeParamListener(ParameterBase* pParam, ParamGroupListener* pListener) override;
    std::vector<ParamGroupListener*> getParamListeners(const ParameterBase* pParam) const override;
};
