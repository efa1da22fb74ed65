#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/values/Slider.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Controls {

// A slider (child window, id 10) with its value as text beside, above or below it. The composite
// passes the slider's notifications on to its own parent as its own (same code and reason, its
// own window and id) and repaints the text, which getValueText supplies (the slider's integer by
// default; a bound slider shows its parameter's text). Registered as "Controls::SliderAndText",
// so dialog templates can place it by class name. GUI thread only.
class SliderAndText : public CustomWnd
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    static constexpr UINT s_sliderId = 10;

    // Repaint modes of setNormValue.
    enum class Repaint : int
    {
        Text = 0,   // the text, when the value changed
        Whole = 1,  // the whole composite
        None = 2,
    };

    SliderAndText();

    // Placement: 0..7 clockwise from the upper left (3 right, 7 left; 1 above and 5 below).
    // Alignment: 0 left, 1 centred, otherwise right.
    SliderAndText& setLayout(int orientation, int thickness, int sliderLength, int textWidth, int textOffset,
                             int placement, int alignment, const BackgroundSource& background, bool bScaled);
    void setBackground(const BackgroundSource& background);
    SliderAndText& setColours(COLORREF sliderBackground, COLORREF fillColour, COLORREF trackColour,
                              COLORREF barColourA, COLORREF barColourB, COLORREF textColour);
    void setTextColour(COLORREF c) { _textColour = c; }
    // Shows a locked parameter by the slider's background.
    void setLocked(bool bLocked, COLORREF lockColour, bool bRepaint);
    void setDimmed(bool bDimmed);
    void setValue(int v, bool bRepaint);
    void setNormValue(float x, Repaint mode);
    float getNormValue() const { return _slider.getNormValue(); }
    void setRange(std::pair<int, int> range, float displayExponent, std::int16_t smallStep,
                  std::int16_t largeStep)
    {
        _slider.setRange(range, displayExponent, smallStep, largeStep);
    }
    virtual void getValueText(std::string& out);
    // The value's text as the last paint drew it.
    const std::string& paintedText() const { return _paintedText; }
    // A caption on the value's line, at the band's other end (placements above or below the
    // slider): a label sharing the line, which as a window of its own would lie over this one. Its
    // font and colour are the parent's for its static labels (WM_CTLCOLORSTATIC).
    void setCaption(std::string caption) { _caption = std::move(caption); }
    const std::string& caption() const { return _caption; }
    RECT& getScaledRect(RECT& out, const float scale[2], const RECT& designRect) override;

    Slider& slider() { return _slider; }
    const Slider& slider() const { return _slider; }
    const RECT& sliderRect() const { return _sliderRect; }
    const RECT& textRect() const { return _textRect; }
    std::int16_t fontSize() const { return _fontSize; }
    COLORREF textColour() const { return _textColour; }
    // The value's text repainted on its ground (the text is drawn transparent).
    void invalidateText() { InvalidateRect(hwnd(), &_textRect, TRUE); }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override;
    void eraseBackground(ui::Dc* dc) override;

private:
    bool layout();
    void layoutParts() override;
    void createSlider(DWORD exStyle);
    void forwardToParent(UINT msg, WPARAM wParam, LPARAM lParam);
    void paint();

    BackgroundProvider* _pProvider = nullptr;
    Slider _slider;
    std::uint8_t _orientation = 0;
    std::uint8_t _placement = 3;
    std::uint8_t _alignment = 0;
    bool _bScaled = true;
    std::int16_t _fontSize = 83;
    std::int16_t _thickness = 8;
    std::int16_t _sliderLength = -1;
    std::int16_t _textWidth = 20;
    std::int16_t _textOffset = 0;
    RECT _sliderRect{};
    RECT _textRect{};
    std::string _caption;
    std::string _paintedText;
    COLORREF _fillColour = keepColour;
    // Owners set it before the first paint; until then the text is the default label colour.
    COLORREF _textColour = 0xDCDCDC;
};

}  // namespace Controls
