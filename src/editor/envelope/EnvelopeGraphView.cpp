/*
 * Shows an envelope as a curve with draggable handles above a range bar, and writes handle moves
 * back to the envelope's parameters. Parameter changes mark the points stale; the next paint or
 * pointer action recomputes them from the first stale stage on. Pointer and wheel input moves a
 * point, clamps it and turns it back into time and level through applyStage. Painting copies a
 * background shared between graphs, blends the curve over it and adds the handles, and the
 * finished picture is kept until its key changes. _points[stage + 1] is the end of a stage.
 */
#include "editor/envelope/EnvelopeGraphView.h"

#include "ParameterControls/RandomGenerator.h"
#include "Parameters/GuiServices.h"
#include "Parameters/RandomSource.h"
#include "controls/colour/ColourThemes.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelCanvas.h"
#include "controls/drawing/Scaling.h"
#include "editor/logic/envelope/EnvelopeSlope.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/groups/EnvelopeGroup.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace Editor {

namespace {

using ContextScope = ParamChangeContext::Scope;
using Reason = ParamChangeContext::Reason;

// A rendered background; one of another size or theme is rendered again.
struct SharedBackground
{
    ui::Bitmap bitmap;
    // Points at the pixels of bitmap and is valid only as long as that bitmap lives.
    std::uint32_t* pBits = nullptr;
    int width = 0;
    int height = 0;
    // No theme yet.
    int theme = -1;
};

}  // namespace

// The backgrounds the graphs of one editor window share, by variant, colour set and dim state.
struct GraphBackgrounds
{
    std::map<std::tuple<bool, std::uint8_t, bool>, SharedBackground> images;
};

namespace {

Controls::PanelCache<GraphBackgrounds>& backgroundCache()
{
    // A function-local static is built on the first call, so the cache exists by the time the
    // first graph's constructor asks for it, whatever the order of static initialisation.
    static Controls::PanelCache<GraphBackgrounds> s_cache;
    return s_cache;
}

// The editor's context of a graph edit: it overrides locks, the graph repaints itself.
ParamChangeContext graphEdit(ParamChangeContext::Gesture gesture)
{
    return {ParamChangeContext::Origin::Editor,
            false,
            Reason::UserEdit,
            ContextScope::Single,
            true,
            true,
            gesture,
            false,
            {UpdateContext::Type::ValueChange, true}};
}

// Straight-alpha canvas pixels over opaque ones.
void blendOver(std::uint32_t* dst, const std::uint32_t* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = src[i];
        const std::uint32_t a = s >> 24;
        if (a == 0)
            continue;
        const std::uint32_t d = dst[i];
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t sc = (s >> shift) & 0xFFu;
            const std::uint32_t dc = (d >> shift) & 0xFFu;
            // Adding 127 before the division rounds to the nearest value. White at alpha 128 over
            // black gives (255 * 128 + 127) / 255 = 128.
            out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
        }
        dst[i] = out;
    }
}

constexpr std::uint8_t s_faintHandleAlpha = 0xA0;

