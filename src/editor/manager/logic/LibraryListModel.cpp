/*
 * Answers two list panes by turning row numbers into library nodes at the moment of the question,
 * through a LibraryView opened for the call. A list first places the model's row cursor with
 * item() or extraRow() and then reads that row through the list item methods. Library events wait
 * in an inbox until applyPendingEvents() runs on a later use. The row table, the first patch row
 * and the current row are caches of the shown node: after the position changes, invalidateRows()
 * comes first, then recomputeCurrentRow(), then the notification of the lists.
 */
#include "editor/manager/logic/LibraryListModel.h"

#include "editor/logic/library/DecorationText.h"
#include "editor/logic/library/LibraryView.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/Library.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"

#include <algorithm>

namespace Editor {

using Patch::LibraryNode;

namespace {

constexpr int mainPane = 0;
constexpr int partsPane = 1;

// Looks at bit 0 alone, so the result can index the two-element arrays whatever the rest of the
// key holds: key 6 is pane 0, key 7 is pane 1.
int paneOf(std::uint64_t key)
{
    return static_cast<int>(key & 1);
}

// The -1 for a missing node lets callers switch on the kind without a null test of their own; it
// falls into their default case.
int kindOf(const LibraryNode* pNode)
{
    return pNode == nullptr ? -1 : pNode->getKind();
}

// The kind is tested first because the static_cast is valid for a File node only.
bool isReadOnlyBank(const LibraryNode* pNode)
{
    return kindOf(pNode) == LibraryNode::File && static_cast<const Patch::FileNode*>(pNode)->isReadOnly();
}

}  // namespace

LibraryListModel::LibraryListModel(Patch::Library* pLibrary, bool bDest) : _pLibrary(pLibrary), _bDest(bDest)
{}

LibraryListModel::~LibraryListModel()
{
    if (_bTracking)
        untrack();
}

void LibraryListModel::notifyPane(int pane, int code)
{
    _listeners[pane].notify(this, code, false);
}

// An empty table and the unknown marker both mean "not computed yet"; the next reader fills them
// again from the node then shown.
void LibraryListModel::invalidateRows()
{
    _destRows.clear();
    _firstPatchRow = s_firstPatchRowUnknown;
}

// Fills the table from destination row to child index. With a folder, a locked bank and an
// unlocked bank as children it becomes {0, 2}, so row 1 stands for child 2. When nothing is kept
// the table stays empty, and the next call goes through the children again with the same result.
void LibraryListModel::buildDestRows(LibraryView& view)
{
    if (!_bDest || !_destRows.empty())
        return;
    const Patch::FileNode* pBank = view.shownBank();
    // Inside a writable bank patches of any format are kept; in a folder or a read-only bank a
    // patch has to be native.
    const bool bAnyPatch = pBank != nullptr && !pBank->isReadOnly();
    const int count = view.childCount();
    for (int child = 0; child < count; ++child) {
        LibraryNode* pNode = view.child(child);
        bool bKeep = false;
        switch (kindOf(pNode)) {
        case LibraryNode::Folder:
            bKeep = true;
            break;
        case LibraryNode::File:
            bKeep = !static_cast<Patch::FileNode*>(pNode)->isLocked();
            break;
        case LibraryNode::PatchKind: {
            const Patch::PatchBase* pPatch = Patch::patchOfNode(pNode);
            bKeep = bAnyPatch || (pPatch != nullptr && pPatch->isNative());
            break;
        }
        default:
            break;
        }
        if (bKeep)
            _destRows.push_back(child);
    }
}

// In the source model a row is the child index itself and its upper bound is not checked here. The
// destination model goes through the table and gives -1 for a row past its end.
int LibraryListModel::childOfRow(LibraryView& view, int row)
{
    if (row < 0)
        return -1;
    if (!_bDest)
        return row;
    buildDestRows(view);
    return static_cast<std::size_t>(row) < _destRows.size() ? _destRows[static_cast<std::size_t>(row)] : -1;
}

Patch::LibraryNode* LibraryListModel::nodeOfRow(LibraryView& view, int row)
{
    return view.child(childOfRow(view, row));
}

// The inverse of childOfRow(): the position of the child in the ascending table is its row.
int LibraryListModel::rowOfChild(int child)
{
    if (!_bDest)
        return child;
    LibraryView view(*_pLibrary, this);
    buildDestRows(view);
    const auto found = std::find(_destRows.begin(), _destRows.end(), child);
    return found == _destRows.end() ? -1 : static_cast<int>(found - _destRows.begin());
}

// Finds where the shading of a folder's patches starts. Nothing is computed for a bank, and a
// value already found is kept until invalidateRows().
void LibraryListModel::computeFirstPatchRow(LibraryView& view)
{
    if (_firstPatchRow != s_firstPatchRowUnknown || kindOf(view.shown()) != LibraryNode::Folder)
        return;
    // Set before the search, so that a folder without patches is remembered as such and not
    // searched again.
    _firstPatchRow = s_noFirstPatchRow;
    const int rows = _bDest ? (buildDestRows(view), static_cast<int>(_destRows.size())) : view.childCount();
    for (int row = 0; row < rows; ++row) {
        // The root's first entry (the init patch) stands apart from the bands.
        if (kindOf(nodeOfRow(view, row)) == LibraryNode::PatchKind &&
            (view.depth() > 1 || _bDest || row != 0)) {
            _firstPatchRow = row;
            return;
        }
    }
}

// Finds the row through which the library's current path passes. At depth 2 the path's step 1 must
// be the shown node, and the index of that step is the child taken from there. A current patch
// several levels further down therefore marks the folder or bank that leads to it. The result is
// -1 when the path runs elsewhere, ends too early or goes through a child the destination hides.
void LibraryListModel::recomputeCurrentRow()
{
    _currentRow = -1;
    const Patch::TreePathT current = _pLibrary->getCurrentPath();
    LibraryView view(*_pLibrary, this);
    const int depth = view.depth();
    if (depth == 0 || current.size() < depth || current.step(depth - 1).pNode != view.shown())
        return;
    const int child = current.step(depth - 1).index;
    if (child < 0)
        return;
    if (!_bDest) {
        _currentRow = child;
        return;
    }
    buildDestRows(view);
    const auto found = std::find(_destRows.begin(), _destRows.end(), child);
    _currentRow = found == _destRows.end() ? -1 : static_cast<int>(found - _destRows.begin());
}

int LibraryListModel::itemCount(std::uint64_t key, bool bWithExtraRows)
{
    // Applied before the view is opened, since an event can move the tracked path and clear the
    // row table.
    applyPendingEvents();
    LibraryView view(*_pLibrary, this);
    if (paneOf(key) == partsPane) {
        Patch::PatchBase* pPatch = selectedPatchIn(view);
        return pPatch == nullptr ? 0 : partCountOf(pPatch);
    }
    int count = 0;
    if (_bDest) {
        buildDestRows(view);
        count = static_cast<int>(_destRows.size());
    } else {
        count = view.childCount();
    }
    computeFirstPatchRow(view);
    // Away from the root the "go back" row and the heading are added: a folder with 5 listed
    // children counts 7 rows. extraRows() must report the same two.
    if (bWithExtraRows && view.depth() > 1)
        count += 2;
    return count;
}

Controls::ExtraRowCounts LibraryListModel::extraRows(std::uint64_t key)
{
    applyPendingEvents();
    if (paneOf(key) == partsPane)
        return {0, 0};
    LibraryView view(*_pLibrary, this);
    return {view.depth() > 1 ? 2 : 0, 0};
}

Controls::ListItem* LibraryListModel::extraRow(std::uint64_t key, int i)
{
    return item(key, i);
}

// The model is its own list item, so each call returns the same pointer and moves the cursor. A
// caller has to finish reading one row before it asks for the next.
Controls::ListItem* LibraryListModel::item(std::uint64_t key, int index)
{
    _itemPane = paneOf(key);
    _itemRow[_itemPane] = index;
    return this;
}

// fromRow and the result count the leading rows, while the library counts children. With 2 leading
// rows, fromRow 5 starts at row 3, and a hit on child 7 comes back as 9 in the source model.
int LibraryListModel::findByInitial(std::uint64_t key, int fromRow, char ch)
{
    if (paneOf(key) == partsPane)
        return -1;
    const int leading = extraRows(key).leading;
    const int rows = itemCount(key, true);
    LibraryView view(*_pLibrary, this);
    const int row = std::clamp(fromRow - leading, 0, std::max(rows - 1, 0));
    const LibraryNode* pFrom = nodeOfRow(view, row);
    if (pFrom == nullptr)
        return -1;
    const int child = view.shown()->findNextByInitial(pFrom, ch);
    if (child < 0)
        return -1;
    const int found = rowOfChild(child);
    return found < 0 ? -1 : found + leading;
}

void LibraryListModel::setListener(std::uint64_t key, bool bAdd, Controls::ListModelListener* pListener)
{
    _listeners[paneOf(key)].set(bAdd, pListener);
}

// The row is counted with the extra rows, where "go back" is the first one.
int LibraryListModel::backRow(std::uint64_t key)
{
    if (paneOf(key) == partsPane)
        return -1;
    applyPendingEvents();
    LibraryView view(*_pLibrary, this);
    return view.depth() > 1 ? 0 : -1;
}

// Handles the activation of a row. A patch, or a bank not yet selected, becomes the selection; a
// folder, or the bank already selected, is entered; the "go back" row leads up. Other negative
// rows just clear the selection. The parts pane has nothing to select.
int LibraryListModel::select(std::uint64_t key, int index)
{
    applyPendingEvents();
    if (paneOf(key) == partsPane)
        return Controls::selectNothingChanged;
    if (index < 0) {
        if (index == s_goBackRow) {
            _pLibrary->goUp(this);
            _pShownBank = nullptr;
        }
        _selectedRow = -1;
        notifyPane(partsPane, Controls::listReset);
        if (index != s_goBackRow)
            return Controls::selectNothingChanged;
    } else {
        int child = -1;
        int kind = -1;
        const LibraryNode* pNode = nullptr;
        {
            // The node is read while the view pins the tree: the view's end may free what a
            // rescan retired, so afterwards only its address is kept (to tell a removed bank).
            LibraryView view(*_pLibrary, this);
            child = childOfRow(view, index);
            pNode = view.child(child);
            kind = kindOf(pNode);
        }
        if (kind < 0)
            return Controls::selectNothingChanged;
        // For a bank at row 3 the first call stores 3 as the selected row; the second finds index
        // equal to it and goes on to goInto().
        if (kind == LibraryNode::PatchKind || (kind == LibraryNode::File && index != _selectedRow)) {
            setSelectedRow(index);
            return Controls::selectBecameSelected;
        }
        _pLibrary->goInto(this, child);
        _selectedRow = -1;
        notifyPane(partsPane, Controls::listReset);
        _pShownBank = kind == LibraryNode::File ? pNode : nullptr;
    }
    // The table still describes the node that was left, so it is dropped before
    // recomputeCurrentRow() builds a new one. The lists are told last, when their questions get
    // answers for the new place.
    invalidateRows();
    recomputeCurrentRow();
    notifyPane(mainPane, Controls::listReset);
    return Controls::selectNavigated;
}

// The selection belongs to the main pane; dropping it also empties the parts pane, which shows the
// selected patch.
void LibraryListModel::deselect(std::uint64_t key)
{
    if (paneOf(key) == partsPane)
        return;
    _selectedRow = -1;
    notifyPane(partsPane, Controls::listReset);
}

bool LibraryListModel::showNumbers(std::uint64_t key)
{
    if (paneOf(key) == partsPane)
        return true;
    LibraryView view(*_pLibrary, this);
    return view.shownIsBank();
}

bool LibraryListModel::isEnabled()
{
    return !(_itemPane == mainPane && _itemRow[mainPane] == s_headingRow);
}

std::string LibraryListModel::text(int column)
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane) {
        LibraryView view(*_pLibrary, this);
        const Patch::PartBase* pPart = selectedPartIn(view, row);
        return pPart != nullptr ? pPart->getName() : std::string();
    }
    if (row == s_goBackRow)
        return column == 0 ? "..\\" : "";
    LibraryView view(*_pLibrary, this);
    if (view.shown() == nullptr)
        return {};
    // The heading carries its status marks in the text itself, because suffix() returns nothing
    // for negative rows.
    if (row == s_headingRow)
        return shownText(*view.shown(), column, true) + view.shown()->getStatusMarks();
    const LibraryNode* pNode = nodeOfRow(view, row);
    if (pNode == nullptr)
        return {};
    const Patch::FileNode* pBank = view.shownBank();
    return shownText(*pNode, column, pBank == nullptr || !pBank->isReadOnly());
}

