/*
 * Checks how the chunk and program calls of a host reach the patch state. HostPatchCalls runs
 * against a fake state that records loads and texts, a thread check with a settable answer and a
 * clock that moves only when a test advances it. A chunk goes to the state as text, while the
 * program number in its trailer goes to a time window that decides whether later program switches
 * are passed on. The bare effect holds the current program number as the host sees it, and some
 * tests set it by hand to play the host's part.
 */
#include "plugin/HostPatchCalls.h"

#include "patch/model/PatchException.h"
#include "patch/state/PatchStateManager.h"
#include "platform/vst/AudioEffect.h"
#include "plugin/ThreadCheck.h"
#include "synth/Engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t s_second = 1'000'000'000;
// Shared by the tests and never set back, so they may rely only on differences. It starts far
// above 0, the chunk time of a window that has seen no chunk.
std::int64_t s_now = 1000 * s_second;

std::int64_t fakeClock()
{
    return s_now;
}

// A patch state that records what the plug-in asks of it.
class FakePatchState : public Patch::PatchStateManager
{
public:
    using PatchStateManager::PatchStateManager;

    int getCurrentProgram(bool bAsync) override { return current; }
    std::string getCurrentProgramName() override { return name; }
    std::string getProgramNameIndexed(int index, bool bAsync) override
    {
        return "Program " + std::to_string(index) + " of the factory bank";
    }
    void setProgram(int index, bool bAsync) override
    {
        // Records the load and also makes the program current, so a following call sees the switch
        // as done.
        loads.push_back(index);
        current = index;
    }
    void setProgramName(const std::string& text, bool bAsync) override { name = text; }
    void readState(const std::string& text, bool bAsync) override
    {
        // rfind from position 0 tests only the beginning of the text. The throw comes before
        // anything is recorded, so a refused text leaves neither an entry nor a changed program.
        if (text.rfind("damaged", 0) == 0)
            throw Patch::PatchException(text);
        readTexts.push_back(text);
        readAsync.push_back(bAsync);
        // A loaded text belongs to no numbered program, whatever its trailer says.
        current = Synth::s_noProgram;
    }
    void writeState(std::ostream& os) override { os << "patch text\n"; }

    int current = 0;
    std::string name = "Init";
    std::vector<int> loads;
    std::vector<std::string> readTexts;
    std::vector<bool> readAsync;
};

class FixedThreads : public ThreadCheck
{
public:
    bool isAsync() override { return bAsync; }
    // Tests set this to see the flag arrive in readState.
    bool bAsync = false;
};

// The smallest effect that can be constructed: no host callback, 256 programs, one parameter, and
// an empty processReplacing because no test here renders.
class Effect : public AudioEffect
{
public:
    Effect() : AudioEffect(nullptr, 256, 1) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

class HostPatchCallsTest : public ::testing::Test
{
protected:
    // Passes the length and not a terminator, as a host does with a chunk.
    void setChunkText(const std::string& text)
    {
        calls.setChunk(text.data(), static_cast<VstInt32>(text.size()));
    }

    Synth::Engine engine;
    FakePatchState state{engine, engine.getPartSlots()};
    FixedThreads threads;
    Effect effect;
    // Declared last because it works on the members above: they are constructed before it and
    // destroyed after it.
    HostPatchCalls calls{effect, state, threads, &fakeClock};
};

}  // namespace

TEST_F(HostPatchCallsTest, ChunkIsTheLiveTextWithTheProgramTrailer)
{
    state.current = 3;
    void* pData = nullptr;
    const VstInt32 size = calls.getChunk(&pData);
    EXPECT_EQ(std::string(static_cast<const char*>(pData), static_cast<std::size_t>(size)),
              "patch text\n#3#");

    state.current = Synth::s_noProgram;
    // Having no current program is written as 255, so the trailer is there in either case.
    const VstInt32 hostSize = calls.getChunk(&pData);
    EXPECT_EQ(std::string(static_cast<const char*>(pData), static_cast<std::size_t>(hostSize)),
              "patch text\n#255#");
}

