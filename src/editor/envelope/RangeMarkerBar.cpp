/*
 * Draws a loop as a bar between two envelope stage boundaries and lets the mouse edit it.
 * windowProc turns presses and drags into new values for loopStart, loopEnd and looping, and paint
 * reads those values back from the bound envelope. Nothing but the background is painted until
 * setEnvelope has bound an envelope and setBoundaryPositions has supplied a non-zero last
 * boundary. Edits made here also tell the owner, if there is one, and request a repaint. The
 * marker images sit in a cache shared with other bars and are rebuilt when the size or colours
 * differ.
 */
#include "editor/envelope/RangeMarkerBar.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/Slider.h"
#include "platform/ui/GdiObjects.h"
#include "synth/params/groups/EnvelopeGroup.h"

#include <algorithm>
#include <map>

namespace Editor {

// The two marker images (idle, looping) of one editor window, made for one size and colour pair.
struct LoopMarkerImages
{
    ui::Bitmap images[2];
    int width = 0;
    int height = 0;
    // The colours the images were made with; markerImages compares them to decide whether the
    // images still fit.
    COLORREF colours[2] = {0, 0};
};

namespace {

// Shared by the bars of one editor window; the bar of operator 0 starts an entry and owns it.
Controls::PanelCache<LoopMarkerImages> s_markerCache;

// A premultiplied 32-bit image of the marker in one colour.
bool makeMarkerImage(ui::Bitmap& out, int width, int height, COLORREF colour)
{
    void* pBits = nullptr;
    if (!out.create32(width, height, &pBits) || pBits == nullptr)
        return false;
    auto* pixels = static_cast<std::uint32_t*>(pBits);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const std::uint32_t a = loopMarkerAlpha(column, row, width, height);
            // Scales a channel by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255
            // = 100. A channel of 255 gives exactly the alpha, so no channel exceeds it, as
            // premultiplied blending requires.
            const auto times = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            // COLORREF keeps red in its lowest byte while the 32-bit bitmap keeps blue there, so
            // the channels are repacked one by one.
            pixels[row * width + column] = (a << 24) | (times(GetRValue(colour)) << 16) |
                                           (times(GetGValue(colour)) << 8) | times(GetBValue(colour));
        }
    return true;
}

const LoopMarkerImages& markerImages(LoopMarkerImages& entry, int width, int height,
                                     const COLORREF colours[2])
{
    // An empty image counts as stale too, so its creation is tried again even when size and
    // colours match. The entry holds a single size and colour pair: bars that share it but differ
    // in either would rebuild it on each other's paints.
    if (entry.width != width || entry.height != height || entry.colours[0] != colours[0] ||
        entry.colours[1] != colours[1] || !entry.images[0] || !entry.images[1]) {
        entry.width = width;
        entry.height = height;
        for (int i = 0; i < 2; ++i) {
            entry.colours[i] = colours[i];
            makeMarkerImage(entry.images[i], width, height, colours[i]);
        }
    }
    return entry;
}

// The colour t of the way from a to b, channel by channel.
COLORREF blendColours(COLORREF a, COLORREF b, float t)
{
    // The added 0.5 turns truncation into rounding for these non-negative values: from 100 to 200
    // at t = 0.8 gives 180.5, hence 180.
    const auto mix = [t](int x, int y) {
        return static_cast<int>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t +
                                0.5f);
    };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

// The context of the bar's own edits: the editor's, overriding locks.
ParamChangeContext barEditContext()
{
    return ParamChangeContext::editorAction(ParamChangeContext::Reason::UserEdit,
                                            ParamChangeContext::Scope::Single, true);
}

}  // namespace

RangeMarkerBar::RangeMarkerBar(std::uint8_t operatorIndex, LoopBarOwner* pOwner)
    : ParamCtrlWinT<Controls::CustomWnd>(0, nullptr, 0), _pOwner(pOwner),
      _markerImages(s_markerCache, operatorIndex == 0
                                       ? Controls::PanelCacheSlot<LoopMarkerImages>::Role::primary
                                       : Controls::PanelCacheSlot<LoopMarkerImages>::Role::secondary),
      _operatorIndex(operatorIndex)
{
    _bRightClickToWidget = true;
    _bUpdateOnCreate = false;
}

