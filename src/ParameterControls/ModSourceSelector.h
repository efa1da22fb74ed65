#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/ChoiceSelector.h"
#include "controls/colour/ThemeClient.h"
#include "controls/lists/PopupList.h"

#include <cstdint>
#include <string>

// The compact control of a modulation-matrix row: a text field showing the row's source with a
// drop-down list of all sources, and a narrow strip at its right edge showing and cycling the
// row's polarity ("+" over "-" bipolar, "+" monopolar, "+" over "+" rectified). Bound to both
// parameters: a change of either repaints it. The source parameter is the one the template's
// gestures act on (lock, randomise). Its colours are its theme's selector face, lock colour and
// the four matrix source colours, read at each paint. All rows share one drop-down list and one adapter,
// pointed at the row that called attachPopup (every row's source has the same choices).
//
// A source parameter's first choice is "None". GUI thread only; changes on other threads arrive
// through the template's posted update.
class ModSourceSelector : public ParamCtrlWinT<Controls::CustomWnd>,
                          public Controls::PopupClient,
                          public Controls::ChoiceModel,
                          public Controls::ThemeClient
{
public:
    ModSourceSelector();
    ~ModSourceSelector() override;

    // Binding the source already bound does nothing.
    void attachParams(ParameterBase* source, ParameterBase* polarity);
    // Makes this row the one the shared list takes its colours and choices from.
    void attachPopup();
    // The theme changed: the row that owns the shared list colours it.
    void onThemeChanged() override;

    // -1 none, 0 the text area, 1 the polarity strip.
    int hoverSegment() const { return _hoverSegment; }
    bool isHoverLook() const { return _bHoverLook; }
    const RECT& textRect() const { return _textRect; }
    const RECT& stripRect() const { return _stripRect; }
    // The colours the source text and the strip's glyphs are drawn in now.
    COLORREF sourceTextColour() const;
    COLORREF glyphColour() const;
    static Controls::PopupList* sharedPopup();

    // ParamUIListener
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* who) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

    // PopupClient
    ui::Wnd* ownerWindow() override { return this; }
    Controls::ListModel* getModel(std::uint64_t key) override;
    Controls::PopupChoice onItemChosen(std::uint64_t key, int index) override;
    void onPopupClosed() override;

    // ChoiceModel over the source (the key is not used)
    int itemCount(std::uint64_t) override;
    bool isItemEnabled(std::uint64_t, int) override { return true; }
    std::string item(std::uint64_t, int index) override;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    bool onLeftButtonUp(UINT flags, POINT point) override;
    void layoutParts() override;

private:
    void onMouseMove(POINT point);
    // A right press over the selector: steps the hovered segment back, or resets with Ctrl or Shift.
    void rightPress(UINT flags);
    void step(int segment, int direction, bool bWrap);
    void openPopup();
    void applyPopupColours();
    void paint();
    bool isSourceSet() const;
    void invalidateFace() { InvalidateRect(hwnd(), nullptr, FALSE); }

    ParameterBase* _pSource = nullptr;
    ParameterBase* _pPolarity = nullptr;
    std::int16_t _fontSize = 0;
    std::int8_t _hoverSegment = -1;
    std::int8_t _pixelUnit = 1;
    RECT _textRect{};
    RECT _stripRect{};
    RECT _upperGlyphRect{};
    RECT _lowerGlyphRect{};
    bool _bPopupOwner = false;
    bool _bHoverLook = false;
    bool _bSuppressHover = false;
};