TEST_F(HostPatchCallsTest, SetChunkLoadsTheWholeTextAndTakesTheNewCurrentProgram)
{
    // The 7 must be overwritten. The effect takes its new number from the state, which has no
    // program after a load, and the trailer's 12 is kept only in the window.
    effect.setCurProgram(7);
    threads.bAsync = true;
    setChunkText("patch text\n#12#");
    ASSERT_EQ(state.readTexts.size(), 1u);
    EXPECT_EQ(state.readTexts[0], "patch text\n#12#");
    EXPECT_TRUE(state.readAsync[0]);
    EXPECT_EQ(calls.getProgramWindow().getRestoredProgram(), 12);
    EXPECT_EQ(effect.getCurProgram(), Synth::s_noProgram);

    // A chunk too short for a trailer is loaded all the same.
    setChunkText("#1");
    EXPECT_EQ(state.readTexts.back(), "#1");
    // "#1" has no closing sign, so it names no program, and the 12 remembered from the chunk
    // before is dropped.
    EXPECT_EQ(calls.getProgramWindow().getRestoredProgram(), Synth::s_noProgram);
}

TEST_F(HostPatchCallsTest, ProgramSwitchesAfterAChunkWaitForTheWindowAndSkipTheRestoredProgramOnce)
{
    calls.setProgram(4);
    EXPECT_EQ(state.loads, (std::vector<int>{4}));
    effect.setCurProgram(4);

    setChunkText("patch text\n#12#");
    // Plays a host that reads the program back after the restore.
    effect.setCurProgram(calls.getProgram());
    s_now += s_second;
    calls.setProgram(5);
    calls.setProgram(12);
    EXPECT_EQ(state.loads, (std::vector<int>{4})) << "inside the window";

    // Three seconds after the chunk the window is over. The first switch to 12 is still dropped
    // because the chunk named 12, and that uses the exception up, so the second one loads.
    s_now += 2 * s_second;
    calls.setProgram(12);
    EXPECT_EQ(state.loads, (std::vector<int>{4})) << "the chunk's own program";
    calls.setProgram(12);
    EXPECT_EQ(state.loads, (std::vector<int>{4, 12}));
}

// A host that never reads the program back must still be able to go back to the program it had:
// only a switch to the program actually current is ignored.
TEST_F(HostPatchCallsTest, OnlyASwitchToTheProgramActuallyCurrentIsIgnored)
{
    // The state starts at program 0, so 2 and 0 load, the second 0 is ignored and 2 loads again.
    // The effect follows without the test setting its number.
    calls.setProgram(2);
    calls.setProgram(0);
    calls.setProgram(0);
    calls.setProgram(2);
    EXPECT_EQ(state.loads, (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(effect.getCurProgram(), 2);

    // Numbers outside the programs are no switch at all.
    calls.setProgram(256);
    calls.setProgram(-1);
    EXPECT_EQ(state.loads, (std::vector<int>{2, 0, 2}));
}

TEST_F(HostPatchCallsTest, NamesKeepToTheHostsLimits)
{
    char text[64];
    // Filled with x so that the end of the text must come from the call itself. The full name is
    // cut after 24 characters, behind "factory".
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(calls.getProgramNameIndexed(3, text));
    EXPECT_STREQ(text, "Program 3 of the factory");
    EXPECT_EQ(std::strlen(text), 24u);

    // Outside the programs: an empty text, so a host that prints it shows no garbage.
    for (VstInt32 outside : {-1, 256, 100000}) {
        std::memset(text, 'x', sizeof text);
        EXPECT_FALSE(calls.getProgramNameIndexed(outside, text)) << outside;
        EXPECT_EQ(text[0], '\0') << outside;
    }

    calls.setProgramName("A rather long name for a current patch");
    calls.getProgramName(text);
    EXPECT_STREQ(text, "A rather long name for a");
}

TEST_F(HostPatchCallsTest, ARefusedChunkChangesNothingNotEvenTheProgramWindow)
{
    effect.setCurProgram(4);
    // The trailer names 9 on purpose: had the refused chunk reached the window, the later switch
    // to 9 would be held back, both by the time and as the chunk's own program.
    EXPECT_THROW(setChunkText("damaged text#9#"), Patch::PatchException);
    EXPECT_EQ(calls.getProgramWindow().getChunkTime(), 0);
    EXPECT_EQ(calls.getProgramWindow().getRestoredProgram(), Synth::s_noProgram);
    EXPECT_EQ(effect.getCurProgram(), 4);
    calls.setProgram(9);
    EXPECT_EQ(state.loads, (std::vector<int>{9})) << "a switch right after the refusal is obeyed";

    void* pNull = nullptr;
    // A null pointer or a zero size answers 0 and never gets to the state.
    EXPECT_EQ(calls.setChunk(pNull, 12), 0);
    EXPECT_EQ(calls.setChunk("x", 0), 0);
    EXPECT_TRUE(state.readTexts.empty());
}