// Dereferences the bound envelope, so the envelope must outlive the bar or be unbound first with
// setEnvelope(nullptr).
RangeMarkerBar::~RangeMarkerBar()
{
    unlinkOthers();
}

// Gives back the listener slots of loopEnd and looping; loopStart is left out because it is bound
// through attach(). A slot that another listener has taken over meanwhile is left alone.
void RangeMarkerBar::unlinkOthers()
{
    if (_pEnvelope == nullptr)
        return;
    for (ParameterBase* p : {static_cast<ParameterBase*>(&_pEnvelope->loopEnd),
                             static_cast<ParameterBase*>(&_pEnvelope->looping)})
        if (p->getUIListener() == this)
            p->setUIListener(nullptr);
}

void RangeMarkerBar::setEnvelope(Synth::EnvelopeGroup* pEnvelope)
{
    if (pEnvelope == _pEnvelope)
        return;
    // Must run before _pEnvelope changes, because it finds the slots to release through the old
    // pointer.
    unlinkOthers();
    _pEnvelope = pEnvelope;
    attach(pEnvelope != nullptr ? &pEnvelope->loopStart : nullptr);
    if (pEnvelope != nullptr) {
        pEnvelope->loopEnd.setUIListener(this);
        pEnvelope->looping.setUIListener(this);
    }
    if (hwnd() != nullptr)
        invalidate(false);
}

// Fills seven boundaries from six stage ends: index 0 is the left edge and index k the end of the
// k-th stage, cut to whole pixels (40.7 becomes 40). loopStart and loopEnd are indices into this
// table. No repaint is requested here.
void RangeMarkerBar::setBoundaryPositions(std::span<const float, 6> stageEndX)
{
    _boundaryX[0] = 0;
    for (std::size_t k = 1; k < _boundaryX.size(); ++k)
        _boundaryX[k] = static_cast<int>(stageEndX[k - 1]);
}

void RangeMarkerBar::setColours(COLORREF frameLock, COLORREF frame, COLORREF fill, const COLORREF spanPair[2],
                                const COLORREF markerPair[2])
{
    _frameLockColour = frameLock;
    _frameColour = frame;
    _fillColour = fill;
    std::copy_n(spanPair, 2, _spanColours);
    std::copy_n(markerPair, 2, _markerColours);
    dropSharedImages();
}

void RangeMarkerBar::setThemeColours(const ColourTheme& theme, int colourState, COLORREF frame)
{
    const COLORREF spans[2] = {theme.colour(ThemeField::envSpanColours, colourState, 0),
                               theme.colour(ThemeField::envSpanColours, colourState, 1)};
    // The idle marker wears the curve's handle colour, the running one the state's marker colour.
    const COLORREF markers[2] = {theme.colour(ThemeField::envCurveColours, colourState, 1),
                                 theme.colour(ThemeField::envMarkerColour, colourState)};
    setColours(theme.colour(ThemeField::lockColour), frame, theme.colour(ThemeField::envFrameColour), spans,
               markers);
}

// Bars of other operators leave the shared entry alone; the comparison in markerImages still keeps
// them from drawing images of the wrong size or colour.
void RangeMarkerBar::dropSharedImages()
{
    if (_operatorIndex == 0)
        s_markerCache.erase(_markerImages.instance());
}

// Looping being switched on is not enough: without the part flag the bar keeps its idle look.
bool RangeMarkerBar::showsLoopRunning() const
{
    return _pEnvelope != nullptr && _pEnvelope->looping.isOn() && _pEnvelope->isPartFlagSet();
}

void RangeMarkerBar::update(UpdateContext uc)
{
    if (uc.bInval && hwnd() != nullptr)
        invalidate(false);
}

// A repaint is enough, since paint reads the lock state itself to choose the frame colour.
void RangeMarkerBar::showLock(UpdateContext uc, ParameterBase*)
{
    update(uc);
}

// Takes loopStart as the reference and brings all three parameters to the same state: if loopStart
// is unlocked and loopEnd locked, all three end up locked.
void RangeMarkerBar::toggleLock(bool)
{
    if (_pEnvelope == nullptr)
        return;
    const bool bLock = !_pEnvelope->loopStart.isLocked();
    _pEnvelope->looping.setLocked(bLock, false);
    _pEnvelope->loopStart.setLocked(bLock, false);
    _pEnvelope->loopEnd.setLocked(bLock, false);
}

