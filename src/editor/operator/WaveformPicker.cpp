/*
 * Shows a waveform parameter as a letter, a digit, a sign triangle and a preview picture, and
 * edits it through pop-up lists, clicks on the sign and the mouse wheel. The parameter's value is
 * split into indices, which painting and hit testing use; each edit builds new indices and hands
 * them to store, which writes the parameter and repaints. The part rectangles come from
 * layoutParts, so it has to run before painting, hit testing or opening a list. The pop-up list
 * and the preview cache are shared by all pickers.
 */
#include "editor/operator/WaveformPicker.h"

#include "Parameters/GuiServices.h"
#include "controls/base/Painters.h"
#include "controls/buttons/ChoiceSelector.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/PixelLocks.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "controls/drawing/TextPlacement.h"
#include "editor/WindowRects.h"
#include "synth/params/values/WaveParam.h"

#include <windowsx.h>

namespace Editor {

namespace {

constexpr int s_cursorResource = 100;

// One list serves all pickers and is made at the first opening. It outlives the picker that opened
// it, so each picker has to withdraw from it when destroyed.
std::unique_ptr<Controls::IconPopupList> s_wavePopup;

// Takes the frame off all four sides: a box 40 wide with an inset of 2 leaves 36. A small box can
// come out empty or negative, which preview checks for.
RECT shrunk(const PixelRect& r, int by)
{
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

COLORREF darkened(COLORREF c)
{
    return adjustColourBrightness(c, -0.2f);
}

}  // namespace

// A function-local static is built on first use, so the cache exists before the first picker's
// slot refers to it.
Controls::PanelCache<WaveformPicker::PreviewMap>& WaveformPicker::previewCache()
{
    static Controls::PanelCache<PreviewMap> s_cache;
    return s_cache;
}

WaveformPicker::WaveformPicker(int opIndex, Controls::BackgroundProvider* background)
    : ParamCtrlWinT(0u, nullptr, s_cursorResource), _pBackground(background),
      _previews(previewCache(), opIndex == 0 ? Controls::PanelCacheSlot<PreviewMap>::Role::primary
                                             : Controls::PanelCacheSlot<PreviewMap>::Role::secondary),
      _opIndex(static_cast<std::uint8_t>(opIndex))
{
    // The right button flips the sign here, so its press has to reach this control.
    _bRightClickToWidget = true;
    _listAdapter.setChoiceModel(this);
}

WaveformPicker::~WaveformPicker()
{
    // The list may still hold this picker as its client, along with an icon callback that captured
    // this. No list exists if none was ever opened.
    if (s_wavePopup != nullptr)
        s_wavePopup->forgetClient(this);
}

Controls::IconPopupList* WaveformPicker::sharedPopup()
{
    if (s_wavePopup == nullptr)
        s_wavePopup = std::make_unique<Controls::IconPopupList>();
    return s_wavePopup.get();
}

void WaveformPicker::attach(ParameterBase* p)
{
    ParamCtrlWinT::attach(p);
    // Null for no parameter or one of another type; the picker then still shows and steps its
    // indices but writes nothing. Clearing _bRead makes the next layout read the new value.
    _pWave = dynamic_cast<Synth::WaveParam*>(p);
    _bRead = false;
}

void WaveformPicker::readCode()
{
    // Without a wave parameter the former indices stay and _bRead remains false, so a later layout
    // tries again.
    if (_pWave == nullptr)
        return;
    _indices = splitWaveformCode(_pWave->getValue());
    _bRead = true;
}

void WaveformPicker::update(UpdateContext uc)
{
    // Read even when no repaint is wanted or no window exists, so that the next paint has the
    // current value.
    readCode();
    if (uc.bInval && hwnd() != nullptr)
        invalidate(false);
}

// The lock state is not kept here: paint asks the parameter for it, so a repaint is enough.
void WaveformPicker::showLock(UpdateContext uc, ParameterBase*)
{
    if (uc.bInval && hwnd() != nullptr)
        invalidate(false);
}

void WaveformPicker::layoutParts()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    _layout = waveformPickerLayout(getClientRect().right, scale.x(), scale.y());
    _fontSize = Controls::scaleInt(75);
    setPixelUnit(static_cast<std::int8_t>(_layout.inset));
    // The previews follow the size; the first operator's picker renders them anew for all six.
    if (_opIndex == 0)
        _previews.entry().clear();
    // First layout since the parameter was attached. The depth 255 is not 0, so selectorColours
    // uses set 1 until another depth is given.
    if (!_bRead) {
        _depth = 255;
        readCode();
    }
}

// Depth 0 takes set 0, any other depth set 1. The callers rely on the order: 0 is the face, 1 the
// text and picture, 2 the part under the mouse.
void WaveformPicker::selectorColours(COLORREF out[3]) const
{
    const ColourTheme& t = theme();
    const int set = _depth == 0 ? 0 : 1;
    for (int i = 0; i < 3; ++i)
        out[i] = t.colour(ThemeField::operatorSelectorColours, set, i);
}

HBITMAP WaveformPicker::preview(std::uint8_t code)
{
    // The reference points into the map, so the bitmap is created in place. If creation fails the
    // entry stays empty and the next call tries again. The cache owns the handle: callers must not
    // delete it, nor keep it past a layout that clears the cache.
    ui::Bitmap& bitmap = _previews.entry()[code];
    if (bitmap)
        return bitmap.get();
    const RECT box = shrunk(_layout.previewBox, _layout.inset);
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0 || !bitmap.create32(w, h))
        return nullptr;
    BitmapPixelLock canvas(bitmap.get());
    for (int i = 0; i < canvas.width * canvas.height; ++i)
        canvas.pixels[i] = 0;
    renderWaveformPreview(canvas, code);
    return bitmap.get();
}

