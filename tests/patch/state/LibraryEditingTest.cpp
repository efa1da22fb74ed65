/*
 * Checks the edits made to a patch's list of parts, and the revert and randomise actions on an
 * engine's current patch. Part lists are written as strings with one letter for each part, such as
 * "AB", and partNames turns the result back into such a string, so order and losses are visible at
 * once. The engine tests start from loadTwoParts, whose levels 0.2 and 0.4 are the stored values
 * that a revert returns to.
 */
#include "patch/state/LibraryEditing.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"

#include "patch/LibraryTestSupport.h"
#include "patch/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include "common/ChangeContexts.h"

using Patch::PartDeletion;
using Patch::Test::partNames;
using Patch::Test::patchWithParts;

namespace {


}  // namespace

// A patch holds at most four parts, and what no longer fits falls off the end: XY put into ABC at
// 1 gives AXYB, without C. When replacing, each new part takes the place of one old part and the
// rest are appended: ABC at 2 becomes ABXY. An index past the end appends.
TEST(LibraryEditing, PartsGoInOneAfterTheOtherAndAppendAtTheEnd)
{
    auto sources = patchWithParts("XY");
    // Plain pointers into sources, which must stay alive and keep its parts for as long as xy is
    // used.
    const std::vector<const Patch::PartBase*> xy = {&sources->getPart(0), &sources->getPart(1)};
    const struct
    {
        const char* parts;
        int index;
        bool bReplace;
        const char* result;
    } cases[] = {
        {"AB", 1, false, "AXYB"}, {"AB", 0, false, "XYAB"},   {"ABC", 1, false, "AXYB"},
        {"AB", 9, false, "ABXY"}, {"ABC", 1, true, "AXY"},    {"ABC", 2, true, "ABXY"},
        {"AB", 2, true, "ABXY"},  {"ABCD", 4, false, "ABCD"}, {"ABCD", 3, true, "ABCX"},
    };
    for (const auto& c : cases) {
        auto patch = patchWithParts(c.parts);
        Patch::insertPartClones(*patch, xy, c.index, c.bReplace);
        EXPECT_EQ(partNames(*patch), c.result)
            << c.parts << " at " << c.index << (c.bReplace ? " replace" : "");
        EXPECT_TRUE(patch->isModified());
    }
    // The parts put in are copies: the source keeps its own.
    auto patch = patchWithParts("A");
    Patch::insertPartClones(*patch, xy, 0, false);
    patch->getPart(0).setName("Changed");
    EXPECT_EQ(sources->getPart(0).getName(), "X");
}

// A patch the library lists but never loaded keeps its parts in its stored form (a patch file read
// by its name only, a bank's entry): they are read before they are counted or edited, so nothing
// put in is lost when the patch is read later.
class UnloadedPatchTest : public LibraryTest::TempFolderTest
{
protected:
    // Gives one patch for each stored form, a file and a text. Every call makes new ones, because
    // using a patch loads it and it would then no longer test the unloaded state.
    std::vector<std::unique_ptr<Patch::Patch>> unloadedPatches()
    {
        LibraryTest::writeFile(folder / "p.svp", Patch::Test::patchText("AB"));
        std::vector<std::unique_ptr<Patch::Patch>> patches;
        patches.push_back(std::make_unique<Patch::Patch>(folder / "p.svp", false));
        patches.push_back(std::make_unique<Patch::Patch>("P", Patch::Test::patchText("AB"), false));
        return patches;
    }
};

TEST_F(UnloadedPatchTest, PartsAreReadBeforeTheyAreCountedOrEdited)
{
    auto sources = patchWithParts("X");
    for (auto& patch : unloadedPatches()) {
        EXPECT_EQ(patch->getChildCount(), 2);
        EXPECT_EQ(patch->getDecoration(false), "++");
    }
    for (auto& patch : unloadedPatches()) {
        Patch::insertPartClones(*patch, {&sources->getPart(0)}, 1, false);
        // Called for its effect, not its result: asking for the text after the edit must not bring
        // back the stored AB.
        patch->getText();
        EXPECT_EQ(partNames(*patch), "AXB") << "the dropped part stays";
    }
    for (auto& patch : unloadedPatches()) {
        // Index 1 exists only once the stored parts have been read, so a rename that skipped this
        // would have no part to work on.
        EXPECT_NO_THROW(patch->setPartName(1, "Renamed"));
        EXPECT_EQ(partNames(*patch), "ARenamed");
    }
    for (auto& patch : unloadedPatches()) {
        EXPECT_EQ(Patch::deleteParts(*patch, {0}), PartDeletion::All);
        EXPECT_EQ(partNames(*patch), "B");
        EXPECT_TRUE(patch->hasUnsavedChanges());
    }
    for (auto& patch : unloadedPatches()) {
        // The rename comes first, so the move also has to cope with a patch that was changed
        // before its parts were read.
        patch->setName("One");
        EXPECT_TRUE(patch->moveParts(0, {1}));
        EXPECT_EQ(partNames(*patch), "BA");
    }
}

