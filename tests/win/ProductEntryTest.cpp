// The product DLL's entry, loaded in-process as a host loads it: the exports, the refusal of a host
// that answers no version, and the log file of the plug-in's own that the first live instance
// empties and later ones append to, while the host's standard output and error stay the host's.
#include "platform/vst/VstAbi.h"

#include "common/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>

#ifdef SOLVANE_FM_DLL

namespace {

VstIntPtr s_versionAnswer = kVstVersion;

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? s_versionAnswer : 0;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test's own standard output and error go to files of its own for a while, as a host's may go
// to a console or a pipe; afterwards they are the test's again.
class CapturedStandardStreams
{
public:
    explicit CapturedStandardStreams(const std::filesystem::path& folder)
        : _outPath(folder / "host stdout.txt"), _errPath(folder / "host stderr.txt"), _out(_dup(1)),
          _err(_dup(2))
    {
        std::fflush(stdout);
        std::fflush(stderr);
        redirect(1, _outPath);
        redirect(2, _errPath);
    }
    ~CapturedStandardStreams() { restore(); }

    // Ends the capture and answers what the host wrote to standard output and error.
    std::pair<std::string, std::string> release()
    {
        restore();
        return {readFile(_outPath), readFile(_errPath)};
    }

private:
    static void redirect(int fd, const std::filesystem::path& path)
    {
        const int file =
            _wopen(path.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(file, fd);
        _close(file);
    }
    void restore()
    {
        if (_out < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        _dup2(_out, 1);
        _dup2(_err, 2);
        _close(_out);
        _close(_err);
        _out = _err = -1;
    }

    std::filesystem::path _outPath;
    std::filesystem::path _errPath;
    int _out;
    int _err;
};

}  // namespace

TEST(ProductEntry, TwoInstancesShareTheirOwnLogAndLeaveTheHostsStreamsAlone)
{
    const testsupport::ScopedTempFolder scoped("solvane_entry_test");
    const std::filesystem::path& folder = scoped.path();
    const std::filesystem::path dll = folder / "Solvane FM.dll";
    std::filesystem::copy_file(SOLVANE_FM_DLL, dll);
    const std::filesystem::path log = folder / "SolvaneFMLog.txt";
    std::ofstream(log) << "left over from an earlier run\n";

    HMODULE hModule = LoadLibraryW(dll.wstring().c_str());
    ASSERT_NE(hModule, nullptr);
    auto entry =
        reinterpret_cast<VstPluginEntry>(reinterpret_cast<void*>(GetProcAddress(hModule, "VSTPluginMain")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(hModule, "main")), reinterpret_cast<void*>(entry));

    std::string afterFirst, afterSecond, afterClose;
    std::pair<std::string, std::string> hostStreams;
    {
        CapturedStandardStreams captured(folder);
        std::printf("host before\n");
        std::fprintf(stderr, "host error before\n");

        s_versionAnswer = 0;
        EXPECT_EQ(entry(&host), nullptr) << "a host without a version";
        s_versionAnswer = kVstVersion;

        AEffect* pFirst = entry(&host);
        ASSERT_NE(pFirst, nullptr);
        std::printf("host while the first lives\n");
        std::fprintf(stderr, "host error while the first lives\n");
        std::cout << "host stream line" << std::endl;
        afterFirst = readFile(log);

        // A parameter without a value (a part that does not exist, an index out of range) still
        // gets a terminated, empty text into the host's buffer.
        for (VstInt32 index : {4 + 602 + 7, 4 + 3 * 602, pFirst->numParams, -1}) {
            char text[64];
            std::memset(text, '#', sizeof text);
            text[sizeof text - 1] = '\0';
            pFirst->dispatcher(pFirst, effGetParamDisplay, index, 0, text, 0.0f);
            EXPECT_STREQ(text, "") << index;
        }

        AEffect* pSecond = entry(&host);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_NE(pSecond, pFirst);
        // A host call that throws writes its line to the plug-in's log.
        pSecond->dispatcher(pSecond, effSetChunk, 0, 16, const_cast<char*>("no patch here#4#"), 0.0f);
        afterSecond = readFile(log);

        pFirst->dispatcher(pFirst, effClose, 0, 0, nullptr, 0.0f);
        pSecond->dispatcher(pSecond, effClose, 0, 0, nullptr, 0.0f);
        std::printf("host after\n");
        std::fprintf(stderr, "host error after\n");
        afterClose = readFile(log);
        hostStreams = captured.release();
    }
    EXPECT_EQ(hostStreams.first, "host before\nhost while the first lives\nhost stream line\nhost after\n");
    EXPECT_EQ(hostStreams.second, "host error before\nhost error while the first lives\nhost error after\n");
    EXPECT_EQ(afterFirst, "") << "the first instance empties the log";
    EXPECT_NE(afterSecond.find("\tException!\t"), std::string::npos) << afterSecond;
    EXPECT_EQ(afterSecond.find("host"), std::string::npos) << afterSecond;
    EXPECT_EQ(afterClose, afterSecond) << "nothing of the host's lands in the log";
    EXPECT_TRUE(std::filesystem::exists(folder / "Solvane FM.cfg"));
    FreeLibrary(hModule);
}

#endif
