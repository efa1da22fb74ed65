/*
 * Keeps unsaved changes beside the stored form of a patch and its parts. Renames go into a pending
 * name and parameter changes into a map by index, so applying reads the stored form first and then
 * replays the map over it. A patch owns its parts and reads them on demand before it counts,
 * indexes or rearranges them. Reverting empties the pending state and goes back to what is stored.
 */
#include "patch/model/PatchBase.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/model/NameLine.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace Patch {

namespace {

constexpr const char* s_initName = "Init";

// The edits are replayed as a part stream: the patch state does not record them again.
ParamChangeContext replayContext(const ParamChangeContext& from)
{
    return ParamChangeContext::partStream(from.origin, from.bAsync);
}

[[noreturn]] void throwBadIndex()
{
    throw std::out_of_range("invalid vector subscript");
}

}  // namespace

void PartBase::setName(std::string_view name)
{
    // When nameLine yields an empty text there is no pending name, and getName falls back to the
    // stored one.
    _pendingName = nameLine(name, getNameLimit());
}

std::string PartBase::getName() const
{
    return _pendingName.empty() ? getStoredName() : _pendingName;
}

void PartBase::writeRecord(std::ostream& os) const
{
    // The text is fetched once, so the Size line and the body come from the same string. Size
    // counts the bytes of the text alone: a 120-byte text gives "Size=120", whatever the header
    // lines take.
    const std::string text = getText();
    // Numbers as text, whatever the stream's locale.
    os << "Part=" << getName() << "\nType=" << std::to_string(getType())
       << "\nVer=" << std::to_string(getVersion()) << "\nSize=" << std::to_string(text.size()) << '\n'
       << text;
}

void PartBase::applyWithEdits(Synth::PartParams& part, const ParamChangeContext& context) const
{
    applyToPart(part, context);
    const ParamChangeContext replay = replayContext(context);
    // The map holds one value per index, the latest, so a knob moved many times is set once. An
    // index for which the part has no parameter is skipped.
    for (const auto& [index, value] : _edits)
        if (ParameterBase* pParam = part.getParamAt(index))
            pParam->setNormalised(value, &replay);
}

void PartBase::revert()
{
    _edits.clear();
    _pendingName.clear();
    _bEdited = false;
    // The hook runs last, so a derived kind sees the edits and the pending name already gone.
    onRevert();
}

void PartBase::markEdited(std::int16_t index, float value)
{
    _edits[index] = value;
    _bEdited = true;
}

std::string PartBase::getDisplayName(int column, bool) const
{
    return column <= 0 ? getName() : std::string();
}

bool PartBase::hasUnsavedChanges() const
{
    // Renaming a part to the name it already has stored is no change.
    return _bEdited || (!_pendingName.empty() && _pendingName != getStoredName());
}

PatchBase::PatchBase(const PatchBase& other)
    : LibraryNode(other), _path(other._path), _pendingName(other._pendingName), _edits(other._edits),
      _bModified(other._bModified)
{
    // Parts are cloned, so the copy shares none with the source. Only parts already in the
    // source's list are taken; nothing is read on demand here. The locked and current flags start
    // out false.
    _parts.reserve(other._parts.size());
    for (const auto& pPart : other._parts)
        _parts.push_back(pPart->clone());
}

int PatchBase::getChildCount() const
{
    readPartsOnDemand();
    return static_cast<int>(_parts.size());
}

PartBase& PatchBase::getPart(int index)
{
    readPartsOnDemand();
    if (index < 0 || index >= static_cast<int>(_parts.size()))
        throwBadIndex();
    return *_parts[static_cast<std::size_t>(index)];
}

const PartBase& PatchBase::getPart(int index) const
{
    readPartsOnDemand();
    if (index < 0 || index >= static_cast<int>(_parts.size()))
        throwBadIndex();
    return *_parts[static_cast<std::size_t>(index)];
}

std::string PatchBase::getName() const
{
    return _pendingName.empty() ? getStoredName() : _pendingName;
}

std::string PatchBase::getDecoration(bool bWithLabel) const
{
    std::string text;
    if (isFromHost())
        text += "[host]";
    if (_bCurrent)
        text += "[cur]";
    if (bWithLabel)
        text += getDecorationLabel();
    // One "+" per part, so a current patch with two parts that is not from the host shows
    // "[cur]++" without its label.
    text.append(static_cast<std::size_t>(getChildCount()), '+');
    return text;
}

void PatchBase::setName(std::string_view name)
{
    readPartsOnDemand();
    // Taken before the assignment below, because the part follows only the first rename: "Bass"
    // given to a patch whose single part is "Init" names both.
    const bool bHadPendingName = !_pendingName.empty();
    _pendingName = nameLine(name, getNameLimit());
    if (!bHadPendingName && _parts.size() == 1 && _parts.front()->getName() == s_initName)
        _parts.front()->setName(_pendingName);
}

void PatchBase::setPartName(int index, std::string_view name)
{
    getPart(index).setName(name);
    if (index == 0 && _pendingName.empty())
        setName(name);
}

