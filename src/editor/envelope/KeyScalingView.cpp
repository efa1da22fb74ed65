/*
 * Shows one key scaling group as a graph with three draggable handles (left depth, breakpoint,
 * right depth) above a strip of value texts. Mouse input moves a handle, writeItem turns its
 * position into a parameter value, and the next paint reads the handle back from the parameter, so
 * the parameters hold the truth and _handles is only a copy. _staleFrom links the two: handles
 * from that index on must be read again before use. Drawing goes through a background shared by
 * the views of an editor window and a private finished picture, which is redrawn only when its
 * GraphKey changes.
 */
#include "editor/envelope/KeyScalingView.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/Scaling.h"
#include "editor/WindowRects.h"
#include "platform/ui/Gdip.h"
#include "synth/params/groups/KeyScalingGroup.h"

#include <algorithm>

namespace Editor {

// The backgrounds of one editor window's views: [kind][dimmed, normal], each the bevel image
// stretched to the graph area of the size and theme it was made for.
struct KeyViewBackgrounds
{
    // The size and theme the bitmap was made for. A theme of -1 matches no real theme, since the
    // lookup clamps the theme index to 0 or more, so an empty slot is never taken for a finished
    // one.
    struct Slot
    {
        ui::Bitmap bitmap;
        int width = 0;
        int height = 0;
        int theme = -1;
    };
    Slot slots[2][2];
};

namespace {

namespace flat = ui::gdip::flat;

// The bevel images by (kind + 2 x theme) x 2 + (dimmed ? 0 : 1), 40 x 47 each; emptied with the
// last background entry.
Controls::PanelCache<ui::gdip::Image> s_bevelImages;
// Defined after the bevel images it points to, so at program exit it is destroyed before them.
Controls::PanelCache<KeyViewBackgrounds> s_backgroundCache{&s_bevelImages};

constexpr int s_bevelWidth = 40;
constexpr int s_bevelHeight = 47;

using Gesture = ParamChangeContext::Gesture;
using Role = Controls::PanelCacheSlot<KeyViewBackgrounds>::Role;

ParamChangeContext viewContext(ParamChangeContext::Reason reason, ParamChangeContext::Scope scope,
                               bool bIgnoreLock, Gesture gesture = Gesture::Single)
{
    return ParamChangeContext::editorAction(reason, scope, bIgnoreLock, gesture);
}

// A provider's pixel as the bevel's highlight: each channel x 0.6, rounded down.
COLORREF highlightOf(COLORREF c)
{
    // The added 0.5 makes the cast round to the nearest value: a channel of 128 gives 76.8 and
    // becomes 77.
    const auto dim = [](int ch) {
        return std::min(static_cast<int>(static_cast<float>(ch) * 0.6f + 0.5f), 255);
    };
    return RGB(dim(GetRValue(c)), dim(GetGValue(c)), dim(GetBValue(c)));
}

// Draws a GDI+ image into the context at the rectangle, stretched when the sizes differ.
void drawImage(HDC dc, ui::gdip::Image& image, int x, int y, int w, int h, bool bSourceCopy)
{
    Gdiplus::GpGraphics* graphics = nullptr;
    if (!image || flat::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok)
        return;
    // Source copy replaces the target's pixels instead of blending with them, which suits a
    // background. The curve is drawn without it, so that its transparent pixels leave the
    // background visible.
    if (bSourceCopy) {
        flat::GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
        flat::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic);
    }
    flat::GdipDrawImageRectI(graphics, image.get(), x, y, w, h);
    flat::GdipDeleteGraphics(graphics);
}

}  // namespace

// The base starts without a parameter; bindGroup supplies it later. Only the view of kind 0 on
// operator 0 takes the primary role in the shared background cache, the others are secondary.
KeyScalingView::KeyScalingView(std::uint8_t kind, std::uint8_t operatorIndex, std::uint8_t layoutMode)
    : ParamCtrlWinT<Controls::CustomWnd>(0, nullptr, 0), _kind(kind), _layoutMode(layoutMode),
      _operatorIndex(operatorIndex),
      _backgrounds(s_backgroundCache, kind == 0 && operatorIndex == 0 ? Role::primary : Role::secondary)
{
    _bRightClickToWidget = false;
    _bUpdateOnCreate = false;
}

