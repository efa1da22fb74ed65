#pragma once

#include "patch/model/FileNode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace Patch {

// A native bank file (".svpb"): lines ending in a line feed, then raw texts.
//   the bank's name
//   "1" locked or "0"
//   the number of patches n
//   n times: a patch's name, the length of its patch text
//   the n patch texts back to back
// Every header line is at most 49 characters; no carriage return is cut.
class Bank final : public FileNode
{
public:
    static constexpr const char* s_extension = ".svpb";
    static constexpr const char* s_typeName = "bank";
    // At most this many entries of a file are read; a header that counts more is cut to it.
    static constexpr std::uint32_t s_maxEntries = 4096;
    // Asked every few entries while a file is read: true gives the reading up (ReadStopped).
    using StopCheck = std::function<bool()>;

    // Reads the file: entries that cannot be read are skipped, one line to the standard error
    // stream sums them up (the first reason, how many, and the file's name), and the bank counts
    // as modified; its first save keeps the file as it was beside it. PatchException when no patch
    // can be read. Counts and sizes are held to what the file can hold, so a damaged header never
    // allocates beyond it.
    Bank(const std::filesystem::path& path, bool bHonourLocks, const StopCheck& shouldStop = {});
    // The same from the bytes of a bank file held elsewhere (`size` of them); the bank has no path.
    Bank(std::istream& is, std::uintmax_t size, const std::string& fileName, bool bHonourLocks,
         const StopCheck& shouldStop = {});
    // A new empty bank held in memory.
    explicit Bank(std::string name);

    // A name longer than a header line is cut, and a line break becomes a space, so that every
    // bank written reads back.
    void setName(std::string_view name) override;

    bool isReadOnly() const override { return false; }
    std::filesystem::path getExtension() const override { return s_extension; }
    bool isWriteProtected() const override { return _bWriteProtected; }
    std::string canSave() const override;
    std::string getTypeName() const override { return s_typeName; }
    // Patches that cannot be written as they are (edited, or not native) are written in their
    // baked native form, which replaces them in the bank once the file is written.
    void write(std::ostream& os) override;

private:
    void read(std::istream& is, std::uintmax_t fileSize, const std::string& fileName, bool bHonourLocks,
              const StopCheck& shouldStop);
    void commitWrite() override;
    void discardWrite() override { _baked.clear(); }

    bool _bWriteProtected = false;
    // The file holds more entries than were read: saving would drop the rest.
    bool _bCut = false;
    // The baked form written for each child that could not be written as it is; none for the others.
    std::vector<std::unique_ptr<PatchBase>> _baked;
};

}  // namespace Patch
