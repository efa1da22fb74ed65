/*
 * Draws a part's algorithm as operator boxes joined by lines, and turns clicks and slider moves
 * into parameter edits. _algId holds the algorithm on show; placeBoxes computes from it the
 * rectangles that both painting and hit testing use, so it must run after each change of _algId or
 * of the metrics that layout computes. Feedback sources are mirrored in _feedbackSource, which
 * lets a notification be checked for a real change before repainting. The background of the box
 * area is a cached bitmap, dropped on a resize or theme change and rebuilt by the next paint.
 */
#include "editor/operator/AlgorithmDiagram.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/SliderNotify.h"
#include "editor/WindowRects.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/PartParams.h"

#include <windowsx.h>

namespace Editor {

namespace {

// Indices into the theme's diagramColours, so their values must stay in step with the order of the
// colours there.
enum DiagramColour
{
    boxColour = 0,
    offBoxColour = 1,
    highlightedBoxColour = 2,
    labelColour = 3,
    modulationLineColour = 4,
    feedbackLineColour = 5,
};

// Draws with whatever pen dc has selected; the caller sets the colour before each call.
void drawSegments(ui::Dc& dc, const std::vector<DiagramSegment>& segments)
{
    for (const DiagramSegment& s : segments) {
        dc.moveTo(s.x0, s.y0);
        dc.lineTo(s.x1, s.y1);
    }
}

}  // namespace

void AlgorithmSlider::getValueText(std::string& out)
{
    // Without a text function the base class supplies the text.
    if (_valueText == nullptr) {
        SliderAndText::getValueText(out);
        return;
    }
    out = _valueText(slider().getValue());
}

AlgorithmDiagram::AlgorithmDiagram() : ParamCtrlGroupWinT<Controls::CustomWnd>(0u, nullptr, 0) {}

AlgorithmDiagram::~AlgorithmDiagram()
{
    // Must run while _pPart is still set: a parameter left with this listener would later call a
    // destroyed object.
    watchFeedbackSources(false);
}

std::string AlgorithmDiagram::algorithmName(int value)
{
    return Synth::AlgID{static_cast<std::int8_t>(clampAlgorithm(value)), -1}.getName();
}

// Starting to watch also reads the present values, so the loops are right before any change is
// reported. Slots follow each operator's own index, not its place in the list.
void AlgorithmDiagram::watchFeedbackSources(bool bWatch)
{
    if (_pPart == nullptr)
        return;
    for (Synth::OperatorParams* op : _pPart->getOperators()) {
        if (bWatch) {
            op->fbInOp.addListener(this);
            _feedbackSource[static_cast<std::size_t>(op->getIndex())] = op->fbInOp.getValue();
        } else {
            op->fbInOp.removeListener(this);
        }
    }
}

void AlgorithmDiagram::bindPart(Synth::PartParams* part)
{
    // Binding the same part again does nothing, so the listeners are not registered twice.
    if (part == _pPart)
        return;
    // The old part's listeners go first, because watchFeedbackSources works on whatever _pPart
    // points to.
    watchFeedbackSources(false);
    _pPart = part;
    attach(part != nullptr ? &part->algorithm : nullptr);
    if (part == nullptr)
        return;
    // A display range of 0 to 0 counts as no range, and the slider then keeps the one it has.
    const std::pair<int, int> range = part->algorithm.getDisplayRange();
    if (range.first != 0 || range.second != 0)
        _slider.setRange(range, 1.0f, 1, 4);
    _slider.setValueTextFn(&algorithmName);
    watchFeedbackSources(true);
    // Before the window exists there is nothing to refresh; onCreate reads the bound part's
    // algorithm itself.
    if (hwnd() != nullptr) {
        // Reread gets past update's early return: if the old and new parts both use algorithm 3,
        // the number alone would show no change.
        update({UpdateContext::Type::Reread, true});
        showLock({UpdateContext::Type::ValueChange, true}, &part->algorithm);
        invalidateBoxArea();
    }
}

// Without a part this returns the number already shown, so callers that compare the two find no
// change.
int AlgorithmDiagram::algorithmOfPart() const
{
    return _pPart != nullptr ? _pPart->algorithm.getAlgorithm().algorithm : _algId.algorithm;
}

void AlgorithmDiagram::setHighlightedOperator(std::int8_t op)
{
    if (op == _highlighted)
        return;
    // The initial -1 matches no box, so nothing is highlighted.
    _highlighted = op;
    if (hwnd() != nullptr)
        invalidateBoxArea();
}

void AlgorithmDiagram::invalidateBoxes()
{
    if (hwnd() != nullptr)
        invalidateBoxArea();
}

void AlgorithmDiagram::setBackgroundProvider(Controls::BackgroundProvider* provider)
{
    if (provider != nullptr)
        _slider.setBackground({provider, 1});
}

void AlgorithmDiagram::onThemeChanged()
{
    applyColours();
    if (hwnd() != nullptr)
        invalidate(false);
}

void AlgorithmDiagram::applyColours()
{
    const ColourTheme& t = theme();
    const int group = t.integer(ThemeField::algorithmAccentIndex);
    _slider.setColours(
        t.colour(ThemeField::selectorFace), Controls::SliderAndText::keepColour,
        t.colour(ThemeField::accentGroup, group, 0), t.colour(ThemeField::accentGroup, group, 1),
        t.colour(ThemeField::accentGroup, group, 2), t.colour(ThemeField::accentGroup, group, 3));
    // The cached bitmap holds the old theme's colours; paint builds a new one when it finds none.
    _background.reset();
    if (_pParam != nullptr)
        _slider.setLocked(_pParam->isLocked(), t.colour(ThemeField::lockColour), false);
}

void AlgorithmDiagram::update(UpdateContext uc)
{
    const int algorithm = algorithmOfPart();
    // An unchanged number needs no new box positions, unless the caller asks for a reread.
    if (algorithm == _algId.algorithm && uc.type != UpdateContext::Type::Reread)
        return;
    if (_pPart != nullptr)
        _algId = _pPart->algorithm.getAlgorithm();
    _slider.setValue(clampAlgorithm(_algId.algorithm), uc.bInval);
    placeBoxes();
    if (uc.bInval && hwnd() != nullptr)
        invalidate(false);
}

void AlgorithmDiagram::showLock(UpdateContext uc, ParameterBase*)
{
    if (_pParam != nullptr)
        _slider.setLocked(_pParam->isLocked(), theme().colour(ThemeField::lockColour), uc.bInval);
}

// A synchronous change is handled at once, an asynchronous one is posted to the window. pContext
// is read unconditionally and must not be null.
void AlgorithmDiagram::onParamChanged(ParameterBase* pParam, const ParamChangeContext* pContext)
{
    if (!pContext->bAsync)
        onGroupParamChange(reinterpret_cast<WPARAM>(pParam), static_cast<LPARAM>(pContext->reason));
    else
        postGroupParamChange(pParam, pContext);
}

void AlgorithmDiagram::onGroupParamChange(WPARAM, LPARAM)
{
    // The parameter is not read: a posted change stands for all gathered since the last, and may
    // name a part no longer shown. The shown part's six are read instead.
    if (_pPart == nullptr)
        return;
    bool bChanged = false;
    for (Synth::OperatorParams* op : _pPart->getOperators()) {
        const auto value = op->fbInOp.getValue();
        // Each value is stored even after a first difference is found, so the mirror is complete
        // and one repaint covers several changes.
        auto& shown = _feedbackSource[static_cast<std::size_t>(op->getIndex())];
        bChanged = bChanged || shown != value;
        shown = value;
    }
    if (bChanged && hwnd() != nullptr)
        invalidateBoxArea();
}

void AlgorithmDiagram::placeBoxes()
{
    // Needs _metrics from layout and the current _algId; repainting is left to the caller.
    _boxes = placeDiagramBoxes(_metrics, _algId.algorithm);
}

void AlgorithmDiagram::layout()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    RECT sliderRect{};
    Controls::scaleRect(sliderRect, scale, RECT{0, 0, s_sliderDesignSize.cx, s_sliderDesignSize.cy});
    const RECT client = getClientRect();
    // Pins the slider to the right edge and leaves the rest to the boxes: at scale 1 a client 200
    // wide puts the 23 wide slider at 177..200 and the box area at 0..177.
    OffsetRect(&sliderRect, client.right - sliderRect.right, 0);
    if (_slider.hwnd() != nullptr)
        _slider.setWindowPos(nullptr, sliderRect.left, sliderRect.top, sliderRect.right - sliderRect.left,
                             sliderRect.bottom - sliderRect.top, SWP_NOREDRAW | SWP_NOZORDER);
    _boxArea = client;
    _boxArea.right = sliderRect.left;
    _metrics = diagramMetrics(_boxArea.right, client.bottom, scale.y());
    // The font follows the UI scale, so it is worked out again with each layout.
    _fontSize = static_cast<std::int16_t>(Controls::scaleInt(68));
    applyColours();
}

