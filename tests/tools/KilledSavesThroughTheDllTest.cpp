// The product DLL on what killed saves left: a bank saved by the plug-in's own file layer and one
// written by `vsthost bank`, each killed after every step, are listed whole by the plug-in's
// library, and the next `vsthost bank` through the DLL adds to them. A bank that an earlier
// version's killed save left only as its temporary file is back in the library after the next run.
#include "../common/KilledReplaces.h"
#include "EntryHostRun.h"
#include "HostTestSupport.h"
#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SideFileNames.h"
#include "vsthost/files/PatchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32) && defined(SOLVANE_FM_DLL)

#include <windows.h>

namespace {

namespace fs = std::filesystem;

// A bank of patches named "Lead 1" to "Lead N", as the plug-in's reader reads them.
std::string leadsBankOf(int count)
{
    VstHost::PatchFiles::Bank bank;
    bank.name = "Leads";
    for (int i = 1; i <= count; ++i) {
        const std::string name = "Lead " + std::to_string(i);
        bank.patches.push_back(VstHost::PatchFiles::readPatchText(
            "Patch=" + name + "\nVer=8\nParts=1\nTempo=120\nPart=Part 1\nType=0\nVer=8\nSize=6\nA=0.5\n"));
    }
    return VstHost::PatchFiles::writeBank(bank);
}

// The copy of the plug-in in a folder, loaded as a host loads it, its library that folder.
class PlugInCopy
{
public:
    explicit PlugInCopy(const fs::path& folder) : _dll(folder / "Solvane FM.dll")
    {
        _module = LoadLibraryW(_dll.wstring().c_str());
        if (_module != nullptr)
            _entry = reinterpret_cast<VstPluginEntry>(
                reinterpret_cast<void*>(GetProcAddress(_module, "VSTPluginMain")));
    }
    ~PlugInCopy()
    {
        if (_module != nullptr)
            FreeLibrary(_module);
    }
    PlugInCopy(const PlugInCopy&) = delete;
    PlugInCopy& operator=(const PlugInCopy&) = delete;

    EntryHostRun run(std::vector<std::string> args) const
    {
        for (std::string& arg : args)
            if (arg == "{dll}")
                arg = _dll.string();
        return runHostOn(_entry, args);
    }

    // How many of the library's programs after the init patch are "Lead N", in order.
    int leadsListed() const
    {
        const EntryHostRun r = run({"info", "--programs", "{dll}"});
        int count = 0;
        while (r.out.find("program " + std::to_string(count + 1) + ": \"Lead " + std::to_string(count + 1) +
                          "\"\n") != std::string::npos)
            ++count;
        return count;
    }

    bool isLoaded() const { return _entry != nullptr; }

private:
    fs::path _dll;
    HMODULE _module = nullptr;
    VstPluginEntry _entry = nullptr;
};

std::size_t leadsIn(const fs::path& bank)
{
    std::ifstream in(bank, std::ios::binary);
    return VstHost::PatchFiles::readBank(
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))
        .patches.size();
}

}  // namespace

TEST(KilledSavesThroughTheDll, EveryStepLeavesTheBankListedAndTheNextRunAddsToIt)
{
    const fs::path folder = testFolder();
    const fs::path plug = folder / "plug";
    fs::create_directories(plug);
    fs::copy_file(SOLVANE_FM_DLL, plug / "Solvane FM.dll");
    const fs::path bank = plug / "Leads.svpb";
    std::ofstream(bank, std::ios::binary) << leadsBankOf(8);
    const fs::path lead9 = folder / "Lead 9.svp";
    {
        std::ofstream(lead9, std::ios::binary)
            << "Patch=Lead 9\nVer=8\nParts=1\nTempo=120\nPart=Part 1\nType=0\nVer=8\nSize=6\nA=0.5\n";
    }
    std::vector<KilledReplaces::State> states;
    {
        const PlugInCopy plugIn(plug);
        ASSERT_TRUE(plugIn.isLoaded());
        ASSERT_EQ(plugIn.leadsListed(), 8);
        {
            const KilledReplaces kills(plug, folder / "plug-in saves");
            ASSERT_TRUE(Patch::replaceFileSafely(bank, leadsBankOf(9)));
            states = kills.states();
        }
        std::ofstream(bank, std::ios::binary) << leadsBankOf(8);
        {
            const KilledReplaces kills(plug, folder / "bank runs");
            const EntryHostRun r = plugIn.run({"bank", bank.string(), lead9.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<KilledReplaces::State>& runs = kills.states();
            states.insert(states.end(), runs.begin(), runs.end());
        }
    }
    ASSERT_EQ(states.size(), 8u);
    for (const KilledReplaces::State& state : states) {
        SCOPED_TRACE(KilledReplaces::describe(state) + " in " +
                     state.folder.parent_path().filename().string());
        const PlugInCopy plugIn(state.folder);
        ASSERT_TRUE(plugIn.isLoaded());
        const int before = state.step == Patch::ReplaceStep::NewFileInPlace ? 9 : 8;
        EXPECT_EQ(plugIn.leadsListed(), before);
        const EntryHostRun r = plugIn.run(
            {"bank", (state.folder / "Leads.svpb").string(), "--plugin", "{dll}", "--program", "0"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(leadsIn(state.folder / "Leads.svpb"), static_cast<std::size_t>(before + 1));
        EXPECT_EQ(plugIn.leadsListed(), before) << "and the init patch after them";
        for (const auto& entry : fs::directory_iterator(state.folder))
            EXPECT_EQ(entry.path().filename().string().rfind("~svfm", 0), std::string::npos)
                << entry.path().filename().string();
    }
}

// A bank that a save of an earlier version, killed inside a replace that was no single step, left
// only as its temporary file: the library cannot list it, the next `vsthost bank` of it brings it
// back (listing it, writing nothing else), and the library lists it again.
TEST(KilledSavesThroughTheDll, ABankLeftAsATemporaryFileComesBackAtTheNextRun)
{
    const fs::path plug = fs::path(testFolder()) / "plug";
    fs::create_directories(plug);
    fs::copy_file(SOLVANE_FM_DLL, plug / "Solvane FM.dll");
    const fs::path bank = plug / "Leads.svpb";
    std::ofstream(plug / ("~svfm" + Patch::sideFileKeyOf(bank) + "-0123456789.tmp"), std::ios::binary)
        << leadsBankOf(8);
    const PlugInCopy plugIn(plug);
    ASSERT_TRUE(plugIn.isLoaded());
    EXPECT_EQ(plugIn.leadsListed(), 0);
    const EntryHostRun r = plugIn.run({"bank", bank.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bank: \"Leads\", 8 patches\n"), std::string::npos) << r.out;
    EXPECT_EQ(plugIn.leadsListed(), 8);
}

#endif
