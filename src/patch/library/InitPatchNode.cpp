/*
 * Lets the owner's init patch stand in the tree as a node, by forwarding names, marks and children
 * to the patch that asPatch fetches at each call.
 */
#include "patch/library/InitPatchNode.h"

#include "patch/library/LibraryOwner.h"
#include "patch/model/PatchBase.h"

namespace Patch {

PatchBase& InitPatchNode::asPatch() const
{
    return _owner.getInitPatch();
}

std::string InitPatchNode::getDisplayName(int column, bool bWithLabel) const
{
    const PatchBase& patch = asPatch();
    return column > 0 ? patch.getDecoration(bWithLabel) : patch.getName();
}

std::string InitPatchNode::getStatusMarks() const
{
    return asPatch().hasUnsavedChanges() ? " *" : "";
}

bool InitPatchNode::hasUnsavedChanges() const
{
    return asPatch().hasUnsavedChanges();
}

int InitPatchNode::getChildCount() const
{
    return asPatch().getChildCount();
}

LibraryNode* InitPatchNode::getChild(int index)
{
    return asPatch().getChild(index);
}

const LibraryNode* InitPatchNode::getChildConst(int index) const
{
    return static_cast<const PatchBase&>(asPatch()).getChildConst(index);
}

PatchBase* patchOfNode(LibraryNode* pNode)
{
    if (pNode == nullptr || pNode->getKind() != LibraryNode::PatchKind)
        return nullptr;
    // The init entry reports PatchKind without being a PatchBase, so it needs a test of its own. A
    // node of that kind which is neither type gives null.
    if (auto* pInit = dynamic_cast<InitPatchNode*>(pNode))
        return &pInit->asPatch();
    if (auto* pPatch = dynamic_cast<PatchBase*>(pNode))
        return &pPatch->asPatch();
    return nullptr;
}

}  // namespace Patch