// A COLORREF as canvas bytes (blue, green, red, alpha).
std::uint32_t canvasColour(COLORREF c, std::uint8_t alpha)
{
    // A COLORREF keeps red in its lowest byte and the canvas keeps blue there, so the two change
    // places. Pure red, 0x000000FF, becomes 0xFFFF0000 at full alpha.
    return (static_cast<std::uint32_t>(alpha) << 24) | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The colour t of the way from a to b, channel by channel, as a vertical gradient shows it.
COLORREF blendColours(COLORREF a, COLORREF b, float t)
{
    // The difference may be negative, so it is taken as int and rounded only after the sum. From 0
    // to 255 at 88/131 the channel comes to 171.
    auto channel = [t](int x, int y) { return static_cast<BYTE>(std::lround(x + (y - x) * t)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

COLORREF dimmed(COLORREF c)
{
    // Four fifths in whole numbers, rounded down: 200 becomes 160 and 99 becomes 79.
    return RGB(GetRValue(c) * 4 / 5, GetGValue(c) * 4 / 5, GetBValue(c) * 4 / 5);
}

}  // namespace

EnvelopeGraphView::EnvelopeGraphView(bool bModEnv, std::uint8_t operatorIndex, EnvelopeGraphOwner* pOwner)
    : ParamCtrlGroupWinT<Controls::CustomWnd>(0u, nullptr, 0), _pOwner(pOwner), _bModEnv(bModEnv),
      _operatorIndex(operatorIndex),
      // The operator-0 graph starts the editor window's entry; the others share it.
      _backgrounds(backgroundCache(), !bModEnv && operatorIndex == 0
                                          ? Controls::PanelCacheSlot<GraphBackgrounds>::Role::primary
                                          : Controls::PanelCacheSlot<GraphBackgrounds>::Role::secondary),
      _rangeBar(operatorIndex, this)
{
    _bRightClickToWidget = false;
    _bUpdateOnCreate = false;
}

EnvelopeGraphView::~EnvelopeGraphView()
{
    // Unbinding comes first, so that no parameter keeps a pointer to a graph that is going away.
    setEnvelope(nullptr);
    // While this destructor runs, virtual calls still reach this class, so WM_DESTROY gets this
    // class's handling; from the base destructor it no longer would.
    if (hwnd() != nullptr)
        destroyWindow();
    dropBitmaps();
}

// --- binding ---------------------------------------------------------------------------------

ParameterBase* EnvelopeGraphView::graphParam(int position) const
{
    return _pEnvelope != nullptr ? _pEnvelope->getParams()[static_cast<std::size_t>(position)] : nullptr;
}

ParameterBase* EnvelopeGraphView::timeParam(int stage) const
{
    // A negative position marks a stage that has no time. Callers get null for it, just as they do
    // without an envelope.
    const int position = s_stageTimePosition[static_cast<std::size_t>(stage)];
    return position >= 0 ? graphParam(position) : nullptr;
}

ParameterBase* EnvelopeGraphView::levelParam(int stage) const
{
    return graphParam(s_stageLevelPosition[static_cast<std::size_t>(stage)]);
}

Synth::EnvelopeLevelParam* EnvelopeGraphView::levelValueParam(int stage) const
{
    if (_pEnvelope == nullptr)
        return nullptr;
    // Stages 4 and 5 share the sustain level, since the level is held through stage 5. The default
    // covers the delay (1) as well as the release (6), because the envelope starts from the level
    // on which it ends.
    switch (stage) {
    case 2:
        return &_pEnvelope->attackLevel;
    case 3:
        return &_pEnvelope->decay1Level;
    case 4:
    case 5:
        return &_pEnvelope->sustainLevel;
    default:
        return &_pEnvelope->releaseLevel;
    }
}

void EnvelopeGraphView::bindParams(bool bBind)
{
    if (_pEnvelope == nullptr)
        return;
    // A parameter has one UI listener. When unbinding, the slot is cleared only if it still holds
    // this graph, so a view that has taken the parameter over in the meantime keeps it.
    for (int i = 0; i < s_graphParamCount; ++i) {
        ParameterBase* p = graphParam(s_firstGraphPosition + i);
        if (bBind)
            p->setUIListener(this);
        else if (p->getUIListener() == this)
            p->setUIListener(nullptr);
    }
    // These are followed through the group's listener list and arrive in onParamChanged, so their
    // UI listener slots are left alone.
    ParameterBase* watched[] = {&_pEnvelope->timeMode, &_pEnvelope->attackSlope, &_pEnvelope->decay1Slope,
                                &_pEnvelope->decay2Slope, &_pEnvelope->releaseSlope};
    for (ParameterBase* p : watched) {
        if (bBind)
            _pEnvelope->addParamListener(p, this);
        else
            _pEnvelope->removeParamListener(p, this);
    }
}

void EnvelopeGraphView::setEnvelope(Synth::EnvelopeGroup* pEnvelope)
{
    if (pEnvelope == _pEnvelope)
        return;
    // bindParams works on _pEnvelope, so the old envelope must be unbound before the pointer
    // changes and the new one bound after it.
    bindParams(false);
    // "Delay Time" is the template's own parameter: its lock stands for the whole graph.
    ParamUIListener::detach();
    _pEnvelope = pEnvelope;
    if (pEnvelope != nullptr) {
        _pParam = &pEnvelope->delayTime;
        bindParams(true);
    }
    _rangeBar.setEnvelope(pEnvelope);
    markAllStale();
    repaintAll();
}

// --- state -----------------------------------------------------------------------------------

void EnvelopeGraphView::setInactive(bool bInactive)
{
    if (bInactive == isDimmed())
        return;
    // Dimming changes only the look, so the points stay valid. The picture key holds the dim
    // state, which makes the next paint draw anew.
    setDimmed(bInactive);
    _rangeBar.setDimmed(bInactive);
    if (hwnd() != nullptr)
        invalidate(false);
    if (_rangeBar.hwnd() != nullptr)
        _rangeBar.invalidate(false);
}

void EnvelopeGraphView::setColourState(std::uint8_t state)
{
    _colourState = state != 0 ? 1 : 0;
    colourBar();
    if (hwnd() != nullptr)
        invalidate(false);
}

void EnvelopeGraphView::copyFromOperator(int operatorIndex)
{
    // Operators are numbered 0 to 5; an index outside that range changes nothing.
    if (_pEnvelope == nullptr || operatorIndex < 0 || operatorIndex >= 6)
        return;
    const ParamChangeContext context = ParamChangeContext::editorAction(
        Reason::EnvelopeGraphEdit, ContextScope::InGroupOperation, ui::env::keyDown(VK_SHIFT));
    _pEnvelope->copyCoreFrom(operatorIndex, &context);
    markAllStale();
    repaintAll();
}

void EnvelopeGraphView::notifyBarHover(bool bInside)
{
    _bBarHovered = bInside;
    refreshInfo();
}

void EnvelopeGraphView::forwardWheel(WPARAM wParam, LPARAM screenPoint)
{
    if (hwnd() != nullptr)
        sendMessage(WM_MOUSEWHEEL, wParam, screenPoint);
}

GraphPoint EnvelopeGraphView::getHandlePoint(int stage)
{
    // The points may be stale from an earlier parameter change, so they are brought up to date
    // before one is handed out, without asking for a repaint.
    updatePoints(true);
    return _points[static_cast<std::size_t>(stage + 1)];
}

void EnvelopeGraphView::passPointsToBar()
{
    std::array<float, 6> stageEnds{};
    // The bar's array starts at stage 1 while a stage ends at the point after its own number: the
    // end of stage 1 is _points[2] and goes to stageEnds[0].
    for (int stage = 1; stage <= s_stageCount; ++stage)
        stageEnds[static_cast<std::size_t>(stage - 1)] = _points[static_cast<std::size_t>(stage + 1)].x;
    _rangeBar.setBoundaryPositions(stageEnds);
}

void EnvelopeGraphView::colourBar()
{
    // The bar's frame is the panel's background where the bar lies: 88/131 of the way down.
    const ColourTheme& t = theme();
    const COLORREF frame = blendColours(t.colour(ThemeField::envPanelGradient, 0),
                                        t.colour(ThemeField::envPanelGradient, 1), 88.0f / 131.0f);
    _rangeBar.setThemeColours(t, colourSet(), frame);
    if (_rangeBar.hwnd() != nullptr)
        _rangeBar.invalidate(false);
}

void EnvelopeGraphView::markAllStale()
{
    _firstStaleStage = 0;
}

StageValues EnvelopeGraphView::readValues() const
{
    // Stages without a time keep the time that StageValues starts with. Index 0 is not filled
    // either, as the stages count from 1.
    StageValues v;
    for (int stage = 1; stage <= s_stageCount; ++stage) {
        const auto s = static_cast<std::size_t>(stage);
        if (ParameterBase* t = timeParam(stage))
            v.time[s] = t->getNormValue();
        v.level[s] = levelParam(stage)->getNormValue();
    }
    return v;
}

void EnvelopeGraphView::updatePoints(bool bQuiet)
{
    // _firstStaleStage is 0 when everything must be recomputed and s_stageCount when nothing must.
    // With bQuiet the caller gets fresh points but no repaint; paint needs that, because
    // invalidating from there would ask for another paint.
    if (_pEnvelope == nullptr || _firstStaleStage >= s_stageCount)
        return;
    computePoints(_layout, readValues(), _firstStaleStage, _points);
    _firstStaleStage = s_stageCount;
    passPointsToBar();
    if (!bQuiet)
        repaintAll();
}

void EnvelopeGraphView::repaintAll()
{
    if (hwnd() != nullptr)
        invalidate(false);
    if (_rangeBar.hwnd() != nullptr)
        _rangeBar.invalidate(false);
}

void EnvelopeGraphView::refreshInfo()
{
    if (_pOwner != nullptr)
        _pOwner->refreshInfo();
}

// --- parameter notifications ------------------------------------------------------------------

void EnvelopeGraphView::update(UpdateContext uc)
{
    // Zero means that an earlier notification has already marked the points and that they have not
    // been needed since. A burst of changes, as from copying a whole envelope, therefore costs one
    // recompute and not one for each parameter.
    if (_firstStaleStage == 0)
        return;
    markAllStale();
    if (uc.bInval) {
        repaintAll();
        refreshInfo();
    }
}

void EnvelopeGraphView::showLock(UpdateContext uc, ParameterBase*)
{
    if (hwnd() == nullptr)
        return;
    update(uc);
    // update leaves early while the points are already stale, and does not repaint without bInval.
    // The lock frames must be redrawn in both cases.
    invalidate(false);
}

void EnvelopeGraphView::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    // The change may come from any thread. It is handled directly only on the thread that owns the
    // window and only if it is not marked asynchronous; otherwise it is posted.
    const HWND h = hwnd();
    if (h == nullptr)
        return;
    // The host's changes gather for the tick even on this thread.
    if (!pContext->bAsync && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
        onGroupParamChange(reinterpret_cast<WPARAM>(pParam), static_cast<LPARAM>(pContext->reason));
    else
        postGroupParamChange(pParam, pContext);
}

void EnvelopeGraphView::onGroupParamChange(WPARAM, LPARAM detail)
{
    if (hwnd() == nullptr || detail == static_cast<LPARAM>(Reason::Load))
        return;
    // The slopes change the curve only; the time mode moves nothing either, but the texts change.
    invalidate(false);
    refreshInfo();
}

void EnvelopeGraphView::onThemeChanged()
{
    // The picture key does not hold the theme, so without this paint would find an equal key and
    // show the old theme's picture again.
    dropBitmaps();
    // The graph with index 0 clears the shared images for the others of its variant. Each entry
    // also remembers its theme and is rendered again if that differs.
    if (_operatorIndex == 0)
        dropSharedBackgrounds();
    colourBar();
    repaintAll();
}

// --- layout ----------------------------------------------------------------------------------

void EnvelopeGraphView::layout()
{
    const RECT client = getClientRect();
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _layout = EnvelopeLayout::make(client.right, client.bottom, scale.x(), scale.y(), _bModEnv);
    _graphRect = {0, 0, client.right, _layout.graphHeight};
    // During WM_CREATE the bar has no window yet and this is skipped; the bar is then created at
    // the same place from the heights worked out here.
    if (_rangeBar.hwnd() != nullptr)
        _rangeBar.setWindowPos(nullptr, 0, _layout.graphHeight, client.right, _layout.barHeight,
                               SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    colourBar();
    // Points are in pixels, so a new size or scale makes all of them wrong even though no
    // parameter has changed.
    markAllStale();
}

void EnvelopeGraphView::dropBitmaps()
{
    _memDc.reset();
    // These bits belong to the bitmap just released, so the pointer must go with it.
    _pMemBits = nullptr;
}

void EnvelopeGraphView::dropSharedBackgrounds()
{
    GraphBackgrounds* pShared = _backgrounds.find();
    if (pShared == nullptr)
        return;
    auto& images = pShared->images;
    // erase answers the next iterator, so the loop advances by itself only when it keeps an entry.
    // The images of the other variant stay.
    for (auto it = images.begin(); it != images.end();)
        if (std::get<0>(it->first) == _bModEnv)
            it = images.erase(it);
        else
            ++it;
}

// --- messages --------------------------------------------------------------------------------

LRESULT EnvelopeGraphView::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const UINT flags = static_cast<UINT>(wParam);
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
        if (result == -1)
            return -1;
        _bMouseInside = false;
        // The layout must be known before the bar is created, because its rectangle is taken from
        // it.
        layout();
        _rangeBar.createEx(
            WS_EX_NOPARENTNOTIFY, _rangeBar.className(), "", WS_CHILD | WS_VISIBLE,
            RECT{0, _layout.graphHeight, _graphRect.right, _layout.graphHeight + _layout.barHeight}, hwnd(),
            0);
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
        // A pure move keeps everything. After a change of size the bitmap must go, because paint
        // creates one only when there is none and would otherwise fill an old bitmap with rows of
        // the new width.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0) {
            layout();
            dropBitmaps();
            if (_operatorIndex == 0)
                dropSharedBackgrounds();
        }
        return result;
    }
    case WM_DESTROY:
        dropBitmaps();
        if (_operatorIndex == 0 && !_bModEnv)
            dropSharedBackgrounds();
        return ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
    case WM_MOUSEMOVE:
        trackPointerEntry(_bMouseInside);
        trackPointer(flags,
                     {static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam))},
                     Gesture::Continue);
        return 0;
    case WM_MOUSELEAVE:
        // Only the hover ends here. The selected stage stays, so the wheel keeps its handle after
        // the pointer has left.
        _bMouseInside = false;
        if (_hoverStage >= 0) {
            _hoverStage = -1;
            invalidate(false);
        }
        refreshInfo();
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(nullptr);
        // The reset waits for the button's release, because the right button is also a modifier
        // for drags and for the wheel. Either use clears this flag, and the release then resets
        // nothing.
        _bRightPending = true;
        return 0;
    case WM_RBUTTONUP:
        if (_bRightPending)
            resetAt(flags);
        _bRightPending = false;
        return 0;
    case WM_MBUTTONDOWN:
        SetFocus(nullptr);
        randomiseAt(flags);
        return 0;
    case WM_MOUSEWHEEL:
        SetFocus(nullptr);
        onWheel(wParam);
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
    }
}

