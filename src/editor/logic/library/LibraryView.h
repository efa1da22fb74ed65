#pragma once

#include "patch/library/Library.h"
#include "patch/library/TreePath.h"

namespace Editor {

// What one call of a list model sees of the library: the listener's tracked path as the library
// keeps it now, with the tree's nodes pinned for as long as the view lives, so that no node read
// through it is freed meanwhile (the scan worker may replace folders at any time). Rows are always
// read through a fresh view: a model never shows a node that left the tree.
//
// Threads: the GUI thread, with no library mutex held (the pin takes the tree mutex).
class LibraryView
{
public:
    LibraryView(Patch::Library& library, Patch::LibraryListener* pListener);

    Patch::TreePathT& path() { return _path; }
    // 1: the library's root folder; 0: no tree (a first scan has not begun).
    int depth() const { return _path.size(); }
    // The last node of the path; null without a tree.
    Patch::LibraryNode* shown() { return _pShown; }
    int childCount() const;
    // Null outside 0 .. childCount - 1 (children may come and go while the view is read).
    Patch::LibraryNode* child(int index) const;
    // The shown node as a bank, null when it is no bank.
    Patch::FileNode* shownBank() const;
    bool shownIsBank() const { return _pShown != nullptr && _pShown->getKind() == Patch::LibraryNode::File; }

private:
    Patch::Library::Pin _pin;
    Patch::TreePathT _path;
    Patch::LibraryNode* _pShown = nullptr;
};

// The number of parts of a patch node (the init entry's included); 0 for any other node.
int partCountOf(Patch::LibraryNode* pNode);

}  // namespace Editor
