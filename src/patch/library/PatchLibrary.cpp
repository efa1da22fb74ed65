/*
 * Sorts files by extension and turns a recognised one into a library node. Scans reach it through
 * the base class: getFileTypeFlags asks getFileTypeCode, and makeNode calls openFile. Both test
 * the same extensions, so a type added to one must be added to the other.
 */
#include "patch/library/PatchLibrary.h"

#include "patch/model/Bank.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/sysex/SysExBank.h"

namespace fs = std::filesystem;

namespace Patch {

namespace {

bool isSysExExtension(const fs::path& extension)
{
    const auto& text = extension.native();
    static const char s_sysEx[] = ".syx";
    // Four characters, dot included; this check keeps the loop inside both strings.
    if (text.size() != 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        auto c = text[i];
        // Folds ASCII capitals only, so ".SYX" matches; the bank and patch extensions are compared
        // exactly.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<decltype(c)>(c - 'A' + 'a');
        if (c != static_cast<decltype(c)>(s_sysEx[i]))
            return false;
    }
    return true;
}

}  // namespace

PatchLibrary::~PatchLibrary()
{
    // The worker calls this class's overrides, which can no longer be reached once the base
    // destructor runs.
    stopWorker();
}

int PatchLibrary::getFileTypeCode(const fs::path& extension) const
{
    if (extension == fs::path(Bank::s_extension))
        return BankType;
    if (extension == fs::path(Patch::s_extension))
        return PatchType;
    if (isSysExExtension(extension))
        return SysExType;
    return UnknownType;
}

fs::path PatchLibrary::getPatchExtension() const
{
    return Patch::s_extension;
}

std::unique_ptr<LibraryNode> PatchLibrary::openFile(const fs::path& path, bool bInRootFolder)
{
    const fs::path extension = path.extension();
    if (extension == fs::path(Bank::s_extension)) {
        try {
            // A long file is given up half-way when the library closes.
            return std::make_unique<Bank>(path, bInRootFolder, [this] { return !keepScanning(); });
        } catch (const ReadStopped&) {
            // A stopped read gives no node, like an unknown type; other exceptions go on to the
            // caller.
            return nullptr;
        }
    }
    if (extension == fs::path(Patch::s_extension))
        return std::make_unique<Patch>(path, false);
    if (isSysExExtension(extension))
        return detectSysExFile(path);
    return nullptr;
}

std::unique_ptr<Bank> PatchLibrary::newBank() const
{
    return std::make_unique<Bank>("New bank");
}

std::unique_ptr<LibraryNode> PatchLibrary::makeNewBank() const
{
    return newBank();
}

}  // namespace Patch