// Numbers start at 1 and are given to parts and to the rows of a bank; -1 means no number.
int LibraryListModel::number()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane)
        return row + 1;
    if (row < 0)
        return -1;
    LibraryView view(*_pLibrary, this);
    return view.shownIsBank() ? row + 1 : -1;
}

std::string LibraryListModel::suffix()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane) {
        LibraryView view(*_pLibrary, this);
        const Patch::PartBase* pPart = selectedPartIn(view, row);
        return pPart != nullptr ? pPart->getStatusMarks() : std::string();
    }
    if (row < 0)
        return {};
    LibraryView view(*_pLibrary, this);
    const LibraryNode* pNode = nodeOfRow(view, row);
    return pNode == nullptr ? std::string() : pNode->getStatusMarks();
}

// A source patch qualifies wherever it is listed, a destination patch only while a bank is shown.
bool LibraryListModel::isSelectable()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane)
        return true;
    if (row < 0)
        return false;
    LibraryView view(*_pLibrary, this);
    if (kindOf(nodeOfRow(view, row)) != LibraryNode::PatchKind)
        return false;
    return !_bDest || view.shownIsBank();
}

// Folders are left out because select() enters them at once, so merely moving the cursor over one
// would navigate.
bool LibraryListModel::selectOnCursor()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane || row < 0)
        return false;
    LibraryView view(*_pLibrary, this);
    const LibraryNode* pNode = nodeOfRow(view, row);
    return pNode != nullptr && pNode->getKind() != LibraryNode::Folder;
}

