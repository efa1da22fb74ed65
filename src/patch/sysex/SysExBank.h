#pragma once

#include "patch/model/FileNode.h"
#include "patch/sysex/SysExMessage.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Patch {

// A bank dump of 32 voices as a read-only file of the library: its children are the voice
// patches in file order. It keeps the file's bytes but never writes them; a voice is kept by
// copying it into a native bank.
class SysExBank : public FileNode
{
public:
    static constexpr const char* s_readOnlyMessage =
        "Can't modify/save System Exclusive banks. Copy the patches you want to an Solvane FM patch bank.";

    bool isReadOnly() const override { return true; }
    std::filesystem::path getExtension() const override { return ".syx"; }
    bool isWriteProtected() const override { return false; }
    // The bank is always shown by its file's name: a new name is kept but never shown.
    void setName(std::string_view name) override { _unshownName.assign(name); }
    std::string canSave() const override { return s_readOnlyMessage; }
    void write(std::ostream&) override {}

    const SysExBytes& getBytes() const { return _bytes; }

protected:
    SysExBank(const std::filesystem::path& path, SysExBytes bytes, SysExKind kind);

private:
    SysExBytes _bytes;
    std::string _unshownName;
};

class SysExBank6Op final : public SysExBank
{
public:
    SysExBank6Op(const std::filesystem::path& path, SysExBytes bytes)
        : SysExBank(path, std::move(bytes), SysExKind::Bank6Op)
    {}
    std::string getTypeName() const override { return "6-op"; }
};

class SysExBank4Op final : public SysExBank
{
public:
    SysExBank4Op(const std::filesystem::path& path, SysExBytes bytes)
        : SysExBank(path, std::move(bytes), SysExKind::Bank4Op)
    {}
    std::string getTypeName() const override { return "4-op"; }
};

// The library node of a ".syx" file: a bank (kind 1) or a single voice patch (kind 2) with the
// file's path, or none when the file holds no dump of these voices. Data bytes above 0x7F are read
// with their seven bits (see maskDataToSevenBits), and the log names the file that held them. A failure to
// learn the file's size raises std::filesystem::filesystem_error.
std::unique_ptr<LibraryNode> detectSysExFile(const std::filesystem::path& path);

}  // namespace Patch
