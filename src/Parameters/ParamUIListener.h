#pragma once

#include "Parameters/ParamChangeContext.h"

#include <cstdint>

class ParameterBase;

// The one editor control bound to a parameter. The controls implement the window side; this base
// keeps the binding. Controls are touched only on the GUI thread: a change made on another thread
// reaches the control through postUpdate, which posts WM_PARAM_UPDATE to the control's window with
// UpdateContext::toMessageParam; the window's handler calls update with
// UpdateContext::fromMessageParam.
class ParamUIListener
{
public:
    virtual ~ParamUIListener();

    // Binds the control to p (null unbinds). The old parameter forgets this control only if it is
    // still bound to it; a parameter holds one control, so binding takes it from another control.
    virtual void attach(ParameterBase* p);
    virtual bool hasWindow() const = 0;
    virtual void update(UpdateContext uc) = 0;  // direct, on the GUI thread
    virtual void showLock(UpdateContext uc, ParameterBase* pParam) = 0;
    virtual void postUpdate(UpdateContext uc) = 0;  // from any thread
    virtual void onUserEdit(ParamChangeContext::Gesture gesture) = 0;

    void dispatchUpdate(bool bAsync, UpdateContext uc);

    // Unbinds and waits until no notification still in flight on another thread can call this
    // control; a control calls it first thing in its destructor.
    void detach();
    ParameterBase* getParam() const { return _pParam; }

protected:
    // What a control's onUserEdit does: set the bound parameter with the editor's edit context.
    void editParam(float n, ParamChangeContext::Gesture gesture);

    ParameterBase* _pParam = nullptr;
};
