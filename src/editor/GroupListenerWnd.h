#pragma once

#include "ParameterControls/ParamMessages.h"
#include "Parameters/ParamGroupListener.h"
#include "controls/base/CustomWnd.h"
#include "editor/logic/ParamWatch.h"
#include "pacing/win/WindowChanges.h"

#include <cstdint>
#include <initializer_list>

class GroupParamT;

namespace Editor {

// A panel that watches a few parameters of one group besides its bound controls: the operator
// window (its operator's "On") and the operator grid. A change made on the GUI thread reaches
// onGroupParamChange at once; those whose context says they must be posted (the host's or the
// audio side's) arrive later gathered (WindowChanges: delivered by the editor's tick however many
// they were), once for each reason among them, and only while the window exists (a panel re-reads
// everything when its window is created). Watching another group first takes the
// listener off every parameter of the old one, and so does the window object's end, so a part
// that goes after a rebind keeps no pointer back to the panel.
//
// GUI thread only, except onParamChanged, which any thread may call: off the GUI thread it only
// reads the window handle and posts.
class GroupListenerWnd : public Controls::CustomWnd, public ParamGroupListener
{
public:
    GroupListenerWnd(UINT classStyle, const char* className, int cursorId)
        : Controls::CustomWnd(classStyle, className, cursorId)
    {}
    ~GroupListenerWnd() override;

    // A change of a watched parameter on the GUI thread (null for changes gathered from other
    // threads: one or more of the watched); reason is the change's reason byte.
    virtual void onGroupParamChange(ParameterBase* pParam, std::uint8_t reason) = 0;

    // ParamGroupListener.
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;

    // A paint of this window or of one that shows its state is about to start: changes from other
    // threads that have stopped are delivered first (WindowChanges::catchUp).
    void catchUpBeforePaint() { _pendingChanges.catchUp(); }

protected:
    // Watches params of group in place of whatever was watched before (null: nothing).
    void watchParams(GroupParamT* pGroup, std::initializer_list<ParameterBase*> params)
    {
        _watch.watch(pGroup, params);
    }
    void unwatchParams() { _watch.clear(); }
    // The changes gathered from other threads, one bit for each reason among them: by default
    // onGroupParamChange(null, reason) for each.
    virtual void onGatheredChanges(std::uint32_t reasons);
    // A delivery that did only a step of its work: onGatheredChanges comes again with reason at
    // the next round of the editor's tick (WindowChanges::owe).
    void oweChange(std::uint8_t reason) { _pendingChanges.owe(PendingBits::bitOf(reason)); }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    ParamWatch _watch{*this};
    // The reasons (one bit each) of changes gathered from other threads.
    WindowChanges _pendingChanges{*this, WM_GROUP_PARAM_CHANGE,
                                  [this](std::uint32_t reasons) { onGatheredChanges(reasons); }};
};

}  // namespace Editor
