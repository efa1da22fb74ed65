#pragma once

#include "controls/base/CustomWnd.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace Controls {

// A button that also picks a point: a square pad in the lower left corner shows the caption
// while the pointer is elsewhere; over the control a crosshair with a marker follows the pointer
// inside the pad and two axis labels appear. A click or wheel turn sends WM_COMMAND to the parent,
// which reads the marker as two fractions with getPosition. GUI thread only.
class XYPad : public CustomWnd
{
public:
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    struct Position
    {
        float x, y;
    };

    XYPad() : CustomWnd(0, nullptr, 0) {}

    // padSize in design pixels; {0, 0}: half the client size at the first layout.
    XYPad& setup(SIZE padSize, const std::string& xLabel, const std::string& yLabel,
                 const BackgroundSource& source);
    XYPad& setColours(COLORREF background, COLORREF pad, COLORREF marker, COLORREF text);
    // 0 at the lower left to 1 at the upper right of the marker's range.
    Position getPosition() const;

    const RECT& padRect() const { return _padRect; }
    POINT marker() const { return _marker; }
    bool isHovered() const { return _bHover; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void preSubclassWindow() override { layoutParts(); }
    void eraseBackground(ui::Dc* dc) override;

private:
    void layoutParts() override;
    void command();
    void paint();

    BackgroundProvider* _pProvider = nullptr;
    BackgroundSource _source;
    std::string _xLabel;
    std::string _yLabel;
    COLORREF _background = 0x303030;
    COLORREF _padColour = 0xC8B4B4;
    COLORREF _markerColour = 0x080808;
    COLORREF _textColour = 0x080808;
    SIZE _padSize{0, 0};
    POINT _marker{0, 0};
    RECT _padRect{};
    std::int16_t _fontSize = 75;
    std::int16_t _frameWidth = 1;
    bool _bHover = false;
};

}  // namespace Controls
