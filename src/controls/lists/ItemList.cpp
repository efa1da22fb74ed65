/*
 * Shows a model's rows in a scrolling child window and turns mouse, keys and scroll bar into
 * selection, marks, renames and drags. Messages enter through windowProc, change the cursor,
 * selection or marks, and go on to the model and the owner; deleting, renaming and dragging are
 * left to the owner. Cursor, selection and pressed row count from the first leading row, while
 * marks and the renamed index count items only, so going from one to the other adds or takes off
 * the leading rows. In all of them -1 or an empty set means none.
 */
#include "controls/lists/ItemList.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/Env.h"

#include <algorithm>

namespace Controls {

namespace {

// Each channel less 10, not below 0.
COLORREF derivedAlternate(COLORREF c)
{
    auto down = [](int v) { return v > 10 ? v - 10 : 0; };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

// Each channel less 30, not below 0.
COLORREF darker30(COLORREF c)
{
    auto down = [](int v) { return v > 30 ? v - 30 : 0; };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

}  // namespace

ItemList::ItemList()
    : CustomWnd(CS_DBLCLKS, nullptr, 0), _colours{0xC8B4B4, 0xBEAAAA, 0x080808, 0xBD2A17, 0, 0, 0xDB4835}
{
    // The order matters: the cursor's colour is derived from the unfocused selection's, which has
    // to be set first. setColours repeats the same chain when the selection colour changes.
    _colours[unfocusedSelectionColour] = adjustColourSaturation(_colours[selectionColour], -0.3f);
    _colours[cursorColour] = adjustColourSaturation(_colours[unfocusedSelectionColour], -0.3f);
}

ItemList::~ItemList()
{
    // The box goes while the model is still attached, because the notice of its destruction can
    // run endRename, which reads the model.
    _renameBox.destroyWindow();
    if (_pModel != nullptr)
        _pModel->setListener(_key, false, this);
}

void ItemList::attach(std::uint64_t key, ListModel* model, ItemListOwner* owner, RECT rect, int rowHeight,
                      int rowLimit, bool bScrollBar, const RECT& margins)
{
    // Only a change of key or model takes the old registration back. Attaching the same pair again
    // registers it a second time below, without an unregistration in between.
    if (_pModel != nullptr && (_pModel != model || _key != key))
        _pModel->setListener(_key, false, this);
    // These members are set before the window is made: createEx sends WM_CREATE, whose handler
    // measures a digit in the font that _rowHeight gives.
    _key = key;
    _pModel = model;
    _pOwner = owner;
    _rowHeight = rowHeight;
    _rowLimit = rowLimit;
    _bScrollBar = bScrollBar;
    _margins = margins;
    if (_pModel != nullptr)
        _pModel->setListener(key, true, this);
    _cursor = _selection = _pressed = _renaming = -1;
    _marked.clear();
    _lastMouse = POINT{0, 0};
    _firstVisible = 0;
    _bTracking = false;
    _lastInput = noInput;

    ui::Wnd* parent = owner != nullptr ? owner->window() : nullptr;
    const HWND parentHandle = parent != nullptr ? parent->hwnd() : nullptr;
    // The row height is in tenths of a point: 120 at 96 DPI and scale factor 1 is a pitch of 16
    // pixels. The lower limit of 1 keeps the divisions below from dividing by zero.
    const int pitch = std::max(pointsToPixels(parentHandle, rowHeight), 1);
    const int usable = (rect.bottom - rect.top) - margins.top - margins.bottom;
    _rowsPerPage = std::max(usable / pitch, 0);
    // The window is cut to whole rows: of 205 usable pixels at a pitch of 16, 12 rows take 192 and
    // the bottom edge moves up by the other 13.
    if (usable > 0)
        rect.bottom -= usable % pitch;
    if (hwnd() != nullptr) {
        SetWindowPos(hwnd(), nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER);
        setScrollPosition();
        updateScrollBar();
        repaint();
    } else {
        createEx(isWine() ? 0 : WS_EX_COMPOSITED, className(), "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect,
                 parentHandle, static_cast<UINT>(key + 10));
        updateScrollBar();
    }
}

// Changes the colours given and leaves those passed as keepColour, except the alternate one:
// without a value it is derived again from the normal colour, a channel of 200 giving 190, so an
// alternate set earlier does not outlast such a call.
void ItemList::setColours(COLORREF normal, COLORREF alternate, COLORREF text, COLORREF selection,
                          COLORREF current)
{
    if (normal != keepColour)
        _colours[normalColour] = normal;
    if (alternate != keepColour)
        _colours[alternateColour] = alternate;
    else
        _colours[alternateColour] = derivedAlternate(_colours[normalColour]);
    if (text != keepColour)
        _colours[textColour] = text;
    if (selection != keepColour) {
        _colours[selectionColour] = selection;
        _colours[unfocusedSelectionColour] = adjustColourSaturation(selection, -0.3f);
        _colours[cursorColour] = adjustColourSaturation(_colours[unfocusedSelectionColour], -0.3f);
    }
    if (current != keepColour)
        _colours[currentColour] = current;
    if (hwnd() != nullptr)
        repaint();
}

// Selects on the program's behalf: the model is told of the item and its answer returned, but the
// owner gets no onSelectionChanged and the marks stay as they are. A negative index, or one past
// the last row, clears the selection and returns 0 without calling the model.
int ItemList::select(int itemIndex)
{
    _lastInput = noInput;
    if (_pModel == nullptr)
        return 0;
    const ListRows r = rows();
    // With 2 leading rows, item 3 is row 5.
    _selection = itemIndex < 0 ? -1 : itemIndex + r.leading;
    if (_selection >= r.total())
        _selection = -1;
    if (_selection == -1)
        return 0;
    return _pModel->select(_key, itemIndex);
}

void ItemList::beginRenameSelected()
{
    const ListRows r = rows();
    if (r.isItem(_selection))
        beginRename(_selection - r.leading);
}

// Never less than 1, because rowFromPoint, visibleRange and onWheel divide by it.
int ItemList::rowPitch() const
{
    return std::max(pointsToPixels(hwnd(), _rowHeight), 1);
}

// Asks the model at each call instead of keeping the counts, so a handler that calls into the
// model or the owner has to ask again afterwards if it needs the new ones.
ListRows ItemList::rows() const
{
    return _pModel != nullptr ? ListRows::of(*_pModel, _key) : ListRows{};
}

ListItem* ItemList::rowItem(int row) const
{
    return _pModel != nullptr ? rows().rowItem(*_pModel, _key, row) : nullptr;
}

// First and last row that fit whole, both included. With a client height of 200, a pitch of 16 and
// row 5 on top, 12 rows fit and the last is 16. An empty list gives a last row of -1, so a loop
// from first to last does not run.
std::pair<int, int> ItemList::visibleRange() const
{
    const RECT client = getClientRect();
    const int last =
        std::min(rows().total(), static_cast<int>(client.bottom) / rowPitch() + _firstVisible) - 1;
    return {_firstVisible, last};
}

// The mode chooses what is answered: 1 a row, or -1 past the end; 2 an item index or -1; 3 the
// same, but also the position just after the last item; 4 the nearest position from 0 to the item
// count; any other the bare row, which may lie past the end. With a top margin of 4, a pitch of 16
// and row 3 on top, y = 60 is row 6, and item 4 after 2 leading rows.
int ItemList::rowFromPoint(POINT point, int mode)
{
    const RECT client = getClientRect();
    const int pitch = rowPitch();
    const int y = std::min<int>(client.bottom - _margins.bottom - client.top, point.y) - _margins.top;
    // Points above the first row are caught before the division, which truncates toward zero and
    // would put them on the top row: -5 / 16 is 0.
    const int d = y < 0 ? -1 : y / pitch + _firstVisible;
    const ListRows r = rows();
    const int g = d - r.leading;
    int result;
    switch (mode) {
    case 1:
        result = d >= r.total() ? -1 : d;
        break;
    case 2:
        result = g >= 0 && g < r.items ? g : -1;
        break;
    case 3:
        result = g >= 0 && g <= r.items ? g : -1;
        break;
    case 4:
        result = std::clamp(g, 0, r.items);
        break;
    default:
        result = d;
        break;
    }
    // A limit of -1 means none. The cap applies to the answer in whatever unit the mode gives,
    // rows or items.
    if (_rowLimit != -1 && result > _rowLimit - 1)
        result = _rowLimit - 1;
    return result;
}

bool ItemList::canScrollBy(int n)
{
    if (n < 0)
        return _firstVisible + n >= 0;
    // Counts the rows below the last whole one: of 40 rows with 16 as the last visible, 23 are
    // left, so n may be up to 23.
    return rows().total() - 1 - visibleRange().second >= n;
}

// Moves by n without checking the range; canScrollBy answers beforehand whether the rows are
// there.
void ItemList::scrollBy(int n)
{
    _firstVisible += n;
    repaint();
    setScrollPosition();
}

bool ItemList::isItemMarkable(int itemIndex) const
{
    if (_pModel == nullptr)
        return false;
    const ListRows r = rows();
    ListItem* item = r.rowItem(*_pModel, _key, itemIndex + r.leading);
    return itemIndex >= 0 && itemIndex < r.items && item != nullptr && item->isSelectable();
}

// The set is sorted, so all marks at or past the item count go in one cut: {1, 4, 7} with 5 items
// left becomes {1, 4}. It runs before the marks are handed to the owner for a deletion or a drag.
void ItemList::dropVanishedMarks()
{
    const int items = rows().items;
    _marked.erase(_marked.lower_bound(items), _marked.end());
}

void ItemList::markOnly(int itemIndex)
{
    _marked.clear();
    if (isItemMarkable(itemIndex))
        _marked.insert(itemIndex);
}

// Tells the model first and then the owner, handing on the model's answer, or 0 for a deselection.
// The two get different numbers: the model an index without the leading rows, negative for a
// leading row, the owner the row itself. A selection that no longer lies in the list is cleared
// before either hears of it.
void ItemList::notifySelection()
{
    if (_pModel == nullptr)
        return;
    const ListRows r = rows();
    if (!r.contains(_selection))
        _selection = -1;
    int result = 0;
    if (_selection == -1)
        _pModel->deselect(_key);
    else
        result = _pModel->select(_key, _selection - r.leading);
    if (_pOwner != nullptr)
        _pOwner->onSelectionChanged(_key, _selection, result);
}

void ItemList::setScrollPosition()
{
    if (_bScrollBar && hwnd() != nullptr) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_POS;
        info.nPos = _firstVisible;
        SetScrollInfo(hwnd(), SB_VERT, &info, TRUE);
    }
}

void ItemList::updateScrollBar()
{
    if (!_bScrollBar || hwnd() == nullptr)
        return;
    const int total = rows().total();
    const bool bShow = total > _rowsPerPage;
    ShowScrollBar(hwnd(), SB_VERT, bShow);
    if (bShow) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_POS;
        info.nMin = 0;
        // The range ends at the last row that can stand on top, not at the last row: 40 rows with
        // 12 to a page give 28. No page size is set, so the thumb can reach that value itself, and
        // onVScroll limits to the same one.
        info.nMax = total - _rowsPerPage;
        info.nPos = _firstVisible;
        SetScrollInfo(hwnd(), SB_VERT, &info, TRUE);
    }
}

void ItemList::invalidateRow(int row)
{
    // A row of -1 is accepted and ignored, so callers can pass the cursor or the selection without
    // a check.
    if (row < 0 || hwnd() == nullptr)
        return;
    const RECT client = getClientRect();
    const int top = _margins.top + (row - _firstVisible) * rowPitch();
    const RECT band{client.left, top, client.right, top + rowPitch()};
    InvalidateRect(hwnd(), &band, TRUE);
}

// The keyboard's way to a row: scrolls it into view, selects it if its item allows that, and
// notifies. The caller makes sure that the row exists.
void ItemList::moveCursorTo(int row)
{
    _cursor = row;
    _lastInput = keyboardInput;
    const auto [first, last] = visibleRange();
    if (row < first) {
        _firstVisible = row;
        repaint();
        setScrollPosition();
    } else if (row > last) {
        // Scrolls only as far as needed to make the row the last one shown: with rows 5 to 16
        // visible, row 20 moves the top to 9.
        _firstVisible += row - last;
        repaint();
        setScrollPosition();
    }
    const ListRows r = rows();
    const int d = row - r.leading;
    ListItem* item = rowItem(row);
    // Moving by keys drops a group of marks. A row after the items may be selected but not marked,
    // and a leading row, or an item that does not select on the cursor, leaves nothing selected,
    // which notifySelection reports as a deselection.
    _marked.clear();
    if (d >= 0 && item != nullptr && item->selectOnCursor()) {
        _selection = row;
        if (r.isItem(row) && item->isSelectable())
            _marked.insert(d);
    } else {
        _selection = -1;
    }
    notifySelection();
    repaint();
}

// Lays an edit box over the item's row and gives it the focus. The rename finishes in endRename,
// which runs when the parent is notified that the box is being destroyed.
void ItemList::beginRename(int itemIndex)
{
    const ListRows r = rows();
    if (itemIndex < 0 || itemIndex >= r.items || _pModel == nullptr)
        return;
    _renaming = itemIndex;
    // The list takes the focus before the box does, so the owner hears that the list is focused;
    // the later step into the box is not reported as a loss, see WM_KILLFOCUS.
    if (GetFocus() != hwnd())
        SetFocus(hwnd());
    const RECT client = getClientRect();
    const int top = _margins.top + (r.leading + itemIndex - _firstVisible) * rowPitch();
    const RECT band{client.left, top, client.right, top + rowPitch()};
    if (!_renameBox.create(WS_CHILD | WS_VISIBLE, band, hwnd(), renameBoxId)) {
        _renaming = -1;
        return;
    }
    _renameBox.sendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(getFont(1, scaleInt(_rowHeight))), TRUE);
    ListItem* item = _pModel->item(_key, itemIndex);
    _renameBox.setWindowText(item != nullptr ? item->text(0).c_str() : "");
    // From 0 to -1 selects the whole text, so that typing replaces the old name.
    _renameBox.sendMessage(EM_SETSEL, 0, -1);
    _renameBox.sendMessage(EM_SCROLLCARET);
    _renameBox.setFocus();
}

