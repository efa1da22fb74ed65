#pragma once

#include <initializer_list>
#include <vector>

class GroupParamT;
class ParameterBase;
class ParamGroupListener;

namespace Editor {

// A panel's listener on a few parameters of the group it shows, moved as a whole: watching
// another group first takes the listener off every parameter of the old one, so a panel rebound
// to another part or patch leaves no listener behind on a group that may go next. The panel
// rebinds before the group it watched is destroyed, and the watch never touches a group after
// it has been moved off it. GUI thread only (the group's registry does its own locking).
class ParamWatch
{
public:
    explicit ParamWatch(ParamGroupListener& listener) : _listener(listener) {}
    ~ParamWatch() { clear(); }
    ParamWatch(const ParamWatch&) = delete;
    ParamWatch& operator=(const ParamWatch&) = delete;

    // Watches params of group (null: nothing); the same group and parameters again change nothing.
    void watch(GroupParamT* group, std::initializer_list<ParameterBase*> params);
    void clear();
    GroupParamT* group() const { return _pGroup; }

private:
    ParamGroupListener& _listener;
    GroupParamT* _pGroup = nullptr;
    std::vector<ParameterBase*> _params;
};

}  // namespace Editor
