#pragma once

#include "controls/lists/ListModel.h"
#include "editor/logic/library/LibraryEventInbox.h"
#include "editor/logic/library/LibraryRowRules.h"
#include "editor/logic/library/ListListenerSet.h"
#include "patch/library/LibraryListener.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Patch {
class Library;
class LibraryNode;
}  // namespace Patch

namespace Editor {

class LibraryView;

// What the selector's drop-down list does after a row was chosen. Rows are counted without the
// leading rows; -1 none.
struct SelectorChoice
{
    enum Action : int
    {
        close = 0,
        keepOpen = 1,  // the model navigated: the list shows the new rows
    };
    int action = close;
    int currentRow = -1;
    int hotRow = -1;
};

// The rows of the patch selector's drop-down list: the patches of one folder or bank (patches
// mode), or those patches with their parts indented under them (parts mode), below a heading row
// and, away from the root, a "go back" row. The model keeps no copy of the tree: its position is the
// path the library tracks for it (it follows the current patch, or the patch of a part slot), and
// every row is read from the library when it is asked for.
//
// The selector derives from it and supplies the rows' colour, the loading of a chosen item, the
// library's tracking kind, and what it does when the library changed.
//
// Threads: the GUI thread, but for onLibraryEvent, which the library calls on the thread that
// changed the tree (its scan worker included) holding its listener-set mutex. Such an event is only
// recorded and announced (onEventsWaiting: the lists and the selector post to their windows); the
// GUI thread applies it at the model's next use, or when the selector's posted message asks for it
// (applyPendingEvents), with no library mutex held. So the members below are the GUI thread's alone.
class PatchSelectorModel : public Controls::ListModel,
                           public Controls::ListItem,
                           public Patch::LibraryListener
{
public:
    enum Mode : int
    {
        patchesMode = 0,
        partsMode = 1,
    };

    PatchSelectorModel(int mode, Patch::Library* pLibrary);
    ~PatchSelectorModel() override;
    PatchSelectorModel(const PatchSelectorModel&) = delete;
    PatchSelectorModel& operator=(const PatchSelectorModel&) = delete;

    int mode() const { return _mode; }
    Patch::Library& library() { return *_pLibrary; }

    // Controls::ListModel (the key is ignored: one pane).
    int itemCount(std::uint64_t key, bool bWithExtraRows) override;
    Controls::ExtraRowCounts extraRows(std::uint64_t key) override;
    Controls::ListItem* extraRow(std::uint64_t key, int i) override;
    Controls::ListItem* item(std::uint64_t key, int index) override;
    // Parts mode: from a patch's row or any of its parts' rows the search goes on after that
    // patch, and a patch found with parts answers its first part's row.
    int findByInitial(std::uint64_t key, int fromRow, char ch) override;
    void setListener(std::uint64_t key, bool bAdd, Controls::ListModelListener* pListener) override;
    int backRow(std::uint64_t key) override;
    // The selector chooses through selectRow.
    int select(std::uint64_t, int) override { return Controls::selectNothingChanged; }
    void deselect(std::uint64_t) override {}
    bool isEditable(std::uint64_t) override { return false; }
    int columnMode(std::uint64_t) override { return 2; }
    bool showNumbers(std::uint64_t) override { return true; }

    // Controls::ListItem (colour is the selector's).
    bool isEnabled() override;
    std::string text(int column) override;
    int number() override;
    int indentLevel() override;
    std::string suffix() override;
    bool isRenamable() override { return false; }
    bool isSelectable() override { return false; }
    bool selectOnCursor() override { return false; }
    bool isShaded() override;
    bool isHighlighted() override { return false; }

    // Patch::LibraryListener: records the event for the GUI thread and calls onEventsWaiting.
    void onLibraryEvent(int type, Patch::LibraryNode* pNode,
                        const Patch::LibraryEventContext& context) override;

    // A choice of the row at index (leading rows negative): going up or into a folder or bank
    // keeps the list open on the new rows; a patch or part is entered and onItemActivated called.
    SelectorChoice selectRow(std::uint64_t key, int index);
    // Tracks the current patch (or the part slot's patch) again and shows its parent; the row of
    // the current item there, -1 without a tree.
    int syncToCurrent(const Patch::LibraryEventContext& context);
    // The row of a child of the shown node (parts counted before it in parts mode).
    int rowOfChild(int child);
    // The node of the row the item side stands for (the part for a part row); null when gone.
    Patch::LibraryNode* nodeOfRow();
    // GUI thread: applies the library's events recorded since the last call; false when none.
    bool applyPendingEvents();

    // Called after selectRow moved the tracked path onto a patch or a part.
    virtual void onItemActivated() = 0;

protected:
    // Any thread, inside the library's notification: may only post. The lists are woken (they
    // post to their windows, whose handling uses the model and so applies the events).
    virtual void onEventsWaiting();
    // GUI thread: one event of the library applied (the model's rows already follow it).
    virtual void onEventApplied(const LibraryEventInbox::Event&) {}
    // GUI thread: every event waiting was applied, each told to onEventApplied first. What follows
    // the state the events leave (a name shown) is read once here: a host stepping through
    // programs leaves dozens of events a tick.
    virtual void onEventsApplied() {}
    // The row the item side stands for: -2 and -1 the leading rows, 0.. the items.
    int itemRow() const { return _itemRow; }

private:
    struct FlatRow
    {
        int child;
        int part;  // -1: the child itself
    };
    struct RowNode
    {
        Patch::LibraryNode* pNode = nullptr;
        int child = -1;
        int part = -1;
    };

    void invalidateRows();
    void buildFlatRows(LibraryView& view);
    void computeFirstPatchRow(LibraryView& view);
    RowNode rowNode(LibraryView& view, int row);
    // The row of the child on the way to the current patch (and its part), -1 when the current
    // patch is not below the shown node.
    int currentRowIn(LibraryView& view);

    const int _mode;
    Patch::Library* const _pLibrary;
    int _itemRow = -1;
    std::vector<FlatRow> _flatRows;
    ListListenerSet _listeners;
    int _firstPatchRow = s_firstPatchRowUnknown;
    LibraryEventInbox _inbox;
};

}  // namespace Editor
