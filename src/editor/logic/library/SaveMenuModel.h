#pragma once

#include "controls/lists/ListModel.h"

#include <cstdint>
#include <functional>

namespace Editor {

// The rows of the editor's "Save..." drop-down list: "Save bank" and "Save patch", each enabled
// while its question to the patch state answers yes (asked again at every look, so a row is never
// offered that has nothing to save), and "Copy to new patch", always enabled. The model answers
// only for its own key; any other key has no rows. GUI thread only.
class SaveMenuModel final : public Controls::ListModel
{
public:
    enum Row : int
    {
        saveBank = 0,
        savePatch = 1,
        copyToNewPatch = 2,
        rowCount = 3,
    };

    SaveMenuModel(std::uint64_t key, std::function<bool()> bankNeedsSave,
                  std::function<bool()> patchNeedsSave);

    std::uint64_t key() const { return _key; }

    int itemCount(std::uint64_t key, bool bWithExtraRows) override;
    Controls::ExtraRowCounts extraRows(std::uint64_t) override { return {}; }
    Controls::ListItem* extraRow(std::uint64_t, int) override { return nullptr; }
    Controls::ListItem* item(std::uint64_t key, int index) override;
    int findByInitial(std::uint64_t, int, char) override { return -1; }
    void setListener(std::uint64_t, bool, Controls::ListModelListener*) override {}
    int backRow(std::uint64_t) override { return -1; }
    int select(std::uint64_t, int) override { return Controls::selectNothingChanged; }
    void deselect(std::uint64_t) override {}
    bool isEditable(std::uint64_t) override { return false; }
    int columnMode(std::uint64_t) override { return 1; }
    bool showNumbers(std::uint64_t) override { return false; }

private:
    class Item final : public Controls::PlainListItem
    {
    public:
        bool isEnabled() override { return bEnabled; }
        std::string text(int) override { return pText; }

        const char* pText = "";
        bool bEnabled = false;
    };

    const std::uint64_t _key;
    const std::function<bool()> _bankNeedsSave;
    const std::function<bool()> _patchNeedsSave;
    // Refilled at every request: a list reads one row before it asks for the next.
    Item _item;
};

}  // namespace Editor