// Runs while the box's window still exists, since its text is read here. The owner is called only
// for a changed text on an item that is still in the list, and not after a cancel. A model event
// that set _renaming to -1 in the meantime drops the text as well.
void ItemList::endRename()
{
    if (_renaming != -1 && !_renameBox.isCancelled() && _pModel != nullptr) {
        const std::string text = _renameBox.getWindowText();
        const int index = _renaming;
        if (index < rows().items) {
            ListItem* item = _pModel->item(_key, index);
            if (item != nullptr && text != item->text(0) && _pOwner != nullptr)
                _pOwner->onRename(_key, index, text);
        }
    }
    repaint();
    _renaming = -1;
}

void ItemList::onListModelChanged(ListModel*, int code, bool bFromOtherThread)
{
    const HWND h = hwnd();
    // The window's state belongs to its own thread, so a call from another one only posts a
    // message and returns. The code is not carried along: the handler treats the message as
    // listReset, the event that discards the most. Without a window there is nothing to post to,
    // and the event is dropped.
    if (bFromOtherThread || (h != nullptr && GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId())) {
        if (h != nullptr)
            PostMessageA(h, WM_LIST_MODEL_CHANGED, 0, 0);
        return;
    }
    applyModelEvent(code);
}

void ItemList::applyModelEvent(int code)
{
    // Both events may put other items behind the old indices, so whatever points at an item is
    // forgotten, even when there is no window yet.
    if (code == listReset || code == listContentsChanged) {
        _marked.clear();
        _selection = _pressed = _renaming = -1;
    }
    if (hwnd() == nullptr)
        return;
    if (code == listReset) {
        _firstVisible = 0;
        repaint();
        setScrollPosition();
        // After mouse input no row is under the cursor until the mouse moves again; otherwise the
        // cursor starts on row 0, ready for the keys.
        _cursor = _lastInput == mouseInput ? -1 : 0;
    }
    // Rows may have gone: nothing stored may point past them.
    const int total = rows().total();
    if (_cursor >= total)
        _cursor = total > 0 ? total - 1 : -1;
    // Acts only when the top row itself is gone: with 30 rows left, 12 to a page and a top of 35,
    // the top becomes 18, which fills the last page.
    if (_firstVisible > 0 && _firstVisible >= total)
        _firstVisible = std::max(total - std::max(_rowsPerPage, 1), 0);
    updateScrollBar();
    repaint();
}

