#include "patch/model/Bank.h"

#include "patch/disk/PatchLog.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/disk/SystemReason.h"
#include "patch/model/BakePatch.h"
#include "patch/model/LineReader.h"
#include "patch/model/NameLine.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/model/Utf8Prefix.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace Patch {

namespace {

// What a header line may hold when written: at most 49 bytes, cut between characters, and no line
// feed. A name as read keeps its other characters, so that its entry still matches the name line
// of its patch's text; new names come in through nameLine.
std::string headerLine(std::string_view text)
{
    std::string line(utf8Prefix(text, s_maxLineLength));
    for (char& c : line)
        if (c == '\n' || c == '\0')
            c = ' ';
    return line;
}

struct Entry
{
    std::string name;
    std::uint32_t size;
};

// Why a bank entry's text does not belong to its name: the text must begin with "Patch=" and the
// entry's own name. Empty when it does.
std::string entryNameMismatch(const std::string& name, const std::string& text)
{
    const std::string prefix = "Patch=" + name;
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
        return {};
    const std::string firstLine = text.substr(0, std::min(text.find('\n'), std::size_t{60}));
    return "its text begins with \"" + firstLine + "\", not \"" + prefix +
           "\" (an entry's name must equal its text's \"Patch=\" line)";
}

// The text of a bank that the system would not let be read, with its reason.
std::string unreadable(const std::string& fileName, const std::string& reason)
{
    return "Bank " + fileName + " could not be read" + (reason.empty() ? "" : ": " + reason) + ".";
}

// How many entries are read between two questions whether to stop.
constexpr std::uint32_t s_stopInterval = 64;

void checkStop(std::uint32_t i, const Bank::StopCheck& shouldStop)
{
    if (i % s_stopInterval == 0 && shouldStop && shouldStop())
        throw ReadStopped();
}

}  // namespace

Bank::Bank(const fs::path& path, bool bHonourLocks, const StopCheck& shouldStop) : FileNode(path, false)
{
    // Taken before reading: a file written while it is read counts as changed.
    setDiskStamp(stampOf(path));
    const std::string fileName = systemNarrowFromPath(path.filename());
    std::ifstream is(path, std::ios::in | std::ios::binary);
    if (!is.is_open())
        throw FileReadError(unreadable(fileName, whyNotReadable(path)));
    std::error_code ec;
    const std::uintmax_t fileSize = fs::file_size(path, ec);
    if (ec)
        throw FileReadError(unreadable(fileName, ec.message()));
    read(is, fileSize, fileName, bHonourLocks, shouldStop);
}

Bank::Bank(std::istream& is, std::uintmax_t size, const std::string& fileName, bool bHonourLocks,
           const StopCheck& shouldStop)
    : FileNode(fs::path(), false)
{
    read(is, size, fileName, bHonourLocks, shouldStop);
}

