#pragma once

#include "ParameterControls/ParamMessages.h"
#include "ParameterControls/RandomGenerator.h"
#include "Parameters/ParamBlock.h"
#include "Parameters/ParamUIListener.h"
#include "Parameters/ParameterBase.h"
#include "Parameters/RandomSource.h"
#include "common/Assert.h"
#include "pacing/win/WindowChanges.h"
#include "platform/ui/Env.h"

#include <windows.h>

#include <utility>

// Turns a widget W (a Controls::CustomWnd descendant) into a control bound to a parameter. The
// template owns what every bound control shares: the lock, randomise and reset gestures, the way
// a user edit reaches the parameter with the editor's origin and the gesture's phase (which the
// plug-in's host bridge turns into beginEdit, automate and endEdit), and the refresh when the
// parameter changed on a thread that may not touch windows or by the host: gathered as
// WindowChanges says, delivered by the editor's one tick however fast the host automates, each
// kind of update delivered once, the value read when it is delivered. Instances add how their widget
// shows the value (update, showLock) and turns a widget change into a value (onUserEdit).
//
// Each message handler here replaces W's; "W's handling" is W::windowProc, which falls through
// to the default processing where W has no handler.
//
// Threads: everything runs on the GUI thread except postUpdate, which any thread may call; it
// reads only the window handle and marks the pending update (the tick's wake when it was idle).
template <typename W> class ParamCtrlWinT : public W, public ParamUIListener
{
public:
    template <typename... Args> explicit ParamCtrlWinT(Args&&... args) : W(std::forward<Args>(args)...) {}
    // A parameter must never call a destroyed control: unbind (and wait for notifications in
    // flight) before the widget goes.
    ~ParamCtrlWinT() override { detach(); }

    virtual void toggleLock(bool wholeBlock)
    {
        if (_pParam != nullptr)
            _pParam->setLocked(!_pParam->isLocked(), wholeBlock);
    }
    // Hooks of the instances: true when the instance handled the click itself.
    virtual bool onLeftButtonDown(UINT flags, POINT point) { return false; }
    virtual bool onLeftButtonUp(UINT flags, POINT point) { return false; }
    virtual bool onRightButtonDown(UINT flags, POINT point) { return false; }
    virtual bool onRightButtonUp(UINT flags, POINT point) { return false; }

    bool hasWindow() const override { return W::hwnd() != nullptr; }
    void postUpdate(UpdateContext uc) override
    {
        _pendingUpdates.post(W::hwnd(), PendingBits::bitOf(static_cast<unsigned>(uc.type)));
    }

    COLORREF lockColour() const { return _lockColour; }
    void setLockColour(COLORREF c) { _lockColour = c; }

protected:
    static POINT pointOf(LPARAM lParam)
    {
        return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    }

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const UINT flags = static_cast<UINT>(wParam);
        switch (msg) {
        case WM_CREATE:
            if (W::windowProc(msg, wParam, lParam) == -1)
                return -1;
            if (_bUpdateOnCreate)
                update({UpdateContext::Type::Init, false});
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(nullptr);
            if ((flags & MK_CONTROL) != 0 && (flags & MK_SHIFT) != 0) {
                toggleLock(ui::env::keyDown(VK_MENU));
                _bLockGesture = true;
                return 0;
            }
            if (!onLeftButtonDown(flags, pointOf(lParam)))
                W::windowProc(msg, wParam, lParam);
            _bLockGesture = false;
            return 0;
        case WM_LBUTTONUP:
            if ((flags & MK_CONTROL) != 0 && (flags & MK_SHIFT) != 0 && _bLockGesture) {
                _bLockGesture = false;
                return 0;
            }
            if (!onLeftButtonUp(flags, pointOf(lParam)))
                W::windowProc(msg, wParam, lParam);
            _bLockGesture = false;
            return 0;
        case WM_MBUTTONDOWN:
            SetFocus(nullptr);
            randomise(flags);
            return 0;
        case WM_RBUTTONDOWN:
            SetFocus(nullptr);
            resetOrPass(flags, wParam, lParam);
            return 0;
        case WM_RBUTTONUP:
            if (_bRightClickToWidget && !onRightButtonUp(flags, pointOf(lParam)))
                return W::defaultProc();
            return 0;
        case WM_PARAM_UPDATE:
            // An update sent to the window directly.
            update(UpdateContext::fromMessageParam(wParam));
            return TRUE;
        default:
            return W::windowProc(msg, wParam, lParam);
        }
    }

    COLORREF _lockColour = 0;
    bool _bRightClickToWidget = false;
    bool _bUpdateOnCreate = true;
    bool _bLockGesture = false;