bool RangeMarkerBar::onLeftButtonDown(UINT, POINT point)
{
    if (_pEnvelope != nullptr) {
        const int start = std::clamp(_pEnvelope->loopStart.getInt(), 0, 6);
        const int end = std::clamp(_pEnvelope->loopEnd.getInt(), 0, 6);
        _dragMarker = pickLoopMarker(point.x, _boundaryX[static_cast<std::size_t>(start)],
                                     _boundaryX[static_cast<std::size_t>(end)]);
        // The picked marker is moved at once, so a click without any drag already edits the loop.
        moveMarker(point.x);
    }
    SetCapture(hwnd());
    return true;
}

bool RangeMarkerBar::onLeftButtonUp(UINT, POINT)
{
    // Cleared before the release, which itself sends WM_CAPTURECHANGED to this window; clearing it
    // there again does no harm.
    _dragMarker = LoopMarker::None;
    if (GetCapture() == hwnd())
        ReleaseCapture();
    return true;
}

bool RangeMarkerBar::onRightButtonDown(UINT, POINT)
{
    if (_pEnvelope == nullptr)
        return true;
    const ParamChangeContext context = barEditContext();
    // Switches looping without touching the two positions, so the same span comes back when it is
    // switched on again.
    _pEnvelope->looping.setInt(_pEnvelope->looping.isOn() ? 0 : 1, &context);
    if (_pOwner != nullptr)
        _pOwner->notifyBarHover(true);
    invalidate(false);
    return true;
}

// Moves the dragged marker to the boundary loopMarkerTarget picks for x; a negative target leaves
// the loop as it was.
void RangeMarkerBar::moveMarker(int x)
{
    if (_pEnvelope == nullptr || _dragMarker == LoopMarker::None)
        return;
    const int start = std::clamp(_pEnvelope->loopStart.getInt(), 0, 6);
    const int end = std::clamp(_pEnvelope->loopEnd.getInt(), 0, 6);
    const int target = loopMarkerTarget(_dragMarker, x, _boundaryX, start, end, getClientRect().right);
    if (target < 0)
        return;
    const ParamChangeContext context = barEditContext();
    const bool bStart = _dragMarker == LoopMarker::Start;
    (bStart ? _pEnvelope->loopStart : _pEnvelope->loopEnd).setInt(target, &context);
    // Looping follows from the span: with the start at 2, dragging the end to 4 switches it on and
    // dragging it to 2 switches it off. The values read above still serve, since just the other
    // marker's position is compared.
    _pEnvelope->looping.setInt((bStart ? end != target : target != start) ? 1 : 0, &context);
    if (_pOwner != nullptr)
        _pOwner->notifyBarHover(true);
    invalidate(false);
}

void RangeMarkerBar::randomiseLoop()
{
    if (_pEnvelope == nullptr)
        return;
    RandomSource source(&randomGenerator, 0.5f, 0.5f, RandomSource::s_noLimit);
    const ParamChangeContext context = ParamChangeContext::editorAction(
        ParamChangeContext::Reason::PartRandomise, ParamChangeContext::Scope::InGroupOperation, true);
    _pEnvelope->randomiseLoop(source, &context);
    if (_pOwner != nullptr)
        _pOwner->notifyBarHover(true);
    invalidate(false);
}