void AlgorithmDiagram::onCreate()
{
    // With -1 here, the comparison below sees a bound part's algorithm as new and sets the slider.
    // Without a part both sides are -1 and the slider is left alone.
    _algId = {-1, -1};
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    RECT sliderRect{};
    Controls::scaleRect(sliderRect, scale, RECT{0, 0, s_sliderDesignSize.cx, s_sliderDesignSize.cy});
    OffsetRect(&sliderRect, getClientRect().right - sliderRect.right, 0);
    if (_slider.create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, sliderRect, hwnd(), s_sliderId))
        // The text's width in design pixels, as the slider scales it: its width at scale would be
        // scaled twice, a room of 6 for the "1-1" of 8 at 0.5.
        _slider.setLayout(1, 8, -1, s_sliderDesignSize.cx, 0, 5, 1, Controls::BackgroundSource{}, true);
    // Comes before placeBoxes below, which needs the metrics computed here.
    layout();
    if (algorithmOfPart() != _algId.algorithm) {
        if (_pPart != nullptr)
            _algId = _pPart->algorithm.getAlgorithm();
        _slider.setValue(clampAlgorithm(_algId.algorithm), false);
    }
    placeBoxes();
}

// Returns true for a press on a box even when no part is bound, and false elsewhere. Box j stands
// for operator j of the part.
bool AlgorithmDiagram::onLeftButtonDown(UINT, POINT point)
{
    for (int j = 0; j < s_diagramOperatorCount; ++j) {
        const PixelRect& b = _boxes.boxes[static_cast<std::size_t>(j)];
        const RECT r = toRect(b);
        if (!PtInRect(&r, point))
            continue;
        if (_pPart != nullptr) {
            // The box is the switch itself: it works on a locked "On" too.
            BoundSwitch& on = _pPart->getOperators()[static_cast<std::size_t>(j)]->on;
            const ParamChangeContext context =
                ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
            // Zero becomes 1 and any other value becomes 0. The diagram does not listen to "On",
            // so it has to repaint the boxes itself afterwards.
            on.setValue(on.getValue() != 0 ? 0 : 1, &context);
            invalidateBoxArea();
        }
        return true;
    }
    return false;
}

