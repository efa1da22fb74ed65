#pragma once

#include "platform/ui/DialogService.h"

#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

// Answers every question at once, as a user who cancels each file dialog and confirms each message
// box would, and records the message boxes: a window under test never waits for a user.
class RecordingDialogs : public ui::DialogService
{
public:
    std::vector<std::string> messages;

    std::filesystem::path openFile(HWND, const std::vector<ui::FileFilter>&, const std::filesystem::path&,
                                   const std::wstring&) override
    {
        return {};
    }
    std::filesystem::path saveFile(HWND, const std::vector<ui::FileFilter>&, const std::wstring&,
                                   const std::filesystem::path&, const std::wstring&) override
    {
        return {};
    }
    std::filesystem::path pickFolder(HWND, const std::filesystem::path&) override { return {}; }
    int messageBox(HWND, const std::string& text, const char*, UINT) override
    {
        messages.push_back(text);
        return IDOK;
    }
};

}  // namespace guitest