LRESULT RangeMarkerBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = ParamCtrlWinT::windowProc(msg, wParam, lParam);
        _bMouseInside = false;
        return result;
    }
    case WM_WINDOWPOSCHANGED:
        // A mere move or change of stacking order keeps the images, which depend on the size and
        // not on the position.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0)
            dropSharedImages();
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    case WM_MOUSEMOVE:
        if (trackPointerEntry(_bMouseInside) && _pOwner != nullptr)
            _pOwner->notifyBarHover(true);
        // The button alone does not prove a drag: after capture is lost it may still be down, but
        // the marker is None by then.
        if ((wParam & MK_LBUTTON) != 0 && _dragMarker != LoopMarker::None)
            moveMarker(pointOf(lParam).x);
        return 0;
    case WM_MOUSELEAVE:
        _bMouseInside = false;
        if (_pOwner != nullptr)
            _pOwner->notifyBarHover(false);
        return 0;
    case WM_CAPTURECHANGED:
        // Whoever takes the mouse ends the drag: a marker never follows a pointer it cannot see.
        _dragMarker = LoopMarker::None;
        return 0;
    case WM_MBUTTONDOWN:
        // The window losing the focus handles that before this call returns, so whatever it does
        // then comes ahead of the new loop values.
        SetFocus(nullptr);
        randomiseLoop();
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel reaches the owner just while looping is on; in either case the message ends
        // here and is not passed to the base class.
        if (_pEnvelope != nullptr && _pEnvelope->looping.isOn() && _pOwner != nullptr)
            _pOwner->forwardWheel(wParam, lParam);
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

void RangeMarkerBar::paint()
{
    Controls::ClientPaintDC dc(this);
    // Until the graph has given the positions (and without an envelope) there is nothing to show;
    // the paint above has still validated the window.
    if (_pEnvelope == nullptr || _boundaryX[6] == 0)
        return;
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    // At least one pixel, so the frame does not vanish at small scales: 0.4 would round to 0.
    const int unit = std::max(Controls::roundHalfAway(scale.x()), 1);
    const RECT client = dc.clientRect;
    const int height = client.bottom - client.top;

    const COLORREF frame = _pEnvelope->loopStart.isLocked() ? _frameLockColour : _frameColour;
    drawCachedShape(&dc, &client, unit, &frame, 1, false, 1);
    RECT inner = client;
    InflateRect(&inner, -unit, -unit);
    if (!IsRectEmpty(&inner))
        dc.fillSolidRect(inner, isDimmed() ? Controls::Slider::dimmedColour(_fillColour) : _fillColour);

    const int start = std::clamp(_pEnvelope->loopStart.getInt(), 0, 6);
    const int end = std::clamp(_pEnvelope->loopEnd.getInt(), 0, 6);
    // Kept at 1 or more because the marker is drawn one pixel to the left: a loop starting at
    // boundary 0 would otherwise put it at -1.
    const int startX = std::max(_boundaryX[static_cast<std::size_t>(start)], 1);
    const int endX = _boundaryX[static_cast<std::size_t>(end)];
    const bool bRunning = showsLoopRunning();
    // With startX 40, endX 100, unit 2 and height 12 this is {42, 2, 100, 10}. Equal or reversed
    // ends make it empty, and the fill is skipped.
    RECT span{startX + unit, unit, endX, height - unit};
    if (!IsRectEmpty(&span)) {
        if (!bRunning) {
            gradientFillDarken(&dc, &span, _spanColours[0]);
        } else {
            dc.fillSolidRect(span, _spanColours[1]);
            // The lines along the top and bottom lie four fifths of the way to the running colour
            // and stay one pixel thick at any scale.
            const COLORREF edge = blendColours(_spanColours[0], _spanColours[1], 0.8f);
            dc.fillSolidRect(span.left, span.top, span.right - span.left, 1, edge);
            dc.fillSolidRect(span.left, span.bottom - 1, span.right - span.left, 1, edge);
        }
    }

    // The images are made at exactly the size they are drawn, three scaled pixels wide and as high
    // as the bar, so the blend below never stretches them.
    const int markerWidth = std::max(Controls::roundHalfAway(3.0f * scale.x()), 1);
    const LoopMarkerImages& images = markerImages(_markerImages.entry(), markerWidth, height, _markerColours);
    const ui::Bitmap& image = images.images[bRunning ? 1 : 0];
    // If the image could not be made, the frame and span are already painted and just the markers
    // are missing.
    if (!image)
        return;
    ui::MemDc source(dc.get());
    const HGDIOBJ old = source.selectObject(image.get());
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (const int x : {startX - 1, endX - 1})
        dc.alphaBlend(x, 0, markerWidth, height, source.get(), 0, 0, markerWidth, height, blend);
    // The bitmap belongs to the shared cache and outlives this DC. It must be deselected, as GDI
    // lets a bitmap be selected into one DC at a time.
    source.selectObject(old);
}

}  // namespace Editor