void AlgorithmDiagram::onSliderEdit(int reason)
{
    if (_pPart == nullptr)
        return;
    using Gesture = ParamChangeContext::Gesture;
    // Reasons 1, 2 and 3 are the start, middle and end of one slider gesture; any other value
    // counts as a complete edit.
    const Gesture gesture = reason == 1   ? Gesture::Begin
                            : reason == 2 ? Gesture::Continue
                            : reason == 3 ? Gesture::End
                                          : Gesture::Single;
    const ParamChangeContext context = ParamChangeContext::editorEdit(gesture);
    _pPart->algorithm.setNormalised(_slider.getNormValue(), &context, -1);
    // Compares the part's resulting algorithm, not the slider's position, so a move within the
    // same step redraws nothing. If update has already run during the call above, the numbers
    // match as well.
    if (algorithmOfPart() == _algId.algorithm)
        return;
    _algId = _pPart->algorithm.getAlgorithm();
    placeBoxes();
    invalidateBoxArea();
    _slider.invalidate(true);
    // Paints the slider now instead of when the message queue runs empty, so the name under it
    // keeps up with a drag.
    UpdateWindow(_slider.hwnd());
}

void AlgorithmDiagram::buildBackground(HDC compatible)
{
    const int w = _boxArea.right - _boxArea.left, h = _boxArea.bottom - _boxArea.top;
    // On an empty area or a failed bitmap _background stays empty; paint then skips the copy and
    // tries again next time.
    if (w <= 0 || h <= 0 || !_background.create32(w, h))
        return;
    const ColourTheme& t = theme();
    const COLORREF colours[2] = {t.colour(ThemeField::diagramBackground, 0),
                                 t.colour(ThemeField::diagramBackground, 1)};
    const float blend[4] = {0.0f, 0.1f, 0.9f, 1.0f};
    const std::uint32_t greys = t.integer(ThemeField::bevelStyle) != 0 ? 0x10203020u : 0x0C181C16u;
    // The bevel is drawn into a GDI+ image, then copied into the GDI bitmap that paint can blit.
    ui::gdip::Image image = ui::gdip::Image::create32(w, h);
    drawBevelBox(image, true, colours, 30, blend, greys, 4.5f, false, colours);
    {
        // Copied as it is, alpha and all, as a source-copy draw of the image would.
        GdipPixelLock source(image);
        // Both locks end with this block, before the bitmap is selected into a device context
        // below.
        BitmapPixelLock target(_background.get());
        if (source.pixels != nullptr && target.pixels != nullptr)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    target.at(x, y) = source.at(x, y);
    }
    ui::MemDc mem(compatible);
    ui::SelectGuard selected(mem, _background);
    const RECT whole{0, 0, w, h};
    const COLORREF face = t.colour(ThemeField::selectorFace);
    drawCachedShape(&mem, &whole, 1, &face, 1, true, 1);
}

