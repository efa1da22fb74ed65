/*
 * Fills a folder node from a directory listing, adds what appeared on disk later, and finishes
 * listings that were stopped halfway. The constructor, rescanIn and resumeScanIn walk the listing
 * and hand entries to scanEntry, which builds a file or subfolder node and inserts it under the
 * sink's tree mutex. A set of folder identities, reached through _pVisits while a pass runs, keeps
 * one pass from reading the same real folder twice. Nodes are built before the tree mutex is
 * taken, so reading the disk does not hold up other users of the tree.
 */
#include "patch/library/DirNode.h"

#include "patch/disk/FolderIdentity.h"
#include "patch/disk/PatchLog.h"
#include "patch/disk/PathRelation.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/library/ScanSink.h"

namespace fs = std::filesystem;

namespace Patch {

namespace {

// A folder the process may not read gives an end iterator instead of an exception, so openListing
// treats it like an empty one.
constexpr auto s_listingOptions = fs::directory_options::skip_permission_denied;

// The scan reports a folder after scanEntry has let the tree mutex go, so both flags are cleared:
// a set bTreeLocked would keep Library::notifyFolderChanged from locking, and a set
// bInNotification would make it send nothing.
LibraryEventContext folderEvent(const LibraryEventContext& context)
{
    LibraryEventContext copy = context;
    copy.bInNotification = 0;
    copy.bTreeLocked = 0;
    return copy;
}

}  // namespace

DirNode::DirNode(fs::path path, ScanMode mode, ScanSink& sink, bool bExtraFolder,
                 std::unique_ptr<DirNode>&& pPending, const DirNode* pScanParent)
    : DirNode(std::move(path), bExtraFolder)
{
    // Used only when this folder starts the pass. _pVisits is set back to null at the end because
    // this set dies with the constructor.
    FolderVisits own;
    _depth = pScanParent != nullptr ? pScanParent->_depth + 1 : 0;
    _pVisits = pScanParent != nullptr ? pScanParent->_pVisits : &own;
    // The pending folder's folders are in the tree already, wherever the listing meets them.
    if (pPending != nullptr)
        pPending->collectVisits(*_pVisits);
    openListing();
    _pVisits->insert(_identity);
    // No notification context is passed: the folder is still being built, so no listener can be
    // viewing it.
    readListing(mode, sink, pPending, nullptr);
    _pVisits = nullptr;
}

void DirNode::openListing()
{
    _identity = folderIdentity(_path);
    _listing.emplace(_path, s_listingOptions);
    // An empty listing is dropped at once, so after this call a set _listing means at least one
    // entry is waiting.
    const bool bOpen = *_listing != fs::directory_iterator();
    if (!bOpen)
        _listing.reset();
    _bListingOpen.store(bOpen, std::memory_order_release);
}

// Only pointers are copied under this node's mutex, and the recursion follows after its release,
// so node mutexes are not held one inside another. The children must stay alive meanwhile, for
// which rescan and resumeScan hold the tree mutex.
void DirNode::collectVisits(FolderVisits& visits) const
{
    visits.insert(_identity);
    std::vector<const DirNode*> folders;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& pChild : _children)
            if (const auto* pFolder = dynamic_cast<const DirNode*>(pChild.get()))
                if (!pFolder->isExtraFolder())
                    folders.push_back(pFolder);
    }
    for (const DirNode* pFolder : folders)
        pFolder->collectVisits(visits);
}

// In a mode other than Full the loop ends once the folder has a child: if the first entry is
// skipped and the second inserted, the iterator stands on the third and the listing stays open for
// resumeScan.
void DirNode::readListing(ScanMode mode, ScanSink& sink, std::unique_ptr<DirNode>& pPending,
                          const LibraryEventContext* pNotify)
{
    if (!_listing)
        return;
    fs::directory_iterator& it = *_listing;
    const fs::directory_iterator end;
    while (it != end && (mode == ScanMode::Full || getChildCount() == 0) && sink.keepScanning()) {
        if (scanEntry(*it, mode, sink, pPending) && pNotify != nullptr)
            sink.notifyFolderChanged(*this, folderEvent(*pNotify));
        ++it;
    }
    if (it == end) {
        _listing.reset();
        _bListingOpen.store(false, std::memory_order_release);
    }
}

