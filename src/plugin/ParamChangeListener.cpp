#include "plugin/ParamChangeListener.h"

#include "Parameters/ParameterBase.h"
#include "platform/vst/AudioEffectX.h"

void ParamChangeListener::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    if (pParam == nullptr || pContext == nullptr || pContext->origin != ParamChangeContext::Origin::Editor)
        return;
    using Gesture = ParamChangeContext::Gesture;
    const VstInt32 index = pParam->getHostIndex();
    const Gesture g = pContext->gesture;
    if (g == Gesture::Single || g == Gesture::Begin)
        _host.beginEdit(index);
    _host.callHost(audioMasterAutomate, index, 0, nullptr, pParam->getNormValue());
    if (g == Gesture::Single || g == Gesture::End)
        _host.endEdit(index);
}
