#include "plugin/ParamChangeListener.h"

#include "Parameters/ParameterBase.h"
#include "platform/vst/AudioEffectX.h"

#include <algorithm>

namespace {

// A value set from stored text or a part stream: what a program, a chunk or an init patch brings.
bool isLoadedValue(const ParamChangeContext& context)
{
    using Reason = ParamChangeContext::Reason;
    return context.reason == Reason::Load || context.reason == Reason::SystemUpdate;
}

}  // namespace

void ParamChangeListener::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    if (pParam == nullptr || pContext == nullptr || pContext->origin != ParamChangeContext::Origin::Editor)
        return;
    if (isLoadedValue(*pContext)) {
        displayUpdateDue();
        return;
    }
    using Gesture = ParamChangeContext::Gesture;
    const VstInt32 index = pParam->getHostIndex();
    const Gesture g = pContext->gesture;
    // A step of a gesture that the editor's close already ended opens it again, so that its own end
    // has a beginning.
    const bool bBegins =
        g == Gesture::Single || ((g == Gesture::Begin || g == Gesture::Continue) && !markOpen(index, true));
    bool bEnds = g == Gesture::Single;
    if (g == Gesture::End)
        bEnds = markOpen(index, false);
    if (bBegins)
        _host.beginEdit(index);
    _host.callHost(audioMasterAutomate, index, 0, nullptr, pParam->getNormValue());
    if (bEnds)
        _host.endEdit(index);
}

void ParamChangeListener::endOpenGestures()
{
    std::vector<VstInt32> open;
    {
        std::lock_guard<std::mutex> lock(_openMutex);
        open.swap(_open);
    }
    for (const VstInt32 index : open)
        _host.endEdit(index);
}

bool ParamChangeListener::markOpen(VstInt32 index, bool bOpen)
{
    std::lock_guard<std::mutex> lock(_openMutex);
    const auto found = std::find(_open.begin(), _open.end(), index);
    const bool bWas = found != _open.end();
    if (bWas && !bOpen)
        _open.erase(found);
    else if (!bWas && bOpen)
        _open.push_back(index);
    return bWas;
}
