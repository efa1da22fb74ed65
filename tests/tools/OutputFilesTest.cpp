// The host's output files: every output of a run goes in together or not at all, read-only files
// are refused before anything is written, names near the system's limit work, and what a killed
// run left beside a file is cleared at the next run for it.
#include "vsthost/files/OutputFiles.h"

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

// The host's new file beside a target, as a killed run would leave it.
std::vector<std::filesystem::path> temporariesIn(const std::string& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("~vsthost-", 0) == 0)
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

// A run killed while writing leaves its new file; one killed between moving the old file aside
// and moving the new one in leaves the old file under another name, and an earlier host left
// "NAME.partial". The next run for that file clears them and brings the old file back; another
// file's leftovers stay.
TEST(OutputFiles, AKilledRunsLeftoversGoAtTheNextRunForThatFile)
{
    const std::string folder = testFolder();
    const std::string wav = folder + "song.wav", other = folder + "other.wav";
    seed(wav, "the old render");
    {
        // A run stopped between its two moves, its files copied as a killed run would leave them.
        OutputFile killed(wav, "WAV file");
        killed.write("half a render");
        killed.finishWriting();
        std::string why;
        ASSERT_TRUE(killed.moveOldAside(why)) << why;
        for (const std::filesystem::path& path : temporariesIn(folder)) {
            std::filesystem::path copy = path;
            copy.replace_filename(path.stem().string() + "k" + path.extension().string());
            std::filesystem::copy_file(path, copy);
        }
    }
    std::filesystem::remove(wav);
    seed(wav + ".partial", std::string(1000, 'p'));
    seed(wav + ".partial-2", std::string(1000, 'p'));
    const OutputFile otherFile(other, "WAV file");
    ASSERT_EQ(temporariesIn(folder).size(), 3u);

    OutputFile next(wav, "WAV file");
    EXPECT_EQ(readFile(wav), "the old render") << "the old file is back before anything else happens";
    EXPECT_EQ(temporariesIn(folder).size(), 2u) << "this run's new file and the other file's";
    EXPECT_FALSE(std::filesystem::exists(wav + ".partial"));
    EXPECT_FALSE(std::filesystem::exists(wav + ".partial-2"));
}
