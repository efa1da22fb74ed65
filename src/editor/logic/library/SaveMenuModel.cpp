/*
 * Serves a fixed three-row menu, working out a row's text and enabled state at the moment it is
 * asked for.
 */
#include "editor/logic/library/SaveMenuModel.h"

#include <utility>

namespace Editor {

SaveMenuModel::SaveMenuModel(std::uint64_t key, std::function<bool()> bankNeedsSave,
                             std::function<bool()> patchNeedsSave)
    : _key(key), _bankNeedsSave(std::move(bankNeedsSave)), _patchNeedsSave(std::move(patchNeedsSave))
{}

int SaveMenuModel::itemCount(std::uint64_t key, bool)
{
    return key == _key ? rowCount : 0;
}

// The returned pointer refers to the one shared _item, so the next successful call overwrites what
// an earlier pointer shows. A wrong key or an index outside 0 to 2 gives null and leaves _item
// untouched.
Controls::ListItem* SaveMenuModel::item(std::uint64_t key, int index)
{
    if (key != _key)
        return nullptr;
    switch (index) {
    case saveBank:
        _item.pText = "Save bank";
        _item.bEnabled = _bankNeedsSave();
        return &_item;
    case savePatch:
        _item.pText = "Save patch";
        _item.bEnabled = _patchNeedsSave();
        return &_item;
    case copyToNewPatch:
        _item.pText = "Copy to new patch";
        _item.bEnabled = true;
        return &_item;
    default:
        return nullptr;
    }
}

}  // namespace Editor
