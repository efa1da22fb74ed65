#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/base/Painters.h"

#include <windows.h>

#include <cstdint>

namespace Controls {

// A small on/off lamp: a square face at the left edge that glows when on, with an optional label
// to its right drawn over the parent's background. A left click or any wheel turn flips it
// (unless it is read-only) and tells the parent with WM_NOTIFY code 1; the owner reads the state
// with isOn and sets it with setOn. GUI thread only.
class LedToggle : public CustomWnd
{
public:
    // A colour argument of keepColour leaves that colour as it is.
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);

    LedToggle();

    LedToggle& setup(bool bReadOnly, std::uint8_t frameStyle, bool bGlow, const BackgroundSource& source);
    LedToggle& setColours(COLORREF background, COLORREF offFace, COLORREF onFace, COLORREF label);
    // Invalidates the face when the state changed and redraw is true.
    void setOn(bool bOn, bool bRedraw);
    bool isOn() const { return _bOn; }
    // A locked parameter's look: the lock colour in place of the background; the face is
    // repainted when the colour shown changed and redraw is true.
    void setLockedLook(bool bLocked, COLORREF lockColour, bool bRedraw);
    bool isLockedLook() const { return _background.highlighted != 0; }
    COLORREF shownBackground() const { return _background.currentBackground; }
    bool isHovered() const { return _bHovered; }
    const RECT& faceRect() const { return _faceRect; }
    const RECT& labelRect() const { return _labelRect; }

    // Sends WM_NOTIFY {this window, control id, code 1} to the parent.
    virtual void notifyParent();

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override { layoutParts(); }
    void eraseBackground(ui::Dc* dc) override;

private:
    void layoutParts() override;
    void paint();
    void flipByUser();
    // Erased first: the glow blends onto what lies under it, which must be the background, as at
    // the first paint, not the face last painted.
    void invalidateFace() { InvalidateRect(hwnd(), &_faceRect, TRUE); }
    // Draws the face with a one-pixel blurred halo; false when the glow could not be rendered.
    bool drawGlow(ui::Dc& dc, const RECT& face, COLORREF colour);

    WidgetBackground _background;
    std::uint8_t _frameStyle = 2;
    COLORREF _offColour = 0xDCDCDC;
    COLORREF _onColour = 0xDC4040;
    COLORREF _labelColour = 0xDCDCDC;
    RECT _faceRect{};
    RECT _labelRect{};
    bool _bGlow = true;
    bool _bOn = false;
    bool _bReadOnly = false;
    bool _bHovered = false;
    bool _bLabelDrawable = false;
};

}  // namespace Controls