void ItemList::onKeyDown(WPARAM key)
{
    if (_pModel == nullptr)
        return;
    const ListRows r = rows();
    const int total = r.total();
    // Keys start from the cursor, or from the selection where there is none. If both are -1, Down
    // goes to row 0, Up does nothing and Page Down goes to row 9 or the last row.
    int a = _cursor != -1 ? _cursor : _selection;
    if (a >= total)
        a = total - 1;
    switch (key) {
    case VK_TAB:
        // WM_GETDLGCODE claims all keys, Tab included, so the list has to move the dialog's focus
        // itself: 0 goes to the next control, 1 to the previous.
        SendMessageA(GetParent(hwnd()), WM_NEXTDLGCTL, ui::env::keyDown(VK_SHIFT) ? 1 : 0, 0);
        return;
    case VK_RETURN:
    case VK_SPACE: {
        const int old = _selection;
        _selection = a;
        const int d = a - r.leading;
        markOnly(d);
        // The first press on a row selects it; a press on the item already selected activates it,
        // with 2 as the sign of the keyboard. If the owner answers 2, the selection is notified
        // again. Leading rows are only ever notified.
        if (a != old || d < 0) {
            notifySelection();
        } else if (_pOwner != nullptr && _pOwner->onActivate(_key, d, 2) == 2) {
            notifySelection();
        }
        repaint();
        return;
    }
    case VK_PRIOR:
        if (total > 0)
            moveCursorTo(std::max(a - 10, 0));
        return;
    case VK_NEXT:
        if (total > 0)
            moveCursorTo(std::min(a + 10, total - 1));
        return;
    case VK_END:
        if (total > 0)
            moveCursorTo(total - 1);
        return;
    case VK_HOME:
        if (total > 0)
            moveCursorTo(0);
        return;
    case VK_UP:
        if (a - 1 >= 0)
            moveCursorTo(a - 1);
        return;
    case VK_DOWN:
        if (a + 1 < total)
            moveCursorTo(a + 1);
        return;
    case VK_F2: {
        const int d = _selection - r.leading;
        ListItem* item = r.isItem(_selection) ? rowItem(_selection) : nullptr;
        if (d >= 0 && item != nullptr && _pModel->isEditable(_key) && item->isRenamable())
            beginRename(d);
        return;
    }
    default:
        break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        // The virtual key codes of digits and letters equal their ASCII characters, so the key can
        // be passed on as the initial to look for.
        const int row = _pModel->findByInitial(_key, a, static_cast<char>(key));
        if (row != -1 && row < total)
            moveCursorTo(row);
    }
    defaultProc();
}

