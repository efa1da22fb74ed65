/*
 * Runs a drop-down list whose rows come from a client's ListModel and are laid out around an
 * anchored row. open binds a client and shows the window, which is reused while the owner stays
 * the same. Mouse, wheel, keys and a raw mouse drag then move the hot row; a release or Enter
 * makes it the current row and hands it to the client through choose, after which the list closes
 * or goes on with the rows the client names. Row counts are asked of the model afresh, and
 * reposition pulls stored rows back into range. Hiding the window is what ends gestures and tells
 * the client.
 */
#include "controls/lists/PopupList.h"

#include "Parameters/GuiServices.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Env.h"
#include "platform/ui/GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace Controls {

namespace {

constexpr int cursorResource = 100;

// The work area of the monitor nearest to a point.
RECT screenAreaAt(POINT p)
{
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (GetMonitorInfoA(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

PopupListBase::PopupListBase() : RawDragT<PopupListBase>(0, nullptr, cursorResource) {}

PopupListBase::~PopupListBase()
{
    if (_bDragging)
        endDrag();
}

// index is an item index, -1 for none, while the rows stored here count the leading extra rows
// too. With 3 leading rows, index 2 makes row 5 current, hot and anchored; -1 leaves no current
// row and starts the other two at row 0. anchor gives, in screen coordinates, the window's left
// edge and the top of the anchored row.
void PopupListBase::open(std::uint64_t key, PopupClient* client, const POINT& anchor, const SIZE& rowSize,
                         const RECT& margins, int index, int rowsEachSide, std::uint8_t accelMode,
                         bool bBands)
{
    if (client == nullptr)
        return;
    // The list serves one owner at a time: the previous one hears that it closed.
    if (_pClient != nullptr && _pClient != client && isOpen())
        hide();
    if (_bDragging)
        endDrag();
    _modelKey = key;
    _pClient = client;
    _anchor = anchor;
    _rowWidth = rowSize.cx;
    _rowHeight = std::max<int>(rowSize.cy, 1);
    _margins = margins;
    _margins.right += indicatorWidth;

    ListModel* model = getModel();
    if (model == nullptr)
        return;
    model->setListener(key, true, this);
    const ListRows r = rows();
    _currentRow = index >= 0 ? index + r.leading : -1;
    _hotRow = _anchorRow = std::max(_currentRow, 0);
    _rowsEachSide = rowsEachSide;
    _bBands = bBands;
    _accelMode = std::min<std::uint8_t>(accelMode, 2);

    ui::Wnd* owner = client->ownerWindow();
    const HWND ownerHandle = owner != nullptr ? owner->hwnd() : nullptr;
    if (hwnd() != nullptr && _ownerHandle != ownerHandle)
        destroyWindow();
    if (hwnd() == nullptr) {
        if (!createEx(0, className(), "", WS_POPUP | WS_TABSTOP, RECT{0, 0, 0, 0}, ownerHandle, 0))
            return;
        _ownerHandle = ownerHandle;
    }
    reposition(SWP_SHOWWINDOW);
    updateWindowText();
    SetFocus(hwnd());
    // Reset before beginDrag: a list opened by a press starts out dragging, and if the button
    // comes up with nothing moved, onLeftButtonUp finds _bPressed and _bMoved false and leaves the
    // list open.
    _bPressed = _bRowsReplaced = _bTracking = _bMoved = false;
    _lastMouse = POINT{0, 0};
    if (ui::env::keyDown(VK_LBUTTON))
        beginDrag();
}

void PopupListBase::setColours(COLORREF bg, COLORREF sh, COLORREF tx, COLORREF hi, COLORREF de)
{
    const COLORREF given[5] = {bg, sh, tx, hi, de};
    for (int i = 0; i < 5; ++i)
        if (given[i] != keepColour)
            _colours[i] = given[i];
}

void PopupListBase::setRowStyle(std::uint8_t currentStyle, std::uint8_t hotStyle, bool bFlat)
{
    _currentStyle = currentStyle;
    _hotStyle = hotStyle;
    _bFlat = bFlat;
}

void PopupListBase::setCurrentIndex(int index)
{
    ListModel* model = getModel();
    const int leading = model != nullptr ? rows().leading : 0;
    _currentRow = index >= 0 ? index + leading : -1;
}

void PopupListBase::forgetClient(PopupClient* client)
{
    if (_pClient != client || client == nullptr)
        return;
    // Hidden before the pointer is cleared, because the WM_SHOWWINDOW handler reports the closing
    // through _pClient.
    if (isOpen())
        hide();
    _pClient = nullptr;
}

bool PopupListBase::isOwnedBy(const ui::Wnd* owner) const
{
    return owner != nullptr && hwnd() != nullptr && owner->hwnd() != nullptr && _ownerHandle == owner->hwnd();
}

PopupSpan PopupListBase::visibleSpan() const
{
    if (_pClient == nullptr)
        return {};
    ListModel* model = _pClient->getModel(_modelKey);
    if (model == nullptr)
        return {};
    const int total = ListRows::of(*model, _modelKey).total();
    // As many rows as fit on the screen between the anchor and its edges.
    const RECT screen = screenAreaAt(_anchor);
    // The anchored row hangs down from the anchor and takes one row of the space below, hence the
    // - 1. On a screen from 0 to 1080 with the anchor at 500, rows of 20 and no margins, 25 rows
    // fit above and 580 / 20 - 1 = 28 below.
    const int maxAbove = std::max<int>((_anchor.y - screen.top - _margins.top) / _rowHeight, 0);
    const int maxBelow = std::max<int>((screen.bottom - _anchor.y - _margins.bottom) / _rowHeight - 1, 0);
    return popupSpan(total, _anchorRow, _rowsEachSide, maxAbove, maxBelow);
}

// The event code is not looked at: an open list is repainted and repositioned, which also corrects
// rows that no longer exist. From another thread the window is only posted to, and windowProc does
// the same work when WM_POPUP_LIST_CHANGED arrives.
void PopupListBase::onListModelChanged(ListModel*, int, bool bFromOtherThread)
{
    const HWND h = hwnd();
    if (h == nullptr)
        return;
    if (bFromOtherThread || GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) {
        PostMessageA(h, WM_POPUP_LIST_CHANGED, 0, 0);
        return;
    }
    if (isOpen()) {
        InvalidateRect(h, nullptr, FALSE);
        reposition();
    }
}

// Gives the client the current row counted from the first item: with 2 leading rows, row 0 becomes
// -2 and row 4 becomes 2. Trailing rows continue after the last item instead of starting again at
// 0 as in ListRows::modelIndex.
PopupChoice PopupListBase::onItemChosen()
{
    if (_pClient == nullptr)
        return {};
    return _pClient->onItemChosen(_modelKey, _currentRow < 0 ? -1 : _currentRow - rows().leading);
}

ListModel* PopupListBase::getModel()
{
    return _pClient != nullptr ? _pClient->getModel(_modelKey) : nullptr;
}

ListRows PopupListBase::rows()
{
    ListModel* model = getModel();
    return model != nullptr ? ListRows::of(*model, _modelKey) : ListRows{};
}

void PopupListBase::reposition(UINT flags)
{
    if (hwnd() == nullptr)
        return;
    // Rows that vanished since the last look: keep the rows in the list.
    const int total = rows().total();
    // When the model shrinks, the anchored and hot rows fall back to its last row, but a current
    // row that is gone becomes none, so that no other item is shown as current.
    if (total > 0) {
        _anchorRow = std::clamp(_anchorRow, 0, total - 1);
        _hotRow = std::clamp(_hotRow, 0, total - 1);
        if (_currentRow >= total)
            _currentRow = -1;
    }
    const PopupSpan span = visibleSpan();
    const int width = _rowWidth + _margins.left + _margins.right;
    const int height = (span.above + span.below + 1) * _rowHeight + _margins.top + _margins.bottom;
    int x = _anchor.x;
    int y = _anchor.y - span.above * _rowHeight - _margins.top;
    // Whatever the anchor, the window stays on the screen.
    const RECT screen = screenAreaAt(_anchor);
    x = std::max<int>(std::min<int>(x, screen.right - width), screen.left);
    y = std::max<int>(std::min<int>(y, screen.bottom - height), screen.top);
    SetWindowPos(hwnd(), HWND_TOP, x, y, width, height, flags);
}

// Offers the current row to the client. False means it did not ask to keep the list open; the left
// button and Enter handlers then hide it. Otherwise the reply names the new current and hot rows,
// counted from the first item, and the anchored row is worked out again to bring the hot row under
// the pointer.
bool PopupListBase::choose()
{
    const PopupChoice out = onItemChosen();
    if (out.action != PopupChoice::keepOpen)
        return false;
    const ListRows r = rows();
    const int total = r.total();
    _currentRow = out.currentRow >= 0 ? std::min(out.currentRow + r.leading, total - 1) : -1;
    _hotRow = out.hotRow >= 0 ? std::min(out.hotRow + r.leading, total - 1) : -1;
    POINT cursor{};
    GetCursorPos(&cursor);
    int d = (cursor.y - _anchor.y) / _rowHeight;
    // Integer division rounds towards 0, so a pointer 5 pixels above the anchor would count as row
    // 0; the extra step makes it -1.
    if (cursor.y < _anchor.y)
        d -= 1;
    // A pointer 45 pixels below the anchor with rows of 20 gives d = 2; hot row 6 then anchors row
    // 4, which puts row 6 two rows down, at the pointer. The limits keep the anchor inside the
    // list, so near its ends the hot row may lie elsewhere.
    _anchorRow = d > 0 ? std::max(_hotRow - d, 0) : std::min(_hotRow - d, total - 1);
    _anchorRow = std::max(_anchorRow, 0);
    // The new size can take the window away from under the pointer; with this flag set,
    // WM_MOUSELEAVE does not start the timer that closes the list.
    _bRowsReplaced = true;
    InvalidateRect(hwnd(), nullptr, FALSE);
    reposition();
    updateWindowText();
    return true;
}

// The window is kept for the next open. The WM_SHOWWINDOW that follows does the clean-up and tells
// the client.
void PopupListBase::hide()
{
    if (hwnd() != nullptr)
        ShowWindow(hwnd(), SW_HIDE);
}

void PopupListBase::updateWindowText()
{
    ListModel* model = getModel();
    if (model == nullptr || hwnd() == nullptr)
        return;
    ListItem* item = rows().rowItem(*model, _modelKey, _hotRow);
    setWindowText(item != nullptr ? item->text(-1).c_str() : "");
}

void PopupListBase::setHotRow(int row)
{
    const int total = rows().total();
    if (total == 0)
        return;
    row = std::clamp(row, 0, total - 1);
    _hotRow = row;
    updateWindowText();
    InvalidateRect(hwnd(), nullptr, FALSE);
    const PopupSpan span = visibleSpan();
    // Moving the anchored row scrolls the list by just enough. With 5 rows on each side of row 10,
    // rows 5 to 15 show; hot row 3 lowers the anchor to 8, and the view then starts at 3.
    if (row < span.first()) {
        _anchorRow -= span.first() - row;
        reposition();
    } else if (row > span.last()) {
        _anchorRow += row - span.last();
        reposition();
    }
}

void PopupListBase::onMouseMove(POINT p)
{
    // TME_LEAVE is reported once per request, so tracking is asked for again after a
    // WM_MOUSELEAVE. Coming back in time also stops the closing timer.
    if (!_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
        TrackMouseEvent(&track);
        _bTracking = true;
        if (_leaveTimer != 0)
            KillTimer(hwnd(), std::exchange(_leaveTimer, 0));
    }
    if (p.x == _lastMouse.x && p.y == _lastMouse.y)
        return;
    if (_bDragging)
        return;
    // A vertical jump of a row height or more leaves the hot row alone and is just remembered.
    // open sets _lastMouse to 0, 0, so with rows of 20 a first move at y 60 is such a jump, and a
    // next one to y 62 picks the row.
    if (std::abs(p.y - _lastMouse.y) < _rowHeight) {
        _bRowsReplaced = false;
        const int row = itemRowAt(p);
        if (row >= 0 && row != _hotRow) {
            _hotRow = row;
            InvalidateRect(hwnd(), nullptr, FALSE);
        }
    }
    _lastMouse = p;
}

// Gives -1 above the rows or where the model has no item; p.x is not looked at. With a top margin
// of 5 and rows of 20, y 45 is the third visible row, span.first() + 2.
int PopupListBase::itemRowAt(POINT p)
{
    const RECT client = getClientRect();
    const int y = std::min<int>(p.y, client.bottom - _margins.bottom) - _margins.top;
    ListModel* model = getModel();
    if (y < 0 || model == nullptr)
        return -1;
    const ListRows r = rows();
    const int row = visibleSpan().first() + y / _rowHeight;
    return row < r.total() && r.rowItem(*model, _modelKey, row) != nullptr ? row : -1;
}

void PopupListBase::onWheel(int delta, UINT keys)
{
    const int step = ((keys & (MK_CONTROL | MK_RBUTTON)) != 0 ? 3 : 1) * listWheelDirection(delta);
    _bMoved = true;
    ListModel* model = getModel();
    if (model == nullptr)
        return;
    const ListRows r = rows();
    const int move = popupWheelMove(r, _hotRow, _anchorRow, step, [&](int row) {
        ListItem* item = r.rowItem(*model, _modelKey, row);
        return item != nullptr && item->isEnabled();
    });
    if (move == 0 || r.rowItem(*model, _modelKey, _hotRow + move) == nullptr)
        return;
    // Both rows move by the same amount, so the hot row keeps its distance from the anchor while
    // the rows slide past.
    _anchorRow += move;
    _hotRow += move;
    InvalidateRect(hwnd(), nullptr, FALSE);
    reposition();
}

// Moves the anchored row by n, stopping at the ends, and puts the hot row on it, so the row to be
// chosen stays at the anchor. _bMoved makes the following release a choice. In an empty list a
// positive n gives target -1, and nothing moves.
void PopupListBase::applyRawSteps(int n)
{
    const int total = rows().total();
    int target = _anchorRow + n;
    if (n < 0)
        target = std::max(target, 0);
    else
        target = std::min(target, total - 1);
    if (target == _anchorRow || target < 0)
        return;
    _anchorRow = _hotRow = target;
    InvalidateRect(hwnd(), nullptr, FALSE);
    reposition();
    _bMoved = true;
}

void PopupListBase::onKeyDown(WPARAM key)
{
    ListModel* model = getModel();
    if (model == nullptr)
        return;
    const ListRows r = rows();
    const int total = r.total();
    auto hasEnabledItem = [&](int row) {
        ListItem* item = r.rowItem(*model, _modelKey, row);
        return item != nullptr && item->isEnabled();
    };
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        if (hasEnabledItem(_hotRow)) {
            _currentRow = _hotRow;
            if (!choose())
                hide();
        }
        return;
    case VK_TAB:
    case VK_ESCAPE:
        hide();
        return;
    case VK_PRIOR:
        setHotRow(std::max(_hotRow - 10, 0));
        return;
    case VK_NEXT:
        setHotRow(std::min(_hotRow + 10, total - 1));
        return;
    case VK_HOME:
        setHotRow(0);
        return;
    case VK_END:
        setHotRow(total - 1);
        return;
    case VK_UP:
    case VK_DOWN: {
        const int direction = key == VK_UP ? -1 : 1;
        // Disabled items and disabled trailing rows are stepped over, while leading rows are
        // accepted without asking. From item row 3 with row 4 disabled, Down goes to an enabled
        // row 5; if no row qualifies, the hot row stays.
        for (int row = _hotRow + direction; row >= 0 && row < total; row += direction)
            if (r.isLeading(row) || hasEnabledItem(row)) {
                setHotRow(row);
                return;
            }
        return;
    }
    default:
        if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
            const int row = model->findByInitial(_modelKey, _hotRow, static_cast<char>(key));
            if (row != -1 && row < total)
                setHotRow(row);
        }
        return;
    }
}

void PopupListBase::onLeftButtonUp(POINT p)
{
    // Stopped first, or a late press timer would start a drag with the button already up.
    if (_pressTimer != 0)
        KillTimer(hwnd(), std::exchange(_pressTimer, 0));
    if (_bDragging)
        endDrag();
    if (GetCapture() == hwnd()) {
        ReleaseCapture();
        ClipCursor(nullptr);
    }
    if (!_bPressed && !_bMoved)
        return;
    // A click (a press released before it began a drag) is on the row under the pointer: the
    // hover may not have followed it (no move since the list opened, or a first move that
    // jumped). A drag or the wheel chose the hot row already.
    if (_bPressed) {
        const int row = itemRowAt(p);
        if (row >= 0)
            _hotRow = row;
    }
    _bPressed = false;
    ListModel* model = getModel();
    ListItem* item = model != nullptr ? rows().rowItem(*model, _modelKey, _hotRow) : nullptr;
    if (item != nullptr && item->isEnabled()) {
        _currentRow = _hotRow;
        if (choose())
            return;
    }
    _bRowsReplaced = false;
    hide();
}

void PopupListBase::beginDrag()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    // The pointer is hidden, captured and held on one pixel, so during the drag it cannot wander
    // off and the rows follow the raw mouse steps instead.
    SetCursor(nullptr);
    SetCapture(hwnd());
    const RECT pixel{cursor.x, cursor.y, cursor.x + 1, cursor.y + 1};
    ClipCursor(&pixel);
    _bDragging = true;
    // Without the raw mouse device the drag moves nothing and the release ends it.
    beginRawDrag(1, _accelMode, 2 * _rowHeight);
}

void PopupListBase::endDrag()
{
    endRawDrag();
}

void PopupListBase::rawDragEnded()
{
    // Cleared first: letting the capture go reports WM_CAPTURECHANGED back to this window.
    _bDragging = false;
    if (GetCapture() == hwnd())
        ReleaseCapture();
    ClipCursor(nullptr);
}

void PopupListBase::cancelGesture()
{
    if (!_bDragging)
        return;
    endDrag();
    // An abandoned drag chooses nothing when the button comes up.
    _bPressed = _bMoved = false;
}

void PopupListBase::paint()
{
    ClientPaintDC dc(this);
    const RECT& client = dc.clientRect;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    // Rows are drawn into a bitmap and reach the screen in one copy, so no half-drawn state shows.
    // The guard is declared after the bitmap and therefore destroyed before it: a bitmap must not
    // be deleted while it is selected.
    ui::MemDc mem(dc.get());
    ui::Bitmap bitmap(CreateCompatibleBitmap(dc.get(), width, height));
    ui::SelectGuard selectBitmap(mem.get(), bitmap.get());
    const ListRows r = rows();
    const PopupSpan span = visibleSpan();
    RECT rowRect{_margins.left, _margins.top, width - _margins.right, _margins.top + _rowHeight};
    drawRows(span.first(), span.last(), &mem, client, rowRect, r);
    const int total = r.total();
    // A line in the strip that open added to the right margin shows which part is in view, if some
    // rows are not. With 41 rows, 10 to 30 visible and a height of 400, it runs from 100 to 300. A
    // single row is left out because total - 1 would be 0 as a divisor.
    if (total > 1) {
        const float f0 = static_cast<float>(span.first()) / static_cast<float>(total - 1);
        const float f1 = static_cast<float>(span.last()) / static_cast<float>(total - 1);
        if (f0 != 0.0f || f1 != 1.0f) {
            mem.selectStockObject(DC_PEN);
            mem.setDcPenColor(_colours[text]);
            const int x = width - indicatorWidth;
            mem.moveTo(x, static_cast<int>(std::lround(height * f0)));
            mem.lineTo(x, static_cast<int>(std::lround(height * f1)));
        }
    }
    dc.bitBlt(0, 0, width, height, mem.get(), 0, 0, SRCCOPY);
}

LRESULT PopupListBase::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFOCUS:
        return defaultProc();
    case WM_KILLFOCUS: {
        const LRESULT result = defaultProc();
        hide();
        return result;
    }
    case WM_CAPTURECHANGED:
        if (_bDragging && reinterpret_cast<HWND>(lParam) != hwnd())
            cancelGesture();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_DESTROY:
        if (_bDragging)
            endDrag();
        return RawDragT::windowProc(msg, wParam, lParam);
    case WM_SHOWWINDOW:
        // Drag and press timer are stopped before the client is told, so neither carries on in a
        // hidden list.
        if (wParam == FALSE) {
            if (_bDragging)
                endDrag();
            if (_pressTimer != 0)
                KillTimer(hwnd(), std::exchange(_pressTimer, 0));
            if (_pClient != nullptr)
                _pClient->onPopupClosed();
        }
        return defaultProc();
    case WM_LBUTTONDOWN:
        _bPressed = true;
        _pressTimer = SetTimer(hwnd(), pressTimerId, pressDelayMs, nullptr);
        return 0;
    case WM_LBUTTONUP:
        // The casts to short keep the sign: while the mouse is captured, a position left of or
        // above the client area is negative.
        onLeftButtonUp(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_KEYDOWN: {
        const LRESULT result = defaultProc();
        onKeyDown(wParam);
        return result;
    }
    case WM_KEYUP:
        return defaultProc();
    case WM_TIMER:
        if (wParam != pressTimerId && wParam != leaveTimerId)
            return RawDragT::windowProc(msg, wParam, lParam);
        if (wParam == pressTimerId) {
            _bPressed = false;
            KillTimer(hwnd(), pressTimerId);
            _pressTimer = 0;
            beginDrag();
        } else if (wParam == leaveTimerId) {
            KillTimer(hwnd(), leaveTimerId);
            _leaveTimer = 0;
            hide();
        }
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSELEAVE:
        _bTracking = false;
        if (!_bRowsReplaced)
            _leaveTimer = SetTimer(hwnd(), leaveTimerId, leaveDelayMs, nullptr);
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(static_cast<short>(HIWORD(wParam)), LOWORD(wParam));
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    case WM_POPUP_LIST_CHANGED:
        if (isOpen()) {
            InvalidateRect(hwnd(), nullptr, FALSE);
            reposition();
        }
        return 1;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The list keeps the focus it was given (the window base lets go of it on a press).
        return 0;
    default:
        return RawDragT::windowProc(msg, wParam, lParam);
    }
}

