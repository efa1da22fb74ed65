/*
 * Keeps the children of a library folder in a sorted set and carries their patch counts up to the
 * folders above. Insertions end in insertLocked and removals in takeLocked, which expect the
 * folder mutex to be held and together maintain the count, the parent link and the unsaved-changes
 * cache. Whatever ChildOrder compares must not change while a node is in the set, unless
 * resortChildAt follows. The root adds one special child, the extra folder, which it also tracks
 * by a raw pointer that has to be cleared whenever that child leaves.
 */
#include "patch/library/DirNode.h"

#include "patch/disk/FileNameCollator.h"
#include "patch/disk/PathRelation.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/library/InitPatchNode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Patch {

namespace {

// The name a child is ordered by: the last element, or the whole parent path for a path that ends
// in a separator.
fs::path sortName(const fs::path& path)
{
    fs::path name = path.filename();
    return name.empty() ? path.parent_path() : name;
}

}  // namespace

// Compares by icon, then path, then display name, then serial, going on only while the earlier
// keys tie. Two nodes for which neither comes first count as equal, and the set refuses the
// second. Nodes with a path are settled by it and never reach the name or serial.
bool DirNode::ChildOrder::operator()(const LibraryNode* a, const LibraryNode* b) const
{
    const int iconA = a->getIconIndex();
    const int iconB = b->getIconIndex();
    if (iconA != iconB)
        return iconA < iconB;
    const fs::path pathA = a->getPath();
    const fs::path pathB = b->getPath();
    if (pathA.empty() != pathB.empty())
        return !pathA.empty();
    if (!pathA.empty()) {
        const int byName = FileNameCollator::get().compare(sortName(pathA), sortName(pathB));
        // Files of one name from different folders (a file opened from elsewhere beside one of
        // the root's own) are different children.
        return byName != 0 ? byName < 0 : pathA.native() < pathB.native();
    }
    const std::string nameA = a->getDisplayName(0, true);
    const std::string nameB = b->getDisplayName(0, true);
    if (nameA.empty() != nameB.empty())
        return !nameA.empty();
    if (nameA != nameB) {
        // The common length is compared bytewise, then the shorter name wins: "Bass" and "Bassoon"
        // tie over 4 bytes, and 4 < 7 puts "Bass" first.
        const int c = std::memcmp(nameA.data(), nameB.data(), std::min(nameA.size(), nameB.size()));
        return c != 0 ? c < 0 : nameA.size() < nameB.size();
    }
    return a->getSerial() < b->getSerial();
}

DirNode::DirNode(fs::path path, bool bExtraFolder) : _path(std::move(path)), _bExtraFolder(bExtraFolder) {}

DirNode::~DirNode() = default;

std::string DirNode::getDisplayName(int column, bool) const
{
    if (column > 0)
        return {};
    // A path ending in a separator has an empty last element, so "/lib/Pads/" is named after its
    // parent path "/lib/Pads": "\Pads" in column 0, "Directory \Pads" for a negative column.
    const fs::path own = _path.filename().empty() ? _path.parent_path().filename() : _path.filename();
    const std::string name = "\\" + systemNarrowFromPath(own);
    return column == 0 ? name : "Directory " + name;
}

// The caller holds the folder mutex. The pointers own nothing, so they are good only while no
// child is removed from the tree.
std::vector<const LibraryNode*> DirNode::snapshot() const
{
    std::vector<const LibraryNode*> nodes;
    nodes.reserve(_children.size());
    for (const auto& pChild : _children)
        nodes.push_back(pChild.get());
    return nodes;
}

// Answers from the cache while it is valid, else asks the children and stores the result. A change
// inside a child does not drop the cache by itself; invalidateModifiedCache does that.
bool DirNode::hasUnsavedChanges() const
{
    std::vector<const LibraryNode*> nodes;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_bCacheValid)
            return _bCachedUnsaved;
        nodes = snapshot();
    }
    // The children are asked with the folder mutex released: the init entry asks the owner,
    // whose lock comes before the library's.
    const bool bUnsaved =
        std::any_of(nodes.begin(), nodes.end(), [](const LibraryNode* p) { return p->hasUnsavedChanges(); });
    std::lock_guard<std::mutex> lock(_mutex);
    _bCachedUnsaved = bUnsaved;
    _bCacheValid = true;
    return bUnsaved;
}

int DirNode::getChildCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<int>(_children.size());
}

