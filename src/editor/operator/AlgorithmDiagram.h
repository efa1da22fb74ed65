#pragma once

#include "ParameterControls/ParamCtrlGroupWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "controls/values/SliderAndText.h"
#include "editor/logic/operator/AlgorithmLayout.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"
#include "records/AlgID.h"

#include <array>
#include <cstdint>
#include <string>

namespace Synth {
class PartParams;
}

namespace Editor {

// The algorithm slider: a vertical slider with the algorithm's name under it.
class AlgorithmSlider : public Controls::SliderAndText
{
public:
    using ValueTextFn = std::string (*)(int value);
    void setValueTextFn(ValueTextFn fn) { _valueText = fn; }
    void getValueText(std::string& out) override;

private:
    ValueTextFn _valueText = nullptr;
};

// The editor panel that shows and selects the current part's algorithm: six numbered operator
// boxes placed by the algorithm's layout, the modulation lines between them, the output line under
// the carriers and a loop for each operator fed back from another ("FB In Op"); a slider at the
// right edge changes "Algorithm". A click on a box switches that operator on or off, even when its
// "On" is locked; switched-off operators are drawn in their own colour. The geometry is
// editor/logic/operator/AlgorithmLayout's; this class draws it and turns gestures into edits.
//
// Bound to the part's "Algorithm" (the template's lock, reset and randomise gestures act on it) and
// listening to the six "FB In Op". It does not listen to "On": the operator windows ask the editor
// to repaint it (invalidateBoxes).
//
// GUI thread only; a change of "FB In Op" made on another thread arrives as WM_GROUP_PARAM_CHANGE,
// one of "Algorithm" as the template's WM_PARAM_UPDATE.
class AlgorithmDiagram : public ParamCtrlGroupWinT<Controls::CustomWnd>, public Controls::ThemeClient
{
public:
    static constexpr UINT s_sliderId = 10;
    static constexpr SIZE s_sliderDesignSize = {23, 57};

    AlgorithmDiagram();
    ~AlgorithmDiagram() override;

    // Binds the part's "Algorithm" and listens to its "FB In Op"; the part outlives the binding
    // (the editor binds the next part, or null, before a part goes).
    void bindPart(Synth::PartParams* part);
    void setHighlightedOperator(std::int8_t op);
    void invalidateBoxes();
    void setBackgroundProvider(Controls::BackgroundProvider* provider);

    // ThemeClient
    void onThemeChanged() override;

    // ParamUIListener
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}

    // ParamGroupListener ("FB In Op")
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;
    void onGroupParamChange(WPARAM parameter, LPARAM detail) override;

    AlgorithmSlider& slider() { return _slider; }
    Synth::AlgID shownAlgorithm() const { return _algId; }
    std::int8_t highlighted() const { return _highlighted; }
    const RECT& boxArea() const { return _boxArea; }
    const DiagramMetrics& metrics() const { return _metrics; }
    const DiagramBoxes& boxes() const { return _boxes; }
    const std::array<int, s_diagramOperatorCount>& feedbackSources() const { return _feedbackSource; }
    int fontSize() const { return _fontSize; }

    // The name shown under the slider for a slider value; a value outside the algorithms is
    // brought into range first.
    static std::string algorithmName(int value);

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;

private:
    void onCreate();
    void layout();
    void placeBoxes();
    void applyColours();
    void paint();
    void buildBackground(HDC compatible);
    void onSliderEdit(int reason);
    void watchFeedbackSources(bool bWatch);
    int algorithmOfPart() const;
    void invalidateBoxArea() { InvalidateRect(hwnd(), &_boxArea, FALSE); }

    Synth::PartParams* _pPart = nullptr;
    Synth::AlgID _algId{-1, -1};
    std::int16_t _fontSize = 68;
    std::int8_t _highlighted = -1;
    AlgorithmSlider _slider;
    ui::Bitmap _background;
    RECT _boxArea{};
    DiagramMetrics _metrics;
    DiagramBoxes _boxes;
    std::array<int, s_diagramOperatorCount> _feedbackSource{0, 1, 2, 3, 4, 5};
};

}  // namespace Editor
