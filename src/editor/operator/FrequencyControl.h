#pragma once

#include "ParameterControls/ParamCtrlWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/Button.h"
#include "controls/colour/ThemeClient.h"
#include "controls/values/Slider.h"

#include <windows.h>

#include <cstdint>

namespace Synth {
class FreqCoarseParam;
}

namespace Editor {

// An operator's frequency in its operator window: "Freq Coarse" and "Freq Fine" are two views of
// one stored frequency whose meaning "Freq Mode" selects (a ratio to the note, semitones and
// cents, or fixed hertz). A caption names the units, a coarse and a fine vertical slider set the
// two parts, and a value box shows the whole frequency as text; a click on the box opens the
// shared numeric in-place edit, whose number (a ratio or hertz) is stored, limited to the mode's
// range, when the edit ends by Enter, Tab or a loss of focus. Slider gestures reach the host with
// their begin, continue and end phases.
//
// The template's parameter is "Freq Coarse": its lock is the control's lock. GUI thread only;
// changes on other threads arrive through the template's posted update.
class FrequencyControl : public ParamCtrlWinT<Controls::CustomWnd>, public Controls::ThemeClient
{
public:
    static constexpr UINT s_coarseId = 10;
    static constexpr UINT s_fineId = 11;
    static constexpr UINT s_editId = 12;
    static constexpr std::uint8_t s_noMode = 255;

    explicit FrequencyControl(Controls::BackgroundProvider* background);
    ~FrequencyControl() override;

    // Binds both parameters to this control (and unbinds the pair bound before).
    void bind(Synth::FreqCoarseParam* coarse, ParameterBase* fine);
    void setDimmed(bool bDimmed);
    void setCaptionColour(COLORREF c) { _captionColour = c; }
    void onThemeChanged() override;

    // ParamUIListener
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture gesture) override { commitSliders(gesture); }

    Controls::Slider& coarseSlider() { return _coarse; }
    Controls::Slider& fineSlider() { return _fine; }
    Controls::Label& caption() { return _caption; }
    const RECT& valueBox() const { return _valueBox; }
    std::uint8_t shownMode() const { return _shownMode; }
    bool isEditing() const { return _bEditing; }

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;

private:
    int mode() const;
    void create();
    void place(bool bCreating);
    void applyColours();
    void commitSliders(ParamChangeContext::Gesture gesture);
    void onSliderNotify(UINT id, int reason);
    void onContextReset(UINT flags, POINT point);
    void openEdit();
    void onFocus(HWND previous);
    void onEditDestroyed();
    bool ownsEdit() const;
    void cancelEdit();
    LRESULT onCtlColour(HDC dc, HWND child);
    void paint();
    HFONT parentFont() const;

    Synth::FreqCoarseParam* _pCoarse = nullptr;
    ParameterBase* _pFine = nullptr;
    Controls::BackgroundProvider* _pBackground;
    Controls::Label _caption;
    Controls::Slider _coarse;
    Controls::Slider _fine;
    RECT _valueBox{};
    COLORREF _captionColour = 0xDCDCDC;
    std::uint8_t _inset = 1;
    std::uint8_t _shownMode = s_noMode;
    bool _bEditing = false;
};

}  // namespace Editor
