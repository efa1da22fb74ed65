#pragma once

#include "Parameters/ParameterIntRange.h"

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace Patch {

class FileNode;
class LibraryNode;
class PatchBase;
class PatchLibrary;
class TreePathT;
struct LibraryEventContext;

// How the patch manager window and the settings dialog change the library: renames, new banks,
// removals, saving, and dropping, deleting and moving patches and parts. Each operation makes its
// change through the patch model or the library's nodes, then tells the library's listeners; a
// changed current patch is applied again, so the engine always plays what the patch holds.
//
// Threads: the GUI thread.
class LibraryEditor
{
public:
    // What became of a drop or a deletion: 0 nothing changed, 1 part of it was refused (a patch
    // keeps one part), 2 done.
    enum EditResult : int
    {
        NothingDone = 0,
        PartlyDone = 1,
        Done = 2,
    };

    virtual void renamePart(PatchBase& patch, int index, const std::string& name) = 0;
    virtual void renamePatch(PatchBase& patch, const std::string& name,
                             const LibraryEventContext& context) = 0;
    virtual void renameBank(FileNode& bank, const std::string& name) = 0;
    // The file written, empty when nothing was (cancelled, refused or failed: the user was told).
    virtual std::filesystem::path saveBank(const TreePathT& path) = 0;
    virtual std::filesystem::path savePatch(const TreePathT& path) = 0;
    // A new empty bank "New bank" in the folder at the end of the path, which moves onto it.
    virtual void newBank(TreePathT& path) = 0;
    virtual void removeNode(const TreePathT& path) = 0;
    virtual void openFileDialog() = 0;
    // Copies of the patch nodes go into the bank from `index` on: inserted, or replacing the
    // patches there one each; beyond the end they are appended.
    virtual int insertPatches(const std::vector<LibraryNode*>& patches, FileNode& bank, int index,
                              bool bReplace) = 0;
    virtual int deletePatches(FileNode& bank, const std::set<int>& indices) = 0;
    virtual void movePatches(FileNode& bank, int dropIndex, const std::set<int>& indices) = 0;
    // The same for the parts of a patch, which keeps one to four.
    virtual int insertParts(const std::vector<LibraryNode*>& parts, PatchBase& patch, int index,
                            bool bReplace) = 0;
    virtual int deleteParts(PatchBase& patch, const std::set<int>& indices) = 0;
    virtual void moveParts(PatchBase& patch, int dropIndex, const std::set<int>& indices) = 0;
    // How the patch folder set differs from the one scanned: 0 the same (rescan), 1 a first folder
    // (mount), 2 another one (replace), 3 one that contains it (widen), 4 one inside it (narrow).
    virtual int getPatchFolderChange() = 0;
    // Starts the library's update for the change; ready when the update is done.
    virtual std::shared_future<void> rescanPatchFolder(int code) = 0;
    virtual IntRangeParam& getInitPartsParameter() = 0;
    virtual std::filesystem::path getPatchFolder() = 0;
    virtual void setPatchFolder(const std::filesystem::path& path) = 0;
    virtual std::filesystem::path getOverrideInitPatchPath() = 0;
    virtual void setInitPatchPath(const std::filesystem::path& path) = 0;
    virtual PatchLibrary& getLibrary() = 0;

protected:
    ~LibraryEditor() = default;
};

}  // namespace Patch
