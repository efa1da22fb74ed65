#include "patch/sysex/SysExBank.h"

#include "patch/disk/PatchLog.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/sysex/SysExPatch.h"

namespace Patch {

SysExBank::SysExBank(const std::filesystem::path& path, SysExBytes bytes, SysExKind kind)
    : FileNode(path, true), _bytes(std::move(bytes))
{
    setStoredName(systemNarrowFromPath(path.stem()));
    for (auto& pVoice : makeBankVoices(kind, _bytes))
        children().push_back(std::move(pVoice));
    countChildren();
}

std::unique_ptr<LibraryNode> detectSysExFile(const std::filesystem::path& path)
{
    // A file refused is named in the log with the reason, as it is left out of the library.
    const auto refuse = [&path](const std::string& why) {
        PatchLog::line("System Exclusive file " + systemNarrowFromPath(path.filename()) +
                       ": not read: " + why);
        return nullptr;
    };
    std::string whyNot;
    std::optional<SysExBytes> bytes = readSysExFile(path, &whyNot);
    if (!bytes)
        return refuse(whyNot);
    // A byte that cannot travel in a System Exclusive message is read as the receiver reads it:
    // the voice keeps its place, and the log says which file held it.
    if (const std::size_t masked = maskDataToSevenBits(*bytes); masked > 0)
        PatchLog::line("System Exclusive file " + systemNarrowFromPath(path.filename()) + ": " +
                       std::to_string(masked) + (masked == 1 ? " data byte was" : " data bytes were") +
                       " above 0x7F; read with 7 bits");
    const SysExKind kind = classifySysEx(*bytes);
    switch (kind) {
    case SysExKind::Bank6Op:
        return std::make_unique<SysExBank6Op>(path, std::move(*bytes));
    case SysExKind::Bank4Op:
        return std::make_unique<SysExBank4Op>(path, std::move(*bytes));
    case SysExKind::None:
        return refuse(whyNoKnownDump(*bytes));
    default:
        return makeSingleVoice(kind, path, std::move(*bytes));
    }
}

}  // namespace Patch