// --- pointer ---------------------------------------------------------------------------------

void EnvelopeGraphView::hoverAt(GraphPoint pointer)
{
    // The hit test works on the points, so stale ones would put the handles where they no longer
    // are.
    updatePoints(true);
    const int stage = hitTestHandle(_layout, _points, pointer);
    if (stage < 0) {
        if (_hoverStage >= 0) {
            _hoverStage = -1;
            invalidate(false);
        }
        return;
    }
    if (stage == _hoverStage)
        return;
    _selectedStage = _hoverStage = static_cast<std::int8_t>(stage);
    // Moves the hovered handle to the end of the drawing order, so that it is painted above the
    // handles it overlaps. This relies on the stage being one of s_handleStages: the loop then
    // leaves exactly one slot free for it.
    std::size_t i = 0;
    for (int s : s_handleStages)
        if (s != stage)
            _drawOrder[i++] = static_cast<std::int8_t>(s);
    _drawOrder[i] = static_cast<std::int8_t>(stage);
    invalidate(false);
    refreshInfo();
}

void EnvelopeGraphView::trackPointer(UINT flags, GraphPoint pointer, Gesture gesture)
{
    // Without a drag the pointer only hovers. A drag whose message does not show the left button
    // as pressed moves nothing and stays open until endDrag.
    if (_dragStage < 0 || (flags & MK_LBUTTON) == 0 || _pEnvelope == nullptr) {
        if (_dragStage < 0)
            hoverAt(pointer);
        return;
    }
    _bRightPending = false;
    updatePoints(true);
    const int stage = _dragStage;
    const auto handleIndex = static_cast<std::size_t>(stage + 1);
    // Mouse messages carry Shift and Ctrl in their flags but have no bit for Alt, so Alt is asked
    // of the keyboard.
    const DragModes modes = dragModes((flags & MK_SHIFT) != 0, ui::env::keyDown(VK_MENU),
                                      (flags & MK_CONTROL) != 0, (flags & MK_RBUTTON) != 0, !_bModEnv, stage);
    GraphPoint target = pointer;
    if (!modes.fine) {
        // The point (-1, -1) stands for no anchor. Leaving fine mode forgets it, so the next fine
        // movement starts from wherever the handle is by then.
        _fineAnchor = {-1.0f, -1.0f};
    } else {
        if (_fineAnchor.x < 0.0f && _fineAnchor.y < 0.0f)
            _fineAnchor = _points[handleIndex];
        target = {fineTarget(_fineAnchor.x, pointer.x), fineTarget(_fineAnchor.y, pointer.y)};
    }
    GraphPoint& handle = _points[handleIndex];
    float dx = 0.0f;
    float dy = 0.0f;
    // dx and dy are what is left after clamping, not the pointer's movement, because the other
    // stages are shifted by them below. With the handle at 100, the pointer at 130 and a limit of
    // 120, dx is 20.
    if (pointer.x != handle.x) {
        const float x = clampStageX(_layout, _points, stage, target.x);
        dx = x - handle.x;
        handle.x = x;
    }
    if (pointer.y != handle.y) {
        const float y = clampStageY(_layout, _points, stage, target.y);
        dy = y - handle.y;
        handle.y = y;
    }
    // A handle already held at its limit writes nothing and begins no gesture.
    if (dx == 0.0f && dy == 0.0f)
        return;
    applyStage(stage, gesture);
    if (modes.copyToOthers) {
        // The copy follows applyStage, so this envelope's own parameters already hold the new
        // values.
        const ParamChangeContext context = graphEdit(gesture);
        _pEnvelope->copyStageToOthers(stage, &context);
    }
    if (!modes.moveFollowing && !modes.moveLevels) {
        // A release level is also the delay's: everything from the delay on moves.
        _firstStaleStage = static_cast<std::int8_t>(stage == s_releaseStage ? 1 : stage);
        updatePoints(false);
        refreshInfo();
        return;
    }
    // Read after the dragged stage was written and before the others are, so the loops below work
    // from one snapshot while they write.
    const StageValues values = readValues();
    if (modes.moveFollowing) {
        for (int g = stage + 1; g <= s_stageCount; ++g) {
            const auto gi = static_cast<std::size_t>(g);
            _points[gi + 1] = stageEndPoint(_layout, values, g, _points[gi]);
            if (g == s_sustainStage)
                continue;
            // Each later stage is laid out again from its already moved start and then gets dx on
            // top, so it grows as well as shifting. With dx = 10, a stage 30 pixels wide whose
            // start went from 100 to 110 ends at 150 and not 130, before clamping.
            _points[gi + 1].x = clampStageX(_layout, _points, g, _points[gi + 1].x + dx);
            applyStage(g, gesture);
        }
    } else {
        for (int g = 1; g <= s_stageCount; ++g) {
            if (g == stage)
                continue;
            const auto gi = static_cast<std::size_t>(g);
            _points[gi + 1] = stageEndPoint(_layout, values, g, _points[gi]);
            // A level of exactly 0 stays at 0 when the levels move together. The sustain stage and
            // the delay get no shift of their own.
            if (g != s_sustainStage && g != 1 && levelValueParam(g)->getValue() != 0.0f)
                _points[gi + 1].y = clampStageY(_layout, _points, g, _points[gi + 1].y + dy);
            applyStage(g, gesture);
        }
        _points[2].y = _points[7].y;  // the delay ends at the release level
    }
    invalidate(false);
    refreshInfo();
}

