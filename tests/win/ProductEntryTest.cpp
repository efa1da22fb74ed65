// The product DLL's entry, loaded in-process as a host loads it: the exports, the refusal of a host
// that answers no version, and the log file that the first live instance empties and later ones
// append to.
#include "platform/vst/VstAbi.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <iterator>
#include <string>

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

// The plug-in reopens the process's standard output and error on its log; the test's own report
// needs them back afterwards.
class KeptStandardStreams
{
public:
    KeptStandardStreams() : _out(_dup(1)), _err(_dup(2)) {}
    ~KeptStandardStreams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        _dup2(_out, 1);
        _dup2(_err, 2);
        _close(_out);
        _close(_err);
    }

private:
    int _out;
    int _err;
};

}  // namespace

TEST(ProductEntry, TwoInstancesShareOneLogThatOnlyTheFirstEmpties)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "solvane_entry_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path dll = folder / "Solvane FM.dll";
    std::filesystem::copy_file(SOLVANE_FM_DLL, dll);
    const std::filesystem::path log = folder / "SolvaneFMLog.txt";
    std::ofstream(log) << "left over from an earlier run\n";

    HMODULE hModule = LoadLibraryW(dll.wstring().c_str());
    ASSERT_NE(hModule, nullptr);
    auto entry = reinterpret_cast<VstPluginEntry>(reinterpret_cast<void*>(GetProcAddress(hModule, "VSTPluginMain")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(hModule, "main")), reinterpret_cast<void*>(entry));

    std::string afterFirst, afterSecond;
    {
        KeptStandardStreams kept;
        s_versionAnswer = 0;
        EXPECT_EQ(entry(&host), nullptr) << "a host without a version";
        s_versionAnswer = kVstVersion;

        AEffect* pFirst = entry(&host);
        ASSERT_NE(pFirst, nullptr);
        std::printf("written while the first lives\n");
        std::fflush(stdout);
        afterFirst = readFile(log);

        AEffect* pSecond = entry(&host);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_NE(pSecond, pFirst);
        afterSecond = readFile(log);

        pFirst->dispatcher(pFirst, effClose, 0, 0, nullptr, 0.0f);
        pSecond->dispatcher(pSecond, effClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_EQ(afterFirst, "written while the first lives\n");
    EXPECT_EQ(afterSecond, afterFirst) << "the second instance appends";
    EXPECT_TRUE(std::filesystem::exists(folder / "Solvane FM.cfg"));
    FreeLibrary(hModule);
}

#endif
