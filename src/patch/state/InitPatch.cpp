/*
 * Supplies the init patch in two forms, one built from empty parts and one read from a patch file.
 * Both lock themselves while being constructed, and both hand out fresh parts through copyPart, so
 * a receiving patch owns what it gets.
 */
#include "patch/state/InitPatch.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/model/BakePatch.h"
#include "patch/model/PatchException.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

namespace Patch {

void InitPart::applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const
{
    // The revert comes first because it covers the mute parameter too and would undo a mute set
    // before it.
    part.revertAll(&context);
    if (!_bFirst) {
        // Only the first part sounds.
        ParamChangeContext mute = ParamChangeContext::partStream(ParamChangeContext::Origin::Editor, false);
        mute.scope = ParamChangeContext::Scope::Single;
        mute.bIgnoreLock = true;
        part.mute.setValue(1, &mute);
    }
}

DefaultInitPatch::DefaultInitPatch(int partCount) : _partCount(partCount)
{
    setLocked(true);
    reparse();
}

std::unique_ptr<PatchBase> DefaultInitPatch::clone()
{
    return bakePatch(*this);
}

std::string DefaultInitPatch::getDecoration(bool bWithLabel) const
{
    std::string text = isCurrent() ? "[cur]" : "";
    if (bWithLabel)
        text += getDecorationLabel();
    return text;
}

void DefaultInitPatch::reparse()
{
    // Old parts are dropped and rebuilt; a count of 3 gives flags true, false, false.
    parts().clear();
    for (int i = 0; i < _partCount; ++i)
        parts().push_back(std::make_unique<InitPart>(i == 0));
}

void DefaultInitPatch::apply(Synth::SynthParams& synth, const ParamChangeContext& context)
{
    synth.revertAll(&context);
}

InitOverridePatch::InitOverridePatch(const std::filesystem::path& path) : Patch(path, true)
{
    // A file read only in part is refused as well, with the damage in the message.
    if (!getDamage().empty())
        throw PatchException(detailName() + " (" + getDamage() + ")");
    if (getPartCount() == 0)
        throw PatchException(detailName());
    setLocked(true);
    // Cloned now, so later edits to this patch's parts don't reach the copies.
    for (int i = 0; i < getPartCount(); ++i)
        _pristineParts.push_back(getPart(i).clone());
}

std::unique_ptr<PartBase> InitOverridePatch::copyPart(int index) const
{
    // Slot 0 exists because the constructor refuses a patch without parts.
    const std::size_t i = index >= 0 && static_cast<std::size_t>(index) < _pristineParts.size()
                              ? static_cast<std::size_t>(index)
                              : 0;
    return _pristineParts[i]->clone();
}

}  // namespace Patch