void EnvelopeGraphView::applyStage(int stage, Gesture gesture)
{
    const auto s = static_cast<std::size_t>(stage);
    // Each stage has its own gesture: its first write in a drag is sent as Begin, the later ones
    // as Continue, and endDrag sends the End. A drag that reaches further stages later on thus
    // begins them at that moment. Single, as sent by the wheel, passes unchanged.
    if (gesture == Gesture::Continue && !_bGestureBegun[s]) {
        gesture = Gesture::Begin;
        _bGestureBegun[s] = true;
    }
    if (stage == s_sustainStage)
        return;
    // Turns the point's place back into parameter values. The level is empty for a stage that does
    // not write one, and then only the time is set.
    const StageEdit edit = stageEdit(_layout, _points, stage);
    const ParamChangeContext context = graphEdit(gesture);
    timeParam(stage)->setNormalised(edit.time, &context);
    if (edit.level)
        levelParam(stage)->setNormalised(*edit.level, &context);
}

bool EnvelopeGraphView::onLeftButtonDown(UINT flags, POINT point)
{
    // With the capture the graph keeps getting moves and the button's release when the pointer is
    // outside the window.
    SetCapture(hwnd());
    _fineAnchor = {-1.0f, -1.0f};
    // The handle is looked up at the press itself, so a press that no mouse move came before still
    // finds it.
    hoverAt({static_cast<float>(point.x), static_cast<float>(point.y)});
    if (_hoverStage >= 0) {
        _dragStage = _hoverStage;
        _bGestureBegun.fill(false);
    } else if (_pEnvelope != nullptr) {
        onBackgroundPress();
    }
    return true;
}