KeyScalingView::~KeyScalingView()
{
    unlinkAll();
    dropCaches();
}

// Any item other than the left depth yields the right side, so callers must sort out the
// breakpoint and "no item" first. Needs a bound group.
ParameterBase* KeyScalingView::depthParam(int item) const
{
    return item == s_keyLeftDepth ? static_cast<ParameterBase*>(&_pGroup->left) : &_pGroup->right;
}

ParameterBase* KeyScalingView::slopeParam(int item) const
{
    return item == s_keyLeftDepth ? static_cast<ParameterBase*>(&_pGroup->slopeLeft) : &_pGroup->slopeRight;
}

// Maps a handle index to the parameter it edits. The index is also the position in _handles: 0
// left depth, 1 breakpoint, 2 right depth.
ParameterBase* KeyScalingView::itemParam(int item) const
{
    return item == s_keyBreakpoint ? &_pGroup->breakpoint : depthParam(item);
}

// Detaches only from parameters that still name this view as their listener, so a view that has
// since taken over the group keeps its link. The parameter held as _pParam is left out; bindGroup
// releases that one itself.
void KeyScalingView::unlinkAll()
{
    if (_pGroup == nullptr)
        return;
    for (ParameterBase* p : _pGroup->getParams())
        if (p != _pParam && p->getUIListener() == this)
            p->setUIListener(nullptr);
}

// The old group must be unlinked before _pGroup and _pParam are replaced, because both steps find
// their parameters through them. The left depth serves as the base control's parameter, but the
// view listens to every parameter of the group. A null group leaves the view unbound, and paint
// then draws nothing.
void KeyScalingView::bindGroup(Synth::KeyScalingGroup* pGroup)
{
    if (pGroup == _pGroup)
        return;
    unlinkAll();
    if (_pParam != nullptr && _pParam->getUIListener() == this)
        _pParam->setUIListener(nullptr);
    _pGroup = pGroup;
    _pParam = pGroup != nullptr ? &pGroup->left : nullptr;
    if (pGroup != nullptr)
        for (ParameterBase* p : pGroup->getParams())
            p->setUIListener(this);
    markAllStale();
}

// The two flag masks are tested independently: one chooses the provider that erases the text
// strip, the other the source of the bevel's highlight colours. One call may set both, either or
// neither.
void KeyScalingView::setBackground(const Controls::BackgroundSource& source)
{
    if ((source.flags & 0x03) != 0)
        _pProvider = source.provider;
    if ((source.flags & 0x1C) != 0)
        _backgroundSource = source;
}

void KeyScalingView::onThemeChanged()
{
    dropCaches();
    if (hwnd() != nullptr)
        invalidate(true);
}

// For changes that can move every handle. With _staleFrom already at 0 there is nothing more to
// mark, and the call does nothing.
void KeyScalingView::markAllStale()
{
    if (_staleFrom > 0) {
        _staleFrom = 0;
        if (hwnd() != nullptr)
            invalidate(true);
    }
}

// Marks the handles stale even when the caller asks for no repaint, so whichever paint or mouse
// move comes next still reads the new values.
void KeyScalingView::update(UpdateContext uc)
{
    if (_staleFrom > 0) {
        _staleFrom = 0;
        if (uc.bInval && hwnd() != nullptr)
            invalidate(true);
    }
}

// Locks show only as frames around the handles, so the text strip is left alone. The lock bits in
// GraphKey make the paint redraw the picture.
void KeyScalingView::showLock(UpdateContext uc, ParameterBase*)
{
    if (uc.bInval && hwnd() != nullptr)
        invalidateGraph();
}

// No erase is needed, as the paint covers the whole graph; erasing would only add flicker.
void KeyScalingView::invalidateGraph()
{
    const RECT r = toRect(_layout.graphRect);
    InvalidateRect(hwnd(), &r, FALSE);
}

// Erases first, because the texts are drawn with a transparent background and would otherwise land
// on top of the old ones.
void KeyScalingView::invalidateText()
{
    const RECT r = toRect(_layout.textArea);
    InvalidateRect(hwnd(), &r, TRUE);
}

