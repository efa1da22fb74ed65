/*
 * Builds small library trees in memory from folder nodes, fake leaves and an init entry, then
 * checks how they sort, count, rename, search and report state. The tree owns its nodes, so the
 * tests move each one in and keep raw pointers for later comparison. Child 0 of a root is the init
 * entry, which reads its patch through the owner. The path tests walk such a tree by child index,
 * so what they expect depends on the sort order the earlier tests check.
 */
#include "patch/disk/PathRelation.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/LibraryOwner.h"
#include "patch/library/TreePath.h"
#include "patch/state/InitPatch.h"

#include "patch/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using LibraryTest::FakeNode;
using Patch::DirNode;
using Patch::LibraryNode;
using Patch::TreePathT;

namespace {

// An owner whose init patch can be rebuilt.
class InitOnlyOwner : public Patch::LibraryOwner
{
public:
    int getMaxParts() override { return 4; }
    Patch::PatchBase& getInitPatch() override { return *pInit; }
    std::unique_ptr<Patch::PartBase> copyInitPart() override { return pInit->copyPart(0); }
    int getCurrentPartIndex() override { return 0; }
    void loadPatch(Patch::PatchBase&, const Patch::LibraryEventContext&) override {}
    void loadPart(Patch::PartBase&, const Patch::LibraryEventContext&) override {}
    Patch::ErrorReporter* getErrorReporter() override { return nullptr; }

    // Must not be null, since the getters dereference it. Assigning a new patch destroys the old
    // one, so a reference from getInitPatch() ends there.
    std::unique_ptr<Patch::DefaultInitPatch> pInit = std::make_unique<Patch::DefaultInitPatch>(1);
};

std::unique_ptr<LibraryNode> fake(int icon, const std::string& path, const std::string& name = {},
                                  int patches = 0)
{
    return std::make_unique<FakeNode>(icon, path, name, patches);
}

// Returns the index the child landed on, or -1 when the folder refuses it as a duplicate. Going
// through the parameter lets callers pass a temporary or a pointer to a derived node.
int insert(DirNode& folder, std::unique_ptr<LibraryNode> pNode)
{
    return folder.insertChild(pNode, DirNode::s_takeLock);
}

std::vector<LibraryNode*> childrenOf(LibraryNode& node)
{
    std::vector<LibraryNode*> nodes;
    for (int i = 0; i < node.getChildCount(); ++i)
        nodes.push_back(node.getChild(i));
    return nodes;
}

}  // namespace

TEST(LibraryTree, FoldersOrderTheirChildrenByIconThenFileName)
{
    InitOnlyOwner owner;
    Patch::RootDirNode root({}, std::make_unique<Patch::InitPatchNode>(owner));
    std::vector<LibraryNode*> expected{root.getChild(0)};
    // Inserted in an order of their own; listed by icon, then file name, then nodes without files.
    std::unique_ptr<LibraryNode> nodes[] = {
        fake(6, "/p/zed.svp"), fake(4, "/p/Bank.svpb"), fake(3, "/p/c"), fake(1, "/p/Factory.svpb"),
        fake(6, "", "chunk"),  fake(2, "/u/Mine"),      fake(3, "/p/A"), fake(3, "/p/b"),
    };
    // Taken before the inserts hand the nodes over; an index here is the position in the list
    // above, whatever place the node gets in the tree.
    std::vector<LibraryNode*> raw;
    for (auto& p : nodes)
        raw.push_back(p.get());
    for (auto& p : nodes)
        EXPECT_GE(root.insertChild(p, DirNode::s_takeLock), 0);
    // A before b in every collation (byte order too), b before c.
    expected.insert(expected.end(), {raw[3], raw[5], raw[6], raw[7], raw[2], raw[1], raw[0], raw[4]});
    // By icon: 1 is raw[3], 2 is raw[5], 3 is A, b, c (raw[6], raw[7], raw[2]), 4 is raw[1].
    // Within icon 6, zed.svp (raw[0]) precedes the node without a path (raw[4]).
    EXPECT_EQ(childrenOf(root), expected);

    // One icon and path make an equal child, which is refused; a file of the same name from another
    // folder is a child of its own, after the first; nodes without files are never refused.
    EXPECT_EQ(insert(root, fake(4, "/p/Bank.svpb")), -1);
    // The init entry is 0, Factory 1, Mine 2, A, b and c 3 to 5 and the first bank 6, so its
    // namesake gets 7.
    EXPECT_EQ(insert(root, fake(4, "/q/Bank.svpb")), 7);
    EXPECT_GE(insert(root, fake(6, "", "chunk")), 0);
    EXPECT_GE(insert(root, fake(6, "", "chunk")), 0);
    // Nine children before these four inserts, of which one was refused.
    EXPECT_EQ(root.getChildCount(), 12);
}

