// Opening a file from anywhere on the disk into the library, as the editor's open command does:
// found where the library already shows it, or read into a node of the root folder and loaded as a
// click in a browser would.

#include "patch/disk/PatchLog.h"
#include "patch/disk/PathRelation.h"
#include "patch/library/DirNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/state/PatchStateManager.h"

namespace fs = std::filesystem;

namespace Patch {

namespace {

// The folder holds the file's directory, or is it.
bool folderHolds(const LibraryNode& node, const fs::path& directory)
{
    const int relation = pathRelation(node.getPath(), directory);
    return relation == 1 || relation == 2;
}

}  // namespace

const char* openFileMessage(int code)
{
    switch (code) {
    case 1:
        return "That file's already loaded.";
    case 2:
        return "File has incompatible format or is corrupted.";
    default:
        return "";
    }
}

PatchLibrary::AddFileResult PatchLibrary::addFile(const fs::path& path, bool bActivate)
{
    AddFileResult result;
    if (getRoot() == nullptr)
        return result;
    const fs::path directory = path.parent_path();
    const int code = keepScanning() ? getFileTypeCode(path.extension()) : 0;
    const bool bBank = (code & ScanSink::BankFile) != 0;
    const bool bPatch = (code & ScanSink::SinglePatchFile) != 0;

    // Where the library shows it already, wherever that is.
    TreePathT found(getRoot());
    const bool bFound = found.search([&](int phase, const TreePathT& at) {
        const LibraryNode& node = *at.steps().back().pNode;
        const int kind = node.getKind();
        // Entered: the root and the folders holding the file's directory, whose children are
        // looked at. Banks and patches hold no nodes with files of their own.
        if (phase == 1)
            return at.size() == 1 || (kind == LibraryNode::Folder && folderHolds(node, directory));
        return ((kind == LibraryNode::File && bBank) || (kind == LibraryNode::PatchKind && bPatch)) &&
               node.getPath() == path;
    });
    if (bFound) {
        result.code = 1;
        return result;
    }

    // The folder that holds the file's directory; the root whenever the file lies in the root's
    // own directory tree, since the root's first child (the init entry) is no folder.
    TreePathT folder(getRoot());
    if (!folder.search([&](int, const TreePathT& at) {
            const LibraryNode& node = *at.steps().back().pNode;
            return node.getKind() == LibraryNode::Folder && folderHolds(node, directory);
        }))
        folder = TreePathT(getRoot());
    const int index = addFileToFolder(*static_cast<DirNode*>(folder.lastNode()), path);
    if (index < 0)
        return result;

    // The insertion sends no event: the listeners learn of the node from the activation.
    result.code = 0;
    result.path = TreePathT(getRoot());
    result.path.descend(index);
    if (bActivate) {
        TreePathT item = result.path;
        if (item.lastNode()->getKind() == LibraryNode::File && item.lastNode()->getChildCount() > 0)
            item.descend(0);
        activate(item, {1, 0, 0, 0});
    }
    return result;
}

int PatchLibrary::addFileToFolder(DirNode& folder, const fs::path& path)
{
    try {
        std::unique_ptr<LibraryNode> pNode = makeNode(path, folder.isRoot());
        if (pNode == nullptr)
            return -1;
        return folder.insertChild(pNode, DirNode::s_takeLock);
    } catch (const std::exception& e) {
        PatchLog::fileLine(e.what(), path);
        return -1;
    }
}

int PatchStateManager::openFile(const fs::path& path, bool bActivate)
{
    StateLock lock(*this);
    start({1, false});
    return _pLibrary->addFile(path, bActivate).code;
}

}  // namespace Patch
