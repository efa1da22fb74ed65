#pragma once

#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Patch {

// A member of the patch library's tree: a folder, a file holding patches (a bank), a patch or a
// part. The library's list models read the tree only through this interface. A node owns nothing
// through it; each concrete kind owns its own children.
class LibraryNode
{
public:
    enum Kind : int
    {
        Folder = 0,
        File = 1,
        PatchKind = 2,
        PartKind = 3,
    };

    // The icon a list shows, which also orders a folder's children.
    enum Icon : int
    {
        InitOrPart = 0,
        WriteProtectedBank = 1,
        MountedFolder = 2,
        OtherFolder = 3,
        ModifiableBank = 4,
        ReadOnlyBank = 5,
        NativePatch = 6,
        SysExVoice = 7,
    };

    virtual ~LibraryNode() = default;

    virtual int getKind() const = 0;
    virtual int getIconIndex() const = 0;
    // The node's own file or folder; empty when it has none.
    virtual std::filesystem::path getPath() const = 0;
    // Column > 0: the type or decoration text; column 0: the name; column < 0: the name with the
    // kind's prefix where the kind has one.
    virtual std::string getDisplayName(int column, bool bWithLabel) const = 0;
    // " " followed by "+" (never saved) and/or "*" (unsaved changes), or empty.
    virtual std::string getStatusMarks() const = 0;
    // False only for a folder whose listing is still open.
    virtual bool isReady() const = 0;
    virtual bool hasUnsavedChanges() const = 0;
    // Patches at or below the node.
    virtual int getPatchCount() const = 0;
    virtual int getChildCount() const = 0;
    // 0 <= index < getChildCount.
    virtual LibraryNode* getChild(int index) = 0;
    virtual const LibraryNode* getChildConst(int index) const = 0;
    // The index of the next child after `pAfter` whose name begins with `letter` (either case),
    // searched with wrap-around; -1 when none or when the kind does not support it.
    virtual int findNextByInitial(const LibraryNode* pAfter, char letter) const = 0;

    // Tells apart nodes that nothing else orders (two patches of one name without files): the
    // order they were made in, so such siblings keep their order on every platform.
    std::uint64_t getSerial() const { return _serial; }

protected:
    LibraryNode() : _serial(nextSerial()) {}

    // The search behind findNextByInitial for the kinds with children: the first of `count` names
    // after index `after`, with wrap-around, that begins with `letter` in either case; -1 when none.
    template <typename NameAt>
    static int nextIndexByInitial(int count, int after, char letter, const NameAt& nameAt)
    {
        const auto lowered = [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        };
        const char wanted = lowered(letter);
        for (int k = 1; k <= count; ++k) {
            const int i = (after + k) % count;
            const std::string name = nameAt(i);
            if (!name.empty() && lowered(name.front()) == wanted)
                return i;
        }
        return -1;
    }

    // A copy is a node of its own.
    LibraryNode(const LibraryNode&) : _serial(nextSerial()) {}
    LibraryNode& operator=(const LibraryNode&) { return *this; }

private:
    static std::uint64_t nextSerial()
    {
        static std::atomic<std::uint64_t> s_next{0};
        return s_next.fetch_add(1, std::memory_order_relaxed);
    }

    std::uint64_t _serial;
};

}  // namespace Patch
