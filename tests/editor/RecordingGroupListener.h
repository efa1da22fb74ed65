#pragma once
// An editor window's group listener that notes the context of every change it hears, so a test
// can read how a control made its change (reason, scope, lock override).
#include "Parameters/ParamGroupListener.h"

#include <vector>

class RecordingGroupListener : public ParamGroupListener
{
public:
    std::vector<ParamChangeContext> contexts;
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase*, const ParamChangeContext* pContext) override
    {
        contexts.push_back(*pContext);
    }
};
