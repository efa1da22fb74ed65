#pragma once

#include "ParameterControls/ParamCtrlGroupWinT.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "controls/drawing/PanelCache.h"
#include "editor/envelope/EnvelopeDragDrop.h"
#include "editor/envelope/RangeMarkerBar.h"
#include "editor/logic/envelope/EnvelopeGeometry.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"

#include <array>
#include <cstdint>

namespace Synth {
class EnvelopeGroup;
class EnvelopeLevelParam;
}  // namespace Synth

namespace Editor {

struct GraphBackgrounds;

// What the graph tells the panel around it: the info line shows the selected stage, so it is
// repainted whenever the selection, the pointer's place or the values change.
class EnvelopeGraphOwner
{
public:
    virtual void refreshInfo() = 0;

protected:
    ~EnvelopeGraphOwner() = default;
};

// The interactive picture of one envelope: the stages drawn as a curve of their slopes with
// square handles at the stage ends. Dragging a handle changes its stage's time and level (fine
// with Ctrl or the right button held; Shift moves the later stages along, Shift+Alt every other
// non-zero level, Alt alone on an operator's graph copies the stage to the other operators); the
// wheel moves the selected handle a pixel at a time; the right button's release resets, the middle
// button randomises and Ctrl+Shift+click locks, each for the handle under the pointer or, off the
// handles or with Alt, for the whole graph. Every drag sends one begin per stage it touches and
// the end of each on release, so the host sees one gesture per parameter.
//
// The graph is the one bound control of its nine time and level parameters (their lock shows on
// the handles, "Delay Time"'s stands for the graph's) and watches the time mode and the four
// slopes as a group listener. The bottom strip belongs to the loop bar.
//
// GUI thread only, except onParamChanged, which posts to the window from other threads.
class EnvelopeGraphView : public ParamCtrlGroupWinT<Controls::CustomWnd>,
                          public Controls::ThemeClient,
                          public LoopBarOwner,
                          public EnvelopeDropReceiver
{
public:
    ~EnvelopeGraphView() override;

    // Binds the graph to a group (null unbinds); the panel calls it when the part changes.
    void setEnvelope(Synth::EnvelopeGroup* pEnvelope);
    Synth::EnvelopeGroup* getEnvelope() const { return _pEnvelope; }
    // The owning operator is off: the graph draws dimmed.
    void setInactive(bool bInactive);
    // 0 carrier, 1 modulator (the Mod Env graph has colours of its own).
    void setColourState(std::uint8_t state);
    // A dropped envelope: the core parameters of operator operatorIndex copied into this one;
    // Shift held overwrites locked parameters too.
    void copyFromOperator(int operatorIndex) override;
    // The loop bar's pointer came in or left: the info line shows the loop instead.
    void notifyBarHover(bool bInside) override;
    bool isBarHovered() const { return _bBarHovered; }
    // The loop bar hands its wheel turns to the graph.
    void forwardWheel(WPARAM wParam, LPARAM screenPoint) override;
    RangeMarkerBar& getRangeBar() { return _rangeBar; }

    int getSelectedStage() const { return _selectedStage; }
    int getHoverStage() const { return _hoverStage; }
    int getDragStage() const { return _dragStage; }
    bool isPointerInside() const { return _bMouseInside; }
    bool isModEnv() const { return _bModEnv; }
    const EnvelopeLayout& getLayout() const { return _layout; }
    // Where the stage's handle is drawn now (the points brought up to date first).
    GraphPoint getHandlePoint(int stage);

    // ParamUIListener: the graph binds its parameters itself and writes them itself.
    void attach(ParameterBase*) override {}
    void update(UpdateContext uc) override;
    void showLock(UpdateContext uc, ParameterBase* pParam) override;
    void onUserEdit(ParamChangeContext::Gesture) override {}
    // ParamGroupListener: the time mode and the slopes; reached from any thread.
    void onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext) override;
    void onGroupParamChange(WPARAM parameter, LPARAM detail) override;
    void onThemeChanged() override;

protected:
    EnvelopeGraphView(bool bModEnv, std::uint8_t operatorIndex, EnvelopeGraphOwner* pOwner);

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void toggleLock(bool wholeBlock) override;
    bool onLeftButtonDown(UINT flags, POINT point) override;
    bool onLeftButtonUp(UINT flags, POINT point) override;
    // A left press off the handles: the operator graph starts an envelope drag.
    virtual void onBackgroundPress() = 0;

private:
    using Gesture = ParamChangeContext::Gesture;

