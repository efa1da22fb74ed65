// The host's output files: every output of a run goes in together or not at all, read-only files
// are refused before anything is written, names near the system's limit work, and what a killed
// run left beside a file is put right at the next run for it.
#include "vsthost/files/OutputFiles.h"

#include "../common/KilledReplaces.h"
#include "FileBytes.h"
#include "HostTestSupport.h"
#include "vsthost/HostError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

using namespace VstHost;

namespace {

void seed(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The host's new files beside their targets, as a killed run would leave them.
std::vector<std::filesystem::path> temporariesIn(const std::string& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("~svfm", 0) == 0)
            found.push_back(entry.path());
    return found;
}

}  // namespace

// Of a WAV file and a chunk, the chunk cannot be put in place: on Windows another program holds
// it, elsewhere its new file went away (as when another run takes it). The WAV file that may
// already have gone in is taken back out.
TEST(OutputFiles, ANewFileThatCannotGoInKeepsEveryOldOne)
{
    const std::string folder = testFolder();
    std::filesystem::create_directory(folder + "c");
    const std::string wav = folder + "old.wav", chunk = folder + "c/old.chunk";
    seed(wav, "an old render");
    seed(chunk, "an old chunk");
    {
        OutputFile wavFile(wav, "WAV file"), chunkFile(chunk, "chunk file");
        wavFile.write("a new render");
        chunkFile.write("a new chunk");
#ifdef _WIN32
        const std::ifstream holder(chunk, std::ios::binary);
#else
        for (const std::filesystem::path& path : temporariesIn(folder + "c"))
            std::filesystem::remove(path);
#endif
        OutputFile* const files[] = {&wavFile, &chunkFile};
        try {
            commitTogether(files);
            ADD_FAILURE() << "the commit succeeded";
        } catch (const HostError& e) {
            EXPECT_EQ(e.getCode(), ExitCode::outputError);
            EXPECT_NE(std::string(e.what()).find("cannot write the chunk file \"" + chunk + "\": the "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("could not be"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readFile(wav), "an old render");
    EXPECT_EQ(readFile(chunk), "an old chunk");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"old.wav", "c"}));
    EXPECT_EQ(namesIn(folder + "c"), (std::set<std::string>{"old.chunk"}));

    OutputFile wavFile(wav, "WAV file"), chunkFile(chunk, "chunk file");
    wavFile.write("a new render");
    chunkFile.write("a new chunk");
    OutputFile* const files[] = {&wavFile, nullptr, &chunkFile};
    commitTogether(files);
    EXPECT_EQ(readFile(wav), "a new render");
    EXPECT_EQ(readFile(chunk), "a new chunk");
    EXPECT_EQ(namesIn(folder + "c"), (std::set<std::string>{"old.chunk"}));
}

// A read-only file is refused when it is opened, before a plug-in would render; a name of 255
// characters, the system's limit, is written like any other.
TEST(OutputFiles, ReadOnlyIsRefusedAndLongestNamesWork)
{
    const std::string folder = testFolder();
    const std::string kept = folder + "kept.wav";
    seed(kept, "the user's own");
    std::filesystem::permissions(kept,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    try {
        OutputFile file(kept, "WAV file");
        ADD_FAILURE() << "a read-only file was opened";
    } catch (const HostError& e) {
        EXPECT_EQ(e.getCode(), ExitCode::outputError);
        EXPECT_EQ(std::string(e.what()), "cannot write the WAV file \"" + kept + "\": the file is read-only");
    }
    EXPECT_EQ(readFile(kept), "the user's own");
    std::filesystem::permissions(kept, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    for (const std::size_t length : {248u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".wav";
        seed(folder + name, "old");
        OutputFile file(folder + name, "WAV file");
        file.write("new");
        file.commit();
        EXPECT_EQ(readFile(folder + name), "new") << length;
    }
    EXPECT_TRUE(temporariesIn(folder).empty());
}

// A run writing a WAV file and a chunk, killed after every step of putting them in place together:
// each file's name holds a whole file at every step, the old or the new. The next run for each file
// clears what the killed one left; an old file that a new one had already replaced stays beside it
// as a copy, never deleted.
TEST(OutputFiles, TwoOutputsKilledAtEveryStepLeaveEachWholeForTheNextRun)
{
    const std::string folder = testFolder();
    std::filesystem::create_directory(folder + "out");
    const std::string out = folder + "out/";
    seed(out + "song.wav", "an old render");
    seed(out + "song.chunk", "an old chunk");
    std::vector<KilledReplaces::State> states;
    {
        const KilledReplaces kills(out, folder + "kills");
        OutputFile wav(out + "song.wav", "WAV file"), chunk(out + "song.chunk", "chunk file");
        wav.write("a new render");
        chunk.write("a new chunk");
        OutputFile* const files[] = {&wav, &chunk};
        commitTogether(files);
        states = kills.states();
    }
    EXPECT_EQ(readFile(out + "song.wav"), "a new render");
    EXPECT_EQ(namesIn(out), (std::set<std::string>{"song.wav", "song.chunk"}));
    // Per file: written, cut short, named whole, old kept, new in place, kept dropped.
    ASSERT_EQ(states.size(), 12u);
    for (const KilledReplaces::State& state : states) {
        SCOPED_TRACE(KilledReplaces::describe(state) + " in " + state.folder.filename().string());
        const std::string killed = state.folder.string() + "/";
        const std::pair<const char*, const char*> files[] = {{"song.wav", "render"}, {"song.chunk", "chunk"}};
        for (const auto& [name, kind] : files) {
            const std::string bytes = readFile(killed + name);
            EXPECT_TRUE(bytes == std::string("an old ") + kind || bytes == std::string("a new ") + kind)
                << bytes;
        }
        {
            const OutputFile nextWav(killed + "song.wav", "WAV file"),
                nextChunk(killed + "song.chunk", "chunk file");
        }
        for (const std::string& name : namesIn(killed)) {
            if (name == "song.wav" || name == "song.chunk")
                continue;
            // Only an old file whose new one had gone in is kept, beside it.
            const std::string bytes = readFile(killed + name);
            EXPECT_TRUE((name == "song.wav.bak" && bytes == "an old render") ||
                        (name == "song.chunk.bak" && bytes == "an old chunk"))
                << name << ": " << bytes;
        }
    }
}
