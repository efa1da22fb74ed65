#pragma once

// A real patch library over a temporary folder of patch and bank files, for the editor's list
// models: the root holds the init entry, a folder "Sub" (three folders, then twenty-five loose
// patches), an open bank of twelve patches, a locked bank and one loose patch of two parts.

#include "../patch/LibraryTestSupport.h"
#include "../patch/PatchTestSupport.h"

#include "controls/lists/ListModel.h"
#include "patch/library/LibraryOwner.h"
#include "patch/library/PatchLibrary.h"
#include "patch/state/InitPatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LibraryModelTest {

namespace fs = std::filesystem;

class Owner : public Patch::LibraryOwner
{
public:
    int getMaxParts() override { return 4; }
    Patch::PatchBase& getInitPatch() override { return init; }
    std::unique_ptr<Patch::PartBase> copyInitPart() override { return init.copyPart(0); }
    int getCurrentPartIndex() override { return currentPart; }
    // Reads the parts as a load does.
    void loadPatch(Patch::PatchBase& patch, const Patch::LibraryEventContext& context) override
    {
        for (int i = 0; i < patch.getPartCount(); ++i)
            patch.getPart(i).getName();
        loaded(context);
    }
    void loadPart(Patch::PartBase&, const Patch::LibraryEventContext& context) override { loaded(context); }
    Patch::ErrorReporter* getErrorReporter() override { return nullptr; }

    Patch::DefaultInitPatch init{1};
    std::atomic<int> currentPart{0};
    std::atomic<int> loads{0};
    // Whether the last load took the locked parameters too (the patch state reads the context's
    // third byte so).
    std::atomic<bool> bLastLoadIgnoredLocks{false};

private:
    void loaded(const Patch::LibraryEventContext& context)
    {
        bLastLoadIgnoredLocks = context.bInNotification != 0;
        ++loads;
    }
};

// Each change a list hears, with the thread it heard it on.
class RecordingList : public Controls::ListModelListener
{
public:
    void onListModelChanged(Controls::ListModel*, int code, bool bFromOtherThread) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        (bFromOtherThread ? posted : codes).push_back(code);
    }
    std::vector<int> takeCodes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> taken;
        taken.swap(codes);
        return taken;
    }
    int postedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(posted.size());
    }

    std::mutex mutex;
    std::vector<int> codes;
    std::vector<int> posted;
};

// A bank file of patches whose parts are named by `parts`, one patch per name.
inline std::string bankWithParts(const std::string& name, bool bLocked,
                                 const std::vector<std::string>& patches, const std::string& parts)
{
    std::string head = name + "\n" + (bLocked ? "1" : "0") + "\n" + std::to_string(patches.size()) + "\n";
    std::string texts;
    for (const std::string& patch : patches) {
        const std::string text = Patch::Test::patchText(parts, patch);
        head += patch + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    return head + texts;
}

inline std::string numbered(const std::string& prefix, int n)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return prefix + digits;
}

class LibraryModelTestBase : public LibraryTest::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = folder / "lib";
        for (const char* sub : {"Alpha", "Beta", "Gamma"})
            LibraryTest::writeFile(root / "Sub" / sub / "in.svp",
                                   Patch::Test::patchText("a", std::string(sub) + "1"));
        for (int i = 1; i <= 25; ++i)
            LibraryTest::writeFile(root / "Sub" / (numbered("p", i) + ".svp"),
                                   Patch::Test::patchText("a", numbered("Pat", i)));
        std::vector<std::string> bankPatches;
        for (int i = 1; i <= 12; ++i)
            bankPatches.push_back(numbered("B", i));
        LibraryTest::writeFile(root / "Open.svpb", bankWithParts("Open", false, bankPatches, "ab"));
        LibraryTest::writeFile(root / "Shut.svpb", bankWithParts("Shut", true, {"S1"}, "a"));
        LibraryTest::writeFile(root / "Loose.svp", Patch::Test::patchText("xy", "Loose"));
    }

    void TearDown() override
    {
        pLibrary.reset();
        TempFolderTest::TearDown();
    }

    // Scans the folder and waits until the worker is done with it.
    void scan()
    {
        library().rescan(root, {}).wait();
        library().updatePath(0, {}, {}).wait();
    }

    Patch::PatchLibrary& library() { return *pLibrary; }

    // The row of the root's child of that name (the models' rows are the children at the root).
    int rootRowOf(const std::string& name)
    {
        Patch::LibraryNode* pRoot = library().getRoot();
        for (int i = 0; i < pRoot->getChildCount(); ++i)
            if (pRoot->getChild(i)->getDisplayName(0, true) == name)
                return i;
        return -1;
    }

    fs::path root;
    Owner owner;
    std::unique_ptr<Patch::PatchLibrary> pLibrary = std::make_unique<Patch::PatchLibrary>(owner);
};

}  // namespace LibraryModelTest
