#pragma once

#include "patch/library/LibraryListener.h"
#include "patch/model/LibraryNode.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace Patch {

class InitPatchNode;
class ScanSink;

// How far a folder's scan reads its listing: to its end, or only until the folder holds its first
// child (the listing stays open and the folder not ready until a later pass completes it).
enum class ScanMode : int
{
    Probe = 0,
    Full = 1,
};

// A folder of the library: a directory whose library files and sub-folders (those holding any)
// are its children, kept in one order: by icon (init entry, write-protected banks, the mounted
// patch folder, folders, banks, read-only banks, patches, System Exclusive voices), then by file
// name in the user's collation (then by the whole path, for files of one name from different
// folders); nodes without a file come after those with one, by name, and in the order they were
// made when their names are equal. No two children of one icon share a path.
//
// Threads: the folder mutex guards the children, the listing and the unsaved-changes cache; a
// parent folder's mutex is taken before a child's. Changes of the tree's structure are made while
// the library's tree mutex is held, which comes before any folder mutex. The patch count is read
// without the mutex.
class DirNode : public LibraryNode
{
public:
    // How insertChild and setExtraFolder lock: 2 takes the folder mutex, anything else means the
    // caller holds it.
    static constexpr int s_takeLock = 2;
    // Folders deeper than this below the folder a scan starts from are not read (a log line names
    // each one left out).
    static constexpr int s_maxScanDepth = 48;

    DirNode(std::filesystem::path path, bool bExtraFolder);
    // Builds the folder and scans it at once; a pending folder (the previous patch folder) is
    // reused where the listing meets its directory, at any depth below; one that is not met stays
    // with the caller. Raises the file system's error when the folder cannot be listed. Without a
    // scan parent the folder starts a tree of its own, in which every real folder is read once,
    // whichever links lead to it.
    DirNode(std::filesystem::path path, ScanMode mode, ScanSink& sink, bool bExtraFolder,
            std::unique_ptr<DirNode>&& pPending, const DirNode* pScanParent = nullptr);
    ~DirNode() override;

    virtual bool isRoot() const { return false; }
    bool isExtraFolder() const { return _bExtraFolder.load(std::memory_order_relaxed); }
    void setExtraFolderFlag(bool bExtra) { _bExtraFolder.store(bExtra, std::memory_order_relaxed); }

    // Inserts the node unless an equal child exists (then it stays with the caller).
    void addChild(std::unique_ptr<LibraryNode>& pNode);
    // The child's index, or -1 (the node then stays with the caller) when an equal child exists.
    int insertChild(std::unique_ptr<LibraryNode>& pNode, int lockMode);
    void removeChildAt(int index);
    std::unique_ptr<LibraryNode> takeChildAt(int index);
    // After a child's name or path changed: takes it out and inserts it again, answering its new
    // index; -1 when it now equals another child, which destroys it.
    int resortChildAt(int index);
    // The folder below this one whose directory is `target`, taken out; none when there is none.
    std::unique_ptr<DirNode> detachFolder(const std::filesystem::path& target);
    void invalidateModifiedCache();
    // The index of a child equal to `key` (a file looked up by path, kind and format); -1 if none.
    int findChild(const LibraryNode& key) const;
    // The patch count recomputed from the children; the difference reaches every folder above.
    void recount();
    // A child's own patch count changed by `delta` (a patch added to or dropped from a bank): this
    // folder and every folder above it follow.
    void addPatches(int delta);

    // Reads the folder's directory again, adding what is new, and rescans the sub-folders it has.
    void rescan(ScanSink& sink, const LibraryEventContext& context);
    // Completes the listings left open in and below this folder.
    void resumeScan(ScanSink& sink, const LibraryEventContext& context);

    // LibraryNode.
    int getKind() const override { return Folder; }
    int getIconIndex() const override { return isExtraFolder() ? MountedFolder : OtherFolder; }
    std::filesystem::path getPath() const override { return _path; }
    std::string getDisplayName(int column, bool bWithLabel) const override;
    std::string getStatusMarks() const override { return hasUnsavedChanges() ? " *" : ""; }
    bool isReady() const override { return !_bListingOpen.load(std::memory_order_acquire); }
    bool hasUnsavedChanges() const override;
    int getPatchCount() const override { return _patchCount.load(std::memory_order_relaxed); }
    int getChildCount() const override;
    LibraryNode* getChild(int index) override;
    const LibraryNode* getChildConst(int index) const override;
    int findNextByInitial(const LibraryNode* pAfter, char letter) const override;

