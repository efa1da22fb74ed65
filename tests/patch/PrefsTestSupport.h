#pragma once

#include "Parameters/GuiServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

// A fresh folder of its own under the system's temporary folder for one test, removed afterwards;
// the process-wide GUI settings are put back to their values at load.
class PrefsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::atomic<int> s_counter{0};
        const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("solvane-prefs-" + std::string(pInfo->name()) + "-" + std::to_string(s_counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        resetGuiSettings();
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(folder / "Solvane FM.cfg", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(folder, ec);
        resetGuiSettings();
    }

    static void resetGuiSettings()
    {
        Controls::setScaleFactor(1.0f);
        Controls::setWheelDownPositive(Controls::WheelTarget::ValueControls, true);
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
    }

    std::filesystem::path folder;
};