void AlgorithmDiagram::paint()
{
    Controls::ClientPaintDC dc(this);
    if (!_background)
        buildBackground(dc);
    // Tested again because buildBackground can fail; the boxes and lines are drawn either way.
    if (_background) {
        ui::MemDc mem(dc);
        ui::SelectGuard selected(mem, _background);
        dc.bitBlt(_boxArea.left, _boxArea.top, _boxArea.right - _boxArea.left, _boxArea.bottom - _boxArea.top,
                  mem, 0, 0);
    }
    const ColourTheme& t = theme();
    auto colour = [&t](int which) { return t.colour(ThemeField::diagramColours, which); };
    ui::SelectGuard font(dc, Controls::getFont(0, _fontSize));
    // The stock DC pen takes its colour from setDcPenColor, so modulation and feedback lines need
    // no pens of their own.
    ui::SelectGuard pen(dc, GetStockObject(DC_PEN));
    dc.setBkMode(TRANSPARENT);
    dc.setDcPenColor(colour(modulationLineColour));

    // _algId may still be -1 when no part is bound, so it is brought into range before the lines
    // are computed.
    const int algorithm = clampAlgorithm(_algId.algorithm);
    for (int j = 0; j < s_diagramOperatorCount; ++j) {
        const PixelRect& b = _boxes.boxes[static_cast<std::size_t>(j)];
        RECT r = toRect(b);
        // Without a part the operators are all drawn as switched on.
        const bool on =
            _pPart == nullptr || _pPart->getOperators()[static_cast<std::size_t>(j)]->on.getValue() != 0;
        const bool highlighted = j == _highlighted;
        // Off takes precedence over highlighted for the face. An operator that is both gets the
        // off face and shows its highlight in the label's colour instead.
        dc.fillSolidRect(r, !on           ? colour(offBoxColour)
                            : highlighted ? colour(highlightedBoxColour)
                                          : colour(boxColour));
        dc.setTextColor(highlighted && !on ? colour(highlightedBoxColour) : colour(labelColour));
        // Operators are numbered from 1 on screen: j = 0 gives "1", j = 5 gives "6".
        const char label[2] = {static_cast<char>('1' + j), 0};
        dc.drawText(label, 1, r, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    // Computed and drawn after the boxes, so lines lie over them, with feedback on top of
    // modulation.
    const DiagramLines lines = diagramLines(algorithm, _metrics, _boxes, _feedbackSource);
    drawSegments(dc, lines.modulation);
    dc.setDcPenColor(colour(feedbackLineColour));
    drawSegments(dc, lines.feedback);
}

LRESULT AlgorithmDiagram::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // The base class goes first; its -1 is passed on, which makes window creation fail.
        if (ParamCtrlGroupWinT::windowProc(msg, wParam, lParam) == -1)
            return -1;
        onCreate();
        return 0;
    case WM_DESTROY:
        ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
        _background.reset();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        const LRESULT result = ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
        // Only a change of size matters; a plain move keeps the bitmap and the layout.
        if ((pos->flags & SWP_NOSIZE) == 0) {
            _background.reset();
            layout();
            if (_pPart != nullptr)
                _algId = _pPart->algorithm.getAlgorithm();
            // The slider and boxes are set from the part again, since layout has just replaced the
            // metrics.
            _slider.setValue(clampAlgorithm(_algId.algorithm), false);
            placeBoxes();
        }
        return result;
    }
    // A press on the slider goes to that child window; this message tells the parent of it, with
    // the mouse message in the low word of wParam.
    case WM_PARENTNOTIFY:
        ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
        // Ctrl+Shift+click on the slider: the lock gesture of "Algorithm".
        if (LOWORD(wParam) == WM_LBUTTONDOWN && _pParam != nullptr && ui::env::keyDown(VK_SHIFT) &&
            ui::env::keyDown(VK_CONTROL))
            _pParam->setLocked(!_pParam->isLocked(), false);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Both the id and the code must match before lParam may be read as a SliderNotify; other
        // notifications go to the base class.
        if (header != nullptr && header->idFrom == s_sliderId &&
            header->code == Controls::s_valueNotifyCode) {
            onSliderEdit(reinterpret_cast<const Controls::SliderNotify*>(lParam)->reason);
            return 0;
        }
        return ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlGroupWinT::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
