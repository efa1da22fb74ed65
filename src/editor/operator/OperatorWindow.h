#pragma once

#include "ParameterControls/ParamCtrlIconSel.h"
#include "ParameterControls/ParamCtrlSlider.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "controls/buttons/Button.h"
#include "controls/buttons/IconSelector.h"
#include "controls/colour/ThemeClient.h"
#include "controls/drawing/PanelCache.h"
#include "controls/drawing/Scaling.h"
#include "editor/ControlSpec.h"
#include "editor/GroupListenerWnd.h"
#include "editor/RowSliders.h"
#include "editor/envelope/EnvelopePanel.h"
#include "editor/logic/operator/OperatorWindowLayout.h"
#include "editor/operator/FrequencyControl.h"
#include "editor/operator/OperatorNumberBadge.h"
#include "editor/operator/WaveformPicker.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/ComposedPaint.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/GdiObjects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Synth {
class OperatorParams;
class OperatorEnvelopeFeed;
}  // namespace Synth

namespace Editor {

class EditorCommands;
struct OperatorIcons;
struct OperatorGradients;
class OperatorDropTarget;

// The editor panel of one of the six operators of the part shown: its switch and number, level,
// frequency, waveform, depth, sync and feedback, its envelope panel and a modulation section of
// five sources with a pitch and an amplitude row each. The background tells a carrier (depth 0 in
// the algorithm) from a modulator and is darker while the operator is off. A click on the
// background locks the whole operator (Ctrl+Shift), resets it (right button: Ctrl+Shift zero,
// Shift initial, Ctrl default values), randomises it (middle button) or starts a drag of the
// operator; a drop of an operator's drag (also one started on an envelope panel) copies that whole
// operator onto this one.
//
// The operator grid builds the six windows in order 0..5 (they share one set of icons, which
// window 0 renders and takes away with it), binds them with setOperator, creates their windows,
// lays them out with applyGridLayout and tells them of algorithm changes through refreshDepth.
// Binding another operator moves every control and the window's watch on "On", so nothing is
// left listening on a part that goes afterwards.
//
// GUI thread only, except the envelope feed, which the audio side pushes into without a lock, and
// the watch on "On", which posts changes made on other threads.
class OperatorWindow : public GroupListenerWnd, public Controls::ThemeClient, public Controls::IconChoiceModel
{
public:
    // The icon lists of the model: polarity, range and sync icons.
    enum IconList : std::uint64_t
    {
        polarityIcons = 0,
        rangeIcons = 1,
        syncIcons = 2,
    };
    static constexpr std::uint8_t s_noDepth = 255;
    static constexpr SIZE s_sizeThreeColumns = {385, 223};
    static constexpr SIZE s_sizeTwoColumns = {580, 147};

    OperatorWindow(int opIndex, EditorCommands* pEditor, Controls::BackgroundProvider* pParentBackground);
    ~OperatorWindow() override;

    // Binds every control to the operator's parameters (null: none); the same operator again
    // changes nothing. The controls show the new values at once, or with the editor's tick
    // (bGathered: a host's part change, whose hundreds of controls no single message refreshes).
    void setOperator(Synth::OperatorParams* pOperator, bool bGathered = false);
    Synth::OperatorParams* getOperator() const { return _pOperator; }
    // Called at each WM_PAINT before the window paints: the grid brings its layout up to date.
    void setBeforePaint(std::function<void()> beforePaint) { _beforePaint = std::move(beforePaint); }

    // {columns, rows, layout index} of the grid: with three columns the modulation section sits
    // below the envelope panel, otherwise to its right. creating: the window was just made (its
    // background is not rendered yet).
    void applyGridLayout(const std::uint8_t layout[3], bool creating);
    const std::uint8_t* getGridLayout() const { return _gridLayout; }
    // The operator's depth in the algorithm the grid was laid out for; true when it changed. Given,
    // not read: a host may change the algorithm on another thread while the grid is laid out, and
    // a depth read later than the layout could belong to another algorithm.
    bool refreshDepth(std::uint8_t depth);
    std::uint8_t getDepth() const { return _depth; }

    // The envelope display the audio side pushes into, and the meter timer's refresh of its lamp.
    Synth::OperatorEnvelopeFeed* getOperatorFeed();
    void refreshLamp();

    // ThemeClient: the container has set the index.
    void onThemeChanged() override;
    // GroupListenerWnd: the operator's "On" changed.
    void onGroupParamChange(ParameterBase* pParam, std::uint8_t reason) override;

    // IconChoiceModel over the shared icon lists.
    int itemCount(std::uint64_t key) override;
    bool isItemEnabled(std::uint64_t, int) override { return true; }
    HBITMAP item(std::uint64_t key, int index) override;

