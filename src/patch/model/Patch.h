#pragma once

#include "patch/disk/SafeFileWrite.h"
#include "patch/model/PatchBase.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Patch {

// A native part: the text block of one "Part" parameter tree, its name and the format version it
// was written with.
class Part final : public PartBase
{
public:
    static constexpr std::uint32_t s_currentVersion = 8;

    // From a synth part: its tree's text, with "!" after locked values when asked.
    Part(const Synth::PartParams& part, std::string name, bool bWithLocks);
    // From a part record.
    Part(std::string name, std::string text, std::uint32_t version);

    std::unique_ptr<PartBase> clone() const override { return std::make_unique<Part>(*this); }
    std::uint32_t getVersion() const override { return _version; }
    int getType() const override { return 0; }
    std::string getText() const override { return _text; }
    void commitName() override;
    bool isNative() const override { return true; }
    std::string getStoredName() const override { return _storedName; }
    // An empty text, or one that is not a part tree's text, raises PatchException.
    void applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const override;

private:
    std::string _storedName;
    std::string _text;
    std::uint32_t _version;
};

// Reads one part record ("Part=", "Type=", "Ver=", "Size=" and that many bytes) at the stream's
// position. No part when the "Part=" line is missing, a key line is missing, the type is not
// native, or the text is shorter than its size; then `bComplete` tells whether the record itself
// was whole (a record of another type is whole, a cut-short one is not).
std::unique_ptr<Part> readPartRecord(std::istream& is, bool* pComplete = nullptr);

// A native patch: the patch text ("Patch=" name, "Ver=", "Parts=", the Synth block, one record per
// part) it was read from, or the state of a synth it was made from. The text is both the stored
// form and, after getText, the cached form of the patch as it now stands.
//
// A text is read whole or not at all: a record cut short or of another type, fewer records than
// the header counts, no record or more than four, and a text that is not a part tree's text make
// the patch damaged; it then has no parts and applying it raises PatchException naming the damage.
class Patch : public PatchBase
{
public:
    static constexpr std::uint32_t s_currentVersion = 8;
    // Texts of versions before this one have the first layout: one settings line, then the one
    // part's text, and no part record.
    static constexpr std::uint32_t s_firstRecordVersion = 3;
    static constexpr const char* s_extension = ".svp";

    // Tags for the two ways of making a patch from a text alone.
    struct FromHostChunk
    {
    };

    // From a synth: its Synth tree's text and a part of each of its parts, named after the parts
    // of `namesFrom` (parts it lacks are named "Init").
    Patch(const Synth::SynthParams& synth, const PatchBase& namesFrom, bool bNew, bool bWithLocks);
    // From a patch file: only its name is read unless bReadFully; PatchException naming the file
    // when its first line is not a "Patch=" line.
    Patch(const std::filesystem::path& path, bool bReadFully);
    // From a bank entry, whose text must begin with "Patch=" and the entry's own name.
    Patch(std::string name, std::string text, bool bLocked);
    // From the host's chunk, read at once; whatever follows the last record is left unread.
    Patch(FromHostChunk, std::string text);

    std::unique_ptr<PatchBase> clone() override;
    std::uint32_t getVersion() const override { return _version; }
    // The stored text while nothing changed; else the text generated anew, which becomes the
    // stored text and commits the names.
    std::string getText() override;
    std::filesystem::path getExtension() const override { return s_extension; }
    std::string getStatusMarks() const override;
    // A body never read holds no change (and is not looked at while another thread may be reading
    // it); once read, the flag has published its text and parts.
    bool hasUnsavedChanges() const override { return isBodyRead() && PatchBase::hasUnsavedChanges(); }
    bool isNative() const override { return true; }
    bool isFromHost() const override { return _bFromHost; }
    bool hasText() const override { return !_text.empty(); }
    std::string getStoredName() const override { return _storedName; }
    // Besides the rules of every patch: a changed patch whose body was not read, or whose text has
    // the first layout, is written baked.
    bool canWriteAsIs() const override;
    void reparse() override;
    void apply(Synth::SynthParams& synth, const ParamChangeContext& context) override;

    // Reads the patch file when there is no text yet, then the body unless it was read; a file
    // that cannot be read raises PatchException naming it.
    void ensureLoaded() override;
    // Writes the patch text to the patch's file, replacing it only once the new text is written
    // whole; a failed save changes neither the file nor the patch. A save clears the marks of what
    // it wrote (the name, the parts) and keeps those of edits, which the text does not hold; a
    // changed patch of the first layout is saved baked, edits and all. Refused when the file
    // changed on disk since it was read.
    FileWriteResult save(FileWriter& writer = FileWriter::system());
    // Takes over another patch's content (the saved form of this one), which is left empty; the
    // flags of this patch stay. With itself, only commits the name.
    void replaceContent(Patch& source);

    bool isNew() const { return _bNew; }
    // The patch's content is in its file now (written through a copy): it is new no more.
    void markWritten() { _bNew = false; }
    // Its file holds an older form of the patch (it changed while the file was written): it
    // counts as changed until saved again.
    void markUnsaved() { setModified(true); }
    bool isBodyRead() const { return _bBodyRead.load(std::memory_order_acquire); }
    const std::string& getSynthBlock() const { return _synthBlock; }
    // What makes the text unreadable; empty when it reads.
    const std::string& getDamage() const { return _damage; }
    // The file as it was read (or last written); a save to another file starts from the stamp of
    // the file it replaces.
    const FileStamp& getDiskStamp() const { return _diskStamp; }
    void setDiskStamp(const FileStamp& stamp) { _diskStamp = stamp; }

    struct Header
    {
        std::size_t length = 0;
        std::uint32_t partCount = 0;
    };
    // Reads the header lines at the stream's position, setting the stored name and version.
    Header readHeader(std::istream& is);

protected:
    Patch(const Patch& other);
    void readPartsOnDemand() const override;
    // The file name, or the stored name for a patch without a file.
    std::string detailName() const;

private:
    // Reads the parts from the text; the body counts as read once they are all in place.
    void readBody();
    void parseBody();
    std::string generateText() const;
    FileWriteResult saveBaked(FileWriter& writer);
    // The text becomes the stored one; after a change the names are committed and the patch is
    // clean again (its edits stay, so that applying it again restores them).
    void commitText(std::string text, bool bChanged);

    std::string _storedName;
    std::uint32_t _version = 0;
    std::string _text;
    std::string _synthBlock;
    std::string _damage;
    FileStamp _diskStamp;
    // The first read of the body may come from any thread that asks for the parts (the editor's
    // lists on the GUI thread, a host thread's load): it is made under this mutex, and the flag
    // publishes the parts it read to the threads that find it set. Recursive: a load re-enters.
    mutable std::recursive_mutex _bodyMutex;
    std::atomic<bool> _bBodyRead{false};
    bool _bFromHost = false;
    bool _bNew = false;
};

}  // namespace Patch