TEST(LibraryTree, PatchCountsReachEveryFolderAbove)
{
    InitOnlyOwner owner;
    Patch::RootDirNode root({}, std::make_unique<Patch::InitPatchNode>(owner));
    auto pOuter = std::make_unique<DirNode>("/p/outer", false);
    auto pInner = std::make_unique<DirNode>("/p/outer/inner", false);
    DirNode* inner = pInner.get();
    DirNode* outer = pOuter.get();
    std::unique_ptr<LibraryNode> pNode = std::move(pInner);
    outer->addChild(pNode);
    pNode = std::move(pOuter);
    root.addChild(pNode);
    // Empty folders add nothing; the 1 is the init entry.
    EXPECT_EQ(root.getPatchCount(), 1);
    // A bank added deep down after the folders joined the tree counts at the root too.
    EXPECT_EQ(insert(*inner, fake(4, "/p/outer/inner/b.svpb", "", 32)), 0);
    // The bank's 32 patches pass from inner through outer to the root: 1 + 32.
    EXPECT_EQ(root.getPatchCount(), 33);
    EXPECT_EQ(outer->getPatchCount(), 32);
    inner->takeChildAt(0);
    EXPECT_EQ(root.getPatchCount(), 1);
}

TEST(LibraryTree, ARenamedChildMovesToItsNewPlace)
{
    DirNode folder("/p", false);
    auto pA = std::make_unique<FakeNode>(6, "/p/a.svp");
    FakeNode* a = pA.get();
    std::unique_ptr<LibraryNode> pNode = std::move(pA);
    folder.addChild(pNode);
    insert(folder, fake(6, "/p/m.svp"));
    a->setPath("/p/z.svp");
    // Changing the path does not move the node; the folder must be told to place it again. Here
    // z.svp goes behind m.svp, from 0 to 1.
    EXPECT_EQ(folder.resortChildAt(0), 1);
    EXPECT_EQ(folder.getChild(1), a);
    EXPECT_EQ(folder.findChild(Patch::NodeSearchKey("/p/z.svp", LibraryNode::PatchKind, true)), 1);
    a->setPath("/p/m.svp");
    // Icon and path now both match the child at 0, so the moved child is dropped; the pointer to
    // it must not be used after this.
    EXPECT_EQ(folder.resortChildAt(1), -1) << "a child that now equals another goes";
    EXPECT_EQ(folder.getChildCount(), 1);
}

TEST(LibraryTree, FolderNamesMarksAndInitials)
{
    DirNode folder("/p/Leads/", false);
    // The trailing slash of the path does not leave the name empty, and part index -1 adds the
    // word in front.
    EXPECT_EQ(folder.getDisplayName(0, false), "\\Leads");
    EXPECT_EQ(folder.getDisplayName(-1, false), "Directory \\Leads");
    insert(folder, std::make_unique<DirNode>("/p/Leads/Sub", false));
    insert(folder, fake(6, "/p/Leads/brass.svp", "brass"));
    auto pBell = std::make_unique<FakeNode>(6, "/p/Leads/bell.svp", "Bell");
    FakeNode* bell = pBell.get();
    std::unique_ptr<LibraryNode> pNode = std::move(pBell);
    folder.addChild(pNode);
    // The children are Sub, Bell, brass. The search starts after the given child, ignores case and
    // wraps: from Bell it reaches brass at 2, and from brass it comes round to Bell at 1.
    EXPECT_EQ(folder.findNextByInitial(bell, 'B'), 2);
    EXPECT_EQ(folder.findNextByInitial(folder.getChild(2), 'b'), 1);
    EXPECT_EQ(folder.findNextByInitial(bell, 'x'), -1);
    EXPECT_EQ(folder.findNextByInitial(bell, '\\'), 0) << "only a folder's name begins with a backslash";
    // This call also fills the folder's cached answer, which the next check relies on finding
    // unchanged.
    EXPECT_EQ(folder.getStatusMarks(), "");
    bell->bUnsaved = true;
    EXPECT_EQ(folder.getStatusMarks(), "") << "marks follow the next notification";
    folder.invalidateModifiedCache();
    EXPECT_EQ(folder.getStatusMarks(), " *");
}