// The owner does the deleting and answers whether it did; nothing is removed from the model here.
// The marks are trimmed first, so the owner gets no index past the items.
void ItemList::onDeleteKey()
{
    if (_selection == -1 || _renaming != -1 || _pModel == nullptr || _pOwner == nullptr ||
        !_pModel->isEditable(_key))
        return;
    dropVanishedMarks();
    if (!_pOwner->onDelete(_key, _marked))
        return;
    // If the last row was selected and went, the selection steps up: with row 9 of 10 deleted, 9
    // rows remain and row 8 is selected.
    if (_selection >= rows().total())
        _selection -= 1;
    repaint();
}

// Changes selection and marks but notifies nobody; that waits for onLeftButtonUp. Ctrl alone
// toggles one mark, Shift alone marks a range, and any other press selects the row under the
// mouse. With something marked, it also starts the timer that turns a held button into a drag.
void ItemList::onLeftButtonDown(UINT keys, POINT point)
{
    // A press without a move before it (a touch, a synthetic click) still lands on its row.
    const int under = rowFromPoint(point, 1);
    if (under != _cursor) {
        invalidateRow(_cursor);
        _cursor = under;
        invalidateRow(_cursor);
    }
    // onDoubleClick accepts its click only on the row remembered here.
    _pressed = _cursor;
    _lastInput = mouseInput;
    const ListRows r = rows();
    if (!r.contains(_cursor))
        return;
    const int d = _cursor - r.leading;
    const int anchor = _selection;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool shift = (keys & MK_SHIFT) != 0;
    if (ctrl && !shift && d >= 0 && r.isItem(_cursor)) {
        // The first mark also becomes the selection, and later ones leave it where it is. Taking a
        // mark off clears the selection even if other marks remain. An item that cannot be marked
        // drops the group and is selected alone.
        if (isItemMarkable(d)) {
            if (_marked.erase(d) != 0) {
                _selection = -1;
            } else {
                _marked.insert(d);
                if (_marked.size() == 1)
                    _selection = _cursor;
            }
        } else {
            _marked.clear();
            _selection = _cursor;
        }
        repaint();
    } else if (shift && !ctrl && d >= 0 && r.isItem(_cursor)) {
        // The selection is the fixed end of the range and is not moved, so a further Shift click
        // measures from the same row. With 2 leading rows, an anchor on row 4 and a press on row 7
        // mark items 2 to 5, skipping those that cannot be marked.
        if (r.isItem(anchor)) {
            _marked.clear();
            const int from = std::min(anchor, _cursor) - r.leading;
            const int to = std::max(anchor, _cursor) - r.leading;
            for (int i = from; i <= to; ++i)
                if (isItemMarkable(i))
                    _marked.insert(i);
            repaint();
        }
    } else {
        invalidateRow(_selection);
        _selection = _cursor;
        invalidateRow(_selection);
        if (d < 0 || !r.isItem(_cursor)) {
            if (_marked.empty())
                return;
            _marked.clear();
            repaint();
        } else if (_marked.count(d) == 0) {
            // Only a press on an unmarked item reduces the marks to it. A press on one of several
            // marked items keeps them all, so that the group can be dragged; without a drag, the
            // release reduces them.
            markOnly(d);
            repaint();
        }
    }
    if (!_marked.empty())
        _dragTimer = SetTimer(hwnd(), dragTimerId, dragDelayMs, nullptr);
}