bool EnvelopeGraphView::onLeftButtonUp(UINT, POINT)
{
    endDrag();
    if (GetCapture() == hwnd())
        ReleaseCapture();
    return true;
}

void EnvelopeGraphView::endDrag()
{
    if (_dragStage < 0)
        return;
    // Cleared before the envelope is checked, so a drag ends even if the envelope was taken away
    // during it.
    _dragStage = -1;
    if (_pEnvelope == nullptr)
        return;
    updatePoints(true);
    const ParamChangeContext context = graphEdit(Gesture::End);
    // Only stages that were written get the closing write, so a click that did not move the handle
    // leaves the parameters untouched.
    for (int stage : s_handleStages) {
        if (!_bGestureBegun[static_cast<std::size_t>(stage)])
            continue;
        const StageEdit edit = stageEdit(_layout, _points, stage);
        timeParam(stage)->setNormalised(edit.time, &context);
        if (edit.level)
            levelParam(stage)->setNormalised(*edit.level, &context);
    }
    _bGestureBegun.fill(false);
}

void EnvelopeGraphView::onWheel(WPARAM wParam)
{
    // A drag owns the handle until it ends, so the wheel is ignored meanwhile.
    if (_pEnvelope == nullptr || _dragStage >= 0)
        return;
    const UINT keys = GET_KEYSTATE_WPARAM(wParam);
    updatePoints(true);
    const GraphPoint handle = _points[static_cast<std::size_t>(_selectedStage + 1)];
    const GraphPoint target = wheelTarget(_layout, handle, GET_WHEEL_DELTA_WPARAM(wParam),
                                          Controls::isWheelDownPositive(Controls::WheelTarget::ValueControls),
                                          (keys & MK_SHIFT) != 0, (keys & (MK_CONTROL | MK_RBUTTON)) != 0);
    // A wheel step is played as a short drag of the selected handle, which gives it the same
    // clamping and writing. Only MK_LBUTTON is passed on, because Shift, Ctrl and the right button
    // have already been used by wheelTarget; Alt is still read by trackPointer.
    _dragStage = _selectedStage;
    trackPointer(MK_LBUTTON, target, Gesture::Single);
    // Turning the wheel with the right button held uses the button as a modifier, so its release
    // must not reset.
    _bRightPending = false;
    _dragStage = -1;
    _bGestureBegun.fill(false);
}