// The resting positions give an unbound view valid handles. For a bound one, _staleFrom = 0 has
// them replaced by the parameters' values before they are next used.
void KeyScalingView::layoutParts()
{
    const RECT client = getClientRect();
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _layout = keyScalingLayout(_layoutMode, client.right, client.bottom, scale.x(), scale.y());
    _fontSize = Controls::scaleInt(83);
    _handles = _layout.restingHandles;
    _staleFrom = 0;
}

// Reads handles from _staleFrom to the last, and 3 then means that all are current. After a drag
// of the breakpoint (index 1), handles 1 and 2 are read again while 0 is kept.
void KeyScalingView::readStaleHandles()
{
    if (_pGroup == nullptr)
        return;
    for (int i = _staleFrom; i < 3; ++i)
        _handles[static_cast<std::size_t>(i)] = keyHandleFromValue(_layout, i, itemParam(i)->getNormValue());
    _staleFrom = 3;
}

// Handles are stored relative to the graph, so its corner is added to give client coordinates. An
// item outside 0 to 2 is clamped to the nearest handle.
POINT KeyScalingView::handlePoint(int item)
{
    readStaleHandles();
    const KeyPoint& p = _handles[static_cast<std::size_t>(std::clamp(item, 0, 2))];
    return {_layout.graphRect.left + Controls::roundHalfAway(p.x),
            _layout.graphRect.top + Controls::roundHalfAway(p.y)};
}

// Brackets a drag for the listener: the first Continue of an item since the press is sent as Begin
// and noted in _edited. Three moves thus arrive as Begin, Continue, Continue, and onLeftButtonUp
// adds the End. A Single, as the wheel sends, passes unchanged and leaves no End owing. Locks are
// ignored, since the user moved this very handle.
void KeyScalingView::writeItem(int item, Gesture gesture)
{
    if (_pGroup == nullptr)
        return;
    auto& edited = _edited[static_cast<std::size_t>(item)];
    if (gesture == Gesture::Continue && !edited) {
        edited = true;
        gesture = Gesture::Begin;
    }
    const ParamChangeContext context =
        viewContext(ParamChangeContext::Reason::UserEdit, ParamChangeContext::Scope::Single, true, gesture);
    itemParam(item)->setNormalised(
        keyValueFromHandle(_layout, item, _handles[static_cast<std::size_t>(item)]), &context);
}

// While a handle is held with the left button the pointer drags it; otherwise the pointer only
// decides which handle is hovered. Points are relative to the graph, not to the window.
void KeyScalingView::onPointer(UINT flags, KeyPoint point, Gesture gesture)
{
    if ((flags & MK_LBUTTON) != 0 && _dragged != s_keyNoItem) {
        const bool bFine = (flags & (MK_CONTROL | MK_RBUTTON)) != 0;
        const auto d = static_cast<std::size_t>(_dragged);
        // A move that dragKeyHandle reports as no change writes nothing, so the parameter hears
        // only of real moves.
        if (dragKeyHandle(_handles[d], point, bFine, _fineAnchor, _layout.bounds[d])) {
            writeItem(_dragged, gesture);
            // The handle snaps to the value the parameter took at the next paint.
            if (_dragged < _staleFrom) {
                _staleFrom = _dragged;
                invalidate(true);
            }
        }
        return;
    }
    // A value may have changed since the last paint, and the hit test must use the positions that
    // value gives.
    readStaleHandles();
    const int winner = hitKeyHandle(_handles, point, _layout.hitRadius);
    if (winner == _hovered)
        return;
    _hovered = winner;
    // The selection outlives the hover: once the pointer has left a handle, the texts and the
    // wheel stay with the last one touched.
    if (winner != s_keyNoItem)
        _selected = winner;
    invalidateGraph();
    invalidateText();
}

// The press takes whatever handle the last mouse move left hovered and writes no position itself.
// Capture is taken even when no handle is hit, and onLeftButtonUp releases it.
bool KeyScalingView::onLeftButtonDown(UINT flags, POINT)
{
    SetCapture(hwnd());
    _dragged = s_keyNoItem;
    _fineAnchor = s_noAnchor;
    if (_hovered == s_keyNoItem || _pGroup == nullptr)
        return true;
    _dragged = _hovered;
    _edited = {};
    // Shift flips the slope of the side whose depth handle is hit (0 becomes 1, 1 becomes 0). The
    // breakpoint has no slope. The handle stays held, so the same press can go on as a drag.
    if ((flags & MK_SHIFT) != 0 && _dragged != s_keyBreakpoint) {
        auto& slope = _dragged == s_keyLeftDepth ? _pGroup->slopeLeft : _pGroup->slopeRight;
        const ParamChangeContext context =
            viewContext(ParamChangeContext::Reason::UserEdit, ParamChangeContext::Scope::Single, true);
        slope.setValue(static_cast<std::uint8_t>(1 - slope.getValue()), &context);
        invalidateGraph();
        invalidateText();
    }
    return true;
}