// The caller holds the folder mutex. The set has no random access, so the cost grows with the
// index; an index equal to the size is refused like a negative one.
DirNode::Children::const_iterator DirNode::iteratorAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _children.size())
        throw std::out_of_range("invalid set position");
    return std::next(_children.begin(), index);
}

LibraryNode* DirNode::getChild(int index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return iteratorAt(index)->get();
}

const LibraryNode* DirNode::getChildConst(int index) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return iteratorAt(index)->get();
}

int DirNode::findNextByInitial(const LibraryNode* pAfter, char letter) const
{
    if (pAfter == nullptr)
        return -1;
    std::vector<const LibraryNode*> nodes;
    int after = -1;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Found through ChildOrder rather than by address, so any node that compares equal to
        // pAfter marks the starting place.
        const auto found = _children.find(pAfter);
        if (found == _children.end())
            return -1;
        after = static_cast<int>(std::distance(_children.begin(), found));
        nodes = snapshot();
    }
    return nextIndexByInitial(static_cast<int>(nodes.size()), after, letter, [&](int i) {
        return nodes[static_cast<std::size_t>(i)]->getDisplayName(0, false);
    });
}

// Walks the parent links from this folder to the top: a bank of 32 patches added two folders below
// the root raises all three counts by 32. The count is a lone number that guards no other data, so
// relaxed atomics are enough.
void DirNode::addPatches(int delta)
{
    for (DirNode* pFolder = this; pFolder != nullptr; pFolder = pFolder->_pParent)
        pFolder->_patchCount.fetch_add(delta, std::memory_order_relaxed);
}

// The caller holds the folder mutex. On success pNode is left empty and the child's index is
// returned; on -1 the caller still owns the node.
int DirNode::insertLocked(std::unique_ptr<LibraryNode>& pNode)
{
    _bCacheValid = false;
    // Read before the insertion, which moves the node out of pNode.
    const int count = pNode->getPatchCount();
    auto* pFolder = dynamic_cast<DirNode*>(pNode.get());
    // Looked up first: a node that meets an equal child stays with the caller untouched.
    if (_children.find(pNode.get()) != _children.end())
        return -1;
    const auto it = _children.insert(std::move(pNode)).first;
    if (pFolder != nullptr)
        pFolder->_pParent = this;
    addPatches(count);
    return static_cast<int>(std::distance(_children.begin(), it));
}

void DirNode::addChild(std::unique_ptr<LibraryNode>& pNode)
{
    std::lock_guard<std::mutex> lock(_mutex);
    insertLocked(pNode);
}

int DirNode::insertChild(std::unique_ptr<LibraryNode>& pNode, int lockMode)
{
    // The mutex is not recursive, so passing s_takeLock while already holding it would lock up the
    // thread.
    if (lockMode != s_takeLock)
        return insertLocked(pNode);
    std::lock_guard<std::mutex> lock(_mutex);
    return insertLocked(pNode);
}

// The counterpart of insertLocked, also called with the folder mutex held. Extraction by iterator
// compares nothing, so it works even on a child whose name or path has already changed.
std::unique_ptr<LibraryNode> DirNode::takeLocked(Children::iterator it)
{
    _bCacheValid = false;
    auto handle = _children.extract(it);
    std::unique_ptr<LibraryNode> pNode = std::move(handle.value());
    addPatches(-pNode->getPatchCount());
    // Without its parent link, a detached folder no longer adds its later count changes to this
    // tree.
    if (auto* pFolder = dynamic_cast<DirNode*>(pNode.get()))
        pFolder->_pParent = nullptr;
    return pNode;
}

void DirNode::removeChildAt(int index)
{
    // The child is destroyed at the end of this method, after takeChildAt has released the folder
    // mutex.
    std::unique_ptr<LibraryNode> pGone = takeChildAt(index);
}

std::unique_ptr<LibraryNode> DirNode::takeChildAt(int index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto at = iteratorAt(index);
    // Erasing an empty range removes nothing; it only turns the const iterator into the mutable
    // one takeLocked asks for.
    return takeLocked(_children.erase(at, at));
}

int DirNode::resortChildAt(int index)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto at = iteratorAt(index);
    std::unique_ptr<LibraryNode> pNode = takeLocked(_children.erase(at, at));
    return insertLocked(pNode);
}

