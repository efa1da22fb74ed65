#pragma once

#include "ParameterControls/ParamCtrlWinT.h"

#include <windows.h>

// What the selectors bound to an integer choice parameter share, whatever their face shows: a
// right click goes to the selector, a lock tints the background with the lock colour, and a pick
// writes the parameter as one single-step gesture. GUI thread only.
template <typename Selector> class ParamCtrlSelectorT : public ParamCtrlWinT<Selector>
{
public:
    ParamCtrlSelectorT()
    {
        this->_lockColour = 0;
        this->_bRightClickToWidget = true;
        this->_bUpdateOnCreate = true;
    }

    void notifyParent() override
    {
        onUserEdit(ParamChangeContext::Gesture::Single);
        Selector::notifyParent();
    }

    void showLock(UpdateContext uc, ParameterBase*) override
    {
        if (this->_pParam == nullptr)
            return;
        const bool bLocked = this->_pParam->isLocked();
        this->_bBackgroundOverridden = bLocked;
        const COLORREF colour = bLocked ? this->_lockColour : this->_background;
        const bool bChanged = colour != this->_currentBackground;
        this->_currentBackground = colour;
        if (bChanged && uc.bInval && this->hwnd() != nullptr)
            InvalidateRect(this->hwnd(), nullptr, TRUE);
    }

    void onUserEdit(ParamChangeContext::Gesture) override
    {
        if (this->_pParam == nullptr)
            return;
        ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
        context.updateContext = {UpdateContext::Type::ValueChange, true};
        this->_pParam->setInt(this->getSelection(), &context);
    }
};