// The indices refer to the list before the deletion: 0 and 2 of ABCD leave BD. Indices outside the
// list are ignored, and if all parts are chosen the first one stays.
TEST(LibraryEditing, DeletingPartsKeepsTheLastOneAndSaysSo)
{
    const struct
    {
        const char* parts;
        std::set<int> indices;
        PartDeletion result;
        const char* left;
    } cases[] = {
        {"AB", {0, 1}, PartDeletion::SomeRefused, "A"}, {"ABC", {2}, PartDeletion::All, "AB"},
        {"ABCD", {0, 2}, PartDeletion::All, "BD"},      {"A", {0}, PartDeletion::Nothing, "A"},
        {"AB", {5, -1}, PartDeletion::Nothing, "AB"},
    };
    for (const auto& c : cases) {
        auto patch = patchWithParts(c.parts);
        EXPECT_EQ(Patch::deleteParts(*patch, c.indices), c.result) << c.parts;
        EXPECT_EQ(partNames(*patch), c.left) << c.parts;
    }
}

namespace {

// The engine must already have part i, because the pointer is used without a check.
Synth::PartParams& partParams(Synth::Engine& engine, int i)
{
    return engine.getPart(i)->getParams();
}

// An engine whose current patch has two parts, read from their texts.
void loadTwoParts(Synth::Engine& engine)
{
    // The levels are set in a second engine and passed on as text, so that the engine under test
    // has them as stored values and not as edits.
    Synth::Engine source;
    source.getPatchState().startOnce({});
    source.getPartSlots().getOrCreate(1, &s_edit);
    partParams(source, 0).outputLevel.setNormalised(0.2f, &s_edit);
    partParams(source, 1).outputLevel.setNormalised(0.4f, &s_edit);
    std::ostringstream os;
    source.getPatchState().writeState(os);
    engine.getPatchState().readState(os.str(), false);
}

}  // namespace

TEST(LibraryEditing, ResetRevertsTheCurrentPartOrTheWholePatch)
{
    Synth::Engine engine;
    loadTwoParts(engine);
    Patch::PatchStateManager& state = engine.getPatchState();
    state.setProgramName("Renamed", false);
    partParams(engine, 0).outputLevel.setNormalised(0.7f, &s_edit);
    partParams(engine, 1).outputLevel.setNormalised(0.9f, &s_edit);

    engine.selectPart(1);
    // The first argument limits the revert to the selected part: part 1 returns from 0.9 to 0.4,
    // while part 0 and the new patch name stay.
    state.revert(true, false, false);
    EXPECT_FLOAT_EQ(partParams(engine, 1).outputLevel.getNormValue(), 0.4f);
    EXPECT_FLOAT_EQ(partParams(engine, 0).outputLevel.getNormValue(), 0.7f) << "only the current part";
    // Used again after the second revert, so that revert must keep the same patch object.
    Patch::PatchBase& patch = *state.getCurrentPatch();
    EXPECT_TRUE(patch.getPart(1).getEdits().empty()) << "the reverted values are no edits";
    EXPECT_EQ(patch.getPart(0).getEdits().size(), 1u);
    EXPECT_EQ(patch.getName(), "Renamed");

    state.revert(false, false, false);
    EXPECT_FLOAT_EQ(partParams(engine, 0).outputLevel.getNormValue(), 0.2f);
    EXPECT_EQ(patch.getName(), "Init") << "the whole patch, its name included";
    EXPECT_FALSE(patch.hasUnsavedChanges());
    EXPECT_EQ(engine.getPartCount(), 2);
}

TEST(LibraryEditing, RandomisedValuesAreTheCurrentPartsEdits)
{
    Synth::Engine engine;
    loadTwoParts(engine);
    Patch::PatchStateManager& state = engine.getPatchState();
    engine.selectPart(1);
    partParams(engine, 1).outputLevel.setNormalised(0.9f, &s_edit);

    state.randomisePart(1.0f, 1.0f, true, false);
    const Patch::PatchBase& patch = *state.getCurrentPatch();
    const Synth::PartParams& part = partParams(engine, 1);
    const auto& edits = patch.getPart(1).getEdits();
    EXPECT_FALSE(edits.empty());
    EXPECT_TRUE(patch.getPart(0).getEdits().empty()) << "only the current part";
    for (const auto& [index, value] : edits)
        EXPECT_FLOAT_EQ(value, part.getParamAt(index)->getNormValue()) << "parameter " << index;
    // The edit made before is gone with the revert unless the randomise drew it again.
    const int synthCount = engine.getParams().getSynthParamCount();
    const int perPart = part.getParamCount();
    // Host indices count the synth parameters first and then one block per part. With 10 synth
    // parameters and 100 per part, host index 115 gives (115 - 10) % 100 = 5, the index within the
    // part that the edits use as their key.
    const auto level = static_cast<std::int16_t>((part.outputLevel.getHostIndex() - synthCount) % perPart);
    // Confirms the index before it is used to look up the edit.
    ASSERT_EQ(part.getParamAt(level), &part.outputLevel);
    // If the level was drawn again its value is random; otherwise it must be the stored 0.4 and
    // not the 0.9 set above.
    if (edits.count(level) == 0) {
        EXPECT_FLOAT_EQ(part.outputLevel.getNormValue(), 0.4f);
    }
}
