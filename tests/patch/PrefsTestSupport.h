#pragma once

#include "Parameters/GuiServices.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A fresh folder of its own under the system's temporary folder for one test, removed afterwards
// (another run of the same test at the same time has another); the process-wide GUI settings are
// put back to their values at load.
class PrefsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = testsupport::makeTempFolder("solvane-prefs-" + std::string(pInfo->name()));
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