TEST(LibraryTree, PathRelations)
{
    // Whole folder names are compared, ignoring case and a trailing slash. So /Ab does not match
    // /A/b, and an empty path contains nothing.
    const struct
    {
        const char* a;
        const char* b;
        int relation;
    } cases[] = {
        {"/A/b", "/a/B/x", Patch::FirstContainsSecond},
        {"/A/B", "/A/B", Patch::PathsSame},
        {"/A/B", "/A", Patch::SecondContainsFirst},
        {"/A", "/D", Patch::PathsUnrelated},
        {"", "/A", Patch::PathsUnrelated},
        {"/A/B/", "/a/b", Patch::PathsSame},
        {"/Ab", "/A/b", Patch::PathsUnrelated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patch::pathRelation(c.a, c.b), c.relation) << c.a << " and " << c.b;
}

TEST(LibraryTree, TheInitEntryFollowsTheOwnersInitPatch)
{
    InitOnlyOwner owner;
    Patch::InitPatchNode entry(owner);
    EXPECT_EQ(entry.getDisplayName(0, false), "Init");
    EXPECT_EQ(entry.getPatchCount(), 1);
    EXPECT_EQ(entry.getChildCount(), 1);
    // The old patch is destroyed here, so the entry has to ask its owner afresh for the count to
    // go from 1 to 3.
    owner.pInit = std::make_unique<Patch::DefaultInitPatch>(3);
    EXPECT_EQ(entry.getChildCount(), 3);
    EXPECT_EQ(Patch::patchOfNode(&entry), owner.pInit.get());
}

// root: [init, F0, F1, F2 [p0 .. p5]]
class TreePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            auto pFolder = std::make_unique<DirNode>("/r/F" + std::to_string(i), false);
            folders.push_back(pFolder.get());
            insert(root, std::move(pFolder));
        }
        for (int i = 0; i < 6; ++i)
            insert(*folders[2], fake(6, "/r/F2/p" + std::to_string(i) + ".svp", "p" + std::to_string(i)));
    }

    // Phase 1 asks whether to go into the node, any other phase whether to accept it. Patches are
    // accepted but not entered, so their parts are never reached. The path must have at least one
    // step.
    static TreePathT::Predicate patchesOnly()
    {
        return [](int phase, const TreePathT& path) {
            const LibraryNode* pLast = path.steps().back().pNode;
            return phase == 1 ? pLast->getKind() != LibraryNode::PatchKind
                              : pLast->getKind() == LibraryNode::PatchKind;
        };
    }

    // Declared before the root, whose init entry refers to it, so it is built first and destroyed
    // last.
    InitOnlyOwner owner;
    Patch::RootDirNode root{{}, std::make_unique<Patch::InitPatchNode>(owner)};
    std::vector<DirNode*> folders;
};

TEST_F(TreePathTest, StalePathsRebuildOrNameTheirLostNode)
{
    TreePathT path(&root);
    path.descend(3);
    path.descend(5);
    // A step holds a node and the index of the child taken from it: step 0 is the root with 3
    // (F2), step 1 is F2 with 5 (p5).
    EXPECT_EQ(path.step(0).index, 3);
    // Sorts ahead of F0 and takes index 1, which pushes F2 from 3 to 4 while p5 keeps its place
    // inside F2.
    insert(root, std::make_unique<DirNode>("/r/A", false));
    path.markStale();
    path.rebuildPath();
    EXPECT_EQ(path.step(0).index, 4);
    EXPECT_EQ(path.step(1).index, 5);

    TreePathT copy = path;
    folders[2]->removeChildAt(5);
    copy.markStale();
    EXPECT_THROW(
        {
            try {
                // Asking a stale path for its last node rebuilds it first, and p5 is no longer
                // found in F2.
                copy.lastNode();
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Exception: Uh-oh, catastrophic failure in TreePathT::rebuildPath()!");
                // Rethrown so that the outer check still sees the exception and its type.
                throw;
            }
        },
        std::runtime_error);

    TreePathT clamp(&root);
    // F2 stands at 4 since the insert above and has five children left, so index 10 is cut to the
    // last, 4.
    clamp.descend(4);
    EXPECT_EQ(clamp.childAt(10), folders[2]->getChild(4));
}

TEST_F(TreePathTest, SearchWalksDepthFirstAndStepWraps)
{
    std::vector<const LibraryNode*> seen;
    TreePathT path(&root);
    EXPECT_FALSE(path.search([&](int phase, const TreePathT& p) {
        if (phase == 0)
            seen.push_back(p.steps().back().pNode);
        // Phase 0 never accepts, so the walk covers the whole tree and fails, with the path back
        // at the root. Only folders are entered, which leaves out the init patch's part.
        return phase == 1 ? p.steps().back().pNode->getKind() == LibraryNode::Folder : false;
    }));
    EXPECT_EQ(path.size(), 1);
    // Every node once, and the parent again after each: the init entry, three folders, six patches.
    EXPECT_EQ(seen.size(), 2u * (1u + 3u + 6u));

    TreePathT last(&root);
    last.descend(3);
    last.descend(5);
    ASSERT_TRUE(last.step(1, patchesOnly()));
    EXPECT_EQ(last.size(), 2);
    EXPECT_EQ(last.lastNode(), root.getChild(0)) << "forward from the last patch wraps to the init entry";
    // Backwards from the init entry wraps to the end of the tree, the last patch of F2.
    ASSERT_TRUE(last.step(-1, patchesOnly()));
    EXPECT_EQ(last.lastNode(), folders[2]->getChild(5));

    // The only acceptable item is the start.
    TreePathT only(&root);
    only.descend(0);
    // Every node may be entered, but the start does not count as a find, so the step fails and
    // leaves the path where it was.
    EXPECT_FALSE(only.step(1, [&](int phase, const TreePathT& p) {
        return phase == 1 || p.steps().back().pNode == root.getChild(0);
    }));
    EXPECT_EQ(only.lastNode(), root.getChild(0));
    // An empty predicate throws when it is called; it does not mean that everything is accepted.
    EXPECT_THROW(only.step(1, {}), std::bad_function_call);

    EXPECT_TRUE(TreePathT(&root).findNode("/nowhere").empty());
    const TreePathT found = TreePathT(&root).findNode("/r/F2/p3.svp");
    // The root, F2 and p3.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.steps().back().pNode, folders[2]->getChild(3));
}
