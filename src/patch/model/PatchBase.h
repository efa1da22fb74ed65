#pragma once

#include "patch/model/LibraryNode.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct ParamChangeContext;

namespace Synth {
class PartParams;
class SynthParams;
}  // namespace Synth

namespace Patch {

// What every part of a patch is, whatever its kind (native text, System Exclusive voice, init
// part): a name that can be renamed before it is saved, and the parameter edits made while its
// patch was current. A part holds stored data only, never live values: applying it reads its stored
// form into a part's parameter tree and then replays the edits, so unsaved edits survive switching
// to another patch and back.
//
// Threads: a part is changed on the thread that owns the patch state (normally the host's GUI
// thread); edits made on other threads reach it through the patch state's edit recorder.
class PartBase : public LibraryNode
{
public:
    // Position in the part's flat parameter array (its offset in the part's block of host
    // parameters) to the normalised value.
    using Edits = std::map<std::int16_t, float>;
    static constexpr std::size_t s_maxNameLength = 24;

    virtual std::unique_ptr<PartBase> clone() const = 0;
    virtual std::uint32_t getVersion() const = 0;
    // 0 native, 1 six-operator voice, 2 four-operator voice.
    virtual int getType() const = 0;
    virtual std::string getText() const = 0;
    // The pending name becomes the stored name and the part counts as unedited, unless it holds
    // edits (which no text holds).
    virtual void commitName() = 0;
    void setName(std::string_view name);
    // The pending name when there is one, else the stored name.
    std::string getName() const;
    std::string getNameWithMarks() const { return getName() + getStatusMarks(); }
    bool canWriteAsIs() const { return _edits.empty() && isNative(); }
    virtual bool isNative() const = 0;
    // "Part=" name, "Type=", "Ver=", "Size=" and the text.
    void writeRecord(std::ostream& os) const;
    // applyToPart, then the edits in ascending index order.
    void applyWithEdits(Synth::PartParams& part, const ParamChangeContext& context) const;
    void revert();
    void markEdited(std::int16_t index, float value);
    virtual std::string getStoredName() const = 0;
    // Reads the stored form into the part's tree; PatchException when it cannot be read.
    virtual void applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const = 0;

    const Edits& getEdits() const { return _edits; }

    // LibraryNode.
    int getKind() const override { return PartKind; }
    int getIconIndex() const override { return InitOrPart; }
    std::filesystem::path getPath() const override { return {}; }
    std::string getDisplayName(int column, bool bWithLabel) const override;
    std::string getStatusMarks() const override { return hasUnsavedChanges() ? " *" : ""; }
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override;
    int getPatchCount() const override { return 0; }
    int getChildCount() const override { return 0; }
    LibraryNode* getChild(int) override { return nullptr; }
    const LibraryNode* getChildConst(int) const override { return nullptr; }
    int findNextByInitial(const LibraryNode*, char) const override { return -1; }

protected:
    PartBase() = default;
    PartBase(const PartBase&) = default;
    PartBase& operator=(const PartBase&) = default;
    virtual void onRevert() {}
    // How many characters of a new name the kind keeps.
    virtual std::size_t getNameLimit() const { return s_maxNameLength; }
    void clearEdited() { _bEdited = false; }
    void clearPendingName() { _pendingName.clear(); }

private:
    std::string _pendingName;
    Edits _edits;
    bool _bEdited = false;
};

// What every patch is, whatever its kind (native text, init patch, System Exclusive voice): a name,
// the patch-level parameter edits, one to four parts it owns, and the flags the library shows. A
// patch object never holds live values; see PartBase.
//
// Threads: as PartBase.
class PatchBase : public LibraryNode
{
public:
    // Synth-level host index to the normalised value.
    using Edits = std::map<std::int16_t, float>;
    static constexpr int s_maxParts = 4;
    static constexpr std::size_t s_maxNameLength = 24;

