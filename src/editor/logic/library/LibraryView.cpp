/*
 * Fetches a listener's path under a pin and reads the children of its last node. Exceptions from
 * the tree become a count of 0 or a null node, so callers treat a failed read like a missing row.
 */
#include "editor/logic/library/LibraryView.h"

#include "patch/library/InitPatchNode.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"

#include <stdexcept>

namespace Editor {

// The pin is declared before the path and so is initialised first: the tree is already held when
// the path is fetched.
LibraryView::LibraryView(Patch::Library& library, Patch::LibraryListener* pListener)
    : _pin(library), _path(library.getListenerPath(pListener))
{
    try {
        _pShown = _path.lastNode();
    } catch (const std::exception&) {
        // The library trims its listeners' paths as nodes leave; a path it could not re-derive
        // shows nothing until the next event resets it.
        _path.clear();
        _pShown = nullptr;
    }
}

int LibraryView::childCount() const
{
    try {
        return _pShown == nullptr ? 0 : _pShown->getChildCount();
    } catch (const std::exception&) {
        return 0;
    }
}

Patch::LibraryNode* LibraryView::child(int index) const
{
    if (_pShown == nullptr || index < 0)
        return nullptr;
    // The count is asked again, as one the caller took earlier may no longer hold.
    try {
        return index < _pShown->getChildCount() ? _pShown->getChild(index) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

Patch::FileNode* LibraryView::shownBank() const
{
    return shownIsBank() ? static_cast<Patch::FileNode*>(_pShown) : nullptr;
}

int partCountOf(Patch::LibraryNode* pNode)
{
    if (pNode == nullptr || pNode->getKind() != Patch::LibraryNode::PatchKind)
        return 0;
    try {
        return pNode->getChildCount();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Editor