Controls::ListColour LibraryListModel::colour()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane)
        return Controls::noColour;
    if (row < 0)
        return s_navigationColour;
    LibraryView view(*_pLibrary, this);
    const LibraryNode* pNode = nodeOfRow(view, row);
    switch (kindOf(pNode)) {
    case LibraryNode::Folder:
        return s_folderColour;
    case LibraryNode::File:
        return isReadOnlyBank(pNode) ? s_readOnlyBankColour : s_bankColour;
    default:
        return Controls::noColour;
    }
}

bool LibraryListModel::isShaded()
{
    const int row = _itemRow[_itemPane];
    if (_itemPane == partsPane || row < 0)
        return false;
    LibraryView view(*_pLibrary, this);
    // The rows may have been invalidated since the last itemCount(), so the value is brought up to
    // date before it is read.
    computeFirstPatchRow(view);
    return isShadedRow(view.shownIsBank(), _firstPatchRow, row);
}

// Marks the library's current place, not the selection. The test for row >= 0 keeps a cursor of -1
// from matching the -1 that stands for no current row.
bool LibraryListModel::isHighlighted()
{
    const int row = _itemRow[_itemPane];
    return _itemPane == mainPane && row >= 0 && row == _currentRow;
}

void LibraryListModel::onLibraryEvent(int type, Patch::LibraryNode* pNode, const Patch::LibraryEventContext&)
{
    // Recorded before the lists are woken, so that a list asking at once already finds the event.
    _inbox.record(type, pNode);
    // The lists post to their windows; their handling uses the model, which applies the event.
    _listeners[mainPane].notify(this, Controls::listRefresh, true);
    _listeners[partsPane].notify(this, Controls::listRefresh, true);
}