void PopupList::openWithFontSize(std::uint64_t key, PopupClient* client, const POINT& anchor,
                                 const SIZE& rowSize, const RECT& margins, int index, int rowsEachSide,
                                 int fontSize, std::uint8_t accelMode, bool bBands)
{
    _fontSize = fontSize;
    open(key, client, anchor, rowSize, margins, index, rowsEachSide, accelMode, bBands);
}

void PopupList::setRowLayout(std::uint8_t alignment, std::uint8_t fontStyle, std::uint8_t currentStyle,
                             std::uint8_t hotStyle, bool bFlat)
{
    _alignment = alignment;
    _fontStyle = fontStyle;
    setRowStyle(currentStyle, hotStyle, bFlat);
}

// rowRect is the place of firstRow and moves down one row height per turn, also past rows without
// an item. The model may reuse the object behind item, so a row is read completely before rowItem
// asks for the next.
void PopupList::drawRows(int firstRow, int lastRow, ui::Dc* dc, const RECT& client, RECT rowRect,
                         const ListRows& rows)
{
    dc->fillSolidRect(client, _colours[background]);
    dc->setBkMode(TRANSPARENT);
    ui::SelectGuard font(dc->get(), getFont(_fontStyle, scaleInt(_fontSize)));
    ListModel* model = getModel();
    if (model == nullptr)
        return;
    int w0 = 0;
    dc->getCharWidth('0', '0', &w0);
    const int digits = numberColumnDigits(rows.items);
    const bool bTwoColumns = model->columnMode(_modelKey) == 2;
    const bool bNumbers = model->showNumbers(_modelKey);
    static constexpr UINT alignments[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    const UINT alignment = alignments[std::min<int>(_alignment, 2)];
    for (int row = firstRow; row <= lastRow; ++row, OffsetRect(&rowRect, 0, _rowHeight)) {
        ListItem* item = rows.rowItem(*model, _modelKey, row);
        if (item == nullptr)
            continue;
        const bool bCurrent = row == _currentRow;
        const bool bHot = row == _hotRow;
        // Style 0 marks the current or hot row by filling it; style 1 does so further down by its
        // text colour.
        if ((bCurrent && _currentStyle == 0) || (bHot && _hotStyle == 0)) {
            dc->fillSolidRect(rowRect, _colours[highlight]);
        } else if (rows.isItem(row)) {
            // With _bBands the model decides which items are shaded. Without it, and if the two
            // colours differ, a flat list shades just the hot row and a non-flat one gives items a
            // vertical gradient.
            if (_bBands) {
                if (item->isShaded())
                    dc->fillSolidRect(rowRect, _colours[shade]);
            } else if (_colours[background] != _colours[shade]) {
                if (_bFlat) {
                    dc->fillSolidRect(rowRect, bHot ? _colours[shade] : _colours[background]);
                } else {
                    const COLORREF colours[2] = {_colours[background], _colours[shade]};
                    gradientFillRect(dc, &rowRect, colours, GRADIENT_FILL_RECT_V);
                }
            }
        } else {
            dc->fillSolidRect(rowRect, _colours[shade]);
        }
        // With 2 leading rows, 5 items and a trailing row, the separators are the top pixel lines
        // of rows 2 and 7.
        if ((rows.leading > 0 && row == rows.leading) ||
            (rows.trailing > 0 && row == rows.leading + rows.items))
            dc->fillSolidRect(rowRect.left, rowRect.top, rowRect.right - rowRect.left, 1, _colours[detail]);
        RECT textRect = rowRect;
        textRect.left += item->indentLevel() * 20;
        if (bNumbers && item->number() != -1) {
            const std::string number = std::to_string(item->number());
            dc->setTextColor(_colours[detail]);
            dc->drawText(number.c_str(), static_cast<int>(number.size()), textRect,
                         DT_SINGLELINE | DT_VCENTER);
            // 50 items need 2 digits: with a '0' 7 pixels wide, the text starts 16 pixels further
            // right. A row without a number is not moved.
            textRect.left += (w0 + 1) * digits;
        }
        COLORREF colour = _colours[text];
        // The order sets the priority: disabled wins over the highlight, and the highlight over
        // the item's own colour.
        if (!item->isEnabled())
            colour = _colours[detail];
        else if ((bCurrent && _currentStyle == 1) || (bHot && _hotStyle == 1))
            colour = _colours[highlight];
        else if (item->colour() != noColour)
            colour = item->colour();
        dc->setTextColor(colour);
        const std::string mainText = item->text(0) + item->suffix();
        // A row is only the font's em high: centred, the cell would lose its descenders.
        drawTextCentredKeepingDescenders(*dc, mainText.c_str(), static_cast<int>(mainText.size()), textRect,
                                         DT_NOPREFIX | alignment);
        if (bTwoColumns) {
            const std::string detailText = item->text(1);
            dc->setTextColor(_colours[detail]);
            drawTextCentredKeepingDescenders(*dc, detailText.c_str(), static_cast<int>(detailText.size()),
                                             textRect, DT_NOPREFIX | DT_RIGHT);
        }
    }
}

LRESULT PopupList::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_RBUTTONDOWN:
        _rightPressTime = ui::env::now().count();
        return 0;
    case WM_RBUTTONUP: {
        // A right click shorter than quickClickNs offers the model's back row to the client as if
        // it had been picked. A longer one does nothing, and a row outside the current list is
        // ignored.
        if (ui::env::now().count() - _rightPressTime > quickClickNs)
            return 0;
        ListModel* model = getModel();
        if (model == nullptr)
            return 0;
        const int row = model->backRow(_modelKey);
        if (row != -1 && rows().contains(row)) {
            _currentRow = row;
            choose();
        }
        return 0;
    }
    default:
        return PopupListBase::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Controls