// Returns true only if a node was inserted into this folder, which is what the callers notify for.
bool DirNode::scanEntry(const fs::directory_entry& entry, ScanMode mode, ScanSink& sink,
                        std::unique_ptr<DirNode>& pPending)
{
    const fs::path& path = entry.path();
    std::error_code ec;
    const fs::file_status status = entry.status(ec);
    if (ec) {
        // A broken link or an entry that cannot be read: nothing of it is shown.
        PatchLog::fileLine("The entry cannot be read: " + ec.message(), path);
        return false;
    }
    if (!fs::is_directory(status)) {
        if (!fs::is_regular_file(status))
            return false;
        const std::uintmax_t size = entry.file_size(ec);
        // A size that cannot be read gives flags 0, so the file is passed over like one of an
        // unknown type.
        const int flags = ec ? 0 : sink.getFileTypeFlags(path.extension());
        if (flags == 0)
            return false;
        // An empty file of the program's own formats is a placeholder, passed over quietly; a dump
        // goes to its reader, which names every file it refuses in the log, an empty one too.
        if (size == 0 && (flags & ScanSink::NativeFormat) != 0)
            return false;
        std::unique_ptr<LibraryNode> pNode;
        try {
            pNode = sink.makeNode(path, isRoot());
        } catch (const std::exception& e) {
            PatchLog::fileLine(e.what(), path);
        }
        if (pNode == nullptr)
            return false;
        std::lock_guard<std::mutex> tree(sink.getTreeMutex());
        return insertChild(pNode, s_takeLock) >= 0;
    }

    // The pending folder is inserted as it stands. This comes before the visit test, which would
    // refuse it, as the constructor has put its identity in the set already.
    if (pPending != nullptr && pPending->getPath() == path) {
        std::unique_ptr<LibraryNode> pNode = std::move(pPending);
        std::lock_guard<std::mutex> tree(sink.getTreeMutex());
        return insertChild(pNode, s_takeLock) >= 0;
    }
    // Files are still taken at this depth, only subfolders are refused, so the deepest folder a
    // scan makes has depth s_maxScanDepth.
    if (_depth >= s_maxScanDepth) {
        PatchLog::fileLine("Folder not read, deeper than " + std::to_string(s_maxScanDepth) + " levels",
                           path);
        return false;
    }
    // A real folder met before in this pass (a link back up, or one of several links to the same
    // folder) is not read again; one that cannot be opened is left to its listing.
    const std::string identity = folderIdentity(path);
    // The identity goes in before the folder is read, so a link inside that leads back to it fails
    // the insert and the recursion ends.
    if (!identity.empty() && !_pVisits->insert(identity).second)
        return false;
    // A pending folder further down is handed on to the folder on its way.
    std::unique_ptr<DirNode> pNone;
    const bool bPendingBelow =
        pPending != nullptr && pathRelation(path, pPending->getPath()) == FirstContainsSecond;
    // std::move is only a cast here. Ownership leaves pPending when a scanEntry further down meets
    // the folder; if none does, it stays with the caller.
    auto pFolder =
        std::make_unique<DirNode>(path, mode, sink, false, std::move(bPendingBelow ? pPending : pNone), this);
    // A folder in which nothing was found is not shown. A later rescan reads it again, since
    // collectVisits knows only folders in the tree.
    if (pFolder->getChildCount() == 0)
        return false;
    std::unique_ptr<LibraryNode> pNode = std::move(pFolder);
    std::lock_guard<std::mutex> tree(sink.getTreeMutex());
    return insertChild(pNode, s_takeLock) >= 0;
}

// The tree mutex is held just while the visits are collected, because it is a plain std::mutex
// that scanEntry locks again for each insertion.
void DirNode::rescan(ScanSink& sink, const LibraryEventContext& context)
{
    FolderVisits visits;
    {
        std::lock_guard<std::mutex> tree(sink.getTreeMutex());
        collectVisits(visits);
    }
    rescanIn(sink, context, visits);
}

