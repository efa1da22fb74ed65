#include "patch/model/Patch.h"

#include "Parameters/LoadContext.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/model/BakePatch.h"
#include "patch/model/LineReader.h"
#include "patch/model/PatchException.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace Patch {

namespace {

constexpr const char* s_initName = "Init";

std::string writeTree(const GroupParamT& tree, bool bWithLocks)
{
    std::ostringstream os;
    tree.writeText(os, bWithLocks);
    return std::move(os).str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Part

Part::Part(const Synth::PartParams& part, std::string name, bool bWithLocks)
    : _storedName(std::move(name)), _text(writeTree(part, bWithLocks)), _version(s_currentVersion)
{}

Part::Part(std::string name, std::string text, std::uint32_t version)
    : _storedName(std::move(name)), _text(std::move(text)), _version(version)
{}

void Part::commitName()
{
    _storedName = getName();
    // The text holds the name, never the edits: a part with edits keeps its mark.
    if (getEdits().empty())
        clearEdited();
}

void Part::applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const
{
    if (_text.empty())
        throw PatchException(_storedName);
    std::istringstream is(_text);
    LoadContext lc(&context, static_cast<int>(_version));
    bool bRead = false;
    try {
        bRead = part.readText(is, lc);
    } catch (const std::exception& e) {
        // An old text that lacks a key it must hold, or any other failure of the reader.
        throw PatchException(_storedName + " (" + e.what() + ")");
    }
    if (!bRead)
        throw PatchException(_storedName + " (not a part's text)");
}

std::unique_ptr<Part> readPartRecord(std::istream& is, bool* pComplete)
{
    bool bComplete = false;
    if (pComplete == nullptr)
        pComplete = &bComplete;
    *pComplete = false;
    std::string line;
    if (!readLine(is, line) || !startsWith(line, "Part="))
        return nullptr;
    std::string name = line.substr(5);
    if (!readLine(is, line) || !startsWith(line, "Type="))
        return nullptr;
    const std::uint32_t type = leadingNumber(std::string_view(line).substr(5));
    if (!readLine(is, line) || !startsWith(line, "Ver="))
        return nullptr;
    const std::uint32_t version = leadingNumber(std::string_view(line).substr(4));
    // A size line that ends the text was cut: its number may have lost digits.
    if (!readLine(is, line) || !startsWith(line, "Size=") || is.eof())
        return nullptr;
    const std::uint32_t size = leadingNumber(std::string_view(line).substr(5));
    if (type != 0) {
        // A whole record, of a kind this reader does not hold.
        *pComplete = true;
        return nullptr;
    }
    std::string text;
    if (!readExactly(is, size, text))
        return nullptr;
    *pComplete = true;
    return std::make_unique<Part>(std::move(name), std::move(text), version);
}

// ---------------------------------------------------------------------------------------------
// Patch

Patch::Patch(const Synth::SynthParams& synth, const PatchBase& namesFrom, bool bNew, bool bWithLocks)
    : _storedName(namesFrom.getName()), _version(s_currentVersion), _synthBlock(writeTree(synth, bWithLocks)),
      _bBodyRead(true), _bNew(bNew)
{
    const int count = synth.getPartCount();
    for (int i = 0; i < count; ++i) {
        const Synth::PartParams* pPart = synth.getPart(i);
        std::string name = i < namesFrom.getPartCount() ? namesFrom.getPart(i).getName() : s_initName;
        parts().push_back(std::make_unique<Part>(*pPart, std::move(name), bWithLocks));
    }
    _text = generateText();
}

Patch::Patch(const fs::path& path, bool bReadFully)
{
    std::ifstream is(path, std::ios::in | std::ios::binary);
    std::string line;
    if (!is.is_open())
        throw PatchException(systemNarrowFromPath(path.filename()) + ": the file cannot be opened");
    if (!readLine(is, line) || !startsWith(line, "Patch="))
        throw PatchException(
            systemNarrowFromPath(path.filename()) +
            ": a patch file begins with a \"Patch=\" line of at most 49 characters naming the patch");
    _storedName = line.substr(6);
    setPath(path);
    if (bReadFully)
        ensureLoaded();
}

Patch::Patch(std::string name, std::string text, bool bLocked)
    : _storedName(std::move(name)), _text(std::move(text))
{
    const std::string prefix = "Patch=" + _storedName;
    if (_text.size() <= prefix.size() || _text.compare(0, prefix.size(), prefix) != 0)
        throw PatchException(_storedName + ": its text does not begin with \"" + prefix + "\"");
    setLocked(bLocked);
}

Patch::Patch(FromHostChunk, std::string text) : _text(std::move(text)), _bFromHost(true)
{
    readBody();
}

Patch::Patch(const Patch& other)
    : PatchBase(other), _storedName(other._storedName), _version(other._version), _text(other._text),
      _synthBlock(other._synthBlock), _damage(other._damage), _diskStamp(other._diskStamp),
      _bBodyRead(other.isBodyRead()), _bNew(other._bNew)
{}

std::unique_ptr<PatchBase> Patch::clone()
{
    std::unique_ptr<Patch> pCopy(new Patch(*this));
    pCopy->ensureLoaded();
    return pCopy;
}

std::string Patch::getText()
{
    if (!_text.empty() && !hasUnsavedChanges())
        return _text;
    ensureLoaded();
    const bool bChanged = hasUnsavedChanges();
    commitText(generateText(), bChanged);
    return _text;
}

bool Patch::canWriteAsIs() const
{
    // A text of the first layout is written again only as it is: once it changed, it is baked into
    // the current layout.
    if (hasUnsavedChanges() && (!_bBodyRead || _version < s_firstRecordVersion))
        return false;
    return PatchBase::canWriteAsIs();
}

void Patch::commitText(std::string text, bool bChanged)
{
    _text = std::move(text);
    if (!bChanged)
        return;
    // The text holds the names and the parts, never the edits: a patch with edits keeps its mark.
    setModified(!getEdits().empty());
    _storedName = getName();
    clearPendingName();
    for (auto& pPart : parts())
        if (pPart->hasUnsavedChanges())
            pPart->commitName();
}

std::string Patch::generateText() const
{
    // Numbers as text, whatever the stream's locale.
    std::ostringstream os;
    os << "Patch=" << getName() << "\nVer=" << std::to_string(_version)
       << "\nParts=" << std::to_string(parts().size()) << '\n'
       << _synthBlock;
    for (const auto& pPart : parts())
        pPart->writeRecord(os);
    return std::move(os).str();
}

std::string Patch::getStatusMarks() const
{
    const bool bUnsaved = hasUnsavedChanges();
    if (!bUnsaved && !_bNew)
        return {};
    std::string marks = " ";
    if (_bNew)
        marks += '+';
    if (bUnsaved)
        marks += '*';
    return marks;
}

void Patch::reparse()
{
    readBody();
}

Patch::Header Patch::readHeader(std::istream& is)
{
    Header header;
    std::string line;
    if (!readLine(is, line, &header.length) || !startsWith(line, "Patch=")) {
        header.length = 0;
        return header;
    }
    // A body read on demand finds the name and version the scan already took; other threads may be
    // reading them (the host's program names), so only a text that really differs writes them.
    const auto keep = [](auto& field, auto value) {
        if (field != value)
            field = std::move(value);
    };
    keep(_storedName, line.substr(6));
    header.partCount = 1;
    if (is.peek() != 'V' || !readLine(is, line, &header.length) || !startsWith(line, "Ver=")) {
        keep(_version, std::uint32_t{0});
        return header;
    }
    keep(_version, static_cast<std::uint32_t>(leadingNumber(std::string_view(line).substr(4))));
    if (is.peek() != 'P' || !readLine(is, line, &header.length))
        return header;
    if (startsWith(line, "Parts="))
        header.partCount = leadingNumber(std::string_view(line).substr(6));
    return header;
}

void Patch::readBody()
{
    std::lock_guard<std::recursive_mutex> lock(_bodyMutex);
    parseBody();
    _bBodyRead.store(true, std::memory_order_release);
}

void Patch::parseBody()
{
    parts().clear();
    _synthBlock.clear();
    _damage.clear();
    std::istringstream is(_text);
    const Header header = readHeader(is);

    if (_version < s_firstRecordVersion) {
        // The first layout: one line of patch settings, then the one part's text up to the end.
        is.clear();
        is.seekg(static_cast<std::streamoff>(header.length));
        std::string line;
        std::size_t taken = 0;
        if (!readLine(is, line, &taken)) {
            _damage = "no settings line";
            return;
        }
        _synthBlock = line + '\n';
        const std::size_t partStart = std::min(header.length + taken, _text.size());
        if (partStart == _text.size()) {
            _damage = "no part text";
            return;
        }
        parts().push_back(std::make_unique<Part>(_storedName, _text.substr(partStart), _version));
        return;
    }

    // The Synth block runs up to the first record.
    std::string line;
    std::size_t recordStart = 0;
    bool bFound = false;
    for (;;) {
        const std::streamoff at = is.tellg();
        if (!readLine(is, line))
            break;
        if (startsWith(line, "Part=")) {
            recordStart = static_cast<std::size_t>(at);
            bFound = true;
            break;
        }
    }
    if (!bFound) {
        _damage = "no part record";
        return;
    }
    _synthBlock.assign(_text, header.length, recordStart - header.length);
    if (header.partCount == 0 || header.partCount > static_cast<std::uint32_t>(s_maxParts)) {
        _damage = std::to_string(header.partCount) + " parts";
        return;
    }
    is.clear();
    is.seekg(static_cast<std::streamoff>(recordStart));
    const std::string count = std::to_string(header.partCount);
    for (std::uint32_t i = 0; i < header.partCount; ++i) {
        bool bComplete = false;
        std::unique_ptr<Part> pPart = readPartRecord(is, &bComplete);
        if (pPart == nullptr) {
            _damage = "part record " + std::to_string(i + 1) + " of " + count +
                      (bComplete ? " is of another type" : " is missing or cut short");
            parts().clear();
            return;
        }
        parts().push_back(std::move(pPart));
    }
}

void Patch::ensureLoaded()
{
    std::lock_guard<std::recursive_mutex> lock(_bodyMutex);
    if (_text.empty() && !getPath().empty()) {
        const fs::path path = getPath();
        // Taken before reading: a file written while it is read counts as changed.
        _diskStamp = stampOf(path);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        std::ifstream is(path, std::ios::in | std::ios::binary);
        if (ec || !is.is_open())
            throw PatchException(detailName() + " (" + (ec ? ec.message() : "it cannot be opened") + ")");
        _text.resize(static_cast<std::size_t>(size));
        is.read(_text.data(), static_cast<std::streamsize>(size));
        _text.resize(static_cast<std::size_t>(std::max<std::streamsize>(is.gcount(), 0)));
        _bBodyRead.store(false, std::memory_order_relaxed);
    }
    if (!_bBodyRead.load(std::memory_order_relaxed))
        readBody();
}

void Patch::readPartsOnDemand() const
{
    // The parts wait in the stored form (a bank entry's text, a patch file read by its name only)
    // until something asks for them; reading them changes no observable state, so even a const
    // question may read them. Patches are never made const objects.
    if (_bBodyRead.load(std::memory_order_acquire))
        return;
    try {
        const_cast<Patch*>(this)->ensureLoaded();
    } catch (const PatchException&) {
        // A file that cannot be read has no parts to show; loading the patch says why.
    }
}

std::string Patch::detailName() const
{
    return getPath().empty() ? _storedName : systemNarrowFromPath(getPath().filename());
}

void Patch::apply(Synth::SynthParams& synth, const ParamChangeContext& context)
{
    ensureLoaded();
    if (!_damage.empty())
        throw PatchException(detailName() + " (" + _damage + ")");
    if (parts().empty())
        throw PatchException(detailName());
    if (_synthBlock.empty())
        return;
    std::istringstream is(_synthBlock);
    LoadContext lc(&context, static_cast<int>(_version));
    bool bRead = false;
    try {
        bRead = synth.readText(is, lc);
    } catch (const std::exception& e) {
        throw PatchException(detailName() + " (" + e.what() + ")");
    }
    if (!bRead && _version >= s_firstRecordVersion)
        throw PatchException(detailName() + " (no patch settings)");
}

FileWriteResult Patch::save(FileWriter& writer)
{
    // The text as getText would give it, committed only once the file holds it: a failed save
    // keeps every mark.
    const bool bRegenerate = _text.empty() || hasUnsavedChanges();
    try {
        if (bRegenerate)
            ensureLoaded();
        if (bRegenerate && _version < s_firstRecordVersion)
            return saveBaked(writer);
    } catch (const PatchException& e) {
        return {e.what()};
    }
    const bool bChanged = hasUnsavedChanges();
    std::string text = bRegenerate ? generateText() : _text;
    FileWriteResult result = replaceFileSafely(getPath(), text, writer, &_diskStamp);
    if (!result)
        return result;
    commitText(std::move(text), bChanged);
    _bNew = false;
    return result;
}

FileWriteResult Patch::saveBaked(FileWriter& writer)
{
    // The first layout holds one part and no record: a changed patch of it is written in the
    // current layout, from the values it gives with its edits, which the file then holds too.
    std::unique_ptr<Patch> pBaked = bakePatch(*this);
    pBaked->setPath(getPath());
    pBaked->_diskStamp = _diskStamp;
    FileWriteResult result = pBaked->save(writer);
    if (!result)
        return result;
    replaceContent(*pBaked);
    _bNew = false;
    return result;
}

void Patch::replaceContent(Patch& source)
{
    if (&source == this) {
        _storedName = getName();
        setModified(false);
        return;
    }
    parts() = std::move(source.parts());
    _text = std::move(source._text);
    _synthBlock = std::move(source._synthBlock);
    _version = source._version;
    _damage = std::move(source._damage);
    _bBodyRead.store(source.isBodyRead(), std::memory_order_release);
    _diskStamp = source._diskStamp;
    setModified(source.isModified());
    takeEdits(source.getEdits());
    _storedName = std::move(source._storedName);
    if (getPath().empty())
        setPath(source.getPath());
    clearPendingName();
}

}  // namespace Patch