std::uint8_t WaveformPicker::codeOfItem(int part, int item) const
{
    // The row is resolved against the current indices, so the same row can mean another waveform
    // once they change.
    return waveformCode(chooseWaveformItem(_indices, part, item));
}

HBITMAP WaveformPicker::item(std::uint64_t key, int index)
{
    return preview(codeOfItem(static_cast<int>(key), index));
}

Controls::ListModel* WaveformPicker::getModel(std::uint64_t)
{
    // One adapter serves the lists of all parts; the key passed along with each request is the
    // part.
    return &_listAdapter;
}

// List choices, sign flips and wheel steps all end here. The indices are set first, so the display
// follows even without a parameter, and the write is reported as one complete gesture.
void WaveformPicker::store(const WaveformIndices& indices)
{
    _indices = indices;
    if (_pWave != nullptr) {
        const ParamChangeContext context =
            ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
        _pWave->setValue(waveformCode(indices), &context);
    }
    if (hwnd() != nullptr)
        invalidate(false);
}

Controls::PopupChoice WaveformPicker::onItemChosen(std::uint64_t key, int itemRow)
{
    const int part = static_cast<int>(key);
    // A row outside the list, such as -1, changes nothing. The code is worked out before store
    // replaces the indices it depends on.
    if (itemRow >= 0 && itemRow < waveformItemCount(part))
        store(splitWaveformCode(codeOfItem(part, itemRow)));
    return {};
}

void WaveformPicker::onPopupClosed()
{
    _bHighlight = false;
    // Keeps the arrow from appearing again under a resting cursor; only WM_MOUSELEAVE lifts this.
    _bSuppressHighlight = true;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd(), &p);
    const RECT client = getClientRect();
    // Makes the next move onto a different part use up this flag instead of setting the highlight.
    _bCursorInsideOnClose = PtInRect(&client, p) != 0;
    if (hwnd() != nullptr)
        invalidate(false);
}

