#pragma once

#include "patch/model/Patch.h"
#include "patch/model/PatchBase.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace Patch {

// The init patch as the patch state owns it: current at the start and the source of the parts
// added to a patch. It is either the default one, a number of empty parts named "Init" that return
// every parameter to its initial value, or a patch file the user chose.
class InitPatchProvider
{
public:
    enum class Source : int
    {
        Default = 0,
        OverrideFile = 1,
    };

    virtual ~InitPatchProvider() = default;
    virtual Source getSourceKind() const = 0;
    // The parts the default init patch was built with; 0 for the override file.
    virtual int getBuiltPartCount() const = 0;
    virtual PatchBase& getPatch() = 0;
    // A new part for adding to a patch.
    virtual std::unique_ptr<PartBase> copyPart(int index) const = 0;
};

// A part of the default init patch: every parameter of the part at its initial value; every part
// but the first is muted.
class InitPart final : public PartBase
{
public:
    static constexpr std::uint32_t s_version = 8;

    explicit InitPart(bool bFirst) : _bFirst(bFirst) {}

    std::unique_ptr<PartBase> clone() const override { return std::make_unique<InitPart>(*this); }
    std::uint32_t getVersion() const override { return s_version; }
    int getType() const override { return 0; }
    std::string getText() const override { return {}; }
    void commitName() override {}
    bool isNative() const override { return false; }
    std::string getStoredName() const override { return "Init"; }
    void applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const override;
    bool isFirst() const { return _bFirst; }

private:
    bool _bFirst;
};

// The default init patch: "Init" with a number of init parts, the first one marked first. Locked:
// it is never saved in place; copying it bakes it into a native patch.
class DefaultInitPatch final : public PatchBase, public InitPatchProvider
{
public:
    static constexpr const char* s_name = "Init";

    explicit DefaultInitPatch(int partCount);

    // PatchBase.
    std::unique_ptr<PatchBase> clone() override;
    std::uint32_t getVersion() const override { return InitPart::s_version; }
    std::string getText() override { return {}; }
    std::string getDecoration(bool bWithLabel) const override;
    bool isNative() const override { return false; }
    bool hasText() const override { return true; }
    std::string getStoredName() const override { return s_name; }
    std::string getDecorationLabel() const override { return s_name; }
    void reparse() override;
    // Every parameter of the Synth tree back to its initial value.
    void apply(Synth::SynthParams& synth, const ParamChangeContext& context) override;
    int getIconIndex() const override { return InitOrPart; }
    std::string getStatusMarks() const override { return hasUnsavedChanges() ? " *" : ""; }

    // InitPatchProvider.
    Source getSourceKind() const override { return Source::Default; }
    int getBuiltPartCount() const override { return _partCount; }
    PatchBase& getPatch() override { return *this; }
    // An unmuted init part, whatever the index.
    std::unique_ptr<PartBase> copyPart(int) const override { return std::make_unique<InitPart>(true); }

private:
    int _partCount;
};

// The init patch read from the user's patch file: a locked native patch, and clones of its parts as
// they were read, from which parts are added.
class InitOverridePatch final : public Patch, public InitPatchProvider
{
public:
    // Reads the file fully; PatchException when it cannot be read or has no part.
    explicit InitOverridePatch(const std::filesystem::path& path);

    std::string getDecorationLabel() const override { return DefaultInitPatch::s_name; }

    // InitPatchProvider.
    Source getSourceKind() const override { return Source::OverrideFile; }
    int getBuiltPartCount() const override { return 0; }
    PatchBase& getPatch() override { return *this; }
    // A clone of the part as read; of the first part for an index beyond them.
    std::unique_ptr<PartBase> copyPart(int index) const override;

private:
    std::vector<std::unique_ptr<PartBase>> _pristineParts;
};

}  // namespace Patch