// Takes the waiting events out first and then works on its own copy, as applyEvent() can come back
// here through itemCount(). Events taken while the model is not tracking are dropped, yet still
// make the result true.
bool LibraryListModel::applyPendingEvents()
{
    const std::vector<LibraryEventInbox::Event> events = _inbox.take();
    for (const LibraryEventInbox::Event& event : events)
        if (_bTracking)
            applyEvent(event);
    return !events.empty();
}

// Brings the position, the selection and the caches in line with one event and picks the strongest
// code the lists need: a refresh when rows stay as they are, changed contents when a folder or
// bank differs, a reset when the tree was scanned anew.
void LibraryListModel::applyEvent(const LibraryEventInbox::Event& event)
{
    int code = Controls::listRefresh;
    switch (event.type) {
    case Refresh:
        break;
    case UpdateStarted:
    case FolderChanged:
        if (event.bScanRoot) {
            // The tree was rebuilt: back to the root with nothing selected.
            _pLibrary->addListener(this, {1, 0, 0, 0});
            _itemRow[mainPane] = _itemRow[partsPane] = -1;
            _selectedRow = -1;
            _pShownBank = nullptr;
            invalidateRows();
            code = Controls::listReset;
        } else if (event.kind == LibraryNode::Folder || event.kind == LibraryNode::File) {
            invalidateRows();
            // The count comes from the rows just invalidated, so it is the new one. A selection at
            // row 7 moves to row 4 when 5 rows are left, and to -1, none, when the list is empty.
            if (_selectedRow >= 0)
                setSelectedRow(std::min(itemCount(mainPane, false) - 1, _selectedRow));
            code = Controls::listContentsChanged;
        }
        break;
    case AboutToRemove: {
        // Removing any other node does not move this model. The event's pointer is compared by
        // address and not followed, since the node may be gone by now.
        if (event.kind != LibraryNode::File || event.pNode != _pShownBank)
            return;
        {
            // Still shown when the event came on this thread before the bank left; the library
            // cuts the paths of a bank that left the tree itself.
            LibraryView view(*_pLibrary, this);
            if (view.shown() == event.pNode)
                _pLibrary->goUp(this);
        }
        _selectedRow = -1;
        _pShownBank = nullptr;
        notifyPane(partsPane, Controls::listReset);
        invalidateRows();
        recomputeCurrentRow();
        return;
    }
    default:
        return;
    }
    recomputeCurrentRow();
    notifyPane(mainPane, code);
    notifyPane(partsPane, code);
}