void WaveformPicker::openList(int part)
{
    Controls::IconPopupList* popup = sharedPopup();
    COLORREF c[3];
    selectorColours(c);
    // The list is shared and may still carry another picker's colours and callbacks, so all of
    // them are set before each opening.
    popup->setColours(adjustColourBrightness(c[0], -0.08f), adjustColourBrightness(c[0], 0.05f), c[1], c[2],
                      Controls::PopupListBase::keepColour);
    popup->setPainter(
        [](HBITMAP mask, ui::Dc* dc, const RECT& client, const RECT& row, const COLORREF pair[2]) {
            drawTintedMask(mask, dc, &client, &row, pair, 1.0f, false);
        });
    popup->setIconSource([this](std::uint64_t key, int index) { return item(key, index); });
    POINT anchor{};
    // Aligns the digit's list with the right edge of the name box. With that edge at 60, a preview
    // box 40 wide and an inset of 2, the anchor is 20 + 2 = 22; a row of 36 then ends at 58, just
    // inside the frame.
    if (part == waveNumber)
        anchor = {_layout.nameBox.right - (_layout.previewBox.right - _layout.previewBox.left),
                  _layout.nameBox.top};
    else {
        const PixelRect& box =
            part == wavePreview ? _layout.previewBox : _layout.parts[static_cast<std::size_t>(part)];
        anchor = {box.left, box.top};
    }
    anchor.x += _layout.inset;
    anchor.y += _layout.inset;
    ClientToScreen(hwnd(), &anchor);
    // The same size as the preview bitmaps, so the icons fit their rows exactly.
    const RECT row = shrunk(_layout.previewBox, _layout.inset);
    popup->open(static_cast<std::uint64_t>(part), this, anchor,
                SIZE{row.right - row.left, row.bottom - row.top}, RECT{0, 0, 0, 0},
                waveformItemOf(_indices, part), 3, part == wavePreview ? 1 : 0, false);
}

bool WaveformPicker::onLeftButtonDown(UINT, POINT point)
{
    const RECT client = getClientRect();
    if (!PtInRect(&client, point))
        return true;
    const int part = waveformPartAt(_layout, point.x);
    // The sign has no list; it flips when the left button is released.
    if (part != waveSign)
        openList(part);
    return true;
}

bool WaveformPicker::flipSignAt(POINT point)
{
    const RECT client = getClientRect();
    if (PtInRect(&client, point) && waveformPartAt(_layout, point.x) == waveSign) {
        WaveformIndices flipped = _indices;
        // Any nonzero sign becomes 0, and 0 becomes 1. Left release and right press share this
        // path.
        flipped.sign = flipped.sign != 0 ? 0 : 1;
        store(flipped);
    }
    return true;
}

bool WaveformPicker::onLeftButtonUp(UINT, POINT point)
{
    return flipSignAt(point);
}

bool WaveformPicker::onRightButtonDown(UINT, POINT point)
{
    return flipSignAt(point);
}

void WaveformPicker::onMouseMove(POINT point)
{
    const auto part = static_cast<std::uint8_t>(waveformPartAt(_layout, point.x));
    // Windows reports a leave once per request, so tracking is asked for again whenever the mouse
    // enters, which shows as no hovered part.
    if (_hover == s_noPart) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
        TrackMouseEvent(&track);
    }
    if (part == _hover)
        return;
    // Say a list closed over the letter and the mouse moves to the digit: this flag is used up and
    // the highlight stays off. Later moves keep it off through _bSuppressHighlight until the mouse
    // leaves.
    if (_bCursorInsideOnClose)
        _bCursorInsideOnClose = false;
    else
        _bHighlight = !_bSuppressHighlight && part != waveSign;
    _hover = part;
    invalidate(false);
}

