#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>

// The running test's own folder in the system's temporary folder: made fresh at its first use and
// removed when the test ends. Two clones' runs, or a file a crashed run left behind, never meet a
// test's files, since no test writes to a fixed name there.
inline std::string testFolder()
{
    struct Cleaner : ::testing::EmptyTestEventListener
    {
        std::filesystem::path folder;
        void OnTestEnd(const ::testing::TestInfo&) override
        {
            if (folder.empty())
                return;
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            folder.clear();
        }
    };
    static Cleaner* s_pCleaner = [] {
        auto* pCleaner = new Cleaner;
        ::testing::UnitTest::GetInstance()->listeners().Append(pCleaner);
        return pCleaner;
    }();
    if (s_pCleaner->folder.empty()) {
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device device;
        const auto mixed =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(device()) << 20);
        const std::string name = std::string("vsthost-") + (pInfo ? pInfo->name() : "test") + "-" +
                                 std::to_string(mixed % 1000000000000ull);
        s_pCleaner->folder = std::filesystem::path(::testing::TempDir()) / name;
        std::filesystem::create_directories(s_pCleaner->folder);
    }
    return s_pCleaner->folder.string() + "/";
}

// The names of what a folder holds, to show that a run left nothing of its own behind.
inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}