void ItemList::onLeftButtonUp(UINT keys)
{
    // A release before the delay has run out stops the timer, so a short click does not begin a
    // drag.
    if (_dragTimer != 0)
        KillTimer(hwnd(), std::exchange(_dragTimer, 0));
    if (GetFocus() != hwnd())
        SetFocus(hwnd());
    const ListRows r = rows();
    if (!r.contains(_selection))
        _selection = -1;
    if ((keys & (MK_SHIFT | MK_CONTROL)) == 0) {
        if (r.isItem(_selection))
            markOnly(_selection - r.leading);
        else
            _marked.clear();
        repaint();
    }
    // Notifies only for a single row with the cursor still on it: a mouse moved to another row
    // before the release has moved the cursor, and a group of marks is not reported as a
    // selection.
    if (_selection != -1 && _marked.size() <= 1 && _selection == _cursor)
        notifySelection();
}

void ItemList::onDoubleClick(UINT keys, POINT point)
{
    // The pressed row is used up here. A model event after the first click also sets it to -1, so
    // the second click does not activate an item of the contents that came in between.
    const int pressed = std::exchange(_pressed, -1);
    if (pressed == -1 || rowFromPoint(point, 1) != pressed || _pOwner == nullptr)
        return;
    const ListRows r = rows();
    const int d = pressed - r.leading;
    if (d < 0 || d >= r.items)
        return;
    // The last argument is 1 with Ctrl held and 0 without, where the keyboard passes 2. An answer
    // of 1 asks for the item to be renamed.
    if (_pOwner->onActivate(_key, d, (keys & MK_CONTROL) != 0 ? 1 : 0) == 1) {
        _marked.clear();
        beginRename(d);
    }
}

