#pragma once

#include "patch/library/Library.h"

#include <filesystem>
#include <memory>

namespace Patch {

class Bank;

// The library the patch state owns: it knows the system's file types (patch files, banks and
// System Exclusive files) by their extensions and reads a file into its node.
class PatchLibrary : public Library
{
public:
    enum TypeCode : int
    {
        UnknownType = 0,
        SysExType = 3,
        BankType = 5,
        PatchType = 6,
    };

    using Library::Library;
    // The library's worker reads through this object: it stops before this object goes.
    ~PatchLibrary() override;

    int getFileTypeCode(const std::filesystem::path& extension) const override;
    std::filesystem::path getPatchExtension() const;
    // A bank (locks honoured in the root folder), a patch file read by its name only, a System
    // Exclusive bank or voice by the dump it holds; none for other files. The reader's exception
    // when it fails.
    std::unique_ptr<LibraryNode> openFile(const std::filesystem::path& path, bool bInRootFolder) override;
    // An empty bank named "New bank", without a file.
    std::unique_ptr<Bank> newBank() const;
    std::unique_ptr<LibraryNode> makeNewBank() const override;

    // The editor's opening of a file from anywhere: the result's code is 0 added (its path names
    // the new node), 1 the file is in the library already, 2 it cannot be read or is of no known
    // type. Loads it (a bank's first patch) when asked.
    struct AddFileResult
    {
        int code = 2;
        TreePathT path;
    };
    AddFileResult addFile(const std::filesystem::path& path, bool bActivate);
    // Reads the file into a node of the folder: its index, -1 when it cannot be read (logged) or the
    // folder holds an equal node.
    int addFileToFolder(DirNode& folder, const std::filesystem::path& path);
};

// What the editor tells the user when a file it opens is not added: "That file's already loaded."
// for code 1, "File has incompatible format or is corrupted." for code 2; empty for code 0.
const char* openFileMessage(int code);

}  // namespace Patch
