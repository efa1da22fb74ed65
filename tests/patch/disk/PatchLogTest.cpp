#include "common/ProcessLog.h"
#include "patch/state/PatchStateManager.h"
#include "synth/Engine.h"

#include "patch/LibraryTestSupport.h"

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
    // A line that holds the reason and ends in the file's folder and name (the path as the scan
    // met it).
    auto hasLine = [&](const std::string& reason, const std::filesystem::path& file) {
        const std::string end = "\tin file: ";
        for (std::size_t at = log.find(reason); at != std::string::npos; at = log.find(reason, at + 1)) {
            std::string line = log.substr(at, log.find('\n', at) - at);
            // The log is a text file: lines end in CR LF on Windows.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string tail = (std::filesystem::path("library") / file).string();
            if (line.find(end) != std::string::npos && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasLine("Bank Broken.svpb is totally corrupt and no patches could be read.", "Broken.svpb"))
        << log;
    EXPECT_TRUE(hasLine("Patch or Part is invalid/corrupt", "Damaged.svp")) << log;
}