void ItemList::onMouseMove(POINT point)
{
    // Windows reports one leave for each request, so WM_MOUSELEAVE clears the flag and the next
    // move asks again.
    if (!_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd(), 0};
        TrackMouseEvent(&track);
        _bTracking = true;
    }
    // Windows also sends move messages for a mouse at rest, for instance after a window change;
    // without this check they would pull the cursor back from a row reached by keys.
    if (point.x == _lastMouse.x && point.y == _lastMouse.y)
        return;
    const int row = rowFromPoint(point, 1);
    if (row != _cursor) {
        invalidateRow(_cursor);
        _cursor = row;
        invalidateRow(_cursor);
    }
    _lastMouse = point;
}

void ItemList::onWheel(int delta, UINT keys)
{
    int step = listWheelDirection(delta) * ((keys & (MK_CONTROL | MK_RBUTTON)) != 0 ? 3 : 1);
    if (step < 0) {
        step = std::max(step, -_firstVisible);
    } else {
        const int total = rows().total();
        const int below =
            total - std::min(total, static_cast<int>(getClientRect().bottom) / rowPitch() + _firstVisible);
        // Halves the step until the rows below suffice: with 2 rows left, 3 becomes 1, and with
        // none left it becomes 0. Upward, the step is simply cut to the rows above.
        while (step >= 1 && below < step)
            step /= 2;
    }
    if (step == 0)
        return;
    _firstVisible += step;
    repaint();
    setScrollPosition();
    // The rows move under a resting mouse, so the cursor goes along to stay on the row beneath it.
    if (_cursor != -1)
        _cursor += step;
}

