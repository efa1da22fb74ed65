#include "common/ProcessLog.h"
#include "patch/PatchStateManager.h"
#include "synth/Engine.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

using LibraryTest::readFile;
using LibraryTest::writeFile;

namespace {

class PatchLogTest : public LibraryTest::TempFolderTest
{
};

// What goes to the standard error stream (as the C++ stream) while it lives.
class CerrCapture
{
public:
    CerrCapture() : _pOld(std::cerr.rdbuf(_text.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(_pOld); }
    std::string text() const { return _text.str(); }

private:
    std::ostringstream _text;
    std::streambuf* _pOld;
};

}  // namespace

// A host shows nobody its standard error: the library's lines go to the process's log (the
// plug-in's own file), each naming the file and what is wrong with it.
TEST_F(PatchLogTest, LibraryErrorsGoToTheProcessLogWithTheFileAndTheReason)
{
    const std::filesystem::path library = folder / "library";
    writeFile(library / "Broken.svpb", "Broken\n0\n0\n");
    // Lists (its head is read) but does not load.
    writeFile(library / "Damaged.svp", "Patch=Damaged\nVer=8\nParts=1\n");
    const std::filesystem::path logFile = folder / "log.txt";
    ASSERT_TRUE(Solvane::ProcessLog::openFile(logFile, true));
    CerrCapture cerr;
    {
        Synth::Engine engine;
        Patch::PatchStateManager& state = engine.getPatchState();
        state.setLibraryRoot(library);
        state.startOnce({});
        ASSERT_TRUE(state.waitForScan(std::chrono::seconds(30)));
        ASSERT_EQ(state.getProgramNameIndexed(1, false), "Damaged");
        state.setProgram(1, false);
    }
    Solvane::ProcessLog::closeFile();
    const std::string log = readFile(logFile);
    EXPECT_EQ(cerr.text(), "");
    EXPECT_NE(log.find("Bank Broken.svpb is totally corrupt and no patches could be read.\tin file: " +
                       (library / "Broken.svpb").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Patch or Part is invalid/corrupt"), std::string::npos) << log;
    EXPECT_NE(log.find("\tin file: " + (library / "Damaged.svp").string() + "\n"), std::string::npos) << log;
}
