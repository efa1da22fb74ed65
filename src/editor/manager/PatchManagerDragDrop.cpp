// The patch manager's OLE drag and drop: the window is the drag's source and the drop target of
// its own drags (patches and parts from the source side into the destination, and rearranged
// inside the destination). The drag record names the drag in progress by number, never by address.
#include "editor/manager/PatchManagerWindow.h"

#include "ResourceIds.h"
#include "patch/library/Library.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"
#include "patch/state/LibraryEditor.h"
#include "platform/ui/Module.h"

#include <vector>

namespace Editor {

using Patch::LibraryNode;

// The drag's source: the pointer leaving the window ends the drag.
class PatchManagerWindow::Source : public ui::DropSource
{
public:
    explicit Source(PatchManagerWindow& window) : _window(window) {}
    bool onBeginDrag(HWND hWnd) override
    {
        // A cancel left over from the previous drag would end this one at its first query, so the
        // flag is cleared before the base class goes on.
        _window._bDragCancelled = false;
        return ui::DropSource::onBeginDrag(hWnd);
    }
    HRESULT queryContinueDrag(BOOL bEscapePressed, DWORD keyState) override
    {
        // Leaving the window ends a drag that started in it. OLE reports a leave already when the
        // pointer crosses from one child window to another, and the last one before the pointer
        // leaves still finds it inside: so the pointer itself is asked too.
        if (_window._bDragCancelled || !_window.holdsCursor())
            return DRAGDROP_S_CANCEL;
        return ui::DropSource::queryContinueDrag(bEscapePressed, keyState);
    }
    HRESULT giveFeedback(DWORD effect) override
    {
        // The scroll bit wins over copy and move, and copy wins over move. A link, no effect at
        // all, or a cursor that fails to load ends in OLE's default cursors.
        if ((effect & DROPEFFECT_SCROLL) != 0) {
            SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            return S_OK;
        }
        const int id = (effect & DROPEFFECT_COPY) != 0   ? IDC_DRAG_INSERT
                       : (effect & DROPEFFECT_MOVE) != 0 ? IDC_DRAG_REPLACE
                                                         : 0;
        if (const HCURSOR cursor = id != 0 ? ui::loadModuleCursor(id) : nullptr) {
            SetCursor(cursor);
            return S_OK;
        }
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    PatchManagerWindow& _window;
};

class PatchManagerWindow::Target : public ui::DropTarget
{
public:
    explicit Target(PatchManagerWindow& window) : _window(window) {}
    DWORD onDragEnter(ui::DataObjectView&, DWORD keyState, POINT) override
    {
        // No list is hit-tested on entering: the Ctrl key alone decides between replace and insert
        // until dragOver looks at the point.
        return (keyState & MK_CONTROL) != 0 ? s_dropReplace : s_dropInsert;
    }
    DWORD onDragOver(ui::DataObjectView& data, DWORD keyState, POINT point) override
    {
        return _window.dragOver(data, keyState, point);
    }
    DWORD onDragScroll(DWORD keyState, POINT point) override { return _window.dragScroll(keyState, point); }
    void onDragLeave() override
    {
        // The flag ends nothing by itself: the source reads it at its next queryContinueDrag and
        // cancels there.
        if (!_window.holdsCursor())
            _window._bDragCancelled = true;
    }
    bool onDrop(ui::DataObjectView& data, DWORD effect, POINT point) override
    {
        return _window.drop(data, effect, point);
    }

private:
    PatchManagerWindow& _window;
};

std::unique_ptr<ui::DropSource> PatchManagerWindow::makeDropSource()
{
    return std::make_unique<Source>(*this);
}

std::unique_ptr<ui::DropTarget> PatchManagerWindow::makeDropTarget()
{
    return std::make_unique<Target>(*this);
}

// Checks the marked rows and records the drag's state. The result is empty, and no drag is
// recorded, for an empty set or a key outside the lists. In the bank and patch lists (0 and 2) one
// marked folder or bank refuses the whole drag; the parts lists (1 and 3) need no such test.
std::optional<std::array<std::uint8_t, sizeof(ManagerDragRecord)>>
PatchManagerWindow::prepareDrag(int key, const std::set<int>& rows)
{
    if (rows.empty() || key < 0 || key >= s_listCount)
        return std::nullopt;
    if (key == 0 || key == 2) {
        Patch::Library::Pin pin(_ops.getLibrary());
        LibraryListModel& model = modelOf(key);
        for (int row : rows)
            if (model.kindAt(row) != LibraryNode::PatchKind) {
                showMessage(s_onlyPatchesText);
                return std::nullopt;
            }
    }
    const ManagerList from = static_cast<ManagerList>(key);
    showMessage(dragSelectionText(from, rows.size()));
    _bDragging = true;
    _dragKey = key;
    _dragRows = rows;
    // The record gets the source list and the drag's number; the rows stay behind in _dragRows.
    // The number goes up with each drag, so a record can be matched against the drag in progress.
    return encodeDragRecord(from, ++_dragNumber);
}

void PatchManagerWindow::endDrag()
{
    // From here on recordOf answers nothing, whatever data it is given.
    _bDragging = false;
    _dragKey = -1;
    _dragRows.clear();
}

// Runs a whole drag from start to end. OLE's drag loop returns after the drop or the cancel, so
// drop() still finds _dragRows filled, and endDrag clears them afterwards, also when the bytes
// could not be cached.
void PatchManagerWindow::onBeginDrag(std::uint64_t key, const std::set<int>& marked)
{
    const auto record = prepareDrag(static_cast<int>(key), marked);
    if (!record)
        return;
    ui::DataSource data;
    if (data.cacheBytes(ui::s_privateFormat, record->data(), record->size())) {
        // Move is the effect giveFeedback shows with the replace cursor. It is allowed for a
        // single marked row; two or more rows leave copy, link and scroll.
        const DWORD allowed = marked.size() == 1
                                  ? DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK | DROPEFFECT_SCROLL
                                  : DROPEFFECT_COPY | DROPEFFECT_LINK | DROPEFFECT_SCROLL;
        data.doDragDrop(hwnd(), allowed, *_pSource);
    }
    endDrag();
}

// Tests the whole window frame, caption included. A failed system call counts as outside and so
// ends a running drag.
bool PatchManagerWindow::holdsCursor() const
{
    POINT cursor{};
    RECT frame{};
    return GetCursorPos(&cursor) != FALSE && GetWindowRect(hwnd(), &frame) != FALSE &&
           PtInRect(&frame, cursor) != FALSE;
}

// Takes point in this window's client coordinates and hands it back in the list's own. inList is
// written only when the result is true.
bool PatchManagerWindow::pointInList(int key, POINT point, POINT& inList)
{
    HWND wnd = list(key).hwnd();
    if (wnd == nullptr)
        return false;
    RECT r{};
    GetClientRect(wnd, &r);
    MapWindowPoints(wnd, hwnd(), reinterpret_cast<POINT*>(&r), 2);
    if (!PtInRect(&r, point))
        return false;
    inList = point;
    MapWindowPoints(hwnd(), wnd, &inList, 1);
    return true;
}

// Tells which list the drag came from. Without a drag of this window in progress the data is not
// even read.
std::optional<ManagerList> PatchManagerWindow::recordOf(ui::DataObjectView& data)
{
    if (!_bDragging)
        return std::nullopt;
    const std::vector<std::uint8_t> block = data.getBytes(ui::s_privateFormat);
    return readDragRecord(block, _dragNumber);
}

// Collects the facts about the row under the pointer and leaves the decision to dragOverPatchList
// or dragOverPartList. Lists 2 and 3 are the ones that take drops; elsewhere the answer stays as
// it was constructed.
DWORD PatchManagerWindow::dragOver(ui::DataObjectView& data, DWORD keyState, POINT point)
{
    Patch::Library::Pin pin(_ops.getLibrary());
    const bool bInsert = (keyState & MK_CONTROL) == 0;
    const std::optional<ManagerList> record = recordOf(data);
    const std::size_t count = _dragRows.size();
    POINT at{};
    DropAnswer answer;
    if (pointInList(2, point, at)) {
        Controls::ItemList& destList = list(2);
        PatchListTarget target;
        target.bBankShown = _destModel.shownBank() != nullptr;
        // The same point is asked for twice: mode 4 gives the position to insert at, mode 2 the
        // row itself, negative when there is none. drop() uses mode 4 too, so both work with the
        // same position.
        target.insertPosition = destList.rowFromPoint(at, 4);
        target.itemRow = destList.rowFromPoint(at, 2);
        target.itemCount = _destModel.itemCount(2, false);
        if (Patch::PatchBase* pRow = target.itemRow >= 0 ? _destModel.patchAt(target.itemRow) : nullptr) {
            target.bRowIsCurrent = pRow->isCurrent();
            target.bRowIsSourceSelection = pRow == _sourceModel.selectedPatch();
        }
        answer = dragOverPatchList(record, count, bInsert, target);
    } else if (pointInList(3, point, at)) {
        Controls::ItemList& partsList = list(3);
        PartListTarget target;
        Patch::PatchBase* pPatch = _destModel.selectedPatch();
        Patch::PatchBase* pSource = _sourceModel.selectedPatch();
        target.bPatchSelected = pPatch != nullptr;
        target.insertPosition = partsList.rowFromPoint(at, 4);
        target.itemRow = partsList.rowFromPoint(at, 2);
        target.itemCount = _destModel.itemCount(3, false);
        target.partCount = pPatch != nullptr ? pPatch->getPartCount() : 0;
        target.bSourcePatchSelected = pSource != nullptr;
        // Both part indices are held against their part counts before getPart is called. The set
        // is sorted, so begin() is the lowest dragged row, and comparing addresses recognises the
        // same part when both sides show one patch.
        if (pPatch != nullptr && pSource != nullptr && !_dragRows.empty() && target.itemRow >= 0 &&
            target.itemRow < pPatch->getPartCount() && *_dragRows.begin() < pSource->getPartCount())
            target.bRowIsDraggedPart =
                &pPatch->getPart(target.itemRow) == &pSource->getPart(*_dragRows.begin());
        answer = dragOverPartList(record, count, bInsert, target);
    }
    // An empty message leaves the line as it is, so the text prepareDrag put there stays readable.
    if (!answer.message.empty())
        showMessage(answer.message);
    return answer.effect;
}

// Scrolls the destination's patch list while the pointer is in its edge zone. A list that cannot
// scroll further that way, or a point elsewhere, gets the plain answer by the Ctrl key, as in
// onDragEnter.
DWORD PatchManagerWindow::dragScroll(DWORD keyState, POINT point)
{
    POINT at{};
    if (pointInList(2, point, at)) {
        Controls::ItemList& destList = list(2);
        const RECT client = destList.getClientRect();
        const int zone = ui::DropTarget::scrollZone(client, at, 10);
        if (zone != 0 && destList.canScrollBy(zone)) {
            destList.scrollBy(zone);
            return DROPEFFECT_SCROLL;
        }
    }
    return (keyState & MK_CONTROL) != 0 ? s_dropReplace : s_dropInsert;
}

// Looks up the list, the record and the position anew instead of keeping them from the last
// dragOver. The result is true once an edit has been handed to the library editor.
bool PatchManagerWindow::drop(ui::DataObjectView& data, DWORD effect, POINT point)
{
    Patch::Library::Pin pin(_ops.getLibrary());
    const std::optional<ManagerList> record = recordOf(data);
    POINT at{};
    const bool bOnPatchList = pointInList(2, point, at);
    if (!bOnPatchList && !pointInList(3, point, at))
        return false;
    Patch::FileNode* pBank = _destModel.shownBank();
    Patch::PatchBase* pPatch = _destModel.selectedPatch();
    const bool bReady = bOnPatchList ? pBank != nullptr : pPatch != nullptr;
    // The cases below use pBank and pPatch without a further null test, so they depend on
    // decideDrop answering None when bReady is false.
    const DropEdit edit = decideDrop(effect, record, bOnPatchList, bReady);
    Controls::ItemList& target = list(bOnPatchList ? 2 : 3);
    const int position = target.rowFromPoint(at, 4);
    switch (edit.edit) {
    case ManagerDropEdit::None:
        return false;
    case ManagerDropEdit::MovePatches:
        _ops.movePatches(*pBank, position, _dragRows);
        break;
    case ManagerDropEdit::InsertPatches: {
        // Rows are turned into nodes in ascending order; a row that holds no patch is passed over.
        std::vector<LibraryNode*> patches;
        for (int row : _dragRows)
            if (Patch::PatchBase* pSource = _sourceModel.patchAt(row))
                patches.push_back(pSource);
        _ops.insertPatches(patches, *pBank, position, edit.bReplace);
        break;
    }
    case ManagerDropEdit::MoveParts:
        _ops.moveParts(*pPatch, position, _dragRows);
        break;
    case ManagerDropEdit::InsertParts:
        if (Patch::PatchBase* pSource = _sourceModel.selectedPatch()) {
            std::vector<LibraryNode*> parts;
            for (int row : _dragRows)
                if (row >= 0 && row < pSource->getPartCount())
                    parts.push_back(&pSource->getPart(row));
            _ops.insertParts(parts, *pPatch, position, edit.bReplace);
        }
        break;
    }
    // refreshSaveButton also ties the buttons to the side it is given. Doing that without the
    // focus on the destination list would take them away from the source side.
    if (bOnPatchList && GetFocus() == list(2).hwnd()) {
        refreshSaveButton(2, 0);
        refreshSaveButton(2, 1);
    }
    return true;
}

}  // namespace Editor
