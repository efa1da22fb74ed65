#pragma once
// The editor's services as a panel under test sees them: no dialogs, and a record of what the
// panel asked for.
#include "controls/values/InPlaceEdit.h"
#include "editor/EditorCommands.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace guitest {

class FakeEditorCommands : public Editor::EditorCommands
{
public:
    void openFileDialog() override { ++fileDialogs; }
    std::filesystem::path saveFileDialog(const std::filesystem::path&, const std::string&,
                                         const std::filesystem::path&) override
    {
        return {};
    }
    int messageBox(const std::string&, int) override { return Ok; }
    void setHighlightedOperator(std::int8_t op) override { highlighted = op; }
    void repaintAlgorithm() override { ++algorithmRepaints; }
    int getThemeIndex() const override { return theme; }
    Controls::InPlaceEdit* getInPlaceEdit() override { return &edit; }
    void openPatchManager() override { ++patchManagerOpens; }

    Controls::InPlaceEdit edit;
    int theme = 0;
    int highlighted = -1;
    int algorithmRepaints = 0;
    int fileDialogs = 0;
    int patchManagerOpens = 0;
};

}  // namespace guitest
