#pragma once

#include "patch/Library.h"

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
    // A bank (locks honoured in the root folder), a patch file read by its name only; none for
    // other files. System Exclusive files are not read yet. The reader's exception when it fails.
    std::unique_ptr<LibraryNode> openFile(const std::filesystem::path& path, bool bInRootFolder) override;
    std::unique_ptr<Bank> newBank() const;
};

}  // namespace Patch
