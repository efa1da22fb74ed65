#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/lists/ListModel.h"
#include "controls/lists/ListRows.h"
#include "controls/values/InPlaceEdit.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>

namespace Controls {

// Posted to an item list when its model changed on another thread; wParam 0, lParam 0.
constexpr UINT WM_LIST_MODEL_CHANGED = WM_APP + 1;

// The owner of item lists: one owner (the patch manager) serves several lists, told apart by
// their keys.
class ItemListOwner
{
public:
    // The parent of the lists; its screen resolution sizes the rows.
    virtual ui::Wnd* window() = 0;
    virtual void onFocusChanged(std::uint64_t key, bool bFocused) = 0;
    // After a selection by the user; result is what the model's select returned (0 when nothing
    // is selected).
    virtual void onSelectionChanged(std::uint64_t key, int selectionRow, int result) = 0;
    // A double click (mode 1 with Ctrl, else 0; answer 1 starts a rename) or Enter or Space on the
    // row already selected (mode 2; answer 2 sends a selection notification).
    virtual int onActivate(std::uint64_t key, int itemIndex, int mode) = 0;
    virtual void onBeginDrag(std::uint64_t key, const std::set<int>& marked) = 0;
    // The Delete key; true when items were deleted.
    virtual bool onDelete(std::uint64_t key, const std::set<int>& marked) = 0;
    virtual void onRename(std::uint64_t key, int itemIndex, const std::string& text) = 0;

protected:
    ~ItemListOwner() = default;
};

// The owner-drawn list of the patch manager. It draws its model's rows (leading extra rows,
// items, trailing extra rows) in one font, keeps a selection row and a set of marked items for a
// multiple selection, follows the mouse and the keyboard with a cursor row, scrolls by wheel, keys
// and an optional scroll bar, starts a drag 200 ms after a press on marked items, and renames an
// item in place through an InPlaceEdit. Everything the user does reaches the owner through
// ItemListOwner.
//
// Rows are asked of the model at every use and every stored row is checked against the model's
// current size, so rows that a worker thread removed are never used.
//
// Threads: all handling runs on the window's thread. A model event reported on another thread
// only posts WM_LIST_MODEL_CHANGED, which is then applied as a full refresh (listReset).
class ItemList : public CustomWnd, public ListModelListener
{
public:
    static constexpr UINT_PTR dragTimerId = 1;
    static constexpr UINT dragDelayMs = 200;
    static constexpr std::int64_t quickClickNs = 199'999'999;
    static constexpr UINT renameBoxId = 10;
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    // The fixed colour of numbers, the detail column, disabled text and separators.
    static constexpr COLORREF detailColour = 0x404040;
    enum Colour
    {
        normalColour,
        alternateColour,
        textColour,
        selectionColour,
        unfocusedSelectionColour,
        cursorColour,
        currentColour,
    };
    enum InputKind
    {
        noInput = 0,
        mouseInput = 1,
        keyboardInput = 2
    };

    ItemList();
    ~ItemList() override;

    // Binds the list to its model and owner and creates (or moves) its window inside rect (the
    // owner window's client coordinates), holding whole rows. rowHeight: tenths of a point.
    void attach(std::uint64_t key, ListModel* model, ItemListOwner* owner, RECT rect, int rowHeight,
                int rowLimit, bool bScrollBar, const RECT& margins);
    // -1 keeps a colour; a derived alternate (-1) is the normal colour less 10 per channel.
    void setColours(COLORREF normal, COLORREF alternate, COLORREF text, COLORREF selection, COLORREF current);
    // Selects an item (-1 none) for the owner: the model is told, the owner is not.
    int select(int itemIndex);
    void beginRenameSelected();
    // Modes: 1 the row under the point (-1 past the rows); 2 the item (-1 outside the items);
    // 3 as 2 with one past the last item allowed; 4 the item clamped to 0 .. items; other modes
    // the row, unchecked.
    int rowFromPoint(POINT point, int mode);
    bool canScrollBy(int n);
    void scrollBy(int n);

    COLORREF colour(Colour c) const { return _colours[c]; }
    int selectionRow() const { return _selection; }
    int cursorRow() const { return _cursor; }
    int firstVisibleRow() const { return _firstVisible; }
    int rowsPerPage() const { return _rowsPerPage; }
    int renamingItem() const { return _renaming; }
    const std::set<int>& marked() const { return _marked; }
    int rowPitch() const;
    InPlaceEdit& renameBox() { return _renameBox; }

    void onListModelChanged(ListModel* model, int code, bool bFromOtherThread) override;

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    ListRows rows() const;
    ListItem* rowItem(int row) const;
    // first and last visible rows.
    std::pair<int, int> visibleRange() const;
    void moveCursorTo(int row);
    void notifySelection();
    void beginRename(int itemIndex);
    void endRename();
    void applyModelEvent(int code);
    void invalidateRow(int row);
    void repaint() { InvalidateRect(hwnd(), nullptr, TRUE); }
    void setScrollPosition();
    void updateScrollBar();
    bool isItemMarkable(int itemIndex) const;
    void markOnly(int itemIndex);
    // Items the model no longer has leave the marked set before the owner sees it.
    void dropVanishedMarks();

    void onKeyDown(WPARAM key);
    void onDeleteKey();
    void onLeftButtonDown(UINT keys, POINT point);
    void onLeftButtonUp(UINT keys);
    void onDoubleClick(UINT keys, POINT point);
    void onMouseMove(POINT point);
    void onWheel(int delta, UINT keys);
    void onVScroll(int code, int position);
    void erase(HDC dc);
    void paint();

    ItemListOwner* _pOwner = nullptr;
    ListModel* _pModel = nullptr;
    std::uint64_t _key = 0;
    int _selection = -1;
    std::set<int> _marked;
    int _cursor = -1;
    int _pressed = -1;
    int _renaming = -1;
    int _rowLimit = -1;
    int _rowsPerPage = 0;
    int _rowHeight = 0;
    int _firstVisible = 0;
    int _digitWidth = 0;
    RECT _margins{};
    InPlaceEdit _renameBox;
    std::int64_t _rightPressTime = 0;
    POINT _lastMouse{};
    COLORREF _colours[7];
    UINT_PTR _dragTimer = 0;
    bool _bTracking = false;
    bool _bScrollBar = false;
    int _lastInput = noInput;
};

}  // namespace Controls