void ItemList::onVScroll(int code, int position)
{
    if (code > SB_ENDSCROLL)
        return;
    const int total = rows().total();
    int value = _firstVisible;
    switch (code) {
    case SB_LINEUP:
        value -= 1;
        break;
    case SB_LINEDOWN:
        value += 1;
        break;
    case SB_PAGEUP:
        value -= 10;
        break;
    case SB_PAGEDOWN:
        value += 10;
        break;
    case SB_TOP:
        value = 0;
        break;
    case SB_BOTTOM:
        value = total - 1;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        value = position;
        break;
    default:
        return;
    }
    // The upper limit comes first, since it is negative when all rows fit: 5 rows with 12 to a
    // page give -7, which the next check turns into 0. With 40 rows, SB_BOTTOM asks for 39 and
    // gets 28.
    value = std::min(value, total - _rowsPerPage);
    if (value < 1)
        value = 0;
    if (value != _firstVisible) {
        _firstVisible = value;
        repaint();
        setScrollPosition();
    }
}

void ItemList::erase(HDC handle)
{
    ui::Dc dc(handle);
    RECT client = getClientRect();
    if (GetFocus() == hwnd()) {
        // The focus shows as a black frame one pixel wide, and the fill is shrunk to stay inside
        // it. The focus messages repaint the list so that the frame comes and goes.
        FrameRect(handle, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&client, -1, -1);
    }
    dc.fillSolidRect(client, _colours[normalColour]);
}