// Starts the model over at the root. The state is cleared before the lists are notified, because
// they read it back in answer.
void LibraryListModel::resetAndTrack(const Patch::LibraryEventContext& context)
{
    // Whatever came while the window was hidden is older than the root view it gets now.
    _inbox.take();
    _pLibrary->addListener(this, context);
    _bTracking = true;
    invalidateRows();
    _itemRow[mainPane] = _itemRow[partsPane] = -1;
    _selectedRow = -1;
    _pShownBank = nullptr;
    recomputeCurrentRow();
    notifyPane(mainPane, Controls::listReset);
    notifyPane(partsPane, Controls::listReset);
}

void LibraryListModel::untrack()
{
    _pLibrary->removeListener(this, {1, 0, 0, 0});
    _bTracking = false;
    // Emptied after the listener is removed, so that events recorded up to then do not wait for
    // the next tracking.
    _inbox.take();
}

// The parts pane is reset even when the row number is unchanged, since another patch may stand
// there now.
void LibraryListModel::setSelectedRow(int row)
{
    _selectedRow = row;
    notifyPane(partsPane, Controls::listReset);
}

// The view ends on return and no longer pins the tree. Code that goes on reading the node should
// open its own view and call clampedNodeAt(), as text() does through selectedPartIn().
Patch::LibraryNode* LibraryListModel::nodeAt(int row)
{
    LibraryView view(*_pLibrary, this);
    return clampedNodeAt(view, row);
}

// A row past the end gives the last one: row 9 of 4 is read as row 3. A negative row or an empty
// list gives null. The comma expression builds the destination table before its size is taken.
Patch::LibraryNode* LibraryListModel::clampedNodeAt(LibraryView& view, int row)
{
    if (row < 0)
        return nullptr;
    const int rows = _bDest ? (buildDestRows(view), static_cast<int>(_destRows.size())) : view.childCount();
    if (rows <= 0)
        return nullptr;
    return nodeOfRow(view, std::min(row, rows - 1));
}

int LibraryListModel::kindAt(int row)
{
    return kindOf(nodeAt(row));
}

Patch::PatchBase* LibraryListModel::patchAt(int row)
{
    return Patch::patchOfNode(nodeAt(row));
}

Patch::LibraryNode* LibraryListModel::selectedBank()
{
    LibraryNode* pNode = nodeAt(_selectedRow);
    return kindOf(pNode) == LibraryNode::File ? pNode : nullptr;
}

Patch::PatchBase* LibraryListModel::selectedPatch()
{
    LibraryView view(*_pLibrary, this);
    return selectedPatchIn(view);
}

Patch::PatchBase* LibraryListModel::selectedPatchIn(LibraryView& view)
{
    return Patch::patchOfNode(clampedNodeAt(view, _selectedRow));
}

// An index out of range and an exception from the patch both come out as null, so that a part row
// is drawn empty and the exception does not reach the list.
const Patch::PartBase* LibraryListModel::selectedPartIn(LibraryView& view, int part)
{
    const Patch::PatchBase* pPatch = selectedPatchIn(view);
    try {
        return pPatch != nullptr && part >= 0 && part < pPatch->getPartCount() ? &pPatch->getPart(part)
                                                                               : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Unlike nodeAt(), this does not clamp the row: a destination row past the end gives an empty
// path. The step is added to a copy, and the tracked path stays where it is.
Patch::TreePathT LibraryListModel::pathToSelection()
{
    if (_selectedRow < 0)
        return {};
    LibraryView view(*_pLibrary, this);
    const int child = childOfRow(view, _selectedRow);
    if (child < 0 || view.shown() == nullptr || view.childCount() == 0)
        return {};
    Patch::TreePathT selection = view.path();
    selection.descendConst(child);
    return selection;
}

Patch::TreePathT LibraryListModel::path()
{
    return _pLibrary->getListenerPath(this);
}

Patch::FileNode* LibraryListModel::shownBank()
{
    LibraryView view(*_pLibrary, this);
    return view.shownBank();
}

}  // namespace Editor
