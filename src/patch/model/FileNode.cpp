/*
 * Keeps a bank's name and its owned patches in memory and carries them to disk in three stages. A
 * new name waits beside the stored one until a save succeeds. Saving runs prepareSave,
 * writeSaveText and finishSave in that order, tied together by one SaveText: the first renders the
 * bytes, the second works from them without reading the patches, and the third renders again and
 * clears the marks only if the text is still the same.
 */
#include "patch/model/FileNode.h"

#include "patch/disk/PatchLog.h"
#include "patch/disk/SystemNarrowPath.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace Patch {

void FileNode::setName(std::string_view name)
{
    _pendingName.assign(name);
}

int FileNode::addChild(std::unique_ptr<PatchBase> pChild)
{
    _children.push_back(std::move(pChild));
    countChildren();
    setModified();
    return getChildCount() - 1;
}

int FileNode::getIconIndex() const
{
    if (isWriteProtected())
        return WriteProtectedBank;
    return isReadOnly() ? ReadOnlyBank : ModifiableBank;
}

std::string FileNode::getDisplayName(int column, bool) const
{
    if (column > 0)
        return getTypeName();
    return column == 0 ? getName() : "Bank " + getName();
}

// A bank that has a path and no changes gets no marks; otherwise a space leads, so a new, edited
// bank shows " +*".
std::string FileNode::getStatusMarks() const
{
    const bool bUnsaved = hasUnsavedChanges();
    if (!bUnsaved && !_path.empty())
        return {};
    std::string marks = " ";
    if (_path.empty())
        marks += '+';
    if (bUnsaved)
        marks += '*';
    return marks;
}

bool FileNode::hasUnsavedChanges() const
{
    // A pending name equal to the stored one is no change, so renaming a bank and then back leaves
    // nothing to save.
    if (_bModified || (!_pendingName.empty() && _pendingName != _name))
        return true;
    return std::any_of(_children.begin(), _children.end(),
                       [](const auto& p) { return p->hasUnsavedChanges(); });
}

int FileNode::findNextByInitial(const LibraryNode* pAfter, char letter) const
{
    const int count = getChildCount();
    int after = -1;
    for (int i = 0; i < count; ++i)
        if (_children[static_cast<std::size_t>(i)].get() == pAfter)
            after = i;
    if (after < 0)
        return -1;
    return nextIndexByInitial(count, after, letter,
                              [&](int i) { return _children[static_cast<std::size_t>(i)]->getName(); });
}

void FileNode::insertChildAt(int index, std::unique_ptr<PatchBase> pChild)
{
    const int count = getChildCount();
    if (index < 0 || index > count)
        throw std::out_of_range("invalid vector subscript");
    _children.insert(_children.begin() + index, std::move(pChild));
    countChildren();
    setModified();
}

void FileNode::removeChildAt(int index)
{
    takeChildAt(index);
}

std::unique_ptr<PatchBase> FileNode::takeChildAt(int index)
{
    // A negative index turns into a huge unsigned value, so at() refuses it too, before anything
    // has moved.
    auto& slot = _children.at(static_cast<std::size_t>(index));
    std::unique_ptr<PatchBase> pTaken = std::move(slot);
    _children.erase(_children.begin() + index);
    countChildren();
    setModified();
    return pTaken;
}

void FileNode::replaceChildAt(int index, std::unique_ptr<PatchBase> pChild)
{
    exchangeChildAt(index, std::move(pChild));
}

std::unique_ptr<PatchBase> FileNode::exchangeChildAt(int index, std::unique_ptr<PatchBase> pChild)
{
    std::unique_ptr<PatchBase> pOld =
        std::exchange(_children.at(static_cast<std::size_t>(index)), std::move(pChild));
    setModified();
    return pOld;
}

