#pragma once

#include "patch/model/PatchBase.h"
#include "patch/sysex/SysExMessage.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Patch {

// One voice of a System Exclusive dump shown as a one-part patch: a single-voice file (its
// whole bytes, layout 1) or one voice of a bank (its packed bytes, layout 2). The part is decoded
// from the bytes when the patch's parts are first counted, and decoded again by a revert; the
// bytes themselves never change, and nothing is ever written back to the file.
//
// Threads: as PatchBase.
class SysExPatch : public PatchBase
{
public:
    enum Layout : int
    {
        SingleVoiceFile = 1,
        PackedBankVoice = 2,
    };

    std::uint32_t getVersion() const override { return 0; }
    std::string getText() override { return {}; }
    std::filesystem::path getExtension() const override { return ".syx"; }
    bool isNative() const override { return false; }
    bool isFromHost() const override { return false; }
    // Nothing can have changed before the part exists.
    bool hasText() const override { return _bPartsBuilt; }
    std::string getStoredName() const override { return _storedName; }
    // "[cur]" and the label: no host mark and no part count.
    std::string getDecoration(bool bWithLabel) const override;
    void reparse() override;
    // A voice knows nothing of the synth's reverb, which starts as new.
    void apply(Synth::SynthParams& synth, const ParamChangeContext& context) override;
    void ensureLoaded() override { buildPartOnce(); }

    // LibraryNode.
    int getIconIndex() const override { return SysExVoice; }
    std::string getStatusMarks() const override { return hasUnsavedChanges() ? " *" : ""; }
    int getChildCount() const override;
    LibraryNode* getChild(int index) override;
    const LibraryNode* getChildConst(int index) const override;

    const SysExBytes& getVoiceBytes() const { return _voiceBytes; }
    Layout getLayout() const { return _layout; }
    bool isPartBuilt() const { return _bPartsBuilt; }

protected:
    // The stored name is the 10 name bytes at nameOffset of the voice bytes, its padding blanks
    // removed when asked.
    SysExPatch(SysExBytes voiceBytes, Layout layout, std::size_t nameOffset, bool bTrimName);
    SysExPatch(const SysExPatch&) = default;

    std::size_t getNameLimit() const override { return 10; }
    virtual std::unique_ptr<PartBase> makePart() const = 0;
    // The patch's name for the name of its rebuilt part.
    virtual std::string storedNameFromPart(const std::string& partName) const { return partName; }

private:
    void buildPartOnce();

    SysExBytes _voiceBytes;
    std::string _storedName;
    Layout _layout;
    bool _bPartsBuilt = false;
};

class SysExPatch6Op final : public SysExPatch
{
public:
    // A single-voice file, whose supplement message may follow the voice.
    SysExPatch6Op(const std::filesystem::path& path, SysExBytes file);
    // A bank voice: its 128 bytes and its 35 supplement bytes when the bank has them.
    explicit SysExPatch6Op(SysExView voice, std::optional<SysExView> supplement = std::nullopt);

    std::unique_ptr<PatchBase> clone() override { return std::make_unique<SysExPatch6Op>(*this); }
    std::string getDecorationLabel() const override { return "6-op"; }
    // Where the supplement lies in the voice bytes; -1 when there is none.
    int getSupplementOffset() const { return _supplementOffset; }

protected:
    std::unique_ptr<PartBase> makePart() const override;
    // Listed without the blanks that pad the name.
    std::string storedNameFromPart(const std::string& partName) const override;

private:
    int _supplementOffset = -1;
};

class SysExPatch4Op final : public SysExPatch
{
public:
    // A single-voice file; bSupplementFirst when it begins with the supplement message, else the
    // supplement may follow the voice.
    SysExPatch4Op(const std::filesystem::path& path, SysExBytes file, bool bSupplementFirst);
    // A bank voice: its 128 bytes, which hold the supplement fields too.
    explicit SysExPatch4Op(SysExView voice);

    std::unique_ptr<PatchBase> clone() override { return std::make_unique<SysExPatch4Op>(*this); }
    std::string getDecorationLabel() const override { return "4-op"; }
    bool isSupplementFirst() const { return _bSupplementFirst; }

protected:
    std::unique_ptr<PartBase> makePart() const override;

private:
    bool _bSupplementFirst = false;
};

// The 32 voice patches of a bank file of the kind, in file order. A voice whose bytes are damaged
// (a byte above 0x7F) is left out; the others keep their places' order.
std::vector<std::unique_ptr<SysExPatch>> makeBankVoices(SysExKind kind, SysExView file);

// A single-voice file of the kind as its patch, with the file's path.
std::unique_ptr<SysExPatch> makeSingleVoice(SysExKind kind, const std::filesystem::path& path,
                                            SysExBytes file);

}  // namespace Patch