void ItemList::paint()
{
    ClientPaintDC dc(this);
    if (_pModel == nullptr)
        return;
    const ListRows r = rows();
    const int pitch = rowPitch();
    ui::SelectGuard font(dc.get(), getFont(1, scaleInt(_rowHeight)));
    dc.setBkMode(TRANSPARENT);
    const bool bFocused = GetFocus() == hwnd();
    const bool bNumbers = _pModel->showNumbers(_key);
    const bool bTwoColumns = _pModel->columnMode(_key) == 2;
    const int digits = numberColumnDigits(r.items);
    RECT rowRect{_margins.left, _margins.top, dc.clientRect.right - _margins.right, _margins.top + pitch};
    const auto [first, last] = visibleRange();
    // The rectangle moves on in the loop's own step, so a row without an item still takes up its
    // place.
    for (int row = first; row <= last; ++row, OffsetRect(&rowRect, 0, pitch)) {
        ListItem* item = r.rowItem(*_pModel, _key, row);
        if (item == nullptr)
            continue;
        const int d = row - r.leading;
        const bool bMarked = r.isItem(row) && _marked.count(d) != 0;
        COLORREF background;
        // The order decides where several states meet: marked or selected, then under the cursor,
        // then highlighted, then the shading.
        if (bMarked || row == _selection)
            background = _colours[bFocused ? selectionColour : unfocusedSelectionColour];
        else if (row == _cursor)
            background = _colours[cursorColour];
        else if (item->isHighlighted())
            background = _colours[currentColour];
        else
            background = _colours[item->isShaded() ? alternateColour : normalColour];
        dc.fillSolidRect(rowRect, background);
        // Within a group of marks, the frame shows which row is the selection, from which a Shift
        // click measures.
        if (row == _selection && bMarked && _marked.size() > 1) {
            dc.setDcBrushColor(darker30(background));
            dc.frameRect(rowRect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        }
        RECT textRect = rowRect;
        // Raising only the top edge lifts the centred text by half as much: 2 pixels more above
        // put it 1 pixel higher.
        textRect.top -= pitch < 14 ? 1 : 2;
        // The line that parts leading rows, items and trailing rows lies at the raised top, inside
        // the row above. That row is already painted, so its fill does not cover the line.
        if ((r.leading > 0 && row == r.leading) || (r.trailing > 0 && row == r.leading + r.items))
            dc.fillSolidRect(textRect.left, textRect.top, textRect.right - textRect.left, 1, detailColour);
        dc.setTextColor(detailColour);
        if (bNumbers && item->number() != -1) {
            // The column's width follows the item count, not this number, so numbered rows start
            // their names at the same place: 3 digits of 7 pixels take 3 x 8 + 4 = 28.
            const std::string number = std::to_string(item->number());
            dc.drawText(number.c_str(), static_cast<int>(number.size()), textRect,
                        DT_SINGLELINE | DT_VCENTER);
            // Half a digit more keeps the number apart from the name.
            textRect.left += digits * (_digitWidth + 1) + (_digitWidth + 1) / 2;
        }
        const ListColour own = item->colour();
        dc.setTextColor(!item->isEnabled() ? detailColour : own != noColour ? own : _colours[textColour]);
        const std::string text = item->text(0) + item->suffix();
        drawTextCentredKeepingDescenders(dc, text.c_str(), static_cast<int>(text.size()), textRect,
                                         DT_NOPREFIX);
        if (bTwoColumns) {
            const std::string detail = item->text(1);
            dc.setTextColor(detailColour);
            drawTextCentredKeepingDescenders(dc, detail.c_str(), static_cast<int>(detail.size()), textRect,
                                             DT_NOPREFIX | DT_RIGHT);
        }
    }
}

LRESULT ItemList::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The halves are read as signed, since mouse positions left of or above the client area are
    // negative. Only the mouse messages use the point.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (msg) {
    case WM_CREATE: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        if (result != -1) {
            // The digit's width is measured once the window exists, in the same font that paint
            // selects; the number column is built from it.
            ui::ClientDc dc(hwnd());
            ui::SelectGuard font(dc.get(), getFont(1, scaleInt(_rowHeight)));
            dc.getCharWidth('0', '0', &_digitWidth);
        }
        return result;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (_renaming != -1)
            return defaultProc();
        onKeyDown(wParam);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_DELETE)
            onDeleteKey();
        return defaultProc();
    case WM_LBUTTONDOWN:
        onLeftButtonDown(static_cast<UINT>(wParam), point);
        return 0;
    case WM_LBUTTONUP:
        onLeftButtonUp(static_cast<UINT>(wParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        onDoubleClick(static_cast<UINT>(wParam), point);
        return 0;
    case WM_RBUTTONDOWN:
        _rightPressTime = ui::env::now().count();
        _lastInput = mouseInput;
        return 0;
    case WM_RBUTTONUP:
        // A right click goes to the model's back row, if it has one, but only when released
        // quickly; a longer hold, as when the wheel is turned with the button down for triple
        // steps, does nothing.
        if (ui::env::now().count() - _rightPressTime <= quickClickNs && _pModel != nullptr) {
            const int row = _pModel->backRow(_key);
            if (row != -1 && rows().contains(row)) {
                _selection = row;
                notifySelection();
                repaint();
            }
        }
        return 0;
    case WM_MBUTTONDOWN:
        return 0;
    case WM_TIMER:
        if (wParam == dragTimerId) {
            // Window timers repeat, so the first tick ends this one and a press begins one drag at
            // most.
            KillTimer(hwnd(), dragTimerId);
            _dragTimer = 0;
            dropVanishedMarks();
            if (_pOwner != nullptr)
                _pOwner->onBeginDrag(_key, _marked);
            return 0;
        }
        return defaultProc();
    case WM_MOUSEMOVE:
        onMouseMove(point);
        return 0;
    case WM_MOUSELEAVE:
        _bTracking = false;
        _lastMouse = POINT{0, 0};
        invalidateRow(_cursor);
        _cursor = -1;
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(static_cast<short>(HIWORD(wParam)), LOWORD(wParam));
        return TRUE;
    case WM_VSCROLL:
        onVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return defaultProc();
    case WM_SETFOCUS: {
        const LRESULT result = defaultProc();
        if (_pOwner != nullptr)
            _pOwner->onFocusChanged(_key, true);
        repaint();
        return result;
    }
    case WM_KILLFOCUS:
        // Focus passing to the rename box stays within the list, so the owner is not told of a
        // loss.
        if (reinterpret_cast<HWND>(wParam) == nullptr ||
            reinterpret_cast<HWND>(wParam) != _renameBox.hwnd()) {
            if (_pOwner != nullptr)
                _pOwner->onFocusChanged(_key, false);
            repaint();
        }
        return defaultProc();
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_DESTROY && reinterpret_cast<HWND>(lParam) == _renameBox.hwnd() &&
            _renameBox.hwnd() != nullptr)
            endRename();
        return defaultProc();
    case WM_LIST_MODEL_CHANGED:
        applyModelEvent(listReset);
        return 1;
    case WM_ERASEBKGND:
        erase(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_PAINT:
        paint();
        return 0;
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Controls