bool KeyScalingView::onLeftButtonUp(UINT, POINT)
{
    // _dragged is cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once and its handler would otherwise end the drag a second time. Only
    // items that had a Begin get an End, so a click without movement sends neither.
    if (_dragged != s_keyNoItem) {
        _dragged = s_keyNoItem;
        for (int i = 0; i < 3; ++i)
            if (_edited[static_cast<std::size_t>(i)])
                writeItem(i, Gesture::End);
        _edited = {};
    }
    if (GetCapture() == hwnd())
        ReleaseCapture();
    return true;
}

// Acts on the selected handle, which need not be under the pointer.
void KeyScalingView::onWheel(WPARAM wParam)
{
    if (_pGroup == nullptr || _selected == s_keyNoItem)
        return;
    readStaleHandles();
    const UINT keys = GET_KEYSTATE_WPARAM(wParam);
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (Controls::isWheelDownPositive(Controls::WheelTarget::ValueControls))
        delta = -delta;
    const KeyScalingSteps steps = keyScalingSteps(_layout, _pGroup->left.getDisplayRange());
    const KeyPoint target = keyWheelTarget(_handles[static_cast<std::size_t>(_selected)], _selected,
                                           delta > 0, (keys & (MK_CONTROL | MK_RBUTTON)) != 0, steps);
    // The wheel step is played as a one-move drag, so it takes the same path through bounds and
    // writing as the mouse. Only MK_LBUTTON is passed on: Ctrl or the right button has already
    // made the step finer in keyWheelTarget and must not count twice.
    _dragged = _selected;
    _fineAnchor = s_noAnchor;
    onPointer(MK_LBUTTON, target, Gesture::Single);
    _dragged = s_keyNoItem;
}

// Off the handles, or with Alt held, the whole group is randomised; on a handle only its own value
// and, for a depth, that side's slope.
void KeyScalingView::randomise(UINT flags)
{
    if (_pGroup == nullptr)
        return;
    const bool bAlt = ui::env::keyDown(VK_MENU);
    if (_hovered == s_keyNoItem || bAlt) {
        RandomSource source(&randomGenerator, 0.5f, 0.5f, RandomSource::s_noLimit);
        // Off the handles, locked parameters are overridden only with Shift. Alt over a handle
        // overrides them without it.
        const bool bIgnoreLock = _hovered == s_keyNoItem ? (flags & MK_SHIFT) != 0 : true;
        const ParamChangeContext context =
            viewContext(ParamChangeContext::Reason::PartRandomise,
                        ParamChangeContext::Scope::InGroupOperation, bIgnoreLock);
        _pGroup->randomiseAll(source, &context);
    } else {
        RandomSource source(&randomGenerator, 1.0f, 0.5f, RandomSource::s_noLimit);
        const ParamChangeContext context =
            viewContext(ParamChangeContext::Reason::PartRandomise, ParamChangeContext::Scope::Single, true);
        itemParam(_hovered)->randomise(source, &context);
        if (_hovered != s_keyBreakpoint)
            slopeParam(_hovered)->randomise(source, &context);
    }
    markAllStale();
}

// Chooses its target as randomise does: the whole group off the handles or with Alt, else the
// hovered value and its side's slope. Ctrl and Shift pick the kind of reset, so here Shift has no
// say over locks; the whole group ignores them only when the pointer is on a handle.
void KeyScalingView::reset(UINT flags)
{
    if (_pGroup == nullptr)
        return;
    const ParameterBase::ResetKind kind =
        ParameterBase::resetKindOf((flags & MK_CONTROL) != 0, (flags & MK_SHIFT) != 0);
    if (_hovered == s_keyNoItem || ui::env::keyDown(VK_MENU)) {
        const ParamChangeContext context =
            viewContext(ParamChangeContext::Reason::Revert, ParamChangeContext::Scope::EnvelopePoints,
                        _hovered != s_keyNoItem);
        _pGroup->resetAll(kind, &context);
    } else {
        const ParamChangeContext context =
            viewContext(ParamChangeContext::Reason::UserEdit, ParamChangeContext::Scope::Single, true);
        itemParam(_hovered)->reset(kind, &context);
        if (_hovered != s_keyBreakpoint)
            slopeParam(_hovered)->reset(kind, &context);
    }
    markAllStale();
}