void Bank::read(std::istream& is, std::uintmax_t fileSize, const std::string& fileName, bool bHonourLocks,
                const StopCheck& shouldStop)
{
    std::string line;
    std::vector<Entry> entries;
    std::uint32_t count = 0;
    if (readLine(is, line, nullptr, false)) {
        setStoredName(line);
        std::string locked;
        const bool bLocked = readLine(is, locked, nullptr, false) && !locked.empty() && locked.front() == '1';
        setLocked(bLocked);
        _bWriteProtected = bLocked && bHonourLocks;
        if (readLine(is, line, nullptr, false))
            count = leadingNumber(line);
        // Each entry takes at least two header bytes, so no file holds more than half its size.
        for (std::uint32_t i = 0; i < count && i <= fileSize / 2 && i < s_maxEntries; ++i) {
            checkStop(i, shouldStop);
            Entry entry;
            if (!readLine(is, entry.name, nullptr, false) || !readLine(is, line, nullptr, false))
                break;
            entry.size = leadingNumber(line);
            entries.push_back(std::move(entry));
        }
        // The texts follow the whole header: the lines of the entries not read are passed over.
        if (entries.size() == s_maxEntries)
            for (std::uint32_t i = s_maxEntries; i < count && i <= fileSize / 2; ++i) {
                checkStop(i, shouldStop);
                if (!readLine(is, line, nullptr, false) || !readLine(is, line, nullptr, false))
                    break;
            }
        // Entries the header announces but does not hold are lost: saving writes the bank without them.
        if (entries.size() < count)
            setModified();
    }
    std::uint32_t unread = count - static_cast<std::uint32_t>(entries.size());
    std::string text;
    std::string firstFailure;
    std::uint32_t failures = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        checkStop(static_cast<std::uint32_t>(i), shouldStop);
        Entry& entry = entries[i];
        try {
            // Which entry and which rule, so that a bank made by hand can be mended.
            const std::string which = "entry " + std::to_string(i + 1) + " of " +
                                      std::to_string(entries.size()) + " \"" + entry.name + "\"";
            if (!readExactly(is, entry.size, text))
                throw PatchException(which + ": its text is cut short (the header announces " +
                                     std::to_string(entry.size) + " bytes)");
            const std::string mismatch = entryNameMismatch(entry.name, text);
            if (!mismatch.empty())
                throw PatchException(which + ": " + mismatch);
            addChild(std::make_unique<Patch>(std::move(entry.name), std::move(text), isLocked()));
        } catch (const std::exception& e) {
            if (failures++ == 0)
                firstFailure = e.what();
            setModified();
            ++unread;
        }
    }
    // Saving would drop the entries not read: the bank is locked against it.
    _bCut = count > s_maxEntries && entries.size() == s_maxEntries;
    if (_bCut)
        setLocked(true);
    // One line for the file, however many of its entries failed.
    const std::string cut = "entries beyond the first " + std::to_string(s_maxEntries) + " not read";
    if (failures > 0 || _bCut) {
        std::string line = failures > 0 ? firstFailure : "Bank too long: " + cut;
        if (failures > 1)
            line += " (and " + std::to_string(failures - 1) + " more entries unreadable)";
        if (failures > 0 && _bCut)
            line += " (" + cut + ')';
        PatchLog::line(line + "\t in Bank: " + fileName);
    }
    // A read that failed is no sign of what the file holds: the bank is not shown in part, where
    // saving it would lose the rest.
    if (is.bad())
        throw FileReadError(unreadable(fileName, "reading it failed part way"));
    if (getChildCount() == 0)
        throw PatchException("Bank " + fileName + " is totally corrupt and no patches could be read." +
                             (entries.empty()
                                  ? " Its header lists no entry: the name, \"0\" or \"1\" (locked), the "
                                    "number of patches, then a name and a size line per patch."
                                  : " The first entry's reason is logged before this line."));
    if (getChildCount() == static_cast<int>(entries.size()) && entries.size() == count)
        clearModified();
    if (unread > 0)
        keepOriginalOnSave(std::to_string(unread) + " of the " + std::to_string(std::max(count, unread)) +
                           " patches it announces could not be read");
}

Bank::Bank(std::string name) : FileNode(nameLine(name, s_maxLineLength), false) {}

void Bank::setName(std::string_view name)
{
    FileNode::setName(nameLine(name, s_maxLineLength));
}

std::string Bank::canSave() const
{
    if (_bCut)
        return "Bank holds more patches than were read; saving it would lose them";
    if (isLocked())
        return "Bank is locked and can't be modified";
    if (getChildCount() == 0)
        return "Bank holds no patches and can't be saved";
    return hasUnsavedChanges() ? std::string() : "No changes to save";
}

void Bank::write(std::ostream& os)
{
    const auto& patches = children();
    _baked.clear();
    _baked.resize(patches.size());
    os << headerLine(getName()) << '\n'
       << (isLocked() ? '1' : '0') << '\n'
       << std::to_string(patches.size()) << '\n';
    std::vector<std::string> texts;
    texts.reserve(patches.size());
    for (std::size_t i = 0; i < patches.size(); ++i) {
        PatchBase& patch = *patches[i];
        // A changed patch is read whole first: its layout decides whether it is written baked.
        if (patch.hasUnsavedChanges())
            patch.ensureLoaded();
        if (!patch.canWriteAsIs())
            _baked[i] = bakePatch(patch);
        // A renamed or restructured patch is written from a copy, so that its own marks stay until
        // the file holds the new text.
        if (_baked[i] != nullptr)
            texts.push_back(_baked[i]->getText());
        else if (patch.hasUnsavedChanges())
            texts.push_back(patch.clone()->getText());
        else
            texts.push_back(patch.getText());
        os << headerLine(patch.getName()) << '\n' << std::to_string(texts.back().size()) << '\n';
    }
    for (const std::string& text : texts)
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Bank::commitWrite()
{
    auto& patches = children();
    for (std::size_t i = 0; i < patches.size(); ++i) {
        if (i < _baked.size() && _baked[i] != nullptr)
            patches[i] = std::move(_baked[i]);
        else
            patches[i]->getText();
    }
    _baked.clear();
}

}  // namespace Patch