// Adds what is new on disk and removes nothing. The listing is opened from its start, replacing
// one left half read.
void DirNode::rescanIn(ScanSink& sink, const LibraryEventContext& context, FolderVisits& visits)
{
    if (_path.empty())
        return;
    openListing();
    if (!_listing)
        return;
    visits.insert(_identity);
    _pVisits = &visits;
    fs::directory_iterator& it = *_listing;
    const fs::directory_iterator end;
    std::unique_ptr<DirNode> pNone;
    for (; it != end && sink.keepScanning(); ++it) {
        const fs::directory_entry& entry = *it;
        const fs::path& path = entry.path();
        std::error_code ec;
        const fs::file_status status = entry.status(ec);
        if (ec)
            continue;
        bool bPresent = false;
        if (fs::is_directory(status)) {
            DirNode* pKnown = nullptr;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                for (const auto& pChild : _children) {
                    auto* pFolder = dynamic_cast<DirNode*>(pChild.get());
                    if (pFolder != nullptr && !pFolder->isExtraFolder() &&
                        pFolder->getPath().filename() == path.filename())
                        pKnown = pFolder;
                }
            }
            // A known folder is entered rather than given to scanEntry, whose visit test would
            // refuse it, and files added inside it would be missed.
            if (pKnown != nullptr) {
                pKnown->rescanIn(sink, context, visits);
                continue;
            }
        } else {
            if (!fs::is_regular_file(status))
                continue;
            const std::uintmax_t size = entry.file_size(ec);
            const int flags = ec ? 0 : sink.getFileTypeFlags(path.extension());
            if (flags == 0 || (size == 0 && (flags & ScanSink::NativeFormat) != 0))
                continue;
            const bool bNative = (flags & ScanSink::NativeFormat) != 0;
            if ((flags & ScanSink::BankFile) != 0) {
                // In the root, index 0 is the init entry, and the node after it is compared by
                // path before the search is tried.
                if (isRoot() && bNative && getChildCount() > 1) {
                    const LibraryNode* pSecond = getChildConst(1);
                    bPresent = pSecond->getKind() == File && pSecond->getPath() == path;
                }
                bPresent = bPresent || findChild(NodeSearchKey(path, File, bNative)) >= 0;
            }
            // A type may carry both flags, so a file not found as a bank is looked for as a single
            // patch too.
            if (!bPresent && (flags & ScanSink::SinglePatchFile) != 0)
                bPresent = findChild(NodeSearchKey(path, PatchKind, bNative)) >= 0;
        }
        if (bPresent)
            continue;
        if (scanEntry(entry, ScanMode::Full, sink, pNone))
            sink.notifyFolderChanged(*this, folderEvent(context));
    }
    _pVisits = nullptr;
    if (it == end) {
        _listing.reset();
        _bListingOpen.store(false, std::memory_order_release);
    }
}

void DirNode::resumeScan(ScanSink& sink, const LibraryEventContext& context)
{
    FolderVisits visits;
    {
        std::lock_guard<std::mutex> tree(sink.getTreeMutex());
        collectVisits(visits);
    }
    resumeScanIn(sink, context, visits);
}

// Unfinished subfolders come first, then the rest of this folder's own listing. Folders found in
// that last step are read in Full mode.
void DirNode::resumeScanIn(ScanSink& sink, const LibraryEventContext& context, FolderVisits& visits)
{
    const int count = getChildCount();
    for (int i = 0; i < count && sink.keepScanning(); ++i) {
        LibraryNode* pChild = getChild(i);
        if (!pChild->isReady())
            if (auto* pFolder = dynamic_cast<DirNode*>(pChild)) {
                // The patch folder is a tree of its own, which may show folders this one shows.
                if (pFolder->isExtraFolder())
                    pFolder->resumeScan(sink, context);
                else
                    pFolder->resumeScanIn(sink, context, visits);
            }
    }
    if (sink.keepScanning()) {
        // Editors change a bank's patches and the counts above it under the tree mutex; a recount
        // between the two would count the change twice.
        std::lock_guard<std::mutex> tree(sink.getTreeMutex());
        recount();
    }
    std::unique_ptr<DirNode> pNone;
    _pVisits = &visits;
    readListing(ScanMode::Full, sink, pNone, &context);
    _pVisits = nullptr;
}

// The result is the net change in the root's count: 120 before and 123 after gives 3.
int RootDirNode::rescanAll(ScanSink& sink, const LibraryEventContext& context)
{
    const int before = getPatchCount();
    rescan(sink, context);
    if (DirNode* pExtra = getExtraFolder())
        pExtra->rescan(sink, context);
    return getPatchCount() - before;
}

}  // namespace Patch
