#pragma once

#include "ParameterControls/ParamCtrlIconSel.h"
#include "ParameterControls/ParamCtrlSlider.h"
#include "ParameterControls/ParamCtrlTextSel.h"
#include "ParameterControls/ParamMessages.h"
#include "Parameters/ParamGroupListener.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/Button.h"
#include "controls/buttons/IconSelector.h"
#include "controls/colour/ThemeClient.h"
#include "controls/drawing/PanelCache.h"
#include "controls/drawing/Scaling.h"
#include "controls/meters/LevelLamp.h"
#include "editor/ControlSpec.h"
#include "editor/envelope/EnvelopeDragDrop.h"
#include "editor/envelope/EnvelopeGraphView.h"
#include "editor/envelope/KeyScalingView.h"
#include "editor/logic/envelope/EnvelopePanelLayout.h"
#include "editor/logic/envelope/EnvelopeTexts.h"
#include "pacing/win/WindowChanges.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"
#include "synth/EditorNotifier.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Synth {
class EnvelopeGroup;
}

namespace Editor {

struct SlopeIcons;

// The complete editor of one envelope: the graph with its loop bar, the four curve-type selectors,
// the time mode, the velocity and rate-modulation controls, the amplitude and rate keyboard-scaling
// views, a two-column info line that tells the
// selected stage's time and level (or the loop's duration), and for operators a level lamp. A
// click on the panel's background locks the whole envelope (Ctrl+Shift), resets it (right button:
// Ctrl+Shift zero, Shift initial, Ctrl default values) or randomises it (middle button); on an
// operator's panel a plain click starts an envelope drag and a drop copies the envelope with its
// keyboard scaling.
//
// The panel binds its controls to one envelope group at a time; its host rebinds it when the part
// changes. It watches the time mode and the slopes (and, for operators, the operator's "Amplitude",
// which the release's text depends on) to keep the info line current.
//
// GUI thread only, except onParamChanged, which posts to the window from other threads, and the
// lamp's accumulation, which the audio side calls through the editor.
class EnvelopePanel : public Controls::CustomWnd,
                      public Controls::ThemeClient,
                      public Controls::IconChoiceModel,
                      public EnvelopeGraphOwner,
                      public EnvelopeDropReceiver,
                      public ParamGroupListener
{
public:
    ~EnvelopePanel() override;

    void setEnvelope(Synth::EnvelopeGroup* pEnvelope);
    Synth::EnvelopeGroup* getEnvelope() const { return _pEnvelope; }
    // The operator is switched off: everything draws dimmed.
    void setInactive(bool bInactive);
    // The operator's depth in the algorithm: 0 is a carrier.
    void setDepth(std::uint8_t depth);
    std::uint8_t getDepth() const { return _depth; }
    // The next erase renders the background anew (the host changed its layout).
    void dropBackground();
    // What lies behind the panel's rounded corners (null: whatever the parent painted there).
    void setParentBackground(Controls::BackgroundProvider* pProvider) { _pParentBackground = pProvider; }
    // A drop on the panel: the whole envelope of another operator with its keyboard scaling.
    void copyFromOperator(int operatorIndex) override;

    EnvelopeGraphView& getGraph() { return *_pGraph; }
    EnvelopeInfoTexts getInfoTexts() const;
    RECT getInfoBox() const { return _infoBox; }
    Controls::LevelLamp& getLevelLamp() { return _levelLamp; }
    ParamCtrlSlider& getModeSlider() { return _modeSlider; }
    ParamCtrlIconSel& getSlopeSelector(int stage) { return _slopeSelectors[static_cast<std::size_t>(stage)]; }
    ParamCtrlSlider& getVelAmpSlider() { return _velAmpSlider; }
    ParamCtrlSlider& getVelRateSlider(int i) { return _velRateSliders[static_cast<std::size_t>(i)]; }
    ParamCtrlTextSel& getRateModSource() { return _rateModSourceSel; }
    ParamCtrlSlider& getRateModSlider(int i) { return _rateModSliders[static_cast<std::size_t>(i)]; }
    KeyScalingView& getAmpKeyView() { return _ampKeyView; }
    KeyScalingView& getRateKeyView() { return _rateKeyView; }
    bool isModEnv() const { return _bModEnv; }

    // EnvelopeGraphOwner: invalidates the info box only.
    void refreshInfo() override;
    // ThemeClient.
    void onThemeChanged() override;
    // IconChoiceModel: the nine curve-type icons.
    int itemCount(std::uint64_t key) override;
    bool isItemEnabled(std::uint64_t key, int index) override { return true; }
    HBITMAP item(std::uint64_t key, int index) override;
    // ParamGroupListener: the time mode, the slopes and the operator's "Amplitude".
    Kind getKind() const override { return Kind::EditorWindow; }
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;
    // parameter 0: changes gathered from other threads.
    virtual void onGroupParamChange(WPARAM parameter, LPARAM detail);

protected:
    EnvelopePanel(bool bModEnv, std::uint8_t operatorIndex);

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void eraseBackground(ui::Dc* dc) override;

private:
    void buildSpecs();
    void layoutSliders();
    void recolour();
    void paintInfo();
    HBRUSH labelColours(HDC dc, HWND label);
    SlopeIcons& icons();
    void bindWatched(bool bBind);
    void onLeftPress(UINT flags);
    void onRightPress(UINT flags);
    void onMiddlePress(UINT flags);
    float uiScale(int axis) const;
    void deliverChanges(WPARAM parameter, std::uint32_t reasons);

    Controls::BitmapBackgroundProvider _background;
    Controls::BackgroundProvider* _pParentBackground = nullptr;
    bool _bModEnv;
    std::uint8_t _depth = 0;
    ParamCtrlSlider _modeSlider;
    std::array<ParamCtrlIconSel, 4> _slopeSelectors;
    ParamCtrlSlider _velAmpSlider;
    std::array<ParamCtrlSlider, 2> _velRateSliders;
    KeyScalingView _ampKeyView;
    KeyScalingView _rateKeyView;
    ParamCtrlTextSel _rateModSourceSel;
    std::array<ParamCtrlSlider, 2> _rateModSliders;
    std::array<Controls::Label, 4> _stageLabels;
    std::array<Controls::Label, s_envPanelLabelCount> _labels;
    std::array<Controls::Label, 2> _boldLabels;
    std::vector<ControlSpec> _specs;
    Controls::LevelLamp _levelLamp;
    ui::BitmapDc _memDc;
    RECT _infoBox{};
    int _infoInset = 1;
    // The scale the window was laid out for, read when it is made or resized: its labels and icons
    // ask for it at every paint, and reading it asks the window server for a device context.
    Controls::ScalePair _layoutScale{{1.0f, 1.0f}};
    // The curve-type icons, shared by the panels of one editor window (operator 0's owns them).
    Controls::PanelCacheSlot<SlopeIcons> _icons;
    std::unique_ptr<EnvelopeDropTarget> _pDropTarget;
    Synth::EnvelopeGroup* _pEnvelope = nullptr;
    const ParameterBase* _pAmplitude = nullptr;
    std::unique_ptr<EnvelopeGraphView> _pGraph;
    // The reasons (one bit each) of changes gathered from other threads.
    WindowChanges _pendingChanges{*this, WM_GROUP_PARAM_CHANGE,
                                  [this](std::uint32_t reasons) { deliverChanges(0, reasons); }};
};

// The envelope panel of an operator window: a level lamp, a drop target, drags off its
// background, the carrier or modulator colours of the operator's depth. It is the feed of the
// operator's envelope output, which the audio side pushes through the editor's notifier and the
// editor's meter timer shows by refreshLamp.
class OperatorEnvPanel final : public EnvelopePanel, public Synth::OperatorEnvelopeFeed
{
public:
    explicit OperatorEnvPanel(std::uint8_t operatorIndex);

    // Audio thread: count (4 or 8) levels of one step, added into the lamp without a lock.
    void push(const float* pLevels, int count) override;
    // GUI thread, once per meter tick.
    void refreshLamp() { getLevelLamp().refresh(); }
};

// The main window's "Mod Env" panel: bipolar levels, its own colours, no drags.
class ModEnvPanel final : public EnvelopePanel
{
public:
    ModEnvPanel();
};

}  // namespace Editor
