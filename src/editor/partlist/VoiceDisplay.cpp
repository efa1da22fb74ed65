/*
 * Paints one small cell per voice from an array of activity records that it points to but does not
 * own. The picture has two cached layers: _cache holds the background, the block frames and the
 * idle cells, and _stateBitmaps holds the two active looks. paint builds whichever is missing,
 * copies the first layer and lays the second over the active cells. A new size, a new theme or the
 * end of the window calls dropDrawings, so a later paint starts afresh. Without records from
 * setSource no cell is drawn.
 */
#include "editor/partlist/VoiceDisplay.h"

#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/drawing/Scaling.h"
#include "editor/WindowRects.h"

namespace Editor {

VoiceDisplay::VoiceDisplay(Controls::BackgroundProvider* provider)
    : CustomWnd(0, nullptr, 0), _pProvider(provider)
{}

VoiceDisplay::~VoiceDisplay()
{
    dropDrawings();
}

void VoiceDisplay::setSource(VoiceActivity* records, int count)
{
    const bool bWasBound = _pRecords != nullptr;
    _pRecords = records;
    // The buffers change size only for a new positive count. A null source keeps the old count and
    // cells, and paint stops at the null pointer instead.
    if (records != nullptr && count > 0 && count != _cellCount) {
        _cellCount = count;
        _cells.resize(static_cast<std::size_t>(count));
        _states.assign(static_cast<std::size_t>(count), 0);
    }
    if (hwnd() == nullptr)
        return;
    layout();
    if (bWasBound)
        invalidate(true);
}

// Covers all cells with one rectangle, from the first cell's top left to the last one's bottom
// right, so it relies on the cells being in reading order. No erase is asked for, as paint copies
// the background from the cache.
void VoiceDisplay::invalidateCells()
{
    if (hwnd() == nullptr || _cells.empty())
        return;
    const RECT area{_cells.front().left, _cells.front().top, _cells.back().right, _cells.back().bottom};
    InvalidateRect(hwnd(), &area, FALSE);
}

void VoiceDisplay::onThemeChanged()
{
    dropDrawings();
}

LRESULT VoiceDisplay::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        if (result != -1 && _pRecords != nullptr && _cellCount > 0)
            layout();
        return result;
    }
    case WM_WINDOWPOSCHANGED:
        // A plain move or a change of visibility keeps the drawings, since they depend on the size
        // and not on the position.
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOSIZE) == 0) {
            dropDrawings();
            layout();
        }
        return CustomWnd::windowProc(msg, wParam, lParam);
    case WM_DESTROY: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        dropDrawings();
        return result;
    }
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

void VoiceDisplay::layout()
{
    if (_cellCount <= 0)
        return;
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    const RECT client = getClientRect();
    const int m = Controls::roundHalfAway(scale.x());
    RECT unit{0, 0, 1, 1};
    // Scales a box of one design unit to find how many pixels it takes across and down; the cell
    // layout is built from these and from the rounded margin m.
    Controls::scaleRect(unit, scale, RECT{0, 0, 1, 1});
    _cells = layoutVoiceCells(_cellCount, client.right - client.left, client.bottom - client.top, m,
                              unit.right - unit.left, unit.bottom - unit.top);
}

void VoiceDisplay::dropDrawings()
{
    for (ui::Bitmap& b : _stateBitmaps)
        b.reset();
    // The old bitmap goes back before the DC is deleted, so that _cacheBitmap is no longer
    // selected anywhere when it is reset.
    if (_cache.get() != nullptr && _cacheOldBitmap != nullptr)
        _cache.selectObject(_cacheOldBitmap);
    _cacheOldBitmap = nullptr;
    _cache.deleteDc();
    _cacheBitmap.reset();
}

void VoiceDisplay::buildCache(HDC compatible, const RECT& client)
{
    const int width = client.right - client.left, height = client.bottom - client.top;
    // If either object cannot be made, both are dropped. _cache is then null again, so paint skips
    // the copy and the next paint tries anew.
    if (!_cache.createCompatible(compatible) || !_cacheBitmap.createCompatible(compatible, width, height)) {
        dropDrawings();
        return;
    }
    _cacheOldBitmap = _cache.selectObject(_cacheBitmap);
    if (_pProvider != nullptr)
        _pProvider->drawBackground(this, &client, &_cache);
    if (_cells.empty())
        return;
    const ColourTheme& t = theme();
    const int m = Controls::roundHalfAway(Controls::getUIScale(hwnd()).x());
    const PixelRect& first = _cells.front();
    // The frame's shades are derived from background pixels in column 0, level with the first
    // cell's top and bottom. They must be read after drawBackground and before a frame is drawn
    // over them.
    const COLORREF frame[2] = {voiceFrameDark(_cache.getPixel(0, first.top)),
                               voiceFrameLight(_cache.getPixel(0, first.bottom))};
    for (int block = 0; block < s_voiceBlockCount; ++block) {
        const RECT r = toRect(voiceBlockFrame(_cells, block, m));
        if (!IsRectEmpty(&r))
            drawCachedShape(&_cache, &r, m, frame, 2, false, 2);
    }
    const COLORREF cellColour = t.colour(ThemeField::voiceCellColour);
    for (const PixelRect& cell : _cells)
        _cache.fillSolidRect(toRect(cell), cellColour);
}

void VoiceDisplay::buildStateBitmaps(HDC compatible)
{
    const ColourTheme& t = theme();
    // Reads the first cell without a check, so _cells must not be empty; paint tests this. Its
    // size serves for all cells.
    const PixelRect& first = _cells.front();
    const int width = first.right - first.left, height = first.bottom - first.top;
    const COLORREF looks[2] = {t.colour(ThemeField::meterColour1), t.colour(ThemeField::meterColour2)};
    ui::MemDc dc(compatible);
    for (int i = 0; i < 2; ++i) {
        if (width <= 0 || height <= 0 || !_stateBitmaps[i].create32(width, height))
            continue;
        ui::SelectGuard select(dc.get(), _stateBitmaps[i]);
        applyPillowShading(&dc, looks[i]);
    }
}

void VoiceDisplay::paint()
{
    Controls::ClientPaintDC dc(this);
    if (_pRecords == nullptr)
        return;
    if (_cache.get() == nullptr)
        buildCache(dc.get(), dc.clientRect);
    if (!_stateBitmaps[0] && !_cells.empty())
        buildStateBitmaps(dc.get());
    const RECT& update = dc.paintRect();
    if (_cache.get() != nullptr)
        dc.bitBlt(update.left, update.top, update.right - update.left, update.bottom - update.top,
                  _cache.get(), update.left, update.top);
    // Writes into _states, which setSource sized to _cellCount; the two must stay equal.
    takeVoiceStates(_pRecords, _cellCount, _states.data());
    for (int i = 0; i < _cellCount; ++i) {
        const std::uint8_t s = _states[static_cast<std::size_t>(i)];
        // State 0 is idle and keeps the cell from the cache. State 1 draws _stateBitmaps[0] and
        // state 2 draws _stateBitmaps[1], so no state may be above 2. A look whose bitmap could
        // not be made is skipped.
        if (s == 0 || !_stateBitmaps[s - 1])
            continue;
        const PixelRect& cell = _cells[static_cast<std::size_t>(i)];
        DrawStateA(dc.get(), nullptr, nullptr, reinterpret_cast<LPARAM>(_stateBitmaps[s - 1].get()), 0,
                   cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, DST_BITMAP);
    }
}

}  // namespace Editor
