#pragma once

#include "ParameterControls/ParamCtrlSlider.h"
#include "controls/base/CustomWnd.h"
#include "controls/buttons/Button.h"
#include "controls/lists/ItemList.h"
#include "editor/manager/logic/LibraryListModel.h"
#include "editor/manager/logic/ManagerDrop.h"
#include "platform/ui/DragDrop.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Patch {
class LibraryEditor;
}

namespace Editor {

// The "Patch Manager" tool window: the library on two sides (source banks/patches at the left,
// destination banks/patches at the right, the parts of each side's selected patch stacked in the
// middle), the init patch, the number of init parts and the patch folder above them, a path line
// and a message line, and the buttons that save, load, make banks and scan. Every change of the
// library goes through the patch state's editing operations; the lists read the library through
// the two list models. Patches and parts are dragged from the source into the destination, and
// rearranged inside the destination, with OLE drag and drop; the window is its own drop source
// and target, and its drag record names the drag in progress by number, never by address.
//
// The object lives with the editor; closing the window only hides it. While it is hidden (and
// once it is destroyed) its models track nothing and it hears no library events.
//
// Threads: the GUI thread, but for onListModelChanged, which the models call on the library's
// worker thread during scans holding the library's listener mutex: it only posts a message to the
// window, which updates the New Bank button on the GUI thread.
class PatchManagerWindow : public Controls::CustomWnd,
                           public Controls::ItemListOwner,
                           public Controls::ListModelListener
{
public:
    enum ControlId : UINT
    {
        instructionsId = 1000,
        initPatchEditId = 1001,
        initPatchBrowseId = 1002,
        patchDirEditId = 1003,
        patchDirBrowseId = 1004,
        openId = 1005,
        scanId = 1006,
        saveBankId = 1007,
        savePatchId = 1008,
        loadId = 1009,
        newBankId = 1010,
    };
    // Posted when a model changed on another thread.
    static constexpr UINT WM_MANAGER_MODEL_CHANGED = WM_APP + 40;
    // Posted by New Bank: wParam the new bank's index in the shown folder.
    static constexpr UINT WM_MANAGER_RENAME_BANK = WM_APP + 41;
    static constexpr UINT_PTR s_scanTimerId = 0x5CA9;
    static constexpr UINT s_scanPollMs = 500;
    static constexpr int s_listCount = 4;

    explicit PatchManagerWindow(Patch::LibraryEditor& ops);
    ~PatchManagerWindow() override;
    PatchManagerWindow(const PatchManagerWindow&) = delete;
    PatchManagerWindow& operator=(const PatchManagerWindow&) = delete;

    // Makes the window, hidden, owned by owner, at rect (screen coordinates); ShowWindow shows it.
    bool create(HWND owner, const RECT& rect);

    Controls::ItemList& list(int key) { return _lists[static_cast<std::size_t>(key)]; }
    LibraryListModel& sourceModel() { return _sourceModel; }
    LibraryListModel& destModel() { return _destModel; }
    Controls::Button& button(ControlId id);
    ParamCtrlSlider& initPartsSlider() { return _initPartsSlider; }
    // The two path fields, the path line and the message line (wide text).
    HWND initPatchEdit() const { return _initPatchEdit; }
    HWND patchDirEdit() const { return _patchDirEdit; }
    HWND pathLine() const { return _pathLine; }
    HWND messageLine() const { return _messageLine; }
    std::wstring messageText() const;
    std::wstring pathText() const;
    const std::string& saveReason(int index) const { return _saveReasons[static_cast<std::size_t>(index)]; }
    bool isScanPolled() const { return _scanTimer != 0; }
    ui::DropTarget& dropTarget();

    // A drag of rows of list key up to OLE's loop: the record it offers, or nothing when it is
    // refused (the message line tells why). endDrag forgets it.
    std::optional<std::array<std::uint8_t, sizeof(ManagerDragRecord)>> prepareDrag(int key,
                                                                                   const std::set<int>& rows);
    void endDrag();

    // Controls::ItemListOwner.
    ui::Wnd* window() override { return this; }
    void onFocusChanged(std::uint64_t key, bool bFocused) override;
    void onSelectionChanged(std::uint64_t key, int selectionRow, int result) override;
    int onActivate(std::uint64_t key, int itemIndex, int mode) override;
    void onBeginDrag(std::uint64_t key, const std::set<int>& marked) override;
    bool onDelete(std::uint64_t key, const std::set<int>& marked) override;
    void onRename(std::uint64_t key, int itemIndex, const std::string& text) override;

    // Controls::ListModelListener: any thread.
    void onListModelChanged(Controls::ListModel* model, int code, bool bFromOtherThread) override;

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // The drag's source and the drop target (PatchManagerDragDrop.cpp).
    class Source;
    class Target;
    std::unique_ptr<ui::DropSource> makeDropSource();
    std::unique_ptr<ui::DropTarget> makeDropTarget();

    int onCreate();
    void onShow(bool bShown);
    void track(bool bTrack);
    void onCommand(UINT id, UINT code);
    void onInitPatchChanged();
    void onPatchDirChanged();
    void browseInitPatch();
    void browsePatchDir();
    void openPatchDir();
    void rescan();
    void pollScan();
    void saveBank();
    void savePatch();
    void newBank();
    void renameNewBank(int child);
    void showMessage(const std::string& text);
    void setPath(const std::wstring& text);
    void showNodePath(LibraryListModel& model, bool bShownFolderFirst);
    void refreshSaveButton(int key, int index);
    // Both buttons again for the lists they act on (the library changed).
    void refreshSaveButtons();
    void disableSaveButtons();
    void updateNewBankButton();
    bool destShowsFolder();
    LibraryListModel& modelOf(int key) { return key >= 2 ? _destModel : _sourceModel; }
    bool pointInList(int key, POINT point, POINT& inList);
    // Whether the pointer is over the window's frame.
    bool holdsCursor() const;
    std::optional<ManagerList> recordOf(ui::DataObjectView& data);
    DWORD dragOver(ui::DataObjectView& data, DWORD keyState, POINT point);
    DWORD dragScroll(DWORD keyState, POINT point);
    bool drop(ui::DataObjectView& data, DWORD effect, POINT point);

    Patch::LibraryEditor& _ops;
    LibraryListModel _sourceModel;
    LibraryListModel _destModel;
    std::array<Controls::ItemList, s_listCount> _lists;
    ParamCtrlSlider _initPartsSlider;
    Controls::Button _openButton;
    Controls::Button _scanButton;
    std::array<Controls::Button, 2> _saveButtons;  // [0] Save Bank, [1] Save Patch
    Controls::Button _loadButton;
    Controls::Button _newBankButton;
    Controls::Button _instructionsButton;
    // Plain system controls, made as Unicode windows so that paths keep every character.
    HWND _initPatchEdit = nullptr;
    HWND _patchDirEdit = nullptr;
    HWND _pathLine = nullptr;
    HWND _messageLine = nullptr;
    HFONT _font = nullptr;
    std::array<std::string, 2> _saveReasons;
    // The banks/patches list (0 or 2) each Save button ([0] Save Bank, [1] Save Patch) was last
    // enabled or refreshed for, and acts on; -1 none. Kept while the focus moves to a button, and
    // never changed by a selection in the other list without the button being refreshed for it.
    std::array<int, 2> _saveSides{-1, -1};
    std::shared_future<void> _scanFuture;
    UINT_PTR _scanTimer = 0;
    bool _bSuppressEdits = false;
    bool _bTracking = false;
    // The drag in progress: its number (in the record), list and rows.
    std::uint64_t _dragNumber = 0;
    bool _bDragging = false;
    int _dragKey = -1;
    std::set<int> _dragRows;
    bool _bDragCancelled = false;
    std::unique_ptr<ui::DropSource> _pSource;
    std::unique_ptr<ui::DropTarget> _pTarget;
};

}  // namespace Editor
