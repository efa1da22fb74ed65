/*
 * Checks how a host's program numbers map onto the patches of a library, working through an engine
 * and its patch state. A library root is set before startOnce where files are to be read, and
 * nothing is checked until the scan has ended, since numbers follow from the finished tree. The
 * helper makes patches that differ in one live parameter, so the tests can tell a patch that was
 * really loaded from one that was merely named as current. The damaged patch comes without a file
 * and goes straight into the library.
 */
#include "patch/library/PatchLibrary.h"
#include "patch/model/Patch.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"

#include "Parameters/ParamChangeContext.h"
#include "patch/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include "common/ChangeContexts.h"

using LibraryTest::writeFile;

namespace {


// A patch text of the live state of an engine whose part 0 has "Output Level" at `level`.
std::string patchNamed(const std::string& name, float level)
{
    // The engine serves only to produce a complete state text; it is started first so that there
    // is a state to write.
    Synth::Engine source;
    source.getPatchState().startOnce({});
    source.getPart(0)->getParams().outputLevel.setNormalised(level, &s_edit);
    std::ostringstream os;
    source.getPatchState().writeState(os);
    std::string text = os.str();
    // Only the first line is exchanged: the tail starts at its newline, so the new name needs none
    // of its own.
    return "Patch=" + name + text.substr(text.find('\n'));
}

class HostProgramsLibraryTest : public LibraryTest::TempFolderTest
{
};

}  // namespace

TEST_F(HostProgramsLibraryTest, TheHostSelectsTheLibrarysPatchesByNumber)
{
    const std::string c1 = patchNamed("C1", 0.3f);
    const std::string c2 = patchNamed("C2", 0.4f);
    // After the header come pairs of name and byte count, then the patch texts with nothing
    // between them, so each count must match its text exactly.
    writeFile(folder / "C.svpb", "Bank C\n0\n2\nC1\n" + std::to_string(c1.size()) + "\nC2\n" +
                                     std::to_string(c2.size()) + "\n" + c1 + c2);
    writeFile(folder / "A.svp", patchNamed("A", 0.5f));
    writeFile(folder / "B.svp", patchNamed("B", 0.6f));

    Synth::Engine engine;
    Patch::PatchStateManager& state = engine.getPatchState();
    state.setLibraryRoot(folder);
    state.startOnce({});
    ASSERT_TRUE(state.waitForScan(std::chrono::seconds(10)));
    // The init patch, two patches of the bank and two single files.
    ASSERT_EQ(state.getProgramCount(), 5);

    const struct
    {
        // Banks come before single files, so C1 and C2 stand ahead of A although "A" sorts before
        // "C".
        const char* name;
        float level;
    } programs[] = {{"Init", 0.0f}, {"C1", 0.3f}, {"C2", 0.4f}, {"A", 0.5f}, {"B", 0.6f}};
    // The jumps go both ways, so that a switch which only steps to a neighbour would show.
    for (int n : {3, 1, 4, 2, 0}) {
        state.setProgram(n, false);
        EXPECT_EQ(state.getCurrentProgram(false), n);
        EXPECT_EQ(state.getProgramNameIndexed(n, false), programs[n].name);
        EXPECT_EQ(state.getCurrentProgramName(), programs[n].name);
        if (n > 0) {
            EXPECT_FLOAT_EQ(engine.getPart(0)->getParams().outputLevel.getNormValue(), programs[n].level)
                << n;
        }
    }
    EXPECT_EQ(state.getProgramNameIndexed(5, false), "Init");
    EXPECT_EQ(state.getProgramNameIndexed(255, false), "edit");
    // A number past the end selects the init patch, so the current program becomes 0.
    state.setProgram(77, false);
    EXPECT_EQ(state.getCurrentProgram(false), 0);
}

TEST_F(HostProgramsLibraryTest, AnUnreadablePartLeavesTheInitPartInItsSlot)
{
    Synth::Engine engine;
    Patch::PatchStateManager& state = engine.getPatchState();
    std::vector<std::string> warnings;
    state.setWarningSink([&](const std::string& text) { warnings.push_back(text); });
    state.startOnce({});
    ASSERT_TRUE(state.waitForScan(std::chrono::seconds(10)));
    Synth::PartParams& part0 = engine.getPart(0)->getParams();
    const float initial = part0.outputLevel.getNormValue();
    // Moved off its initial value, so that finding that value again proves the init part was
    // loaded.
    part0.outputLevel.setNormalised(0.77f, &s_edit);

    Patch::PatchLibrary& library = state.getLibrary();
    // Size=5 fits the five characters that follow: the patch can be split into parts, and only the
    // part's own text is unreadable.
    const std::string broken = "Patch=P\nVer=8\nParts=1\nPart=Broken\nType=0\nVer=8\nSize=5\nxxxxx";
    Patch::TreePathT path = library.addPatch(
        std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, broken), false, {1, 0, 0, 0});
    ASSERT_EQ(path.size(), 2);
    ASSERT_EQ(library.programCount(), 2);
    path.descend(0);
    LibraryTest::LogCapture log;
    library.activate(path, {1, 0, 0, 0});
    EXPECT_FLOAT_EQ(part0.outputLevel.getNormValue(), initial);
    EXPECT_EQ(state.getCurrentPatch()->getPart(0).getName(), "Init");
    EXPECT_EQ(library.programCount(), 1) << "the patch holding the part leaves its folder";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Broken (not a part's text)"), std::string::npos) << warnings[0];
}

// With more patches than programs each number keeps one meaning: 0 to 254 list the library's
// first patches and 255 is "edit", the current patch whenever it is none of them.
TEST_F(HostProgramsLibraryTest, ProgramTwoHundredFiftyFiveIsEditWhateverTheLibraryHolds)
{
    // The state is rendered once and its name line cut to the newline, since 300 engines would be
    // slow.
    const std::string body = patchNamed("X", 0.5f).substr(std::string("Patch=X").size());
    std::string head = "Bank Many\n0\n300\n";
    std::string texts;
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "P" + std::to_string(i);
        const std::string text = "Patch=" + name + body;
        // Counted for each patch, as the name is part of the text: "P100" makes it two bytes
        // longer than "P1".
        head += name + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    writeFile(folder / "Many.svpb", head + texts);

    Synth::Engine engine;
    Patch::PatchStateManager& state = engine.getPatchState();
    state.setLibraryRoot(folder);
    state.startOnce({});
    ASSERT_TRUE(state.waitForScan(std::chrono::seconds(10)));
    // The init patch and the bank make 301 programs, of which the host sees numbers 0 to 254.
    EXPECT_EQ(state.getProgramCount(), 255);
    EXPECT_EQ(state.getProgramNameIndexed(254, false), "P254");
    EXPECT_EQ(state.getProgramNameIndexed(255, false), "edit");

    // The 300th patch, chosen in the library (by the editor): current, but no listed program.
    state.getLibrary().selectProgram(300, {1, 0, 0, 0});
    EXPECT_EQ(state.getCurrentProgramName(), "P300");
    EXPECT_EQ(state.getCurrentProgram(false), 255);
    // The host's switch to 255 loads nothing of the library.
    state.setProgram(255, false);
    EXPECT_EQ(state.getCurrentProgramName(), "P300");
    state.setProgram(254, false);
    EXPECT_EQ(state.getCurrentProgram(false), 254);
    EXPECT_EQ(state.getCurrentProgramName(), "P254");
}