void FileNode::moveChildren(int target, const std::set<int>& indices)
{
    const int count = getChildCount();
    if (indices.empty() || *indices.begin() < 0 || *indices.rbegin() >= count)
        return;
    const int k = static_cast<int>(indices.size());
    const int first = *indices.begin();
    const int last = *indices.rbegin();
    const bool bConsecutive = last - first + 1 == k;
    // Moves that would leave the order as it is end here, such as {0, 1} to 1, or {3, 4} of five
    // patches to 3 or 4.
    if ((k == 1 && first == target) || (bConsecutive && first == 0 && target < k) ||
        (bConsecutive && last == count - 1 && target >= first))
        return;
    std::vector<std::unique_ptr<PatchBase>> block;
    // From the highest index down, so that each erase leaves the lower indices valid; inserting at
    // the front restores the order.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        block.insert(block.begin(), std::move(_children[static_cast<std::size_t>(*it)]));
        _children.erase(_children.begin() + *it);
    }
    // A block taken from before the target is placed to end at it. Of A B C D E, moving {1, 2} to
    // 4 leaves A D E; below is 2, at becomes 3, and the result is A D E B C. A single patch needs
    // no correction: {1} to 3 gives A C D B E.
    const int below =
        static_cast<int>(std::count_if(indices.begin(), indices.end(), [&](int i) { return i < target; }));
    int at = below >= 2 ? target - (below - 1) : target;
    at = std::clamp(at, 0, getChildCount());
    _children.insert(_children.begin() + at, std::make_move_iterator(block.begin()),
                     std::make_move_iterator(block.end()));
}

FileWriteResult FileNode::save(FileWriter& writer)
{
    SaveText text;
    FileWriteResult result = prepareSave(text);
    if (result)
        result = writeSaveText(text, writer);
    if (result)
        finishSave(text);
    return result;
}

// Renders the bank as if *pInstead stood at index and then swaps back, also when write throws.
// What write set aside stays until the caller ends with discardWrite or commitWrite.
std::string FileNode::textWith(int index, std::unique_ptr<PatchBase>* pInstead)
{
    const bool bSwapped = pInstead != nullptr && *pInstead != nullptr;
    if (bSwapped)
        std::swap(_children.at(static_cast<std::size_t>(index)), *pInstead);
    std::ostringstream os(std::ios::out | std::ios::binary);
    try {
        write(os);
    } catch (...) {
        if (bSwapped)
            std::swap(_children[static_cast<std::size_t>(index)], *pInstead);
        throw;
    }
    if (bSwapped)
        std::swap(_children[static_cast<std::size_t>(index)], *pInstead);
    return std::move(os).str();
}

FileWriteResult FileNode::prepareSave(SaveText& text, int index, std::unique_ptr<PatchBase>* pInstead)
{
    // A file of no patches is one its reader refuses.
    if (_children.empty())
        return {"\"" + getName() + "\" could not be saved: it holds no patches."};
    if (FileWriteResult changed = checkUnchangedOnDisk(_path, _diskStamp); !changed)
        return changed;
    text.path = _path;
    text.stamp = _diskStamp;
    // What reading dropped is still in the file: it stays beside the new one.
    text.keptBecause = stampOf(_path).bKnown ? _droppedOnRead : std::string();
    text.bytes = textWith(index, pInstead);
    discardWrite();
    return {};
}

FileWriteResult FileNode::writeSaveText(SaveText& text, FileWriter& writer)
{
    // The file may have changed since prepareSave, so it is checked again before it is copied; a
    // failed copy ends the save before the file is replaced.
    if (!text.keptBecause.empty()) {
        if (FileWriteResult changed = checkUnchangedOnDisk(text.path, text.stamp); !changed)
            return changed;
        fs::path copy;
        if (FileWriteResult kept = keepCopyBeside(text.path, copy); !kept)
            return kept;
        PatchLog::line("Bank " + systemNarrowFromPath(text.path.filename()) + ": " + text.keptBecause +
                       "; the file as it was is kept as " + systemNarrowFromPath(copy.filename()));
    }
    return replaceFileSafely(text.path, text.bytes, writer, &text.stamp);
}

bool FileNode::finishSave(const SaveText& written, int index, std::unique_ptr<PatchBase>* pInstead)
{
    // Taken over even when the comparison below fails: the file is already replaced, and the next
    // prepareSave checks it against this stamp.
    _diskStamp = written.stamp;
    if (!written.keptBecause.empty())
        _droppedOnRead.clear();
    // A difference means the bank changed after prepareSave: its marks stay, and false tells the
    // caller that the file holds an older text.
    if (textWith(index, pInstead) != written.bytes) {
        discardWrite();
        return false;
    }
    // textWith undid its swap, so the patch goes in for good here and the caller gets the old one.
    // This must precede commitWrite, which matches what write set aside to the children by index.
    if (pInstead != nullptr && *pInstead != nullptr)
        std::swap(_children.at(static_cast<std::size_t>(index)), *pInstead);
    commitWrite();
    _name = getName();
    _bModified = false;
    return true;
}

void FileNode::setPath(std::filesystem::path path)
{
    _path = std::move(path);
    // The old stamp described the file at the former path.
    _diskStamp = {};
    if (_name.empty())
        _name = systemNarrowFromPath(_path.filename());
}

}  // namespace Patch
