#pragma once

#include "controls/base/AccessibleName.h"
#include "controls/base/CustomWnd.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace Controls {

// The toolkit's push, toggle and latch button. It paints its own gradient face with hover, focus
// and pressed looks, accepts Return, Space and the letters, tells its parent of a click with
// WM_COMMAND (a latch that is already on with WM_NOTIFY code 1), and names itself to assistive
// technology, a toggle with its state. GUI thread only.
class Button : public CustomWnd, public AccessibleNameSource
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    enum Mode : std::uint8_t
    {
        push = 0,
        toggle = 1,
        latch = 2
    };
    // Kind 2: a toggle that turns on stays drawn pressed while on.
    static constexpr std::uint8_t s_kindStaysPressed = 2;

    Button(std::uint8_t mode, std::uint8_t kind, bool bAccessible);

    Button& setup(std::uint8_t mode, std::uint8_t kind, bool bTakeFocus, bool bScaledFont,
                  const BackgroundSource& source);
    Button& setColours(COLORREF background, COLORREF face, COLORREF text, COLORREF textHot,
                       COLORREF textDisabled, COLORREF textOn, COLORREF faceOff);
    void setLabel(const std::string& label) { _label = label; }
    void setChecked(bool bOn, bool bRepaint);
    void enable(bool bEnable);
    void setBackgroundOverridden(bool b) { _bBackgroundOverridden = b; }

    bool isChecked() const { return _bChecked; }
    bool isPressed() const { return _bPressed; }
    bool isHovered() const { return _bHover; }
    // The pointer's press and hover end without a release here: the pointer left, or the button
    // was hidden, disabled or destroyed, or a window around it hid it (which it is not told of).
    // A toggle that stays pressed while on keeps its look.
    void letGoOfPointer();
    int fontSize() const { return _fontSize; }

    HRESULT getAccName(BSTR* name) override;

protected:
    // After a user flipped the toggle.
    virtual void onToggled() {}

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override { layoutParts(); }

private:
    bool isActive() const { return _bEnabled && IsWindowEnabled(hwnd()) != FALSE; }
    bool isOffToggle() const { return (_mode == toggle || _mode == latch) && !_bChecked; }
    void layoutParts() override;
    void release();
    void keyRelease();
    void sendCommand();
    void paint();
    void paintFace(ui::Dc& dc, const RECT& r);

    bool _bBackgroundOverridden = false;
    COLORREF _background = 0x303030;
    COLORREF _currentBackground = 0x303030;
    BackgroundSource _source;
    std::uint8_t _mode;
    std::uint8_t _kind;
    bool _bAccessible;
    std::string _label;
    COLORREF _faceColour = 0xC8B4B4;
    COLORREF _textColour = 0x080808;
    COLORREF _textHotColour = 0xBD2A17;
    COLORREF _textDisabledColour = 0x505050;
    COLORREF _textOnColour = 0x080808;
    COLORREF _faceOffColour = 0xC8B4B4;
    std::int16_t _fontSize = 75;
    bool _bPressed = false;
    bool _bChecked = false;
    bool _bTakeFocus = false;
    bool _bHover = false;
    bool _bScaledFont = true;
    bool _bEnabled = true;
};

// A static text (the system's "STATIC" class) whose background the parent's provider paints; it
// keeps its look when disabled. The text colours come from the parent's WM_CTLCOLORSTATIC.
//
// A label's rectangle may reach under a control beside it ("Mod Env" under its voice-mode box). It
// clips its siblings, so placed under them (placeUnderSiblings) it never paints over them: the
// control shows whole from its first paint, whichever of the two paints last.
class Label : public CustomWnd
{
public:
    Label() : CustomWnd(static_cast<UINT>(-1), "STATIC", 0) {}
    BackgroundProvider* pProvider = nullptr;

    // Puts the label at the bottom of its siblings' z-order; for after they are all made.
    void placeUnderSiblings();

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// The focus frame's colour: the face made lighter when the text is brighter than it, else darker.
COLORREF focusFrameColour(COLORREF face, COLORREF text);

}  // namespace Controls
