/*
 * Checks the two pieces behind a host's program calls: the "#number#" trailer at the end of a
 * chunk and the window that admits or refuses program switches after a chunk was read. The number
 * a trailer yields is what the window remembers as the restored program. Times are passed in as
 * nanoseconds, so the tests need neither a clock nor waiting.
 */
#include "plugin/HostPrograms.h"

#include <gtest/gtest.h>

#include <string>

using Synth::ProgramWindow;
using Synth::s_noProgram;
namespace ChunkTrailer = Synth::ChunkTrailer;

TEST(ChunkTrailer, ProgramCarriedAtTheVeryEnd)
{
    // The last character must be a number sign, with another at most four places before it, which
    // leaves room for three characters. Text without digits between the signs reads as 0, but a
    // missing sign or -1 means no program.
    const struct
    {
        std::string chunk;
        std::int32_t program;
    } cases[] = {
        {"patch text\n#3#", 3},
        {"patch text\n#12#", 12},
        {"patch text\n#255#", s_noProgram},
        {"patch text\n#-1#", s_noProgram},
        {"patch text\n#x#", 0},
        {"patch text\n##", 0},
        {"patch text\n#1234#", s_noProgram},  // the opening sign lies too far back
        {"patch text\n#7", s_noProgram},
        {"patch #3# text\n", s_noProgram},
        {"#3#", 3},
        {"##", 0},
        {"#", s_noProgram},
        {"", s_noProgram},
        {"1#", s_noProgram},
        {"12#", s_noProgram},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChunkTrailer::readProgram(c.chunk), c.program) << '"' << c.chunk << '"';
}

TEST(ChunkTrailer, ShortChunksAreReadOnlyInsideThemselves)
{
    // A chunk of fewer than five bytes in the middle of memory full of number signs: looking before
    // the chunk would find one.
    const std::string memory = "####12#";
    // The views are "#", "2#" and "12#". Bytes before them are valid memory, so a read too far
    // back would not crash and shows only as a wrong program.
    for (std::size_t size = 1; size <= 3; ++size) {
        const std::string_view chunk(memory.data() + memory.size() - size, size);
        EXPECT_EQ(ChunkTrailer::readProgram(chunk), s_noProgram) << chunk;
    }
    // One byte more takes in the opening sign: "#12#" is a complete trailer.
    EXPECT_EQ(ChunkTrailer::readProgram(std::string_view(memory.data() + 3, 4)), 12);
}

TEST(ChunkTrailer, AppendedTrailerReadsBack)
{
    for (std::int32_t program : {0, 3, 42, 254, s_noProgram}) {
        std::string chunk = "patch text\n";
        ChunkTrailer::append(chunk, program);
        EXPECT_EQ(ChunkTrailer::readProgram(chunk), program) << chunk;
    }
    std::string chunk;
    ChunkTrailer::append(chunk, s_noProgram);
    EXPECT_EQ(chunk, "#255#");
}

namespace {

constexpr std::int64_t s_secondNs = 1'000'000'000;

}  // namespace

TEST(ProgramWindow, SwitchesAreObeyedWithoutAChunk)
{
    ProgramWindow window;
    // The arguments are the program asked for, the current one and the time. -1 and s_noProgram
    // are refused at any time, as neither is a program to switch to.
    EXPECT_TRUE(window.admit(4, 0, 5 * s_secondNs));
    EXPECT_FALSE(window.admit(4, 4, 5 * s_secondNs)) << "already current";
    EXPECT_FALSE(window.admit(-1, 0, 5 * s_secondNs));
    EXPECT_FALSE(window.admit(s_noProgram, 0, 5 * s_secondNs));
}

TEST(ProgramWindow, AChunkShutsOutSwitchesForJustOverTwoSeconds)
{
    ProgramWindow window;
    const std::int64_t t0 = 100 * s_secondNs;
    // The chunk names no program, so only the time can refuse here. The window is still shut one
    // nanosecond before s_windowNs and open exactly at it.
    window.chunkRead(s_noProgram, t0);
    EXPECT_FALSE(window.admit(5, 0, t0));
    EXPECT_FALSE(window.admit(5, 0, t0 + ProgramWindow::s_windowNs - 1));
    EXPECT_TRUE(window.admit(5, 0, t0 + ProgramWindow::s_windowNs));
}

TEST(ProgramWindow, TheChunksOwnProgramIsRefusedOnceAfterTheWindow)
{
    ProgramWindow window;
    const std::int64_t t0 = 100 * s_secondNs;
    window.chunkRead(12, t0);
    // The current program is given as 0 throughout, so no refusal of 12 comes from its being
    // current already.
    EXPECT_FALSE(window.admit(12, 0, t0 + s_secondNs));
    EXPECT_EQ(window.getRestoredProgram(), 12) << "a switch inside the window changes nothing";

    // At three seconds this refusal clears the remembered program, which is why the same request
    // passes a second later.
    EXPECT_FALSE(window.admit(12, 0, t0 + 3 * s_secondNs));
    EXPECT_EQ(window.getRestoredProgram(), s_noProgram);
    EXPECT_TRUE(window.admit(12, 0, t0 + 4 * s_secondNs));
}
