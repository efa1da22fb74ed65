#pragma once

#include "controls/base/RawDragT.h"
#include "controls/drawing/ScaleMaths.h"
#include "controls/lists/ListModel.h"
#include "controls/lists/ListRows.h"

#include <windows.h>

#include <cstdint>

namespace Controls {

// Posted to a drop-down list when its model changed on another thread.
constexpr UINT WM_POPUP_LIST_CHANGED = WM_APP;

// What the owner of a drop-down list answers to a choice. Rows are counted without the model's
// leading rows; -1 none.
struct PopupChoice
{
    enum Action : std::int32_t
    {
        close = 0,
        keepOpen = 1,  // the owner replaced the rows (it navigated); show them
    };
    std::int32_t action = close;
    std::int32_t currentRow = -1;
    std::int32_t hotRow = -1;
};

// The owner of a drop-down list, as the list sees it.
class PopupClient
{
public:
    virtual ui::Wnd* ownerWindow() = 0;
    virtual ListModel* getModel(std::uint64_t key) = 0;
    // itemRow: the chosen row less the model's leading rows (leading rows give negative numbers).
    virtual PopupChoice onItemChosen(std::uint64_t key, int itemRow) = 0;
    virtual void onPopupClosed() = 0;

protected:
    ~PopupClient() = default;
};

// The drop-down list window: a borderless pop-up that shows rows of a ListModel around one
// anchored row, which stays at a fixed screen position (usually right over the text line of the
// control that opened it); the window itself moves and grows so that up to rowsEachSide rows show
// above and below. The user picks a row with the mouse, the wheel, the keyboard, or a press held
// for 200 ms that hides and freezes the cursor and drags the rows past the anchor.
//
// One list object serves every control of a kind; the last opener's client and key are in effect.
// The window stays between openings and is created again when another owner opens it. It closes
// on a choice, Tab, Escape, a loss of focus, or 700 ms after the pointer left it.
//
// The model is asked for its rows at every use, so rows that vanished since the list last looked
// are never used. GUI thread only; a change reported on another thread arrives as the posted
// WM_POPUP_LIST_CHANGED.
class PopupListBase : public RawDragT<PopupListBase>, public ListModelListener
{
public:
    static constexpr UINT_PTR pressTimerId = 1;
    static constexpr UINT_PTR leaveTimerId = 2;
    static constexpr UINT pressDelayMs = 200;
    static constexpr UINT leaveDelayMs = 700;

    PopupListBase();
    ~PopupListBase() override;

    // Shows the list. index: the item to mark as current (leading rows not counted), negative for
    // none. accelMode: how a drag speeds up (0 never: every row takes two row heights of mouse
    // travel; 1 and 2 down to a half and a quarter of that). bBands: item backgrounds follow the
    // items' shade.
    void open(std::uint64_t key, PopupClient* client, const POINT& anchor, const SIZE& rowSize,
              const RECT& margins, int index, int rowsEachSide, std::uint8_t accelMode, bool bBands);
    // A colour of keepColour leaves it as it is.
    static constexpr COLORREF keepColour = static_cast<COLORREF>(-1);
    void setColours(COLORREF background, COLORREF shade, COLORREF text, COLORREF highlight, COLORREF detail);
    // Styles: 0 fill the row with the highlight colour, 1 draw its text in it.
    void setRowStyle(std::uint8_t currentStyle, std::uint8_t hotStyle, bool bFlat);
    void setCurrentIndex(int index);
    // The client is going away: the list closes (when it is the client's) and forgets it.
    void forgetClient(PopupClient* client);

    bool isOpen() const { return hwnd() != nullptr && IsWindowVisible(hwnd()); }
    bool isOwnedBy(const ui::Wnd* owner) const;
    PopupClient* client() const { return _pClient; }
    std::uint64_t modelKey() const { return _modelKey; }
    int currentRow() const { return _currentRow; }
    int hotRow() const { return _hotRow; }
    int anchorRow() const { return _anchorRow; }
    int rowHeight() const { return _rowHeight; }
    // The rows the window shows now.
    PopupSpan visibleSpan() const;

