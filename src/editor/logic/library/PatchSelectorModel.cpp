/*
 * Answers a list's questions by translating a row into a child index, and in parts mode a part
 * index, and reading that node through a newly opened view. item and extraRow just store the row
 * and hand back the model itself, so text, number, suffix and the like speak of the row asked for
 * last. Library events wait in the inbox until a call on the GUI thread applies them and drops the
 * derived rows. selectRow and syncToCurrent move the path the library tracks for this model, and
 * with it what the list shows.
 */
#include "editor/logic/library/PatchSelectorModel.h"

#include "editor/logic/library/DecorationText.h"
#include "editor/logic/library/LibraryView.h"
#include "patch/library/Library.h"
#include "patch/library/LibraryOwner.h"
#include "patch/model/FileNode.h"

#include <algorithm>

namespace Editor {

using Patch::LibraryNode;

namespace {

bool isPatch(const LibraryNode* pNode)
{
    return pNode != nullptr && pNode->getKind() == LibraryNode::PatchKind;
}

}  // namespace

PatchSelectorModel::PatchSelectorModel(int mode, Patch::Library* pLibrary) : _mode(mode), _pLibrary(pLibrary)
{}

PatchSelectorModel::~PatchSelectorModel()
{
    // The library must not call a model that is gone, whoever forgot to take it out.
    _pLibrary->removeListener(this, {1, 0, 0, 0});
}

// Both caches hold child indices of the shown node, so they must go whenever that node or its
// children change.
void PatchSelectorModel::invalidateRows()
{
    _flatRows.clear();
    _firstPatchRow = s_firstPatchRowUnknown;
}

void PatchSelectorModel::buildFlatRows(LibraryView& view)
{
    // An empty list means not built yet, so a node without children is walked again at the next
    // call.
    if (_mode != partsMode || !_flatRows.empty())
        return;
    const int count = view.childCount();
    for (int child = 0; child < count; ++child) {
        // The heading row comes before its parts: two children with 2 and 0 parts give (0,-1),
        // (0,0), (0,1), (1,-1).
        _flatRows.push_back({child, -1});
        const int parts = partCountOf(view.child(child));
        for (int part = 0; part < parts; ++part)
            _flatRows.push_back({child, part});
    }
}

void PatchSelectorModel::computeFirstPatchRow(LibraryView& view)
{
    if (_firstPatchRow != s_firstPatchRowUnknown || view.shown() == nullptr ||
        view.shown()->getKind() != LibraryNode::Folder)
        return;
    // Set before the walk, so a folder without patches is remembered as such and not searched
    // again for the next row.
    _firstPatchRow = s_noFirstPatchRow;
    const int count = view.childCount();
    for (int child = 0; child < count; ++child) {
        // The root's first entry (the init patch) stands apart from the bands.
        if (isPatch(view.child(child)) && (view.depth() > 1 || child != 0)) {
            // A child index even in parts mode, to match the child index isShaded compares with
            // it.
            _firstPatchRow = child;
            return;
        }
    }
}

// Whether the row exists is told by pNode alone: in patches mode a row past the end still comes
// back with its child index filled in.
PatchSelectorModel::RowNode PatchSelectorModel::rowNode(LibraryView& view, int row)
{
    RowNode found;
    if (row < 0)
        return found;
    if (_mode == partsMode) {
        buildFlatRows(view);
        if (static_cast<std::size_t>(row) >= _flatRows.size())
            return found;
        found.child = _flatRows[static_cast<std::size_t>(row)].child;
        found.part = _flatRows[static_cast<std::size_t>(row)].part;
    } else {
        found.child = row;
    }
    // The flat rows can be older than the tree, which may change before its event is applied, so
    // child and part are both checked against the tree again.
    LibraryNode* pChild = view.child(found.child);
    if (found.part < 0 || pChild == nullptr) {
        found.pNode = pChild;
        return found;
    }
    try {
        if (found.part < partCountOf(pChild))
            found.pNode = pChild->getChild(found.part);
    } catch (const std::exception&) {
    }
    return found;
}

// Finds the child's heading row in parts mode: when child 0 has 2 parts, child 1 is at row 3. A
// child missing from the flat rows gives -1.
int PatchSelectorModel::rowOfChild(int child)
{
    if (_mode != partsMode)
        return child;
    LibraryView view(*_pLibrary, this);
    buildFlatRows(view);
    for (std::size_t row = 0; row < _flatRows.size(); ++row)
        if (_flatRows[row].child == child && _flatRows[row].part < 0)
            return static_cast<int>(row);
    return -1;
}

int PatchSelectorModel::itemCount(std::uint64_t key, bool bWithExtraRows)
{
    // Comes before the counting, since an applied event drops the flat rows.
    applyPendingEvents();
    LibraryView view(*_pLibrary, this);
    int count = 0;
    if (view.shown() != nullptr) {
        if (_mode == partsMode) {
            buildFlatRows(view);
            count = static_cast<int>(_flatRows.size());
        } else {
            count = view.childCount();
        }
        computeFirstPatchRow(view);
    }
    if (bWithExtraRows) {
        const Controls::ExtraRowCounts extra = extraRows(key);
        count += extra.leading + extra.trailing;
    }
    return count;
}

Controls::ExtraRowCounts PatchSelectorModel::extraRows(std::uint64_t)
{
    applyPendingEvents();
    LibraryView view(*_pLibrary, this);
    // Subtracting the leading count from a list row gives the item row: with 2, list rows 0 and 1
    // are -2 (go back) and -1 (heading); with 1, list row 0 is the heading.
    return {view.depth() <= 1 ? 1 : 2, 0};
}

Controls::ListItem* PatchSelectorModel::extraRow(std::uint64_t, int i)
{
    _itemRow = i;
    return this;
}

// The result answers for this row only until the next call that moves _itemRow, so a caller must
// finish with one item before asking for another.
Controls::ListItem* PatchSelectorModel::item(std::uint64_t, int index)
{
    _itemRow = index;
    return this;
}

int PatchSelectorModel::findByInitial(std::uint64_t key, int fromRow, char ch)
{
    applyPendingEvents();
    const int leading = extraRows(key).leading;
    LibraryView view(*_pLibrary, this);
    const int children = view.childCount();
    if (children <= 0)
        return -1;
    // fromRow counts the leading rows and a child index does not; a search begun on a leading row
    // starts at child 0.
    int child = std::max(fromRow - leading, 0);
    if (_mode == partsMode) {
        buildFlatRows(view);
        // Goes from a heading or part row to the child it belongs to; a row past the end counts as
        // the last child.
        child = static_cast<std::size_t>(child) < _flatRows.size()
                    ? _flatRows[static_cast<std::size_t>(child)].child
                    : children - 1;
    }
    child = std::min(child, children - 1);
    const LibraryNode* pFrom = view.child(child);
    const int found = pFrom == nullptr ? -1 : view.shown()->findNextByInitial(pFrom, ch);
    if (found < 0)
        return -1;
    if (_mode != partsMode)
        return found + leading;
    // A patch heading is not a row one can choose: its first part is.
    const int row = rowOfChild(found);
    if (row < 0)
        return -1;
    // A heading at flat row 3 with parts below it and two leading rows gives 3 + 1 + 2 = 6;
    // without parts the heading itself is the answer, 5.
    return row + (partCountOf(view.child(found)) > 0 ? 1 : 0) + leading;
}

void PatchSelectorModel::setListener(std::uint64_t, bool bAdd, Controls::ListModelListener* pListener)
{
    _listeners.set(bAdd, pListener);
}

int PatchSelectorModel::backRow(std::uint64_t)
{
    applyPendingEvents();
    LibraryView view(*_pLibrary, this);
    return view.depth() <= 1 ? -1 : 0;
}

bool PatchSelectorModel::isEnabled()
{
    if (_itemRow == s_headingRow)
        return false;
    if (_itemRow < 0)
        return true;
    if (_mode != partsMode)
        return true;
    LibraryView view(*_pLibrary, this);
    const RowNode row = rowNode(view, _itemRow);
    // A patch heading above its parts.
    return !(row.part < 0 && isPatch(row.pNode));
}

std::string PatchSelectorModel::text(int column)
{
    // A negative column gets the wording that stands by itself, column 0 the short name and higher
    // columns the detail.
    if (_itemRow == s_goBackRow)
        return column < 0 ? "Go back" : column == 0 ? "..\\" : "";
    LibraryView view(*_pLibrary, this);
    if (_itemRow == s_headingRow) {
        if (view.shown() == nullptr)
            return column <= 0 ? "Scanning patches, please wait..." : "";
        // At the root a fixed title replaces the folder's own name.
        if (view.depth() == 1) {
            const std::string name = _mode == partsMode ? "Parts" : "Patches";
            return column < 0 ? name + " List" : column == 0 ? name : "";
        }
        return shownText(*view.shown(), column, true);
    }
    if (_itemRow < 0)
        return {};
    const RowNode row = rowNode(view, _itemRow);
    if (row.pNode == nullptr)
        return {};
    const Patch::FileNode* pBank = view.shownBank();
    // False just for the rows of a read-only bank, whose names are then asked for without their
    // label.
    const bool bFlag = pBank == nullptr || !pBank->isReadOnly();
    // Read by itself a part row would not tell its patch, so the patch's name goes first; part
    // index 1 reads as "Part 2".
    if (_mode == partsMode && column < 0 && row.part >= 0) {
        const LibraryNode* pPatch = view.child(row.child);
        return (pPatch != nullptr ? pPatch->getDisplayName(-1, bFlag) : std::string()) + " Part " +
               std::to_string(row.part + 1) + " " + row.pNode->getDisplayName(-1, bFlag);
    }
    return shownText(*row.pNode, column, bFlag);
}

int PatchSelectorModel::number()
{
    if (_itemRow < 0)
        return -1;
    LibraryView view(*_pLibrary, this);
    if (!view.shownIsBank())
        return -1;
    const RowNode row = rowNode(view, _itemRow);
    // Numbers follow the child index, so part rows do not shift them: the second patch is 2 even
    // when its heading is at row 3.
    return row.part < 0 && isPatch(row.pNode) ? row.child + 1 : -1;
}

int PatchSelectorModel::indentLevel()
{
    if (_itemRow < 0 || _mode != partsMode)
        return 0;
    LibraryView view(*_pLibrary, this);
    return rowNode(view, _itemRow).part >= 0 ? 1 : 0;
}

std::string PatchSelectorModel::suffix()
{
    if (_itemRow < 0)
        return {};
    LibraryView view(*_pLibrary, this);
    const RowNode row = rowNode(view, _itemRow);
    return row.pNode == nullptr ? std::string() : row.pNode->getStatusMarks();
}

bool PatchSelectorModel::isShaded()
{
    if (_itemRow < 0)
        return false;
    LibraryView view(*_pLibrary, this);
    // Does nothing when the value is known; invalidateRows may have dropped it since the last
    // count.
    computeFirstPatchRow(view);
    // A patch and its parts share one band.
    return isShadedRow(view.shownIsBank(), _firstPatchRow, rowNode(view, _itemRow).child);
}

Patch::LibraryNode* PatchSelectorModel::nodeOfRow()
{
    LibraryView view(*_pLibrary, this);
    return rowNode(view, _itemRow).pNode;
}

void PatchSelectorModel::onLibraryEvent(int type, Patch::LibraryNode* pNode,
                                        const Patch::LibraryEventContext&)
{
    _inbox.record(type, pNode);
    onEventsWaiting();
}

void PatchSelectorModel::onEventsWaiting()
{
    // Passes true even for an event raised on the GUI thread, because the library's mutex is held
    // there too and the lists may only post.
    _listeners.notify(this, Controls::listRefresh, true);
}

bool PatchSelectorModel::applyPendingEvents()
{
    // The queue is emptied before anyone is told, so a listener or hook that calls back into the
    // model does not apply these events twice.
    const std::vector<LibraryEventInbox::Event> events = _inbox.take();
    for (const LibraryEventInbox::Event& event : events) {
        // The rows are read from the tree at every use; only the derived rows are dropped.
        invalidateRows();
        // A rebuilt tree resets the lists, and a change to a node of a kind up to PatchKind renews
        // their contents; a Refresh, or an event without a node (kind -1), only redraws.
        int code = Controls::listRefresh;
        if (event.bScanRoot)
            code = Controls::listReset;
        else if (event.type != Refresh && event.kind >= 0 && event.kind <= LibraryNode::PatchKind)
            code = Controls::listContentsChanged;
        // Runs before the lists are told, so what the derived class updates here is in place when
        // they ask for rows.
        onEventApplied(event);
        _listeners.notify(this, code, false);
    }
    if (events.empty())
        return false;
    onEventsApplied();
    return true;
}

int PatchSelectorModel::currentRowIn(LibraryView& view)
{
    const Patch::TreePathT current = _pLibrary->getCurrentPath();
    const int depth = view.depth();
    // The current patch lies below the shown node only when its path is longer and has that same
    // node at the same depth.
    if (depth == 0 || current.size() <= depth || current.step(depth - 1).pNode != view.shown())
        return -1;
    const int child = current.step(depth - 1).index;
    if (_mode != partsMode)
        return child;
    const int row = rowOfChild(child);
    if (row < 0 || !isPatch(view.child(child)))
        return row;
    const int part = _pLibrary->getOwner().getCurrentPartIndex();
    // An index past the last part counts as the last: with the heading at row 3, two parts and
    // index 5, the row is 3 + 1 + 1 = 5.
    return row + 1 + std::clamp(part, 0, std::max(partCountOf(view.child(child)) - 1, 0));
}

SelectorChoice PatchSelectorModel::selectRow(std::uint64_t, int index)
{
    applyPendingEvents();
    SelectorChoice choice;
    if (index < 0) {
        if (index == s_goBackRow) {
            _pLibrary->goUp(this);
            invalidateRows();
        }
        // Opened after goUp, because a view keeps the path as it was when the view was made.
        LibraryView view(*_pLibrary, this);
        choice.action = SelectorChoice::keepOpen;
        // The last step's index is taken as the child to highlight, so the list can return to the
        // entry it was on; below 0 there is none.
        const int hot = view.depth() > 0 ? view.path().step(view.depth() - 1).index : -1;
        choice.hotRow = hot < 0 ? -1 : rowOfChild(hot);
        choice.currentRow = currentRowIn(view);
        return choice;
    }
    RowNode row;
    {
        LibraryView view(*_pLibrary, this);
        row = rowNode(view, index);
    }
    // A row whose node is gone gives the default choice, close with no rows, and leaves the path
    // where it was.
    if (row.pNode == nullptr)
        return choice;
    const int kind = row.pNode->getKind();
    _pLibrary->goInto(this, row.child);
    if (kind == LibraryNode::PatchKind || kind == LibraryNode::PartKind) {
        // A part lies two steps down, first its patch and then the part; both are taken before the
        // hook runs, so it finds the path on the chosen item.
        if (row.part >= 0)
            _pLibrary->goInto(this, row.part);
        onItemActivated();
        return choice;
    }
    invalidateRows();
    choice.action = SelectorChoice::keepOpen;
    choice.hotRow = 0;
    LibraryView view(*_pLibrary, this);
    if (_mode == partsMode) {
        const int count = itemCount(0, false);
        // Stays on the last row if the loop finds none enabled.
        choice.hotRow = count > 0 ? count - 1 : 0;
        for (int r = 0; r < count; ++r) {
            // isEnabled looks at _itemRow, so the loop has to move it. When the first patch has
            // parts, row 0 is its heading and row 1 becomes hot.
            _itemRow = r;
            if (isEnabled()) {
                choice.hotRow = r;
                break;
            }
        }
    }
    choice.currentRow = currentRowIn(view);
    return choice;
}

int PatchSelectorModel::syncToCurrent(const Patch::LibraryEventContext& context)
{
    applyPendingEvents();
    // The path ends on the tracked item itself, while the list shows the item's parent; hence the
    // steps up below.
    Patch::TreePathT path = _pLibrary->addListener(this, context);
    if (path.empty())
        return -1;
    invalidateRows();
    int part = getPartIndex();
    LibraryNode* pLast = path.steps().back().pNode;
    if (pLast->getKind() == LibraryNode::PartKind && path.size() >= 3) {
        // The step before the last is the patch, and its index is the part within it. One step up
        // leaves the part, the second leaves the patch.
        part = path.step(path.size() - 2).index;
        _pLibrary->goUp(this);
        _pLibrary->goUp(this);
    } else if (pLast->getKind() == LibraryNode::PatchKind && path.size() >= 2) {
        _pLibrary->goUp(this);
    } else {
        return -1;
    }
    LibraryView view(*_pLibrary, this);
    const int child = view.path().step(view.depth() - 1).index;
    if (_mode != partsMode || child < 0)
        return child;
    const int row = rowOfChild(child);
    // Skips the heading: with the heading at row 3 and part 1 the result is 5, and a negative part
    // counts as the first.
    return row < 0 ? -1 : row + 1 + std::max(part, 0);
}

}  // namespace Editor
