#pragma once

#include "patch/model/LibraryNode.h"

namespace Patch {

class LibraryOwner;
class PatchBase;

// The first entry of the root folder: whatever init patch the owner holds now, asked again at every
// call, so the entry follows the owner's rebuilds. It owns nothing. Host program 0.
class InitPatchNode final : public LibraryNode
{
public:
    explicit InitPatchNode(LibraryOwner& owner) : _owner(owner) {}

    PatchBase& asPatch() const;

    int getKind() const override { return PatchKind; }
    int getIconIndex() const override { return InitOrPart; }
    std::filesystem::path getPath() const override { return {}; }
    std::string getDisplayName(int column, bool bWithLabel) const override;
    std::string getStatusMarks() const override;
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override;
    int getPatchCount() const override { return 1; }
    int getChildCount() const override;
    LibraryNode* getChild(int index) override;
    const LibraryNode* getChildConst(int index) const override;
    int findNextByInitial(const LibraryNode*, char) const override { return -1; }

private:
    LibraryOwner& _owner;
};

// The patch a node of kind 2 stands for (the node itself, or the owner's init patch for the init
// entry); none for other kinds.
PatchBase* patchOfNode(LibraryNode* pNode);

}  // namespace Patch
