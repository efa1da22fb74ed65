#pragma once

#include "patch/disk/SafeFileWrite.h"
#include "patch/model/LibraryNode.h"
#include "patch/model/PatchBase.h"

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Patch {

// A file of the library that holds patches: the native bank and the read-only System Exclusive
// banks. It owns its patches in file order; a rename waits as a pending name until the file is
// saved.
//
// Threads: no lock of its own. A file node is built whole by the thread that reads the file, then
// inserted into a folder under that folder's mutex; afterwards its children change only through
// the library's editing operations and its activation failure handling. The scan worker counts
// the patches of every folder while the user may be saving or editing a bank, so the patch count
// is kept apart as an atomic; everything else is read on the thread that edits.
class FileNode : public LibraryNode
{
public:
    virtual bool isReadOnly() const = 0;
    virtual std::filesystem::path getExtension() const = 0;
    bool isLocked() const { return _bLocked; }
    virtual bool isWriteProtected() const = 0;
    // The pending name when there is one, else the stored name.
    std::string getName() const { return _pendingName.empty() ? _name : _pendingName; }
    virtual void setName(std::string_view name);
    // Why the file cannot be saved; empty when it can.
    virtual std::string canSave() const = 0;
    int addChild(std::unique_ptr<PatchBase> pChild);
    virtual std::string getTypeName() const = 0;
    void setModified() { _bModified = true; }
    bool isModified() const { return _bModified; }
    // The whole file; nothing for read-only banks. The children stay as they are: what writing
    // changes in them (edits baked into their texts, pending names committed) waits until the file
    // was written (commitWrite).
    virtual void write(std::ostream& os) = 0;

    // 0 <= index <= child count; the patches from index on move one place on.
    void insertChildAt(int index, std::unique_ptr<PatchBase> pChild);
    void removeChildAt(int index);
    void replaceChildAt(int index, std::unique_ptr<PatchBase> pChild);
    // Puts pChild in the place of child `index` and hands the old child back; the count stays.
    std::unique_ptr<PatchBase> exchangeChildAt(int index, std::unique_ptr<PatchBase> pChild);
    std::unique_ptr<PatchBase> takeChildAt(int index);
    // Moves the children at `indices` as one block to `target`; a reorder does not count as a
    // change of the file.
    void moveChildren(int target, const std::set<int>& indices);
    // Writes the file through a temporary file that replaces it only when written whole; then the
    // pending name becomes the stored name and the children take the forms written. A save that
    // fails changes neither the file nor the node, and says why. Refused when the file changed on
    // disk since it was read. When the file was read with entries that could not be read, the first
    // save keeps the file as it was beside it (see keepCopyBeside) and logs where.
    FileWriteResult save(FileWriter& writer = FileWriter::system());

    // The same save in three steps, so that the owner of the library holds its lock while the texts
    // are made and recorded but never while the disk is written: prepareSave makes the bytes,
    // writeSaveText writes them touching no node, finishSave records what the file now holds.
    struct SaveText
    {
        std::filesystem::path path;
        std::string bytes;
        // The file as it must still be when written; once written, the new file's.
        FileStamp stamp;
        // What reading dropped, when the file as it was is to be kept beside it first.
        std::string keptBecause;
    };
    // The bytes of the file, or why it cannot be saved; the node stays as it is. With `pInstead`,
    // that patch is written in the place of the child at `index`.
    FileWriteResult prepareSave(SaveText& text, int index = -1,
                                std::unique_ptr<PatchBase>* pInstead = nullptr);
    static FileWriteResult writeSaveText(SaveText& text, FileWriter& writer);
    // After `written` reached the file: the node takes the new file's stamp and, when it would
    // write the very same bytes now, the forms written, and counts as saved (true; `*pInstead`,
    // given as to prepareSave, then holds the child it replaced). A node changed meanwhile keeps
    // its changes for the next save (false).
    bool finishSave(const SaveText& written, int index = -1, std::unique_ptr<PatchBase>* pInstead = nullptr);
    // A nameless node takes the file name (extension included) as its name. A new path is a file
    // not read yet: nothing is known of its state on disk.
    void setPath(std::filesystem::path path);
    const FileStamp& getDiskStamp() const { return _diskStamp; }
    PatchBase& getPatch(int index) { return *_children.at(static_cast<std::size_t>(index)); }

    // LibraryNode.
    int getKind() const override { return File; }
    int getIconIndex() const override;
    std::filesystem::path getPath() const override { return _path; }
    std::string getDisplayName(int column, bool bWithLabel) const override;
    std::string getStatusMarks() const override;
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override;
    int getPatchCount() const override { return _patchCount.load(std::memory_order_acquire); }
    int getChildCount() const override { return static_cast<int>(_children.size()); }
    LibraryNode* getChild(int index) override { return _children.at(static_cast<std::size_t>(index)).get(); }
    const LibraryNode* getChildConst(int index) const override
    {
        return _children.at(static_cast<std::size_t>(index)).get();
    }
    int findNextByInitial(const LibraryNode* pAfter, char letter) const override;

protected:
    FileNode(std::filesystem::path path, bool bLocked) : _path(std::move(path)), _bLocked(bLocked) {}
    FileNode(std::string name, bool bLocked) : _name(std::move(name)), _bLocked(bLocked) {}

    // After a write that reached the file, and after one that did not.
    virtual void commitWrite() {}
    virtual void discardWrite() {}

    void setStoredName(std::string name) { _name = std::move(name); }
    // The file as it was read, compared with the disk before a save.
    void setDiskStamp(const FileStamp& stamp) { _diskStamp = stamp; }
    // The file holds what reading dropped (`what` says what): the first save keeps it beside.
    void keepOriginalOnSave(std::string what) { _droppedOnRead = std::move(what); }
    void setLocked(bool bLocked) { _bLocked = bLocked; }
    void clearModified() { _bModified = false; }
    const std::string& getStoredName() const { return _name; }
    const std::string& getPendingName() const { return _pendingName; }
    // Callers that add or remove through it call countChildren afterwards.
    std::vector<std::unique_ptr<PatchBase>>& children() { return _children; }
    void countChildren() { _patchCount.store(static_cast<int>(_children.size()), std::memory_order_release); }

private:
    // The whole file written to memory, with `*pInstead` in the place of child `index` meanwhile.
    std::string textWith(int index, std::unique_ptr<PatchBase>* pInstead);

    std::filesystem::path _path;
    std::string _name;
    std::string _pendingName;
    std::vector<std::unique_ptr<PatchBase>> _children;
    std::atomic<int> _patchCount{0};
    FileStamp _diskStamp;
    std::string _droppedOnRead;
    bool _bLocked;
    bool _bModified = false;
};

}  // namespace Patch
