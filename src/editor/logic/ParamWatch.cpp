/*
 * Keeps one listener registered on a list of parameters of one group, and remembers both so that
 * clear() undoes exactly what watch() registered.
 */
#include "editor/logic/ParamWatch.h"

#include "Parameters/GroupParamT.h"

#include <algorithm>

namespace Editor {

void ParamWatch::watch(GroupParamT* group, std::initializer_list<ParameterBase*> params)
{
    // Order counts: the same parameters in another order are registered anew.
    if (group == _pGroup && std::equal(params.begin(), params.end(), _params.begin(), _params.end()))
        return;
    clear();
    if (group == nullptr)
        return;
    _pGroup = group;
    _params.assign(params.begin(), params.end());
    for (ParameterBase* p : _params)
        _pGroup->addParamListener(p, &_listener);
}

void ParamWatch::clear()
{
    if (_pGroup != nullptr)
        for (ParameterBase* p : _params)
            _pGroup->removeParamListener(p, &_listener);
    _pGroup = nullptr;
    _params.clear();
}

}  // namespace Editor