    // The children, for the container and the tests.
    OperatorEnvPanel& envelopePanel() { return _envelope; }
    OperatorNumberBadge& badge() { return _badge; }
    ParamCtrlSlider& amplitudeSlider() { return _amplitude; }
    WaveformPicker& waveformPicker() { return _wave; }
    ParamCtrlSlider& feedbackSlider() { return _feedback; }
    ParamCtrlIconSel& syncSelector() { return _sync; }
    OpRowSlider& rowSlider(int row) { return _rowSliders[static_cast<std::size_t>(row)]; }
    ParamCtrlIconSel& polaritySelector(int row) { return _polarity[static_cast<std::size_t>(row)]; }
    ParamCtrlIconSel& rangeSelector(int row) { return _range[static_cast<std::size_t>(row)]; }
    ParamCtrlTextSel& modSourceSelector(int i) { return _modSources[static_cast<std::size_t>(i)]; }
    Controls::Label& rowLabels(int i) { return _rowLabels[static_cast<std::size_t>(i)]; }
    // A child's rectangle at scale 1 now; empty for a window that is not a child of this one.
    RECT designRect(const ui::Wnd* pChild) const;
    // The background pair chosen now (operatorBackgroundPair's index).
    int backgroundPair() const { return _backgroundPair; }
    // The window's drop target, for drops through its IDropTarget methods.
    ui::DropTarget& dropTarget();

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void buildSpecs();
    ControlSpec* specOf(const ui::Wnd* pChild);
    void onCreate();
    void configureChildren();
    void applyDimmed();
    void applyThemeColours();
    void applyDepthColours();
    // Each bound control's lock colour from the theme, shown at once.
    void applyLockColours();
    void applyRowSources();
    bool selectBackgroundPair();
    // The background picture is to be drawn again at the next paint (kept if its size still fits).
    void dropBackground();
    // Renders the background for the window's size (the container's under the rounded corners)
    // unless it is rendered; false when it cannot be.
    bool ensureBackground(HDC compatible);
    void paint();
    void buildIcons();
    OperatorIcons* icons();
    HBRUSH labelColours(HDC dc, HWND label);
    void onLeftPress(UINT flags);
    void onRightPress(UINT flags);
    void onMiddlePress(UINT flags);
    void rescale();
    template <typename F> void forEachBound(F&& f);

    // The window's background for its children, brought up to date before a child reads it.
    Controls::OnDemandBackgroundProvider _background{
        [this] { return _backgroundStale != BackgroundStale::none; },
        [this](HDC dc) { ensureBackground(dc); }};
    Controls::PanelCacheSlot<OperatorIcons> _icons;
    Controls::PanelCacheSlot<OperatorGradients> _gradients;
    const std::int32_t _opIndex;
    Synth::OperatorParams* _pOperator = nullptr;
    EditorCommands* const _pEditor;
    Controls::BackgroundProvider* const _pParentBackground;
    std::uint8_t _gridLayout[3] = {0, 0, 2};
    std::uint8_t _depth = s_noDepth;
    int _backgroundPair = -1;

    OperatorEnvPanel _envelope;
    OperatorNumberBadge _badge;
    ParamCtrlSlider _amplitude;
    FrequencyControl _frequency;
    ParamCtrlTextSel _freqMode;
    WaveformPicker _wave;
    ParamCtrlSlider _depthSlider;
    ParamCtrlTextSel _fbInOp;
    ParamCtrlSlider _feedback;
    ParamCtrlIconSel _sync;
    std::array<OpRowSlider, 2 * s_modSourceColumns> _rowSliders;
    std::array<ParamCtrlTextSel, 3> _modSources;
    std::array<ParamCtrlIconSel, 2 * s_modSourceColumns> _polarity;
    std::array<ParamCtrlIconSel, 2 * s_modSourceColumns> _range;
    Controls::Label _ampLabel;
    std::array<Controls::Label, 2> _columnLabels;
    std::array<Controls::Label, 2> _rowLabels;

    // What of the background picture must be drawn again at the next paint.
    enum class BackgroundStale : std::uint8_t
    {
        none,
        edges,  // moved: the container under its corners is another
        whole,
    };
    ui::BitmapDc _memDc;
    std::uint32_t* _pBackgroundBits = nullptr;
    BackgroundStale _backgroundStale = BackgroundStale::whole;
    ui::ComposedPaint _composedPaint;
    std::vector<ControlSpec> _specs;
    std::unordered_map<const ui::Wnd*, std::size_t> _specIndex;
    Controls::ScalePair _scale{{1.0f, 1.0f}};
    std::unique_ptr<OperatorDropTarget> _pDropTarget;
    std::function<void()> _beforePaint;
};

}  // namespace Editor
