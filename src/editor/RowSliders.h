#pragma once

#include "ParameterControls/ParamCtrlSlider.h"
#include "controls/colour/ThemeClient.h"

#include <array>
#include <cstdint>

namespace Editor {

// A bound slider of a modulation row whose colours say which source the row listens to. Every
// update of the bound amount recolours the row first (a change of the row's source reaches the
// amount's control as such an update), so the colours never lag the source. Instances name the
// source and set the value text's colour. GUI thread only, like the template.
class SourceRowSlider : public ParamCtrlSlider, public Controls::ThemeClient
{
public:
    // The row's source number (-1 none .. 17); anything else leaves the colours as they are.
    virtual std::int8_t getSourceCode() const = 0;
    // The value text's colour by source.
    virtual void applySourceColour() = 0;

    void onThemeChanged() override;
    void update(UpdateContext uc) override;
    // Slider colours from the source's group, then the text colour and the lock's look.
    void recolour(bool bRepaint);

protected:
    explicit SourceRowSlider(bool bSourceTextColour) : _bSourceTextColour(bSourceTextColour) {}

private:
    void refreshLockLook();

    // The value text takes the source group's fourth colour (else applySourceColour sets it).
    const bool _bSourceTextColour;
};

// The slider of a modulation-matrix row of the main window: slider and text in the colours of the
// row's source.
class ModRowSlider : public SourceRowSlider
{
public:
    ModRowSlider() : SourceRowSlider(true) {}

    std::int8_t getSourceCode() const override;
    void applySourceColour() override {}
};

// The slider of a modulation row of an operator window: the slider in its source's colours, the
// text in the theme's colour for the source class, the operator grid's layout and whether the
// operator is a carrier. It keeps its parent's text colour until it knows a layout and a depth.
class OpRowSlider : public SourceRowSlider
{
public:
    struct GridLayout
    {
        std::uint8_t columns = 0;
        std::uint8_t rows = 0;
        std::uint8_t layoutIndex = 2;
    };
    static constexpr std::uint8_t s_noDepth = 255;

    OpRowSlider() : SourceRowSlider(false) {}

    // {columns, rows, layout index} of the operator grid and the operator's depth (0 a carrier).
    void setSource(const std::uint8_t gridLayout[3], std::uint8_t depth);

    std::int8_t getSourceCode() const override;
    void applySourceColour() override;

private:
    GridLayout _gridLayout;
    std::uint8_t _depth = s_noDepth;
};

}  // namespace Editor