    // The patch behind the node.
    virtual const PatchBase& asPatch() const { return *this; }
    virtual PatchBase& asPatch() { return *this; }
    // A patch equal to this one; kinds that hold no text clone into a native patch.
    virtual std::unique_ptr<PatchBase> clone() = 0;
    // Reads what the patch needs before its parts are counted or applied (a patch file opened by
    // its name only); nothing for the kinds held in memory.
    virtual void ensureLoaded() {}
    // Part i; std::out_of_range "invalid vector subscript" outside the list. The parts are counted,
    // read and edited only once they are read: every operation on them reads them first.
    PartBase& getPart(int index);
    const PartBase& getPart(int index) const;
    int getPartCount() const { return getChildCount(); }
    virtual std::uint32_t getVersion() const = 0;
    // The patch text; empty for kinds that have none.
    virtual std::string getText() = 0;
    void setPath(std::filesystem::path path) { _path = std::move(path); }
    // The patch-file extension; empty for kinds that are never saved as they are.
    virtual std::filesystem::path getExtension() const { return {}; }
    std::string getName() const;
    std::string getNameWithMarks() const { return getName() + getStatusMarks(); }
    // "[host]", "[cur]", the label when asked for, one "+" per part.
    virtual std::string getDecoration(bool bWithLabel) const;
    // At most 24 characters (fewer for some kinds); a one-part patch whose part is still "Init"
    // names its part too.
    void setName(std::string_view name);
    // Part 0 also names a patch that has no pending name.
    void setPartName(int index, std::string_view name);
    bool isLocked() const { return _bLocked; }
    void setLocked(bool bLocked) { _bLocked = bLocked; }
    virtual bool isNative() const = 0;
    virtual bool isFromHost() const { return false; }
    bool needsSave() const { return hasUnsavedChanges() || _path.empty(); }
    // Whether the patch's stored text is what a file needs: no edits, a native kind, every part
    // writable as it is.
    virtual bool canWriteAsIs() const;
    // Why there is nothing to save, asked when needsSave is false.
    std::string canSave() const { return "No changes to save"; }
    void setCurrent(bool bCurrent) { _bCurrent = bCurrent; }
    bool isCurrent() const { return _bCurrent; }

    // At most four parts: a part inserted into a full patch pushes the last one out, or is dropped
    // when it goes to the end.
    void insertPart(int index, std::unique_ptr<PartBase> pPart);
    void replacePart(int index, std::unique_ptr<PartBase> pPart);
    // Refused (false) for the only part.
    bool removePart(int index);
    // Moves the parts in `indices` as one block to `dropIndex`; does not count as a change.
    bool moveParts(int dropIndex, const std::set<int>& indices);

    // apply, then the patch-level edits in ascending index order.
    void applyWithEdits(Synth::SynthParams& synth, const ParamChangeContext& context);
    void revert();
    void markEdited(std::int16_t index, float value);
    virtual bool hasText() const = 0;
    virtual std::string getStoredName() const = 0;
    virtual std::string getDecorationLabel() const { return {}; }
    // Reads the parts again from the stored form, dropping what changed since.
    virtual void reparse() = 0;
    // Reads the patch-level stored form into the synth's tree; PatchException when the patch
    // cannot be applied.
    virtual void apply(Synth::SynthParams& synth, const ParamChangeContext& context) = 0;

    const Edits& getEdits() const { return _edits; }
    bool isModified() const { return _bModified; }
    const std::string& getPendingName() const { return _pendingName; }

    // LibraryNode.
    int getKind() const override { return PatchKind; }
    int getIconIndex() const override { return NativePatch; }
    std::filesystem::path getPath() const override { return _path; }
    std::string getDisplayName(int column, bool bWithLabel) const override;
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override;
    int getPatchCount() const override { return 1; }
    int getChildCount() const override;
    LibraryNode* getChild(int index) override { return &getPart(index); }
    const LibraryNode* getChildConst(int index) const override { return &getPart(index); }
    int findNextByInitial(const LibraryNode*, char) const override { return -1; }

protected:
    PatchBase() = default;
    // Copies every field but the parts and the locked and current flags.
    PatchBase(const PatchBase& other);
    PatchBase& operator=(const PatchBase&) = delete;

    // How many characters of a new name the kind keeps.
    virtual std::size_t getNameLimit() const { return s_maxNameLength; }
    // Reads the parts of a kind that keeps them in its stored form until needed (a native patch
    // not loaded yet); never raises: what cannot be read shows when the patch is applied.
    virtual void readPartsOnDemand() const {}

    std::vector<std::unique_ptr<PartBase>>& parts() { return _parts; }
    const std::vector<std::unique_ptr<PartBase>>& parts() const { return _parts; }
    void setModified(bool bModified) { _bModified = bModified; }
    void clearPendingName() { _pendingName.clear(); }
    void takeEdits(Edits edits) { _edits = std::move(edits); }

private:
    std::filesystem::path _path;
    std::string _pendingName;
    std::vector<std::unique_ptr<PartBase>> _parts;
    Edits _edits;
    bool _bLocked = false;
    bool _bModified = false;
    bool _bCurrent = false;
};

}  // namespace Patch
