// Two runs of one test at the same moment, as two clones or trees running their tests side by side
// make them (each test a process of its own): each keeps its folder while the other sets up.
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

// The runs are processes started by the test, as ctest starts each test of the native trees.
#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One run, started by the test below (never on its own, and only then registered): marks its folder,
// says so on its output, then waits for a line on its input before it looks whether the folder is
// still its own.
class TempFolderRun final : public LibraryTest::TempFolderTest
{
public:
    void TestBody() override
    {
        static const std::string s_mark = std::to_string(std::random_device{}());
        LibraryTest::writeFile(folder / "owner", s_mark);
        std::cout << "\nfolder ready" << std::endl;
        std::string go;
        std::getline(std::cin, go);
        EXPECT_TRUE(std::filesystem::exists(folder));
        EXPECT_EQ(LibraryTest::readFile(folder / "owner"), s_mark);
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 1);
    }
};

constexpr const char* s_runVariable = "SOLVANE_TEMP_FOLDER_RUN";

const bool s_runRegistered =
    std::getenv(s_runVariable) != nullptr &&
    (::testing::RegisterTest("TempFolderRun", "KeepsItsFolderWhileAnotherRunSetsUp", nullptr, nullptr,
                             __FILE__, __LINE__,
                             []() -> LibraryTest::TempFolderTest* { return new TempFolderRun; }),
     true);

// A run of the test above in a process of its own, with a pipe each way.
class ProbeRun
{
public:
    ProbeRun()
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=TempFolderRun.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        std::vector<char*> env;
        for (char** p = environ; *p != nullptr; ++p)
            env.push_back(*p);
        std::string run = std::string(s_runVariable) + "=1";
        env.push_back(run.data());
        env.push_back(nullptr);
        if (posix_spawn(&_pid, self.c_str(), &actions, nullptr, argv, env.data()) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        _in = fdopen(toChild[1], "w");
        _out = fdopen(fromChild[0], "r");
    }
    ~ProbeRun()
    {
        if (_in != nullptr)
            std::fclose(_in);
        if (_out != nullptr)
            std::fclose(_out);
        if (_pid > 0)
            waitpid(_pid, nullptr, 0);
    }
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;

    bool started() const { return _pid > 0 && _in != nullptr && _out != nullptr; }

    // Reads the run's output until its folder is ready; false when it ended first.
    bool waitUntilReady()
    {
        char line[512];
        while (std::fgets(line, sizeof line, _out) != nullptr) {
            _output += line;
            if (std::string(line) == "folder ready\n")
                return true;
        }
        return false;
    }

    // Lets the run go on to its checks; answers its exit status (-1 when it did not end normally).
    int finish()
    {
        std::fputs("go\n", _in);
        std::fclose(_in);
        _in = nullptr;
        char line[512];
        while (std::fgets(line, sizeof line, _out) != nullptr)
            _output += line;
        int status = 0;
        const pid_t ended = waitpid(_pid, &status, 0);
        _pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& output() const { return _output; }

private:
    pid_t _pid = -1;
    std::FILE* _in = nullptr;
    std::FILE* _out = nullptr;
    std::string _output;
};

}  // namespace

TEST(TempFolders, TwoRunsOfOneTestAtOnceKeepTheirFoldersApart)
{
    ProbeRun first;
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitUntilReady()) << first.output();
    // The second run sets up while the first holds its folder.
    ProbeRun second;
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitUntilReady()) << second.output();
    EXPECT_EQ(first.finish(), 0) << first.output();
    EXPECT_EQ(second.finish(), 0) << second.output();
}
#endif