std::unique_ptr<DirNode> DirNode::detachFolder(const fs::path& target)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto it = _children.begin(); it != _children.end(); ++it) {
        auto* pFolder = dynamic_cast<DirNode*>(it->get());
        if (pFolder == nullptr)
            return nullptr;
        if (fs::equivalent(pFolder->getPath(), target)) {
            // Taken out before its flag changes, because the flag decides the icon and the icon
            // decides the place in the set.
            std::unique_ptr<LibraryNode> pNode = takeLocked(it);
            pFolder->setExtraFolderFlag(false);
            return std::unique_ptr<DirNode>(static_cast<DirNode*>(pNode.release()));
        }
        const int relation = pathRelation(pFolder->getPath(), target);
        if (relation == PathsSame || relation == FirstContainsSecond)
            return pFolder->detachFolder(target);
    }
    return nullptr;
}

void DirNode::invalidateModifiedCache()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _bCacheValid = false;
    // Each sub-folder's mutex is taken while this one is held, in the order parent before child.
    for (const auto& pChild : _children)
        if (auto* pFolder = dynamic_cast<DirNode*>(pChild.get()))
            pFolder->invalidateModifiedCache();
}

int DirNode::findChild(const LibraryNode& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _children.find(&key);
    return found == _children.end() ? -1 : static_cast<int>(std::distance(_children.begin(), found));
}

void DirNode::recount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    int count = 0;
    for (const auto& pChild : _children)
        count += pChild->getPatchCount();
    // Only the difference travels up: a stored 40 against a sum of 38 takes 2 off this folder and
    // those above. Sub-folders are not recounted, so their own counts must already be right.
    addPatches(count - getPatchCount());
}

// ---------------------------------------------------------------------------------------------

RootDirNode::RootDirNode(fs::path path, std::unique_ptr<InitPatchNode> pInitEntry)
    : DirNode(std::move(path), false)
{
    FileNameCollator::get();
    // addChild takes a reference to a pointer of the base type, so the entry needs a variable of
    // exactly that type.
    std::unique_ptr<LibraryNode> pEntry = std::move(pInitEntry);
    addChild(pEntry);
    if (!getPath().empty())
        openListing();
}

std::unique_ptr<DirNode> RootDirNode::takeExtraFolder()
{
    if (_pExtra == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(folderMutex());
    auto& set = children();
    for (auto it = set.begin(); it != set.end(); ++it)
        if (it->get() == _pExtra) {
            _pExtra = nullptr;
            std::unique_ptr<LibraryNode> pNode = takeLocked(it);
            return std::unique_ptr<DirNode>(static_cast<DirNode*>(pNode.release()));
        }
    _pExtra = nullptr;
    return nullptr;
}

void RootDirNode::setExtraFolder(std::unique_ptr<DirNode> pFolder, int lockMode)
{
    // Left unlocked unless asked for; the guard then releases only a lock it took itself.
    std::unique_lock<std::mutex> lock(folderMutex(), std::defer_lock);
    if (lockMode == s_takeLock)
        lock.lock();
    if (_pExtra != nullptr) {
        auto& set = children();
        for (auto it = set.begin(); it != set.end(); ++it)
            if (it->get() == _pExtra) {
                // The returned pointer is dropped, which destroys the previous extra folder. A
                // null pFolder therefore simply removes it.
                takeLocked(it);
                break;
            }
        _pExtra = nullptr;
    }
    if (pFolder == nullptr)
        return;
    DirNode* pRaw = pFolder.get();
    // Set before the insertion, so that the folder is sorted under its mounted icon.
    pRaw->setExtraFolderFlag(true);
    std::unique_ptr<LibraryNode> pNode = std::move(pFolder);
    // When an equal child is in the way, pNode destroys the folder on return, and _pExtra stays
    // null instead of pointing at it.
    if (insertLocked(pNode) >= 0)
        _pExtra = pRaw;
}

void RootDirNode::invalidateCaches()
{
    invalidateModifiedCache();
}

bool RootDirNode::extraFolderHasUnsavedChanges() const
{
    return _pExtra != nullptr && _pExtra->hasUnsavedChanges();
}

// The icon is the first thing ChildOrder compares, so a look-up misses a child of the same path
// that shows another icon.
int NodeSearchKey::getIconIndex() const
{
    if (_kind == File)
        return _bNative ? ModifiableBank : ReadOnlyBank;
    if (_kind == PatchKind)
        return _bNative ? NativePatch : SysExVoice;
    return InitOrPart;
}

}  // namespace Patch
