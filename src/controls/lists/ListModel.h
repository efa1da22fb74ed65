#pragma once

#include <cstdint>
#include <string>

// The sources the toolkit's lists and selectors read their rows from. A list never owns its rows:
// it asks a ListModel for them one at a time, sees each through a ListItem, and hears of changes
// through a ListModelListener. A selector that shows one item of a short choice asks a smaller
// source, a ChoiceModel. Every model operation takes first the key that the list received with the
// model pointer, so one model can serve several lists.
//
// Row coordinates: a list shows, from the top, the model's leading extra rows (navigation and
// header rows), then its items, then its trailing extra rows (command rows). Leading extra rows
// are asked for with negative indexes (-leading .. -1, the top one is -leading), trailing ones
// with 0 .. trailing - 1. ListRows (ListRows.h) does the mapping.
//
// Threads: lists call the model on the GUI thread only. A model may report a change on another
// thread (bFromOtherThread); a listener that owns a window then only posts to it.
namespace Controls {

class ListModel;

// A colour as 0x00BBGGRR, or noColour for the list's own.
using ListColour = std::uint32_t;
constexpr ListColour noColour = 0xFFFFFFFFu;

// One row as a list sees it. Models hand out flyweights: the object returned by ListModel::item or
// extraRow describes that row only until the next such call on the same model, so a list reads
// everything it needs of a row before it asks for the next. Nobody deletes a returned item.
class ListItem
{
public:
    virtual bool isEnabled() = 0;
    // 0 the main text, 1 the detail text, -1 the full text for assistive technology.
    virtual std::string text(int column) = 0;
    // -1: no number for this row.
    virtual int number() = 0;
    virtual int indentLevel() = 0;
    // Drawn directly after the main text (status marks such as " *").
    virtual std::string suffix() = 0;
    virtual bool isRenamable() = 0;
    // May join a multiple selection and be dragged.
    virtual bool isSelectable() = 0;
    // Moving the keyboard cursor onto the row selects and activates it.
    virtual bool selectOnCursor() = 0;
    virtual ListColour colour() = 0;
    // The row is drawn in the list's alternate shade (the index of the shade: 0 or 1).
    virtual bool isShaded() = 0;
    // The row on the way to what is playing.
    virtual bool isHighlighted() = 0;

protected:
    ~ListItem() = default;
};

// A row that is only its texts: enabled, unnumbered, flat, neither renamable nor selectable, in
// the list's own colours. Rows that differ override what differs.
class PlainListItem : public ListItem
{
public:
    bool isEnabled() override { return true; }
    int number() override { return -1; }
    int indentLevel() override { return 0; }
    std::string suffix() override { return {}; }
    bool isRenamable() override { return false; }
    bool isSelectable() override { return false; }
    bool selectOnCursor() override { return false; }
    ListColour colour() override { return noColour; }
    bool isShaded() override { return false; }
    bool isHighlighted() override { return false; }

protected:
    ~PlainListItem() = default;
};

// The event codes of ListModelListener::onListModelChanged.
enum ListModelEvent : int
{
    listReset = 0,            // the rows were replaced: clear the selection, scroll to the top
    listRefresh = 1,          // texts, marks or colours changed: keep selection and scroll position
    listContentsChanged = 2,  // rows added or removed under the same parent: clear the selection
};

class ListModelListener
{
public:
    // bFromOtherThread: reported on a thread other than the GUI thread (the listener must then
    // neither touch its window nor call the model; it posts to its window).
    virtual void onListModelChanged(ListModel* model, int code, bool bFromOtherThread) = 0;

protected:
    ~ListModelListener() = default;
};

struct ExtraRowCounts
{
    int leading = 0;
    int trailing = 0;
};

// What select() tells the list (and the list its owner).
enum ListSelectResult : int
{
    selectNothingChanged = 0,
    selectBecameSelected = 1,
    selectNavigated = 2,  // the rows were replaced; the model has already sent listReset
};

class ListModel
{
public:
    virtual int itemCount(std::uint64_t key, bool bWithExtraRows) = 0;
    virtual ExtraRowCounts extraRows(std::uint64_t key) = 0;
    // Negative for leading rows, 0-based for trailing rows; null when there is no such row.
    virtual ListItem* extraRow(std::uint64_t key, int i) = 0;
    // 0 <= index < item count; null when there is no such item.
    virtual ListItem* item(std::uint64_t key, int index) = 0;
    // The list row (leading rows counted) of the next item after fromRow whose name begins with
    // the key code ch ('0'..'9', 'A'..'Z'), or -1.
    virtual int findByInitial(std::uint64_t key, int fromRow, char ch) = 0;
    // A listener is in a pane's set at most once; removing an absent one does nothing.
    virtual void setListener(std::uint64_t key, bool bAdd, ListModelListener* listener) = 0;
    // The list row a quick right click activates ("go back"), or -1.
    virtual int backRow(std::uint64_t key) = 0;
    // The user activated the row of this index (negative for leading extra rows).
    virtual int select(std::uint64_t key, int index) = 0;
    // An activation happened while no row was selected.
    virtual void deselect(std::uint64_t key) = 0;
    // Rows may be renamed (F2) and deleted (Delete).
    virtual bool isEditable(std::uint64_t key) = 0;
    // 2: a second, right-aligned detail column.
    virtual int columnMode(std::uint64_t key) = 0;
    virtual bool showNumbers(std::uint64_t key) = 0;

protected:
    ~ListModel() = default;
};

// The source of a selector's short choice. Content is what the selector shows of an item: its
// text (text selectors) or its icon's mask bitmap (icon selectors, not owned).
class ChoiceModelBase
{
public:
    virtual int itemCount(std::uint64_t key) = 0;
    virtual bool isItemEnabled(std::uint64_t key, int index) = 0;

protected:
    ~ChoiceModelBase() = default;
};

template <typename Content> class ChoiceModelT : public ChoiceModelBase
{
public:
    virtual Content item(std::uint64_t key, int index) = 0;

protected:
    ~ChoiceModelT() = default;
};

// The text form.
using ChoiceModel = ChoiceModelT<std::string>;

}  // namespace Controls
