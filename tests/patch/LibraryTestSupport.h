#pragma once

#include "common/TempFolder.h"
#include "patch/disk/PatchLog.h"
#include "patch/model/LibraryNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace LibraryTest {

// A fresh folder of its own under the system's temporary folder for one test, removed afterwards;
// another run of the same test at the same time has another (testsupport::makeTempFolder).
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = testsupport::makeTempFolder("solvane-lib-" + std::string(pInfo->name()));
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream os(path, std::ios::out | std::ios::binary | std::ios::trunc);
    os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream is(path, std::ios::in | std::ios::binary);
    std::ostringstream os;
    os << is.rdbuf();
    return os.str();
}

// The head of a patch text: enough for the library, which reads a patch's body only when loading.
inline std::string patchText(const std::string& name)
{
    return "Patch=" + name + "\nVer=8\nParts=1\n";
}

// A bank file of the named patches, each with patchText as its text.
inline std::string bankBytes(const std::string& name, bool bLocked,
                             std::initializer_list<std::string> patches)
{
    std::string head = name + "\n" + (bLocked ? "1" : "0") + "\n" + std::to_string(patches.size()) + "\n";
    std::string texts;
    for (const std::string& patch : patches) {
        const std::string text = patchText(patch);
        head += patch + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    return head + texts;
}

// Whatever the code under test writes to the library's log while it lives.
class LogCapture
{
public:
    LogCapture() { Patch::PatchLog::setStream(&_text); }
    ~LogCapture() { Patch::PatchLog::setStream(nullptr); }
    std::string text() const { return _text.str(); }

private:
    std::ostringstream _text;
};

// A node that is only an icon, a path and a name, for the folder's order.
class FakeNode final : public Patch::LibraryNode
{
public:
    FakeNode(int icon, std::filesystem::path path, std::string name = {}, int patches = 0)
        : _icon(icon), _path(std::move(path)), _name(std::move(name)), _patches(patches)
    {}

    int getKind() const override { return _icon == 0 || _icon >= 6 ? PatchKind : File; }
    int getIconIndex() const override { return _icon; }
    std::filesystem::path getPath() const override { return _path; }
    std::string getDisplayName(int column, bool) const override { return column == 0 ? _name : ""; }
    std::string getStatusMarks() const override { return {}; }
    bool isReady() const override { return true; }
    bool hasUnsavedChanges() const override { return bUnsaved; }
    int getPatchCount() const override { return _patches; }
    int getChildCount() const override { return 0; }
    LibraryNode* getChild(int) override { return nullptr; }
    const LibraryNode* getChildConst(int) const override { return nullptr; }
    int findNextByInitial(const LibraryNode*, char) const override { return -1; }
    void setPath(std::filesystem::path path) { _path = std::move(path); }

    bool bUnsaved = false;

private:
    int _icon;
    std::filesystem::path _path;
    std::string _name;
    int _patches;
};

}  // namespace LibraryTest
