#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"

#include <windows.h>

#include <cstdint>

namespace Editor {

// The operator's number (1 to 6) in the corner of its operator window, bound to the operator's
// "On" switch: a click switches the operator on or off, also when "On" is locked (a user's click
// overrides the lock), and the bar under the number shows the switch. The number is in the
// carrier's or the modulator's text colour by the operator's depth in the algorithm. GUI thread
// only; changes on other threads arrive through the template's posted update.
class OperatorNumberBadge : public ParamCtrlWinT<Controls::CustomWnd>, public Controls::ThemeClient
{
public:
    OperatorNumberBadge(int opIndex, Controls::BackgroundProvider* background);

    // The operator's depth (0 a carrier); repaints only when the update asks for it.
    void setDepth(std::uint8_t depth, UpdateContext uc);
    // The badge reads its theme when it paints.
    void onThemeChanged() override {}

    bool isHot() const { return _bHot; }
    std::uint8_t depth() const { return _depth; }
    const RECT& textRect() const { return _textRect; }
    const RECT& barRect() const { return _barRect; }

    // ParamUIListener: every change of the switch or its lock repaints the badge.
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    void layoutParts() override;

private:
    void paint();
    bool isOn() const;

    Controls::BackgroundProvider* _pBackground;
    std::uint8_t _opIndex;
    std::uint8_t _depth = 0;
    std::int32_t _fontSize = 90;
    RECT _textRect{};
    RECT _barRect{};
    std::uint8_t _inset = 1;
    bool _bHot = false;
};

}  // namespace Editor