// --- resets, randomise and locks ----------------------------------------------------------------

void EnvelopeGraphView::resetAt(UINT flags)
{
    if (_pEnvelope == nullptr)
        return;
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    const ParameterBase::ResetKind kind = ParameterBase::resetKindOf(ctrl, shift);
    const bool overHandle = _hoverStage >= 0;
    // Over a handle the reset covers that stage alone. Holding Alt, or pointing at the background,
    // widens it to all the graph's parameters.
    if (overHandle && !ui::env::keyDown(VK_MENU)) {
        ParameterBase* time = timeParam(_hoverStage);
        if (time == nullptr)
            return;
        const ParamChangeContext context = graphEdit(Gesture::Single);
        if (stageWritesLevel(_hoverStage))
            levelParam(_hoverStage)->reset(kind, &context);
        time->reset(kind, &context);
    } else {
        const ParamChangeContext context =
            ParamChangeContext::editorAction(Reason::Revert, ContextScope::InGroupOperation, overHandle);
        for (int i = 0; i < s_graphParamCount; ++i)
            graphParam(s_firstGraphPosition + i)->reset(kind, &context);
    }
    // If a notification has already marked the points through update, the marking is done and this
    // is skipped. Otherwise the graph must mark and repaint itself.
    if (_firstStaleStage != 0) {
        markAllStale();
        repaintAll();
        refreshInfo();
    }
}

void EnvelopeGraphView::randomiseAt(UINT flags)
{
    if (_pEnvelope == nullptr)
        return;
    const bool overHandle = _hoverStage >= 0;
    // The choice between one stage and the whole shape is made as in resetAt.
    if (overHandle && !ui::env::keyDown(VK_MENU)) {
        ParameterBase* time = timeParam(_hoverStage);
        if (time == nullptr)
            return;
        RandomSource source(&randomGenerator, 1.0f, 0.5f, RandomSource::s_noLimit);
        const ParamChangeContext context =
            ParamChangeContext::editorAction(Reason::PartRandomise, ContextScope::Single, true);
        if (stageWritesLevel(_hoverStage))
            levelParam(_hoverStage)->randomise(source, &context);
        time->randomise(source, &context);
    } else {
        RandomSource source(&randomGenerator, 0.5f, 0.5f, RandomSource::s_noLimit);
        const ParamChangeContext context = ParamChangeContext::editorAction(
            Reason::PartRandomise, ContextScope::InGroupOperation, overHandle || (flags & MK_SHIFT) != 0);
        _pEnvelope->randomiseShape(source, &context);
    }
    if (_firstStaleStage != 0) {
        markAllStale();
        repaintAll();
        refreshInfo();
    }
}

void EnvelopeGraphView::toggleLock(bool wholeBlock)
{
    if (_pEnvelope == nullptr)
        return;
    if (_hoverStage >= 0 && !wholeBlock) {
        // The stage under the pointer has a handle, so it has a time (EnvelopeGeometry.h checks
        // the tables); a stage without one changes nothing.
        ParameterBase* time = timeParam(_hoverStage);
        if (time == nullptr)
            return;
        // The time decides for both, so a mixed pair becomes equal: with the time locked and the
        // level open, both end up open. The level follows whether or not the stage writes it.
        const bool bLock = !time->isLocked();
        time->setLocked(bLock, false);
        levelParam(_hoverStage)->setLocked(bLock, false);
    } else {
        // The delay time stands for the whole graph, so its state decides and the other parameters
        // follow it even if they were mixed.
        const bool bLock = !_pEnvelope->delayTime.isLocked();
        for (int i = 0; i < s_graphParamCount; ++i)
            graphParam(s_firstGraphPosition + i)->setLocked(bLock, false);
    }
    invalidate(false);
}

LRESULT OperatorEnvGraphView::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = EnvelopeGraphView::windowProc(msg, wParam, lParam);
        // A drop target is registered for a window, so this waits until the base has accepted the
        // creation.
        if (result != -1)
            _dropTarget.registerWith(hwnd());
        return result;
    }
    case WM_DESTROY:
        // Revoked before the base handles the message, while the window handle is still valid for
        // OLE.
        _dropTarget.revoke();
        return EnvelopeGraphView::windowProc(msg, wParam, lParam);
    default:
        return EnvelopeGraphView::windowProc(msg, wParam, lParam);
    }
}

void OperatorEnvGraphView::onBackgroundPress()
{
    // The graph holds the capture; the drag's own loop takes the mouse from here.
    startEnvelopeDrag(hwnd(), getEnvelope()->getIndex());
}

// --- paint -----------------------------------------------------------------------------------