void WaveformPicker::onWheel(int delta, UINT keys, POINT screenPoint)
{
    _bHighlight = false;
    _bSuppressHighlight = true;
    int direction = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
    // A delta of 120 gives direction 1, or -1 where the user's setting for lists turns the wheel
    // round.
    if (Controls::isWheelDownPositive(Controls::WheelTarget::Lists))
        direction = -direction;
    // Wheel messages carry screen coordinates, unlike mouse moves, so the point is converted
    // before the hit test.
    POINT p = screenPoint;
    ScreenToClient(hwnd(), &p);
    const RECT client = getClientRect();
    if (direction == 0 || !PtInRect(&client, p))
        return;
    const int part = waveformPartAt(_layout, p.x);
    const bool bSign = (keys & (MK_CONTROL | MK_RBUTTON)) != 0;
    // Over the preview the waveform steps as a whole, with Ctrl or the right button passed on as
    // bSign; over another part only that part steps.
    store(part == wavePreview ? stepWaveformOdometer(_indices, bSign, direction)
                              : stepWaveformPart(_indices, part, direction));
}

void WaveformPicker::paint()
{
    Controls::ClientPaintDC dc(this);
    const ColourTheme& t = theme();
    COLORREF c[3];
    selectorColours(c);
    const RECT client = dc.clientRect;
    if (_pBackground != nullptr)
        _pBackground->drawBackground(this, &client, &dc);
    const POINT origin{0, 0};
    const bool bLocked = _pParam != nullptr && _pParam->isLocked();
    // A lock shows in the frame. Otherwise the frame takes the background's colour at the
    // control's top left corner, so it blends into the panel.
    const COLORREF frame = bLocked                   ? t.colour(ThemeField::lockColour)
                           : _pBackground != nullptr ? _pBackground->getPixel(this, &origin)
                                                     : t.colour(ThemeField::selectorFace);
    // Dimming darkens the lighter of face and text, which lowers the contrast: with values 0.2 for
    // the face and 0.8 for the text, the text is darkened.
    const bool bDarkFirst = colourValue(c[0]) < colourValue(c[1]);
    const bool bDimmed = isDimmed();

    // The name box and both frames.
    const RECT nameBox = toRect(_layout.nameBox);
    gradientFillDarken(&dc, &nameBox, bDimmed && !bDarkFirst ? darkened(c[0]) : c[0]);
    const RECT previewBox = toRect(_layout.previewBox);
    for (const RECT* box : {&nameBox, &previewBox})
        drawCachedShape(&dc, box, _layout.inset, &frame, 1, true, 1);

    // Letter and digit.
    const COLORREF normal = bDimmed && bDarkFirst ? darkened(c[1]) : c[1];
    // While the mouse is on the letter, digit or sign, the others of these three fade halfway to
    // the face colour.
    const bool bTextHovered = _hover <= waveSign;
    const std::string name = waveformName(waveformCode(_indices));
    ui::SelectGuard font(dc, Controls::getFont(0, _fontSize));
    dc.setBkMode(TRANSPARENT);
    // The letter and the digit, each centred in its part, move apart within their parts where the
    // font's whole pixels left them closer than two texts may stand (at 0.8 the "A" came within two
    // columns of its "1").
    RECT places[2] = {toRect(_layout.parts[waveLetter]), toRect(_layout.parts[waveNumber])};
    RECT inks[2];
    int cellHeight = 0;
    // If either glyph cannot be measured, both stay centred in their parts.
    if (centredGlyphInk(dc.get(), name[waveLetter], places[0], inks[0], cellHeight) &&
        centredGlyphInk(dc.get(), name[waveNumber], places[1], inks[1], cellHeight)) {
        const Controls::Spread spread = Controls::spreadApart(
            {inks[0].left, inks[0].right}, {places[0].left, places[0].right}, {inks[1].left, inks[1].right},
            {places[1].left, places[1].right}, Controls::textGapFor(places[0].bottom - places[0].top));
        OffsetRect(&places[0], -spread.left, 0);
        OffsetRect(&places[1], spread.right, 0);
    }
    for (int part = waveLetter; part <= waveNumber; ++part) {
        COLORREF colour = normal;
        if (part == _hover)
            colour = _bHighlight ? Controls::blendColours(c[2], c[0], 0.5f) : c[2];
        else if (bTextHovered)
            colour = Controls::blendColours(colour, c[0], 0.5f);
        RECT shown = places[part - waveLetter];
        dc.setTextColor(colour);
        dc.drawText(name.c_str() + part, 1, shown, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        const RECT r = toRect(_layout.parts[static_cast<std::size_t>(part)]);
        // The drop-down arrow lies over the glyph, which was blended halfway to the face so that
        // the arrow stands out.
        if (part == _hover && _bHighlight) {
            const COLORREF pair[2] = {c[0], normal};
            const HBITMAP arrow =
                Controls::ChoiceSelector::getArrowMask(hwnd(), SIZE{r.right - r.left, r.bottom - r.top});
            drawTintedMask(arrow, &dc, &client, &r, pair, 1.0f, false);
        }
    }

    // The sign: a triangle pointing up for "+", down for "-", line by line from the middle outward.
    const COLORREF signColour = _hover == waveSign ? c[2]
                                : bTextHovered     ? Controls::blendColours(c[1], c[0], 0.5f)
                                                   : c[1];
    ui::SelectGuard pen(dc, GetStockObject(DC_PEN));
    dc.setDcPenColor(signColour);
    const PixelRect& g = _layout.signGlyph;
    // For top 10 and bottom 21 the middle is 15. Sign 0 draws rows 14 up to 10, otherwise rows 16
    // down to 20, each row one pixel shorter at both ends than the one before.
    const int middle = (g.top + g.bottom - 1) / 2;
    const int step = _indices.sign == 0 ? -1 : 1;
    for (int d = 0; d < (g.bottom - g.top) / 2; ++d) {
        const int y = middle + step * (1 + d);
        // A narrow glyph runs out of width before height; stop once the ends meet.
        if (g.left + d >= g.right - d)
            break;
        dc.moveTo(g.left + d, y);
        dc.lineTo(g.right - d, y);
    }

    // The preview.
    const RECT inner = shrunk(_layout.previewBox, _layout.inset);
    COLORREF pair[2] = {c[0], _hover == wavePreview ? c[2] : c[1]};
    // The same dimming rule as for the text: the lighter of the two colours is darkened.
    if (bDimmed)
        pair[bDarkFirst ? 1 : 0] = darkened(pair[bDarkFirst ? 1 : 0]);
    const HBITMAP mask = preview(waveformCode(_indices));
    const bool bPreviewHighlight = _hover == wavePreview && _bHighlight;
    // Drawn at half strength when highlighted, so the arrow drawn next stays readable.
    drawTintedMask(mask, &dc, &client, &inner, pair, bPreviewHighlight ? 0.5f : 1.0f, true);
    if (bPreviewHighlight) {
        const COLORREF arrowPair[2] = {c[0], c[1]};
        const HBITMAP arrow = Controls::ChoiceSelector::getArrowMask(
            hwnd(), SIZE{inner.right - inner.left, inner.bottom - inner.top});
        drawTintedMask(arrow, &dc, &client, &inner, arrowPair, 1.0f, false);
    }
}

LRESULT WaveformPicker::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        onMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSELEAVE:
        // Leaving resets the hover and also ends the suppression set by the wheel or a closed
        // list.
        _hover = s_noPart;
        _bHighlight = false;
        _bSuppressHighlight = false;
        invalidate(false);
        return 0;
    case WM_MOUSEWHEEL:
        // The base class sees the wheel first, but its result is dropped: the message counts as
        // handled here.
        ParamCtrlWinT::windowProc(msg, wParam, lParam);
        // The high word is unsigned, so the cast restores the sign: 65416 becomes -120.
        onWheel(static_cast<short>(HIWORD(wParam)), LOWORD(wParam),
                {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return ParamCtrlWinT::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