// The left depth's state decides for the whole group: if it is unlocked everything becomes locked,
// even where some parameters were locked already. Likewise a depth decides for its slope, so a
// mixed pair ends up alike.
void KeyScalingView::toggleLock(bool wholeBlock)
{
    if (_pGroup == nullptr)
        return;
    if (_hovered == s_keyNoItem || wholeBlock) {
        _pGroup->setLockedAll(!_pGroup->left.isLocked());
    } else if (_hovered == s_keyBreakpoint) {
        _pGroup->breakpoint.setLocked(!_pGroup->breakpoint.isLocked(), false);
    } else {
        const bool bLock = !depthParam(_hovered)->isLocked();
        depthParam(_hovered)->setLocked(bLock, false);
        slopeParam(_hovered)->setLocked(bLock, false);
    }
}

LRESULT KeyScalingView::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The base lays the parts out.
        const LRESULT result = ParamCtrlWinT::windowProc(msg, wParam, lParam);
        _bTracking = false;
        return result;
    }
    // A pure move keeps the pictures; only a change of size drops them.
    case WM_WINDOWPOSCHANGED:
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0)
            dropCaches();
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    case WM_DESTROY: {
        const LRESULT result = ParamCtrlWinT::windowProc(msg, wParam, lParam);
        dropCaches();
        return result;
    }
    case WM_ERASEBKGND:
        // The parent's background under the text strip (the graph paints all of its own area).
        if (_pProvider != nullptr) {
            ui::Dc dc(reinterpret_cast<HDC>(wParam));
            // The saved state brings back the clip region, so leaving out the graph does not
            // outlast this erase.
            const int saved = SaveDC(dc.get());
            dc.excludeClipRect(toRect(_layout.graphRect));
            const RECT client = getClientRect();
            _pProvider->drawBackground(this, &client, &dc);
            RestoreDC(dc.get(), saved);
        }
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    case WM_MOUSEMOVE: {
        // Windows reports a leave once per request, so tracking is asked for again on the first
        // move after each WM_MOUSELEAVE.
        if (!_bTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
            TrackMouseEvent(&track);
            _bTracking = true;
        }
        const POINT p = pointOf(lParam);
        onPointer(static_cast<UINT>(wParam),
                  {static_cast<float>(p.x - _layout.graphRect.left),
                   static_cast<float>(p.y - _layout.graphRect.top)},
                  Gesture::Continue);
        return 0;
    }
    case WM_MOUSELEAVE:
        _bTracking = false;
        // Only the hover colour goes. The selection stays, and with it the texts, so the strip
        // needs no repaint.
        if (_hovered != s_keyNoItem) {
            _hovered = s_keyNoItem;
            invalidateGraph();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Whoever takes the mouse ends the drag, and the host hears its end.
        if (_dragged != s_keyNoItem && reinterpret_cast<HWND>(lParam) != hwnd())
            onLeftButtonUp(0, {});
        return 0;
    case WM_MOUSEWHEEL:
        ParamCtrlWinT::windowProc(msg, wParam, lParam);
        onWheel(wParam);
        return TRUE;
    case WM_MBUTTONDOWN:
        SetFocus(nullptr);
        randomise(static_cast<UINT>(wParam));
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(nullptr);
        reset(static_cast<UINT>(wParam));
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

// The bitmap must be selected out of the context before it is freed, since GDI does not delete a
// bitmap that is still selected. Also clears up after a creation that failed halfway.
void KeyScalingView::dropPicture()
{
    if (_memDc.get() != nullptr) {
        _memDc.selectObject(_memOldBitmap);
        _memDc.deleteDc();
    }
    _memBitmap.reset();
    _memOldBitmap = nullptr;
}

// Each view drops its own picture, but only operator 0's views empty the shared slots, each for
// its own kind. For the others this is enough, because backgroundBitmap compares size and theme
// before it reuses a slot.
void KeyScalingView::dropCaches()
{
    dropPicture();
    if (_operatorIndex == 0)
        if (KeyViewBackgrounds* pEntry = _backgrounds.find())
            for (auto& slot : pEntry->slots[_kind])
                slot = {};
}

// Two stages: a small bevel image is drawn once per kind, theme and dimming, then stretched to the
// graph's size and kept in the shared slot. The bitmap belongs to the slot, so callers must not
// delete it. Returns null when it can't be created.
HBITMAP KeyScalingView::backgroundBitmap(bool bDimmed, HDC compatible)
{
    const int width = _layout.graphRect.right - _layout.graphRect.left;
    const int height = _layout.graphRect.bottom - _layout.graphRect.top;
    const int theme = std::clamp(getThemeIndex(), 0, s_themeCount - 1);
    KeyViewBackgrounds::Slot& slot = _backgrounds.entry().slots[_kind][bDimmed ? 0 : 1];
    if (slot.bitmap && slot.width == width && slot.height == height && slot.theme == theme)
        return slot.bitmap.get();

    const ColourTheme& t = this->theme();
    // With kinds 0 and 1 each combination gets its own key: kind 1, theme 2, not dimmed gives (1 +
    // 4) x 2 + 1 = 11.
    const std::int64_t bevelKey = (_kind + 2 * theme) * 2 + (bDimmed ? 0 : 1);
    ui::gdip::Image& bevel = s_bevelImages.entry(bevelKey);
    if (!bevel) {
        bevel = ui::gdip::Image::create32(s_bevelWidth, s_bevelHeight);
        const COLORREF colours[2] = {t.colour(ThemeField::keyViewBevel, _kind, 0),
                                     t.colour(ThemeField::keyViewBevel, _kind, 1)};
        // These greys stand unless a provider is set; then its pixels at the bevel's two opposite
        // corners give the highlights. They are sampled only when the bevel is first drawn and
        // stay with the cached image.
        COLORREF highlight[2] = {0x282828, 0x1E1E1E};
        if (_backgroundSource.provider != nullptr && (_backgroundSource.flags & 0x1C) != 0) {
            const POINT corners[2] = {{0, 0}, {s_bevelWidth, s_bevelHeight}};
            for (int i = 0; i < 2; ++i)
                highlight[i] = highlightOf(_backgroundSource.provider->getPixel(this, &corners[i]));
        }
        static constexpr float s_blend[4] = {0.0f, 0.07f, 0.85f, 1.0f};
        const std::uint32_t edges = t.integer(ThemeField::keyViewStyle) != 0 ? 0x18283828u : 0x10182018u;
        drawBevelBox(bevel, !bDimmed, colours, 0, s_blend, edges, 4.0f, true, highlight);
    }
    // Frees the old bitmap before the new one is made. If that fails the slot stays empty, and the
    // next call tries again.
    slot = {};
    if (!slot.bitmap.create32(width, height))
        return nullptr;
    slot.width = width;
    slot.height = height;
    slot.theme = theme;
    ui::MemDc dc(compatible);
    const HGDIOBJ old = dc.selectObject(slot.bitmap.get());
    drawImage(dc.get(), bevel, 0, 0, width, height, true);
    // A bitmap can be selected into only one context at a time, and paint selects this one into
    // its own.
    dc.selectObject(old);
    return slot.bitmap.get();
}

// Draws both curve halves into a transparent image of the graph's size and blends that over the
// background. If the image or its pixels are not to be had, the curve is left out and the rest
// still paints.
void KeyScalingView::drawCurve(HDC dc, const std::array<COLORREF, 4>& colours, bool bFaint)
{
    const int width = _layout.graphRect.right - _layout.graphRect.left;
    const int height = _layout.graphRect.bottom - _layout.graphRect.top;
    ui::gdip::Image curve = ui::gdip::Image::create32(width, height);
    if (!curve)
        return;
    {
        GdipPixelLock canvas(curve);
        if (canvas.pixels == nullptr)
            return;
        const float half = static_cast<float>(_layout.handleSize) / 2.0f;
        const ColourPair pair{argbOf(colours[0], bFaint ? 0x80 : 0xFF),
                              argbOf(colours[0], bFaint ? 0x40 : 0x70), 2};
        // The halves meet at the breakpoint and run on to the outer edges of the end handles: with
        // a handle size of 10 the left one starts 4.5 pixels before its handle's centre and the
        // right one ends 5 after.
        const FloatPoint left[2] = {{_handles[0].x - (half - 0.5f), _handles[0].y},
                                    {_handles[1].x, _handles[1].y}};
        const FloatPoint right[2] = {{_handles[1].x, _handles[1].y}, {_handles[2].x + half, _handles[2].y}};
        const int joined[2] = {0, 0};
        const float lineWidth = 2.0f * _layout.scaleX;
        canvas.drawGradientLine(left, keyScalingShape(0, _pGroup->slopeLeft.getValue() != 0), pair, lineWidth,
                                true, _layout.yMid, joined);
        canvas.drawGradientLine(right, keyScalingShape(1, _pGroup->slopeRight.getValue() != 0), pair,
                                lineWidth, false, _layout.yMid, joined);
    }
    drawImage(dc, curve, 0, 0, width, height, false);
}

// Handle positions are centres, so half the size is taken off to find the corner: a centre at 20
// with size 8 covers 16 up to 24.
void KeyScalingView::drawHandles(HDC dc, const std::array<COLORREF, 4>& colours, std::uint8_t alpha)
{
    const int size = _layout.handleSize;
    const int inset = Controls::roundHalfAway(_layout.scaleX);
    const COLORREF lock = theme().colour(ThemeField::lockColour);
    ui::Dc target(dc);
    for (const int item : keyHandleDrawOrder(_selected)) {
        const KeyPoint& h = _handles[static_cast<std::size_t>(item)];
        const int x = Controls::roundHalfAway(h.x - static_cast<float>(size) / 2.0f);
        const int y = Controls::roundHalfAway(h.y - static_cast<float>(size) / 2.0f);
        {
            ui::gdip::Graphics graphics(dc);
            ui::gdip::Brush brush;
            ui::gdip::Brush::solid(brush, argbOf(item == _hovered ? colours[3] : colours[1], alpha));
            graphics.fillRect(brush, x, y, size, size);
            // The selected handle keeps its first colour as a border. One too small to have an
            // inside, such as size 2 with inset 1, stays plain.
            if (item == _selected && size > 2 * inset) {
                ui::gdip::Brush centre;
                ui::gdip::Brush::solid(centre, argbOf(colours[2], alpha));
                graphics.fillRect(centre, x + inset, y + inset, size - 2 * inset, size - 2 * inset);
            }
        }
        if (itemParam(item)->isLocked()) {
            const RECT square{x, y, x + size, y + size};
            drawCachedShape(&target, &square, 1, &lock, 1, true, 1);
        }
    }
}

// Draws straight to the window and not into the cached picture, so the texts are drawn at every
// paint, even when the graph is only copied.
void KeyScalingView::drawTexts(ui::Dc& dc)
{
    if (_layout.caption.right > _layout.caption.left) {
        // The caption is a label of the panel drawn by the view, whose text strip it heads.
        drawAsParentsLabel(dc, hwnd(), [&] {
            RECT r = toRect(_layout.caption);
            dc.drawText("Key", 3, r, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        });
    }
    const ColourTheme& t = theme();
    COLORREF colour = t.colour(ThemeField::keyViewTextColour, _kind);
    if (isDimmed())
        colour = adjustColourBrightness(colour, -0.15f);
    const HFONT font = Controls::getFont(1, _fontSize);
    const HGDIOBJ oldFont = font != nullptr ? dc.selectObject(font) : nullptr;
    dc.setBkMode(TRANSPARENT);
    dc.setTextColor(colour);
    auto line = [&dc](const std::string& text, const PixelRect& where) {
        RECT r = toRect(where);
        dc.drawText(text.c_str(), static_cast<int>(text.size()), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    };
    if (_selected == s_keyBreakpoint) {
        line(_pGroup->breakpoint.getValueText(0), _layout.textLine1);
    } else {
        // With nothing selected yet, the left side's depth and slope are shown.
        const int side = _selected == s_keyRightDepth ? s_keyRightDepth : s_keyLeftDepth;
        line(depthParam(side)->getValueText(0), _layout.textLine1);
        line(slopeParam(side)->getValueText(0), _layout.textLine2);
    }
    if (oldFont != nullptr)
        dc.selectObject(oldFont);
}

// Must hold whatever changes the picture without dropping it, or paint would go on showing the old
// one. The theme is absent because onThemeChanged drops the picture.
KeyScalingView::GraphKey KeyScalingView::graphKey(int width, int height, bool bDimmed)
{
    GraphKey key{_handles, width, height, _selected, _hovered, 0u, bDimmed};
    // Bits 1 and 2 are the left and right slope, 4, 8 and 16 the locks of handles 0 to 2. A right
    // slope that is set with a locked breakpoint gives 2 + 8 = 10.
    key.slopesAndLocks =
        (_pGroup->slopeLeft.getValue() != 0 ? 1u : 0u) | (_pGroup->slopeRight.getValue() != 0 ? 2u : 0u);
    for (int i = 0; i < 3; ++i)
        if (itemParam(i)->isLocked())
            key.slopesAndLocks |= 4u << i;
    return key;
}

void KeyScalingView::paint()
{
    Controls::ClientPaintDC dc(this);
    // Unbound there is nothing to show; the paint above has still validated the window.
    if (_pGroup == nullptr)
        return;
    readStaleHandles();
    const int width = _layout.graphRect.right - _layout.graphRect.left;
    const int height = _layout.graphRect.bottom - _layout.graphRect.top;
    if (width <= 0 || height <= 0)
        return;
    const bool bDimmed = isDimmed();
    const GraphKey key = graphKey(width, height, bDimmed);
    // The bitmap has a fixed size, so a graph of another size needs a new one; otherwise it is
    // drawn over.
    if (key.width != _drawnKey.width || key.height != _drawnKey.height)
        dropPicture();
    // Nothing in the graph has changed, as when only the texts were invalidated, so the finished
    // picture is copied.
    if (_memDc.get() != nullptr && key == _drawnKey) {
        dc.bitBlt(_layout.graphRect.left, _layout.graphRect.top, width, height, _memDc.get(), 0, 0);
        drawTexts(dc);
        return;
    }
    if (_memDc.get() == nullptr) {
        if (!_memDc.createCompatible(dc.get()) || !_memBitmap.createCompatible(dc.get(), width, height)) {
            dropPicture();
            return;
        }
        _memOldBitmap = _memDc.selectObject(_memBitmap.get());
    }
    _drawnKey = key;

    const ColourTheme& t = theme();
    if (const HBITMAP background = backgroundBitmap(bDimmed, dc.get())) {
        ui::MemDc source(dc.get());
        const HGDIOBJ old = source.selectObject(background);
        _memDc.bitBlt(0, 0, width, height, source.get(), 0, 0);
        source.selectObject(old);
    } else {
        // Without a background bitmap the graph gets a flat colour, which also covers the previous
        // picture.
        _memDc.fillSolidRect(0, 0, width, height, t.colour(ThemeField::keyViewBevel, _kind, 1));
    }

    std::array<COLORREF, 4> colours{};
    for (int i = 0; i < 4; ++i)
        colours[static_cast<std::size_t>(i)] = t.colour(ThemeField::keyViewColours, _kind, i);
    // Only themes with a keyViewStyle of 0 show dimming by a fainter curve and handles; in the
    // others those stay opaque and the background bitmap tells the difference.
    const bool bFaint = t.integer(ThemeField::keyViewStyle) == 0 && bDimmed;
    const std::uint8_t alpha = bFaint ? 0x80 : 0xFF;

    {
        ui::gdip::Graphics graphics(_memDc.get());
        const ui::gdip::Pen pen(argbOf(colours[0], 0xA0), 1.0f);
        // The breakpoint's vertical line stops one pixel short of the top and bottom edges, and is
        // drawn first so that the curve and handles lie over it.
        const int x1 = static_cast<int>(_handles[1].x);
        graphics.drawLine(pen, x1, 1, x1, height - 2);
    }
    drawCurve(_memDc.get(), colours, bFaint);
    drawHandles(_memDc.get(), colours, alpha);
    dc.bitBlt(_layout.graphRect.left, _layout.graphRect.top, width, height, _memDc.get(), 0, 0);
    drawTexts(dc);
}

}  // namespace Editor