void EnvelopeGraphView::paintBackground()
{
    const int w = _graphRect.right;
    const int h = _graphRect.bottom;
    const ColourTheme& t = theme();
    // Where the theme's bevelStyle is 0, dimmed and undimmed graphs use the same image.
    const bool bDim = isDimmed() && t.integer(ThemeField::bevelStyle) != 0;
    SharedBackground& entry = _backgrounds.entry().images[{_bModEnv, colourSet(), bDim}];
    if (entry.bitmap.get() == nullptr || entry.width != w || entry.height != h ||
        entry.theme != getThemeIndex()) {
        // Starting from an empty entry means that a failed create32 leaves no bitmap behind, and
        // the next call tries again.
        entry = SharedBackground{};
        void* bits = nullptr;
        if (!entry.bitmap.create32(w, h, &bits))
            return;
        entry.pBits = static_cast<std::uint32_t*>(bits);
        entry.width = w;
        entry.height = h;
        entry.theme = getThemeIndex();
        COLORREF colours[2] = {t.colour(ThemeField::envGraphBackground, colourSet(), 0),
                               t.colour(ThemeField::envGraphBackground, colourSet(), 1)};
        if (bDim) {
            colours[0] = dimmed(colours[0]);
            colours[1] = dimmed(colours[1]);
        }
        ui::gdip::Image image = ui::gdip::Image::create32(w, h);
        const float positions[4] = {0.0f, 0.1f, 0.85f, 1.0f};
        drawBevelBox(image, true, colours, 0, positions, 0x10505010u, 0.0f, false, nullptr);
        {
            // The image is copied row by row into the shared bitmap. If its pixels cannot be
            // locked, each row gets the flat first colour instead, so the entry is filled either
            // way.
            ui::gdip::LockedBits locked(image);
            for (int y = 0; y < h; ++y) {
                std::uint32_t* row = entry.pBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                if (locked.locked())
                    std::memcpy(row, locked.row(y), static_cast<std::size_t>(w) * 4);
                else
                    std::fill(row, row + w, canvasColour(colours[0], 0xFF));
            }
        }
        // The zero line leaves the frame free: at a width of 100 it covers pixels 1 to 97. The
        // smallest width let through, 4, gives one pixel, so the range is not reversed.
        if (_bModEnv && w > 3) {
            const COLORREF line =
                adjustColourSaturation(t.colour(ThemeField::envCurveColours, colourSet(), 0), 0.1f);
            const int y = static_cast<int>(_layout.zeroY);
            if (y >= 0 && y < h)
                std::fill(entry.pBits + static_cast<std::size_t>(y * w + 1),
                          entry.pBits + static_cast<std::size_t>(y * w + w - 2), canvasColour(line, 0xFF));
        }
    }
    // Both bitmaps hold w * h pixels of 32 bits without padding, so one copy is enough. It
    // overwrites the whole previous picture.
    std::memcpy(_pMemBits, entry.pBits, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
}

void EnvelopeGraphView::paintCurve(std::uint32_t* pixels, int width, int height)
{
    const ColourTheme& t = theme();
    const bool bFaint = isDimmed() && t.integer(ThemeField::keyViewStyle) == 0;
    const COLORREF curve = t.colour(ThemeField::envCurveColours, colourSet(), 0);
    const ColourPair colours{canvasColour(curve, bFaint ? 0x80 : 0xFF),
                             canvasColour(curve, bFaint ? 0x40 : 0x70), 2};
    // The curve is drawn on a transparent canvas of its own and blended over the background at the
    // end, which lets a faint curve show what lies beneath.
    PixelCanvas canvas(width, height, 0);
    const float lineWidth = 2.0f * _layout.scale;
    const float zeroY = _layout.zeroY;
    // The delay, stage 1, gets no line.
    for (int stage = 2; stage <= s_stageCount; ++stage) {
        const GraphPoint from = _points[static_cast<std::size_t>(stage)];
        const GraphPoint to = _points[static_cast<std::size_t>(stage + 1)];
        const int slopePosition = s_stageSlopePosition[static_cast<std::size_t>(stage)];
        const int type = slopePosition >= 0 ? graphParam(slopePosition)->getInt() : 3;
        // Pixel rows count downwards, so a larger y is a lower level.
        const bool bFalling = to.y > from.y;
        auto draw = [&](GraphPoint a, GraphPoint b, bool bJoinStart, bool bJoinEnd) {
            const bool bBelow = _bModEnv && (a.y > zeroY || b.y > zeroY);
            ShapeFunction shape = [type, bFalling, bBelow](int mode, const Float4& x) {
                Float4 out{};
                if (mode == 0) {
                    out.v[0] = type == 3 ? 1.0f : 0.0f;
                    return out;
                }
                // Below the zero line the shape is turned by half a circle, 1 - f(1 - x), so that
                // it bends away from the line there too. If f were x squared, x = 0.25 would give
                // 0.0625 above the line and 0.4375 below it.
                for (int k = 0; k < 4; ++k)
                    out.v[k] = bBelow ? 1.0f - envelopeSlopeShape(type, bFalling, 1.0f - x.v[k])
                                      : envelopeSlopeShape(type, bFalling, x.v[k]);
                return out;
            };
            const FloatPoint seg[2] = {{a.x, a.y}, {b.x, b.y}};
            const int joined[2] = {bJoinStart ? 1 : 0, bJoinEnd ? 1 : 0};
            canvas.drawGradientLine(seg, shape, colours, lineWidth, stage == 2, zeroY, joined);
        };
        // The comparisons are strict, so a stage that starts or ends exactly on the zero line is
        // drawn in one piece.
        const bool bCrosses =
            _bModEnv && ((from.y < zeroY && to.y > zeroY) || (from.y > zeroY && to.y < zeroY));
        if (bCrosses) {
            // Each half bends as its own curve away from the zero line, so the halves mirror.
            const GraphPoint middle{zeroCrossingX(from, to, zeroY), zeroY};
            draw(from, middle, false, true);
            draw(middle, to, true, false);
        } else {
            draw(from, to, false, false);
        }
    }
    // With a release level other than 0 the envelope does not end in silence, so a dashed line
    // carries that level on to the right edge.
    if (levelValueParam(s_releaseStage)->getValue() != 0.0f) {
        const GraphPoint end = _points[7];
        const FloatPoint tail[2] = {{end.x, end.y}, {static_cast<float>(width - 1), end.y}};
        canvas.drawDashedLine(tail, colours.stroke, 1, lineWidth);
    }
    blendOver(pixels, canvas.pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

void EnvelopeGraphView::paintHandles()
{
    const ColourTheme& t = theme();
    const int size = _layout.handleSize;
    const int inset = Controls::roundHalfAway(_layout.scale);
    // An inactive operator's handles let the curve show through, as its curve is faint.
    const bool bFaint = isDimmed() && t.integer(ThemeField::keyViewStyle) == 0;
    const int w = _graphRect.right;
    const int h = _graphRect.bottom;
    for (std::int8_t stage : _drawOrder) {
        const GraphPoint p = _points[static_cast<std::size_t>(stage + 1)];
        // Centres the square on the point. At 50 with a size of 9 the left edge is 45.5, rounded
        // to 46, and the square covers 46 to 54.
        const int left = Controls::roundHalfAway(p.x - static_cast<float>(size) / 2.0f);
        const int top = Controls::roundHalfAway(p.y - static_cast<float>(size) / 2.0f);
        const RECT square{left, top, left + size, top + size};
        const COLORREF fill =
            t.colour(ThemeField::envCurveColours, colourSet(), stage == _hoverStage ? 3 : 1);
        if (bFaint) {
            // GDI may still hold back drawing to this bitmap, such as the previous handle's lock
            // frame, and it must be done before the pixels are changed directly. Direct writes are
            // not clipped by the DC either, so the square is cut to the bitmap by hand.
            GdiFlush();
            const RECT clipped{std::max(0, left), std::max(0, top), std::min(w, left + size),
                               std::min(h, top + size)};
            const std::uint32_t colour = canvasColour(fill, s_faintHandleAlpha);
            for (int y = clipped.top; y < clipped.bottom; ++y)
                for (int x = clipped.left; x < clipped.right; ++x)
                    blendOver(_pMemBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x,
                              &colour, 1);
        } else {
            _memDc.fillSolidRect(square, fill);
        }
        // Relies on each stage in the drawing order having a time. The time's lock alone is shown.
        if (timeParam(stage)->isLocked()) {
            const RECT frame{square.left - 1, square.top - 1, square.right + 1, square.bottom + 1};
            const COLORREF lock = t.colour(ThemeField::lockColour);
            drawCachedShape(&_memDc, &frame, 1, &lock, 1, true, 1);
        }
        // A handle too small for the inset would give an empty or reversed inner square.
        if (stage == _selectedStage && size > 2 * inset) {
            const RECT inner{square.left + inset, square.top + inset, square.right - inset,
                             square.bottom - inset};
            _memDc.fillSolidRect(inner, t.colour(ThemeField::envCurveColours, colourSet(), 2));
        }
    }
}

EnvelopeGraphView::PictureKey EnvelopeGraphView::pictureKey(int width, int height) const
{
    // Whatever changes the picture must be in this key or must drop the bitmap, as a theme change
    // does; otherwise paint shows the old picture again. Levels and times are covered by the
    // points.
    PictureKey key{_points,     _drawOrder,  width,      height, _selectedStage,
                   _hoverStage, colourSet(), isDimmed(), 0u};
    unsigned bit = 0;
    for (int stage = 2; stage <= s_stageCount; ++stage)
        if (const int position = s_stageSlopePosition[static_cast<std::size_t>(stage)]; position >= 0) {
            // Two bits for each slope, so the mask keeps a value from running into its neighbour.
            // Four slopes fill bits 0 to 7, the lock bits follow, and the tail takes the bit after
            // them.
            key.slopesLocksAndTail |= static_cast<std::uint32_t>(graphParam(position)->getInt() & 3) << bit;
            bit += 2;
        }
    // The lock bits follow the drawing order, which is itself part of the key, so equal keys mean
    // the same locks on the same stages.
    for (const std::int8_t stage : _drawOrder) {
        if (timeParam(stage)->isLocked())
            key.slopesLocksAndTail |= 1u << bit;
        ++bit;
    }
    if (levelValueParam(s_releaseStage)->getValue() != 0.0f)
        key.slopesLocksAndTail |= 1u << bit;
    return key;
}

void EnvelopeGraphView::paint()
{
    Controls::ClientPaintDC dc(this);  // validates the update region whatever is drawn
    const int w = _graphRect.right;
    const int h = _graphRect.bottom;
    if (_pEnvelope == nullptr || w <= 0 || h <= 0)
        return;
    // Must come before the key is built, since the key holds the points.
    updatePoints(true);
    const PictureKey key = pictureKey(w, h);
    // Exposing the window again without a change costs one copy.
    if (_memDc.get() != nullptr && key == _drawnKey) {
        dc.bitBlt(0, 0, w, h, _memDc.get(), 0, 0, SRCCOPY);
        return;
    }
    if (_memDc.get() == nullptr) {
        void* bits = nullptr;
        if (!_memDc.create32(dc.get(), w, h, &bits)) {
            // Without a bitmap nothing is drawn this time, and the next paint tries to create it
            // again.
            dropBitmaps();
            return;
        }
        _pMemBits = static_cast<std::uint32_t*>(bits);
    }
    _drawnKey = key;
    // Finishes GDI's pending drawing from the previous picture before the bits are written
    // directly. The layers then go from back to front, as the background covers everything.
    GdiFlush();
    paintBackground();
    paintCurve(_pMemBits, w, h);
    paintHandles();
    dc.bitBlt(0, 0, w, h, _memDc.get(), 0, 0, SRCCOPY);
}

}  // namespace Editor
