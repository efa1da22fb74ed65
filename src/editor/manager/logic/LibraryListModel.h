#pragma once

#include "controls/lists/ListModel.h"
#include "editor/logic/library/LibraryEventInbox.h"
#include "editor/logic/library/LibraryRowRules.h"
#include "editor/logic/library/ListListenerSet.h"
#include "patch/library/LibraryListener.h"
#include "patch/library/TreePath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Patch {
class FileNode;
class Library;
class LibraryNode;
class PartBase;
class PatchBase;
}  // namespace Patch

namespace Editor {

class LibraryView;

// One side of the patch manager over the patch library: pane 0 (key bit 0 clear) lists one folder
// or bank, below a "go back" row and the shown node's heading away from the root; pane 1 lists the
// parts of the patch selected in pane 0. The source model lists everything; the destination model
// hides what cannot be changed (locked banks, patches of other formats outside a bank) and lets
// its rows be renamed and deleted. A bank row is selected by its first activation and entered by
// the second; a folder is entered at once.
//
// The model keeps no copy of the tree: its position is the path the library tracks for it (from
// resetAndTrack until untrack), and every row is read from the library when it is asked for.
//
// Threads: the GUI thread, but for onLibraryEvent, which the library calls on the thread that
// changed the tree (its scan worker included) holding its listener-set mutex: the event is only
// recorded and the lists are woken (they post to their windows); the GUI thread applies it at the
// model's next use (applyPendingEvents), with no library mutex held. So the members below are the
// GUI thread's alone.
class LibraryListModel : public Controls::ListModel, public Controls::ListItem, public Patch::LibraryListener
{
public:
    static constexpr Controls::ListColour s_navigationColour = 0x080808;
    static constexpr Controls::ListColour s_folderColour = 0x101050;
    static constexpr Controls::ListColour s_bankColour = 0x681000;
    static constexpr Controls::ListColour s_readOnlyBankColour = 0x283800;

    LibraryListModel(Patch::Library* pLibrary, bool bDest);
    ~LibraryListModel();
    LibraryListModel(const LibraryListModel&) = delete;
    LibraryListModel& operator=(const LibraryListModel&) = delete;

    // Controls::ListModel.
    int itemCount(std::uint64_t key, bool bWithExtraRows) override;
    Controls::ExtraRowCounts extraRows(std::uint64_t key) override;
    Controls::ListItem* extraRow(std::uint64_t key, int i) override;
    Controls::ListItem* item(std::uint64_t key, int index) override;
    int findByInitial(std::uint64_t key, int fromRow, char ch) override;
    void setListener(std::uint64_t key, bool bAdd, Controls::ListModelListener* pListener) override;
    int backRow(std::uint64_t key) override;
    int select(std::uint64_t key, int index) override;
    void deselect(std::uint64_t key) override;
    bool isEditable(std::uint64_t) override { return _bDest; }
    int columnMode(std::uint64_t key) override { return (key & 1) != 0 ? 1 : 2; }
    bool showNumbers(std::uint64_t key) override;

    // Controls::ListItem.
    bool isEnabled() override;
    std::string text(int column) override;
    int number() override;
    int indentLevel() override { return 0; }
    std::string suffix() override;
    bool isRenamable() override { return _bDest; }
    bool isSelectable() override;
    bool selectOnCursor() override;
    Controls::ListColour colour() override;
    bool isShaded() override;
    bool isHighlighted() override;

    // Patch::LibraryListener: a view of its own that starts at the root.
    int getPathKind() const override { return 2; }
    int getPartIndex() const override { return -1; }
    void onLibraryEvent(int type, Patch::LibraryNode* pNode,
                        const Patch::LibraryEventContext& context) override;

    // The window is shown: the lists start at the root with nothing selected.
    void resetAndTrack(const Patch::LibraryEventContext& context);
    // The window is hidden: the library forgets the model.
    void untrack();
    // GUI thread: applies the library's events recorded since the last call; false when none.
    bool applyPendingEvents();

    // -1: none. The parts pane shows the parts of a selected patch.
    void setSelectedRow(int row);
    int selectedRow() const { return _selectedRow; }
    // The pane-0 row's node (the index clamped to the last row); null when there is none.
    Patch::LibraryNode* nodeAt(int row);
    int kindAt(int row);
    Patch::PatchBase* patchAt(int row);
    Patch::LibraryNode* selectedBank();
    Patch::PatchBase* selectedPatch();
    // The tracked path with a last step onto the selected row's node; empty when none is selected.
    Patch::TreePathT pathToSelection();
    Patch::TreePathT path();
    Patch::FileNode* shownBank();
    // The pane-0 row of a child of the shown node; -1 when the destination model hides it.
    int rowOfChild(int child);

private:
    void notifyPane(int pane, int code);
    void invalidateRows();
    void buildDestRows(LibraryView& view);
    void computeFirstPatchRow(LibraryView& view);
    void recomputeCurrentRow();
    int childOfRow(LibraryView& view, int row);
    Patch::LibraryNode* nodeOfRow(LibraryView& view, int row);
    Patch::LibraryNode* clampedNodeAt(LibraryView& view, int row);
    Patch::PatchBase* selectedPatchIn(LibraryView& view);
    // Part `part` of the selected patch; null when there is none.
    const Patch::PartBase* selectedPartIn(LibraryView& view, int part);
    void applyEvent(const LibraryEventInbox::Event& event);

    Patch::Library* const _pLibrary;
    const bool _bDest;
    int _itemRow[2] = {-1, -1};
    int _itemPane = 0;
    int _firstPatchRow = s_firstPatchRowUnknown;
    std::vector<int> _destRows;
    ListListenerSet _listeners[2];
    int _selectedRow = -1;
    int _currentRow = -1;
    // The bank shown when the shown node is a bank; its address is only compared (a removed bank
    // is told by it).
    const Patch::LibraryNode* _pShownBank = nullptr;
    bool _bTracking = false;
    LibraryEventInbox _inbox;
};

}  // namespace Editor