    // The order of the children, usable with raw pointers for look-ups.
    struct ChildOrder
    {
        using is_transparent = void;
        bool operator()(const LibraryNode* a, const LibraryNode* b) const;
        bool operator()(const std::unique_ptr<LibraryNode>& a, const std::unique_ptr<LibraryNode>& b) const
        {
            return (*this)(a.get(), b.get());
        }
        bool operator()(const LibraryNode* a, const std::unique_ptr<LibraryNode>& b) const
        {
            return (*this)(a, b.get());
        }
        bool operator()(const std::unique_ptr<LibraryNode>& a, const LibraryNode* b) const
        {
            return (*this)(a.get(), b);
        }
    };
    using Children = std::set<std::unique_ptr<LibraryNode>, ChildOrder>;

protected:
    std::mutex& folderMutex() const { return _mutex; }
    Children& children() { return _children; }
    const Children& children() const { return _children; }
    void openListing();
    int insertLocked(std::unique_ptr<LibraryNode>& pNode);
    std::unique_ptr<LibraryNode> takeLocked(Children::iterator it);
    // Reads the open listing: to its end in full mode, else until the folder holds a child.
    void readListing(ScanMode mode, ScanSink& sink, std::unique_ptr<DirNode>& pPending,
                     const LibraryEventContext* pNotify);

private:
    // The identities (folderIdentity) of the real folders one pass of a scan has met: those of its
    // tree when the pass began, then each folder it reads. A folder already met is not read again,
    // so links that lead back up or fan out are followed at most once.
    using FolderVisits = std::unordered_set<std::string>;

    Children::const_iterator iteratorAt(int index) const;
    std::vector<const LibraryNode*> snapshot() const;
    // The identities of this folder and of the folders below it, the patch folder's apart.
    void collectVisits(FolderVisits& visits) const;
    // One directory entry: true when the folder gained a child.
    bool scanEntry(const std::filesystem::directory_entry& entry, ScanMode mode, ScanSink& sink,
                   std::unique_ptr<DirNode>& pPending);
    void rescanIn(ScanSink& sink, const LibraryEventContext& context, FolderVisits& visits);
    void resumeScanIn(ScanSink& sink, const LibraryEventContext& context, FolderVisits& visits);

    std::filesystem::path _path;
    // The real folder's identity, taken when its listing is opened; empty when unknown.
    std::string _identity;
    // The visits of the pass reading this folder: set by the scan worker for the pass alone.
    FolderVisits* _pVisits = nullptr;
    // The folder holding this one, so that counts reach every folder above.
    DirNode* _pParent = nullptr;
    int _depth = 0;
    std::optional<std::filesystem::directory_iterator> _listing;
    std::atomic<bool> _bListingOpen{false};
    Children _children;
    mutable std::mutex _mutex;
    std::atomic<int> _patchCount{0};
    std::atomic<bool> _bExtraFolder;
    mutable bool _bCacheValid = false;
    mutable bool _bCachedUnsaved = false;
};

// The folder a scan starts from: the init patch entry first, and the mounted patch folder when
// there is one. Its extra-folder operations are made while the library's tree mutex is held.
class RootDirNode final : public DirNode
{
public:
    // Opens the listing of `path` for the first scan; an empty path gives a root of the init
    // entry alone.
    RootDirNode(std::filesystem::path path, std::unique_ptr<InitPatchNode> pInitEntry);

    bool isRoot() const override { return true; }
    std::unique_ptr<DirNode> takeExtraFolder();
    void setExtraFolder(std::unique_ptr<DirNode> pFolder, int lockMode);
    DirNode* getExtraFolder() const { return _pExtra; }
    void invalidateCaches();
    // Rescans the root, then the patch folder; answers the growth of the root's patch count.
    int rescanAll(ScanSink& sink, const LibraryEventContext& context);
    bool extraFolderHasUnsavedChanges() const;

private:
    DirNode* _pExtra = nullptr;
};

// A node made on the stack only to look a file up in a folder: its path, kind (1 file, 2 patch)
// and whether it is of the native format decide its place in the order.
class NodeSearchKey final : public LibraryNode
{
public:
    NodeSearchKey(const std::filesystem::path& path, int kind, bool bNative)
        : _path(path), _kind(kind), _bNative(bNative)
    {}

    int getKind() const override { return _kind; }
    int getIconIndex() const override;
    std::filesystem::path getPath() const override { return _path; }
    std::string getDisplayName(int, bool) const override { return {}; }
    std::string getStatusMarks() const override { return {}; }
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override { return false; }
    int getPatchCount() const override { return 0; }
    int getChildCount() const override { return 0; }
    LibraryNode* getChild(int) override { return nullptr; }
    const LibraryNode* getChildConst(int) const override { return nullptr; }
    int findNextByInitial(const LibraryNode*, char) const override { return -1; }

private:
    const std::filesystem::path& _path;
    int _kind;
    bool _bNative;
};

}  // namespace Patch
