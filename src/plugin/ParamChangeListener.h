#pragma once

#include "Parameters/ParamGroupListener.h"

class AudioEffectX;

// The plug-in's host automation bridge: an edit in the editor reaches the host as beginEdit, the
// automated value and endEdit, following the edit's gesture. A single edit sends all three; a drag
// sends beginEdit and the value at its first step, values while it continues, and the value and
// endEdit at its last step. Changes from anywhere but the editor (the host's own automation above
// all) are never echoed back.
class ParamChangeListener : public ParamGroupListener
{
public:
    explicit ParamChangeListener(AudioEffectX& host) : _host(host) {}

    Kind getKind() const override { return Kind::HostBridge; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

protected:
    ~ParamChangeListener() = default;

private:
    AudioEffectX& _host;
};
