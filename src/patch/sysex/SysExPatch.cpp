/*
 * Makes library patches from dump bytes and decodes a voice only when its part is first needed.
 * makeSingleVoice and makeBankVoices pick the patch class; each patch owns its bytes, either a
 * whole file or one packed voice with its supplement behind it. The base class reads the name at
 * once but leaves decoding to buildPartOnce, which calls the derived makePart. The fixed offsets
 * are mostly used without bounds checks, so the bytes must first have been accepted by
 * classifySysEx as the kind passed in.
 */
#include "patch/sysex/SysExPatch.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/sysex/SysExPart.h"
#include "patch/sysex/VoiceConversion.h"
#include "synth/params/SynthParams.h"

#include <algorithm>

namespace Patch {

namespace {

using namespace SysExLayout;

// The voice's name as the library lists it: without the blanks that pad it to ten characters.
std::string trimmedName(std::string name)
{
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole text
    // is erased. "BASS 1    " has its last non-blank at 5 and is cut from 6.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// Joins voice and supplement in one buffer of the patch's own, so the patch does not depend on the
// life of the bytes viewed. The supplement starts exactly at voice.size(), which the packed 6-op
// constructor relies on.
SysExBytes copyOf(SysExView voice, std::optional<SysExView> supplement)
{
    const SysExView extra = supplement.value_or(SysExView());
    SysExBytes bytes(voice.size() + extra.size());
    std::copy(voice.begin(), voice.end(), bytes.begin());
    std::copy(extra.begin(), extra.end(), bytes.begin() + static_cast<std::ptrdiff_t>(voice.size()));
    return bytes;
}

// The supplement message that may follow a single 6-operator voice.
constexpr std::size_t s_supplement6OpMessage = s_frameSize + s_voice6OpSize;                      // 163
// The final 2 is room for the checksum and end mark: 169 + 49 + 2 = 220. Only their presence is
// required; their values are not checked.
constexpr std::size_t s_supplement6OpFileSize = s_supplement6OpOffset + s_supplement6OpSize + 2;  // 220

// Answers where the supplement's data starts, not its message (169, not 163), or -1 when there is
// none.
int singleVoiceSupplementOffset(SysExView file)
{
    const bool bThere = file.size() >= s_supplement6OpFileSize &&
                        hasMessageAt(file, s_supplement6OpMessage, 5, s_supplement6OpSize);
    return bThere ? static_cast<int>(s_supplement6OpOffset) : -1;
}

// The supplement message that may follow a single 4-operator voice.
constexpr std::size_t s_supplement4OpMessage = s_frameSize + s_voice4OpSize;  // 101

}  // namespace

// The name is read from _voiceBytes because the parameter has already been moved from, so
// _voiceBytes must be initialised before _storedName. No part is built here: makePart is virtual
// and needs fields that the derived constructor has not set yet.
SysExPatch::SysExPatch(SysExBytes voiceBytes, Layout layout, std::size_t nameOffset, bool bTrimName)
    : _voiceBytes(std::move(voiceBytes)),
      _storedName(VoiceConversion::voiceName(SysExView(_voiceBytes).subspan(nameOffset))), _layout(layout)
{
    if (bTrimName)
        _storedName = trimmedName(std::move(_storedName));
}

std::string SysExPatch::getDecoration(bool bWithLabel) const
{
    std::string text = isCurrent() ? "[cur]" : "";
    if (bWithLabel)
        text += getDecorationLabel();
    return text;
}

int SysExPatch::getChildCount() const
{
    // The part is decoded the first time anyone counts it; counting is what the list models and
    // the patch state do before they touch a part.
    const_cast<SysExPatch*>(this)->buildPartOnce();
    return PatchBase::getChildCount();
}

LibraryNode* SysExPatch::getChild(int index)
{
    buildPartOnce();
    return PatchBase::getChild(index);
}

const LibraryNode* SysExPatch::getChildConst(int index) const
{
    // Called for its side effect only: it builds the part from a const method, so that the base
    // class finds a child to return.
    getChildCount();
    return PatchBase::getChildConst(index);
}

// The flag is set last, so if makePart throws, the next call tries again.
void SysExPatch::buildPartOnce()
{
    if (_bPartsBuilt)
        return;
    parts().push_back(makePart());
    _bPartsBuilt = true;
}

void SysExPatch::reparse()
{
    // Drops the part and decodes it anew from the kept bytes. The flag must be cleared first, or
    // buildPartOnce would return at once and front() would be called on an empty list.
    parts().clear();
    _bPartsBuilt = false;
    buildPartOnce();
    _storedName = storedNameFromPart(parts().front()->getName());
}

// Handles only the effects group; the voice's own parameters are set by the part's applyToPart.
void SysExPatch::apply(Synth::SynthParams& synth, const ParamChangeContext& context)
{
    synth.getFxGroup().revertAll(&context);
}

// The file has been moved into the base class by the time the offset is worked out, so it is
// searched through getVoiceBytes().
SysExPatch6Op::SysExPatch6Op(const std::filesystem::path& path, SysExBytes file)
    : SysExPatch(std::move(file), SingleVoiceFile, Voice6OpLayout::s_unpackedName, true),
      _supplementOffset(singleVoiceSupplementOffset(getVoiceBytes()))
{
    setPath(path);
}

// `voice` must hold at least 128 bytes. copyOf puts the supplement right behind them, hence the
// offset of 128.
SysExPatch6Op::SysExPatch6Op(SysExView voice, std::optional<SysExView> supplement)
    : SysExPatch(copyOf(voice.first(s_packedVoiceSize), supplement), PackedBankVoice,
                 Voice6OpLayout::s_packedName, true),
      _supplementOffset(supplement ? static_cast<int>(s_packedVoiceSize) : -1)
{}

// The layout decides both sizes: a file has 155 voice bytes and a 49-byte supplement, a packed
// voice 128 and 35. A negative offset leaves the supplement unset.
std::unique_ptr<PartBase> SysExPatch6Op::makePart() const
{
    const SysExView bytes = getVoiceBytes();
    std::optional<SysExView> supplement;
    if (getLayout() == SingleVoiceFile) {
        if (_supplementOffset >= 0)
            supplement = bytes.subspan(static_cast<std::size_t>(_supplementOffset), s_supplement6OpSize);
        return std::make_unique<SysExPart6Op>(
            Voice6Op::fromUnpacked(bytes.subspan(s_headerSize, s_voice6OpSize), supplement));
    }
    if (_supplementOffset >= 0)
        supplement = bytes.subspan(static_cast<std::size_t>(_supplementOffset), s_packedSupplement6OpSize);
    return std::make_unique<SysExPart6Op>(Voice6Op::fromPacked(bytes.first(s_packedVoiceSize), supplement));
}

std::string SysExPatch6Op::storedNameFromPart(const std::string& partName) const
{
    return trimmedName(partName);
}

// The name lies at the same place within the voice data in both orders; only the start of that
// data differs, 47 behind a supplement and 6 otherwise. Unlike 6-op names, it keeps its padding.
SysExPatch4Op::SysExPatch4Op(const std::filesystem::path& path, SysExBytes file, bool bSupplementFirst)
    : SysExPatch(std::move(file), SingleVoiceFile,
                 (bSupplementFirst ? s_voice4OpAfterSupplement : s_headerSize) +
                     Voice4OpLayout::s_unpackedName,
                 false),
      _bSupplementFirst(bSupplementFirst)
{
    setPath(path);
}

SysExPatch4Op::SysExPatch4Op(SysExView voice)
    : SysExPatch(copyOf(voice.first(s_packedVoiceSize), std::nullopt), PackedBankVoice,
                 Voice4OpLayout::s_packedName, false)
{}

std::unique_ptr<PartBase> SysExPatch4Op::makePart() const
{
    const SysExView bytes = getVoiceBytes();
    if (getLayout() == PackedBankVoice)
        return std::make_unique<SysExPart4Op>(Voice4Op::fromPacked(bytes.first(s_packedVoiceSize)));
    // With the supplement first, classification has already proved both messages, so the fixed
    // offsets 47 and 16 are used directly. Otherwise the optional message at 101 is checked here;
    // its 33 data bytes run from 107 to 139 and so cover the 23 read from 117.
    const std::size_t voiceAt = _bSupplementFirst ? s_voice4OpAfterSupplement : s_headerSize;
    std::optional<SysExView> supplement;
    if (_bSupplementFirst)
        supplement = bytes.subspan(s_supplementFirstSupplement, s_supplement4OpSize);
    else if (hasSupplement4OpAt(bytes, s_supplement4OpMessage))
        supplement = bytes.subspan(s_supplementAfterVoice, s_supplement4OpSize);
    return std::make_unique<SysExPart4Op>(
        Voice4Op::fromUnpacked(bytes.subspan(voiceAt, s_voice4OpSize), supplement));
}

// Any kind other than the two banks gives an empty list. The list can also be shorter than 32, as
// damaged voices are skipped.
std::vector<std::unique_ptr<SysExPatch>> makeBankVoices(SysExKind kind, SysExView file)
{
    std::vector<std::unique_ptr<SysExPatch>> voices;
    const bool bSixOp = kind == SysExKind::Bank6Op;
    if (!bSixOp && kind != SysExKind::Bank4Op)
        return voices;
    // The supplement message begins at 4104 and holds 35 * 32 = 1120 data bytes from 4110, so with
    // its last two bytes the file must reach 5232. If it falls short, every voice is built without
    // a supplement.
    const bool bSupplements =
        bSixOp &&
        hasMessageAt(file, s_frameSize + s_bankDataSize, 6, s_packedSupplement6OpSize * s_bankVoiceCount) &&
        file.size() >= s_bankSupplementOffset + s_packedSupplement6OpSize * s_bankVoiceCount + 2;
    for (int i = 0; i < s_bankVoiceCount; ++i) {
        if (!isSoundBankVoice(file, i))
            continue;
        const SysExView voice =
            file.subspan(s_headerSize + s_packedVoiceSize * static_cast<std::size_t>(i), s_packedVoiceSize);
        if (!bSixOp) {
            voices.push_back(std::make_unique<SysExPatch4Op>(voice));
            continue;
        }
        std::optional<SysExView> supplement;
        // Indexed by the voice's place in the file, not in the list, so a skipped voice does not
        // shift the later pairs. Voice 3 takes its supplement from 4110 + 35 * 3 = 4215.
        if (bSupplements)
            supplement =
                file.subspan(s_bankSupplementOffset + s_packedSupplement6OpSize * static_cast<std::size_t>(i),
                             s_packedSupplement6OpSize);
        voices.push_back(std::make_unique<SysExPatch6Op>(voice, supplement));
    }
    return voices;
}

// Answers null for a bank or None, so the caller has to deal with those kinds first, as
// detectSysExFile does.
std::unique_ptr<SysExPatch> makeSingleVoice(SysExKind kind, const std::filesystem::path& path,
                                            SysExBytes file)
{
    switch (kind) {
    case SysExKind::Voice6Op:
        return std::make_unique<SysExPatch6Op>(path, std::move(file));
    case SysExKind::Voice4Op:
        return std::make_unique<SysExPatch4Op>(path, std::move(file), false);
    case SysExKind::Voice4OpSupplementFirst:
        return std::make_unique<SysExPatch4Op>(path, std::move(file), true);
    default:
        return nullptr;
    }
}

}  // namespace Patch