    void onListModelChanged(ListModel* model, int code, bool bFromOtherThread) override;

protected:
    enum Colour
    {
        background,
        shade,
        text,
        highlight,
        detail
    };

    virtual PopupChoice onItemChosen();
    virtual ListModel* getModel();
    // Draws rows firstRow..lastRow; rowRect is the first one's rectangle.
    virtual void drawRows(int firstRow, int lastRow, ui::Dc* dc, const RECT& client, RECT rowRect,
                          const ListRows& rows) = 0;

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The press-and-drag runs: the cursor is hidden, captured and held in place.
    bool isDragging() const { return _bDragging; }
    // Runs the owner's choice; false when the list is to close.
    bool choose();
    ListRows rows();
    // Re-positions the window around the anchored row.
    void reposition(UINT flags = 0);

    std::uint64_t _modelKey = 0;
    PopupClient* _pClient = nullptr;
    POINT _anchor{};
    POINT _lastMouse{};
    int _rowWidth = 0;
    int _rowHeight = 0;
    RECT _margins{};
    int _currentRow = -1;
    int _hotRow = 0;
    int _anchorRow = 0;
    int _rowsEachSide = 0;
    COLORREF _colours[5] = {0, 0, 0, 0, 0};
    std::uint8_t _currentStyle = 0;
    std::uint8_t _hotStyle = 0;
    UINT_PTR _pressTimer = 0;
    UINT_PTR _leaveTimer = 0;
    bool _bBands = false;
    bool _bFlat = false;
    bool _bPressed = false;
    bool _bRowsReplaced = false;
    bool _bTracking = false;
    bool _bMoved = false;

private:
    friend class RawDragT<PopupListBase>;

    static constexpr int indicatorWidth = 2;

    void paint();
    void onMouseMove(POINT p);
    // The shown row under a client point that has an item; -1 when none has.
    int itemRowAt(POINT p);
    void onWheel(int delta, UINT keys);
    void onKeyDown(WPARAM key);
    void onLeftButtonUp(POINT p);
    void setHotRow(int row);
    void updateWindowText();
    void beginDrag();
    void endDrag();
    void applyRawSteps(int n);
    void rawDragEnded();
    void cancelGesture();
    void hide();

    // The window that opened the list; the system makes a pop-up's owner the top-level window
    // above it, so the opener is kept here.
    HWND _ownerHandle = nullptr;
    std::uint8_t _accelMode = 0;
    bool _bDragging = false;
};

// The text drop-down list: each row's text with an optional number column, indentation,
// separators between extra rows and items, a detail column and highlight styles.
class PopupList : public PopupListBase
{
public:
    // fontSize: tenths of a point at scale factor 1.
    void openWithFontSize(std::uint64_t key, PopupClient* client, const POINT& anchor, const SIZE& rowSize,
                          const RECT& margins, int index, int rowsEachSide, int fontSize,
                          std::uint8_t accelMode, bool bBands);
    // The text's size as drawn: tenths of a point with the scale factor applied.
    int drawnFontSize() const { return scaleInt(_fontSize); }
    // alignment: 0 left, 1 centred, 2 right; fontStyle: the face index of getFont.
    void setRowLayout(std::uint8_t alignment, std::uint8_t fontStyle, std::uint8_t currentStyle,
                      std::uint8_t hotStyle, bool bFlat);

    // A right click released within this time activates the model's back row.
    static constexpr std::int64_t quickClickNs = 199'999'999;

protected:
    void drawRows(int firstRow, int lastRow, ui::Dc* dc, const RECT& client, RECT rowRect,
                  const ListRows& rows) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    int _fontSize = 0;
    std::uint8_t _alignment = 0;
    std::uint8_t _fontStyle = 1;
    std::int64_t _rightPressTime = 0;
};

}  // namespace Controls