bool PatchBase::canWriteAsIs() const
{
    if (!_edits.empty() || !isNative())
        return false;
    // Parts not read yet are not in the list and do not stand in the way.
    return std::all_of(_parts.begin(), _parts.end(), [](const auto& p) { return p->canWriteAsIs(); });
}

void PatchBase::insertPart(int index, std::unique_ptr<PartBase> pPart)
{
    readPartsOnDemand();
    const int count = static_cast<int>(_parts.size());
    // An index out of range is moved to the nearest end: -1 inserts at the front, 9 appends.
    index = std::clamp(index, 0, count);
    _bModified = true;
    if (count < s_maxParts) {
        _parts.insert(_parts.begin() + index, std::move(pPart));
        return;
    }
    // A full patch: the part goes in at the cost of the last one, or not at all at the end.
    if (index >= s_maxParts)
        return;
    // With A B C D, X inserted at 1 gives A X B C D for a moment, then the resize destroys D.
    _parts.insert(_parts.begin() + index, std::move(pPart));
    _parts.resize(static_cast<std::size_t>(s_maxParts));
}

void PatchBase::replacePart(int index, std::unique_ptr<PartBase> pPart)
{
    // Called for its effects: it reads the parts and throws on a bad index before the list is
    // touched. The replaced part is destroyed, so references to it end here.
    getPart(index);
    _parts[static_cast<std::size_t>(index)] = std::move(pPart);
    _bModified = true;
}

bool PatchBase::removePart(int index)
{
    getPart(index);
    if (_parts.size() == 1)
        return false;
    _parts.erase(_parts.begin() + index);
    _bModified = true;
    return true;
}

bool PatchBase::moveParts(int dropIndex, const std::set<int>& indices)
{
    readPartsOnDemand();
    const int count = static_cast<int>(_parts.size());
    if (indices.empty() || *indices.begin() < 0 || *indices.rbegin() >= count)
        return true;
    const int k = static_cast<int>(indices.size());
    // A set is sorted without duplicates, so the indices are adjacent exactly when last minus
    // first is k - 1.
    const bool bRun = *indices.rbegin() - *indices.begin() == k - 1;
    // Moves that leave the order as it is.
    if (k == 1 && *indices.begin() == dropIndex)
        return true;
    if (bRun && *indices.begin() == 0 && dropIndex < k)
        return true;
    if (bRun && *indices.rbegin() == count - 1 && dropIndex >= *indices.begin())
        return true;

    // Removing the taken parts shifts the rest down, so the drop index is lowered by all but one
    // of those before it. With A B C D, {0} to 2 gives B C A D, and {0, 1} to 3 inserts at 2 and
    // gives C D A B.
    const int below =
        static_cast<int>(std::count_if(indices.begin(), indices.end(), [&](int i) { return i < dropIndex; }));
    std::vector<std::unique_ptr<PartBase>> taken;
    std::vector<std::unique_ptr<PartBase>> rest;
    // Moving the pointers leaves nulls in the list until it is replaced below; the part objects
    // stay where they are in memory.
    for (int i = 0; i < count; ++i)
        (indices.count(i) != 0 ? taken : rest).push_back(std::move(_parts[static_cast<std::size_t>(i)]));
    const int at = std::clamp(dropIndex - std::max(below - 1, 0), 0, static_cast<int>(rest.size()));
    rest.insert(rest.begin() + at, std::make_move_iterator(taken.begin()),
                std::make_move_iterator(taken.end()));
    _parts = std::move(rest);
    return true;
}

void PatchBase::applyWithEdits(Synth::SynthParams& synth, const ParamChangeContext& context)
{
    apply(synth, context);
    const ParamChangeContext replay = replayContext(context);
    // Only the patch's own map is replayed here; a part's edits are replayed by
    // PartBase::applyWithEdits.
    for (const auto& [index, value] : _edits)
        if (index < synth.getSynthParamCount())
            if (ParameterBase* pParam = synth.getHostParam(index))
                pParam->setNormalised(value, &replay);
}

void PatchBase::revert()
{
    _edits.clear();
    _pendingName.clear();
    _bModified = false;
    // Comes after the clearing, so the parts are read again with no patch-level edits or pending
    // name left.
    reparse();
}

void PatchBase::markEdited(std::int16_t index, float value)
{
    _edits[index] = value;
    _bModified = true;
}

std::string PatchBase::getDisplayName(int column, bool bWithLabel) const
{
    return column <= 0 ? getName() : getDecoration(bWithLabel);
}

bool PatchBase::hasUnsavedChanges() const
{
    // A kind without text never reports changes, even when it has been edited.
    if (!hasText())
        return false;
    if (_bModified || (!_pendingName.empty() && _pendingName != getStoredName()))
        return true;
    // Looks only at parts already read, so asking does not cause a read.
    return std::any_of(_parts.begin(), _parts.end(), [](const auto& p) { return p->hasUnsavedChanges(); });
}

}  // namespace Patch