private:
    using Scope = ParamChangeContext::Scope;

    // The kinds of update (one bit per UpdateContext::Type) gathered from other threads.
    WindowChanges _pendingUpdates{*this, WM_PARAM_UPDATE,
                                  [this](std::uint32_t types) { deliverUpdates(types); }};

    void deliverUpdates(std::uint32_t types)
    {
        // A refresh gathered with a value change is a refresh with its repaint (the editor's
        // gathered rebind asks for both): the re-read alone would take the new value in without
        // repainting, and the value change would then find nothing changed.
        constexpr std::uint32_t refresh =
            PendingBits::bitOf(static_cast<unsigned>(UpdateContext::Type::Refresh));
        constexpr std::uint32_t value =
            PendingBits::bitOf(static_cast<unsigned>(UpdateContext::Type::ValueChange));
        if ((types & refresh) != 0 && (types & value) != 0) {
            update({UpdateContext::Type::Refresh, true});
            types &= ~(refresh | value);
        }
        PendingBits::forEachBit(types,
                                [this](unsigned type) { update(UpdateContext::fromMessageParam(type)); });
    }

    static ParamChangeContext gestureContext(Scope scope, bool bIgnoreLock)
    {
        return {ParamChangeContext::Origin::Editor,
                false,
                ParamChangeContext::Reason::UserEdit,
                scope,
                bIgnoreLock,
                true,
                ParamChangeContext::Gesture::Single,
                false,
                {UpdateContext::Type::ValueChange, true}};
    }

    void randomise(UINT flags)
    {
        if (_pParam == nullptr)
            return;
        const bool alt = ui::env::keyDown(VK_MENU);
        const bool shift = (flags & MK_SHIFT) != 0;
        const bool ctrl = (flags & MK_CONTROL) != 0;
        RandomSource source(&randomGenerator, alt ? 0.5f : 1.0f, 0.5f, RandomSource::s_noLimit);
        if (ctrl && _pParam->isInMultiGroup()) {
            ParamBlock* pMultiGroup = _pParam->getMultiGroup();
            SOLVANE_ASSERT(pMultiGroup);
            const ParamChangeContext context =
                gestureContext(alt ? Scope::WholeBlock : Scope::EachOfMultiGroup, shift);
            pMultiGroup->randomiseAll(source, &context);
        } else {
            const ParamChangeContext context =
                gestureContext(alt ? Scope::WholeBlock : Scope::Single, alt ? shift : true);
            _pParam->randomise(source, &context);
        }
        update({UpdateContext::Type::ValueChange, true});
    }

    void resetOrPass(UINT flags, WPARAM wParam, LPARAM lParam)
    {
        const bool shift = (flags & MK_SHIFT) != 0;
        const bool ctrl = (flags & MK_CONTROL) != 0;
        const ParameterBase::ResetKind kind = ParameterBase::resetKindOf(ctrl, shift);
        if (!ctrl && !shift && _bRightClickToWidget) {
            if (!onRightButtonDown(flags, pointOf(lParam)))
                W::windowProc(WM_RBUTTONDOWN, wParam, lParam);
            return;
        }
        if (_pParam == nullptr)
            return;
        const bool alt = ui::env::keyDown(VK_MENU);
        const ParamChangeContext context = gestureContext(alt ? Scope::WholeBlock : Scope::Single, true);
        _pParam->reset(kind, &context);
        update({UpdateContext::Type::ValueChange, true});
    }
};
