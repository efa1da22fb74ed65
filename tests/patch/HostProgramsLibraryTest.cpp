/*
 * Builds a small library on disk from patch texts written by real engines, lets a second engine
 * scan it, then selects programs by number as a host would. Each patch carries its own output
 * level, so the test can tell from the sound parameters, and not just from the name, that the
 * right one was loaded. The root is set before the start, and the scan has to end before numbers
 * mean anything.
 */
#include "patch/PatchStateManager.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"

#include "LibraryTestSupport.h"
#include "Parameters/ParamChangeContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

using LibraryTest::writeFile;

namespace {

const ParamChangeContext s_edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

// A patch text of the live state of an engine whose part 0 has "Output Level" at `level`.
std::string patchNamed(const std::string& name, float level)
{
    // The first line of the written state holds the patch's name; it is replaced and the rest kept
    // from its newline on, so "Patch=Init\nVer=8" becomes "Patch=C1\nVer=8".
    Synth::Engine source;
    source.getPatchState().startOnce({});
    source.getPart(0)->getParams().outputLevel.setNormalised(level, &s_edit);
    std::ostringstream os;
    source.getPatchState().writeState(os);
    std::string text = os.str();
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
    // A bank is its name, a lock flag, the patch count, then a name and a byte size for each
    // patch, then the texts end to end. The sizes must match the texts exactly, as nothing else
    // separates C1 from C2.
    writeFile(folder / "C.svpb", "Bank C\n0\n2\nC1\n" + std::to_string(c1.size()) + "\nC2\n" +
                                     std::to_string(c2.size()) + "\n" + c1 + c2);
    writeFile(folder / "A.svp", patchNamed("A", 0.5f));
    writeFile(folder / "B.svp", patchNamed("B", 0.6f));

    Synth::Engine engine;
    Patch::PatchStateManager& state = engine.getPatchState();
    state.setLibraryRoot(folder);
    state.startOnce({});
    ASSERT_TRUE(state.waitForScan(std::chrono::seconds(10)));
    // Init, two patches from the bank and two single files.
    ASSERT_EQ(state.getProgramCount(), 5);

    const struct
    {
        const char* name;
        float level;
    } programs[] = {{"Init", 0.0f}, {"C1", 0.3f}, {"C2", 0.4f}, {"A", 0.5f}, {"B", 0.6f}};
    // Out of order, so that a selection cannot pass by merely stepping to the next program.
    for (int n : {3, 1, 4, 2, 0}) {
        state.setProgram(n, false);
        EXPECT_EQ(state.getCurrentProgram(false), n);
        EXPECT_EQ(state.getProgramNameIndexed(n, false), programs[n].name);
        EXPECT_EQ(state.getCurrentProgramName(), programs[n].name);
        if (n > 0)
            EXPECT_FLOAT_EQ(engine.getPart(0)->getParams().outputLevel.getNormValue(), programs[n].level)
                << n;
    }
    // 5 is the first number past the last program.
    EXPECT_EQ(state.getProgramNameIndexed(5, false), "Init");
    EXPECT_EQ(state.getProgramNameIndexed(255, false), "edit");
    state.setProgram(77, false);
    EXPECT_EQ(state.getCurrentProgram(false), 0);
}