    void layout();
    void markAllStale();
    // Brings the points of the stale stages up to date; repaints unless bQuiet.
    void updatePoints(bool bQuiet);
    StageValues readValues() const;
    // The time of a stage: null without an envelope and for the two stages without a time of
    // their own (before the delay, the sustain).
    ParameterBase* timeParam(int stage) const;
    ParameterBase* levelParam(int stage) const;
    Synth::EnvelopeLevelParam* levelValueParam(int stage) const;
    ParameterBase* graphParam(int position) const;
    void bindParams(bool bBind);

    void trackPointer(UINT flags, GraphPoint pointer, Gesture gesture);
    void hoverAt(GraphPoint pointer);
    void applyStage(int stage, Gesture gesture);
    void endDrag();
    void onWheel(WPARAM wParam);
    void resetAt(UINT flags);
    void randomiseAt(UINT flags);
    void repaintAll();
    void refreshInfo();

    void paint();
    void paintBackground();
    void paintCurve(std::uint32_t* pixels, int width, int height);
    void paintHandles();
    void dropBitmaps();
    void dropSharedBackgrounds();

    // What the picture was drawn from: a paint that finds the same (a window moved, a panel
    // composed again) copies the picture instead of drawing it again.
    struct PictureKey
    {
        GraphPoints points{};
        std::array<std::int8_t, 5> drawOrder{};
        int width = 0;
        int height = 0;
        std::int8_t selected = 0;
        std::int8_t hover = 0;
        std::uint8_t colourSet = 0;
        bool bDimmed = false;
        std::uint32_t slopesLocksAndTail = 0;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey pictureKey(int width, int height) const;
    void passPointsToBar();
    void colourBar();
    std::uint8_t colourSet() const { return _bModEnv ? 2 : _colourState; }

    EnvelopeGraphOwner* _pOwner;
    bool _bModEnv;
    std::uint8_t _operatorIndex;
    EnvelopeLayout _layout;
    GraphPoint _fineAnchor{-1.0f, -1.0f};
    GraphPoints _points{};
    std::array<bool, 7> _bGestureBegun{};
    std::int8_t _firstStaleStage = 0;
    std::int8_t _dragStage = -1;
    std::int8_t _selectedStage = 2;
    std::int8_t _hoverStage = -1;
    std::uint8_t _colourState = 0;
    std::array<std::int8_t, 5> _drawOrder = {1, 2, 3, 4, 6};
    bool _bMouseInside = false;
    bool _bBarHovered = false;
    bool _bRightPending = false;
    ui::BitmapDc _memDc;
    std::uint32_t* _pMemBits = nullptr;
    PictureKey _drawnKey;  // valid while _memDc holds a picture
    RECT _graphRect{};
    Controls::PanelCacheSlot<GraphBackgrounds> _backgrounds;
    RangeMarkerBar _rangeBar;
    Synth::EnvelopeGroup* _pEnvelope = nullptr;
};

// The graph of an operator's envelope: its zero line is the bottom edge, it starts envelope drags
// and takes dropped envelopes, and Alt copies its stages to the other operators.
class OperatorEnvGraphView final : public EnvelopeGraphView
{
public:
    OperatorEnvGraphView(std::uint8_t operatorIndex, EnvelopeGraphOwner* pOwner)
        : EnvelopeGraphView(false, operatorIndex, pOwner)
    {}

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void onBackgroundPress() override;

private:
    EnvelopeDropTarget _dropTarget{EnvelopeDropKind::Envelope, this};
};

// The part's modulation envelope: bipolar levels around a zero line in the middle, where a segment
// that crosses it is drawn as two halves; no drags between operators.
class ModEnvGraphView final : public EnvelopeGraphView
{
public:
    explicit ModEnvGraphView(EnvelopeGraphOwner* pOwner) : EnvelopeGraphView(true, 0, pOwner) {}

protected:
    void onBackgroundPress() override {}
};

}  // namespace Editor
